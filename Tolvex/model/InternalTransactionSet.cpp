/*
 * Builds the text of one transaction set or message for writing, and joins the texts of a group's
 * sets in a list. Initialize finds the header and trailer segments in the guideline's steps,
 * PrepareText generates the body and settles the segment count, and CloseWriteTo puts header, body
 * and trailer together and appends them to a stream. The list drives this from Remove, Close and
 * CloseWrite, moving each text into its own stream. The flags for failed, prepared and closed let
 * each stage run once and make later calls return 0 without work, so a return of 0 alone does not
 * prove that text was written. Streams, steps, store and writer come from the UnitHost.
 */
#include "Tolvex/model/InternalTransactionSet.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/fs/file.h"

namespace tolvex::engine {

// Removes blanks but not tabs or other white space: "850  " becomes "850", and text of blanks
// alone becomes empty.
std::string TrimRightBlanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Leading decimal digits; 0 when there are none.
int32_t LeadingNumber(std::string_view s) {
  // Leading blanks are passed over, so "  12AB" gives 12.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the digit run is.
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

// ---- the section text (plain form) ----

namespace {
// One factory for the whole process. It is read when a section text is made, so it has to be set
// before the sets are constructed; existing objects keep what they have.
SectionTextFactory g_sectionTextFactory = nullptr;
}

void SetSectionTextFactory(SectionTextFactory factory) { g_sectionTextFactory = factory; }

std::unique_ptr<CSectionText> MakeSectionText(UnitHost* host) {
  return g_sectionTextFactory ? g_sectionTextFactory(host) : std::make_unique<CSectionText>(host);
}

// Two streams with separate roles: plain_ collects the body, output_ receives the finished text
// with header and trailer.
CSectionText::CSectionText(UnitHost* host) : host_(host) {
  if (host_) {
    host_->CreateTempStream("s", &plain_);
    host_->CreateTempStream("s", &output_);
  }
}

CSectionText::~CSectionText() {
  ReleasePlainText();
  ReleaseOutput();
}

// The pointer is cleared after the release, so the destructor can call this again after an earlier
// release. ReleaseOutput follows the same pattern.
void CSectionText::ReleasePlainText() {
  if (plain_ && host_) host_->ReleaseTempStream(plain_);
  plain_ = nullptr;
}

void CSectionText::ReleaseOutput() {
  if (output_ && host_) host_->ReleaseTempStream(output_);
  output_ = nullptr;
}

uint32_t CSectionText::Initialize(std::string_view headerTag, std::string_view trailerTag) {
  headerTag_.assign(headerTag);
  trailerTag_.assign(trailerTag);
  return 0;
}

// This plain form offers no security. Enabling it fails as soon as a header tag has been set,
// while a zero flag or an empty tag counts as nothing to do and returns 0.
uint32_t CSectionText::Enable(int32_t flag) {
  if (headerTag_.empty() || !flag) return 0;
  return Unavailable();
}

uint32_t CSectionText::Unavailable() {
  InterchangeContext* c = host_ ? host_->Context() : nullptr;
  uint32_t rc =
      c ? c->ReportError(kSeverityError, "CSecurity::Enable", __FILE__, __LINE__, codes::kSecurityUnavailable) : 0;
  // Falls back to the fixed code when there is no context or the report returns 0, so a caller
  // cannot mistake the refusal for success.
  return rc ? rc : codes::kSecurityUnavailable;
}

uint32_t CSectionText::SetAuthentication(int32_t flag) { return flag ? Enable(flag) : 0; }
uint32_t CSectionText::SetEncryption(int32_t flag) { return flag ? Enable(flag) : 0; }

uint32_t CSectionText::SetControlSegments(CInternalDataSegment* header, CInternalDataSegment* trailer) {
  // The first call wins and later ones change nothing. The segments are borrowed and must live
  // until ComposeText has run.
  if (held_) return 0;
  header_ = header;
  trailer_ = trailer;
  held_ = true;
  return 0;
}

uint32_t CSectionText::ComposeText(std::string_view, std::string_view, std::string_view, std::string_view,
                                   int32_t xml) {
  // The setting and the key names are ignored in this form. Header, plain text and trailer are
  // written in that order, and a part that is absent or empty is skipped.
  if (!output_) return codes::kFrameworkException;
  if (header_) {
    if (uint32_t rc = header_->CommitTo(output_, "M", xml); rc != 0) return rc;
  }
  if (plain_ && plain_->size() > 0) {
    if (uint32_t rc = output_->AppendFile(*plain_); rc != 0) return rc;
  }
  if (trailer_) {
    if (uint32_t rc = trailer_->CommitTo(output_, "M", xml); rc != 0) return rc;
  }
  return 0;
}

uint32_t CSectionText::SetPlainTextFile(const std::string&) { return Unavailable(); }
uint32_t CSectionText::SetCipherTextFile(const std::string&) { return Unavailable(); }

std::string CSectionText::GetPlainTextFile() {
  // Nothing is handed out until SetControlSegments has been called. An empty result means failure;
  // on success the named file stays on disk and is left to the caller.
  if (!held_ || !plain_) return {};
  std::string name = TempFileName(TempPath(), "e~P");
  if (name.empty() || plain_->CopyStreamToFile(name) != 0) {
    // Removes a partly written copy, since the caller never learns its name.
    if (!name.empty()) ::unlink(name.c_str());
    TOLVEX_LOG2(kLogError, 0, "CSecurity::GetPlainTextFile", "Failed to copy file %s", name);
    return {};
  }
  return name;
}

// ---- the session's tasks for groups and sets ----

uint32_t UnitHost::RunUnitTask(int32_t code, std::string_view, int32_t, CInternalObject*,
                               ole::ComPtr<ole::Dispatch>* object) {
  // Default for hosts that do not override it: the object is cleared, the task is reported, and a
  // missing report code is replaced by the message number.
  if (object) *object = nullptr;
  InterchangeContext* c = Context();
  const std::string what = "task " + std::to_string(code);
  const uint32_t r =
      c ? c->ReportError(kSeverityError, "UnitHost::RunUnitTask", __FILE__, __LINE__, codes::kTaskNotBuilt, what) : 0;
  return r ? r : codes::MessageNumber(codes::kTaskNotBuilt);
}

// ---- construction ----

CInternalTransactionSet::CInternalTransactionSet(UnitHost* host) : host_(host) {
  // What goes wrong here is logged and not passed on, so the object exists even if a part could
  // not be made.
  try {
    if (host_) store_ = host_->CreateSetStore(this);
    security_ = MakeSectionText(host_);
    if (host_) {
      writer_ = host_->CreateSetGenerator();
      host_->CreateTempStream("t", &stream_);
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalTransactionSet::CInternalTransactionSet");
  }
}

CInternalTransactionSet::~CInternalTransactionSet() {
  try {
    Cleanup();
    TOLVEX_LOG1(kLogInfo, 1, "CInternalTransactionSet::~CInternalTransactionSet", "destructor: %d", setNumber_);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalTransactionSet::Cleanup");
  }
}

uint32_t CInternalTransactionSet::Cleanup() {
  // Must come first: Remove may still write this set, which needs the security text, store and
  // stream released below. A set already taken out by the list has no owner any more and skips
  // this.
  if (ownerList_) {
    CInternalTransactionSets* list = ownerList_;
    ownerList_ = nullptr;
    list->Remove(this);
  }
  security_.reset();
  ReleaseStream();
  if (store_) store_->Clear();
  // These point into the segment lists let go below, so they are cleared before their targets
  // disappear.
  headerSegment_ = trailerSegment_ = nullptr;
  currentSegmentList_ = nullptr;
  LetGoSegmentList(std::move(headerList_));
  LetGoSegmentList(std::move(trailerList_));
  writer_.reset();
  return 0;
}

void CInternalTransactionSet::ReleaseStream() {
  if (stream_ && host_) host_->ReleaseTempStream(stream_);
  stream_ = nullptr;
}

// Returns 0 when there is no context, so callers that need a nonzero result have to supply their
// own code, as FindLoopStep does.
uint32_t CInternalTransactionSet::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                         std::string_view t1, std::string_view t2) {
  InterchangeContext* c = Context();
  return c ? c->ReportError(severity, method, __FILE__, line, code, t1, t2) : 0;
}

void CInternalTransactionSet::Notify(int32_t severity, const std::string& text) {
  if (host_) host_->Notify(severity, text);
}

void CInternalTransactionSet::AckError(uint32_t code) {
  if (InterchangeContext* c = Context()) c->AckTransactionSetError(key_, code);
}

uint32_t CInternalTransactionSet::CreateTempStream(std::string_view prefix, CTempStream** out) {
  *out = nullptr;
  // Without a host the stream stays null and the call fails.
  return host_ ? host_->CreateTempStream(prefix, out) : codes::kFrameworkException;
}

void CInternalTransactionSet::ReleaseTempStream(CTempStream* stream) {
  if (host_) host_->ReleaseTempStream(stream);
}

uint32_t CInternalTransactionSet::StepAt(int32_t index, const SetStep** out) {
  *out = nullptr;
  // Without a host this returns 0 with a null step, which is why callers test the step as well as
  // the code.
  return host_ ? host_->SetStepAt(setId_, index, out) : 0;
}

// ---- writing ----

uint32_t CInternalTransactionSet::Initialize(CInternalTransactionSets* ownerList, CInternalGroup* group,
                                             std::string_view setId, int32_t standard, int32_t option11,
                                             int32_t option12, int32_t securityMode) {
  static const char* kMethod = "CInternalTransactionSet::Initialize";
  return Guarded(kMethod, [&]() -> uint32_t {
    TOLVEX_LOG(kLogInfo, 1, kMethod, "Initialize() called");
    ownerList_ = ownerList;
    group_ = group;
    setId_ = TrimRightBlanks(setId);
    standard_ = standard;
    // Agency and version together with the set id select the guideline steps. An unknown standard
    // gives an empty agency.
    agency_ = standard == kStandardX12 ? "X" : standard == kStandardEdifact ? "UN" : "";
    option11_ = option11;
    option12_ = option12;
    // The group's version takes precedence over the host's. It is copied once, so later changes to
    // the group do not reach this set.
    version_ = group ? group->Version() : host_ ? host_->StandardVersion() : std::string();
    if (uint32_t rc = store_ ? store_->Initialize(setId_, standard) : 0; rc != 0) return rc;
    if (writer_) {
      if (uint32_t rc = writer_->Initialize(setId_); rc != 0) return rc;
    }
    if (uint32_t rc = Start(securityMode); rc != 0) return rc;
    // Modes 1 and 2 switch on the first three options and enable security at once. With the plain
    // CSectionText and mode 1 in X12, Start has set the tag S2S, so Enable refuses and Initialize
    // returns that error.
    if (securityMode == 1 || securityMode == 2) {
      options_[0] = options_[1] = options_[2] = 1;
      return EnableSecurity();
    }
    return 0;
  });
}

uint32_t CInternalTransactionSet::Start(int32_t securityMode) {
  static const char* kMethod = "CInternalTransactionSet::Start";
  return Guarded(kMethod, [&]() -> uint32_t {
    TOLVEX_LOG(kLogInfo, 1, kMethod, "Start() called");
    if (!host_ || host_->LoadSetSteps(agency_, version_, setId_) != 0)
      return Report(kSeverityError, kMethod, __LINE__, codes::kSetNotInGuideline);
    if (standard_ == kStandardX12) {
      headerTag_ = "ST";
      trailerTag_ = "SE";
      // The mode picks the pair of tags: 0 or 1 gives S2S and S2E, 2 gives S4S and S4E. Other
      // modes leave the tags empty, and then Enable does nothing.
      if (securityMode == 0 || securityMode == 1) security_->Initialize("S2S", "S2E");
      if (securityMode == 2) security_->Initialize("S4S", "S4E");
    } else if (standard_ == kStandardEdifact) {
      headerTag_ = "UNH";
      trailerTag_ = "UNT";
      if (securityMode >= 0 && securityMode <= 2) security_->Initialize("USH", "UST");
    } else {
      headerTag_ = "ST";
      trailerTag_ = "SE";
    }
    // The lists are kept in headerList_ and trailerList_ rather than left in the store, because
    // PrepareText clears the store before ComposeText commits these two segments.
    CInternalDataSegments* header = GetSegmentIDInTable(headerTag_, &headerList_);
    if (!header) return Report(kSeverityError, kMethod, __LINE__, codes::kSetNotInGuideline);
    headerSegment_ = header->GetCurrentSegment();
    if (!headerSegment_) {
      Report(kSeverityError, kMethod, __LINE__, codes::kSetNotInGuideline);
    } else if (!(Context() && Context()->Option(kOptNoControlDefaults))) {
      uint32_t rc = standard_ == kStandardEdifact ? ControlHeaderDefaults_EDIFACT() : ControlHeaderDefaults_X12();
      if (rc != 0) return rc;
    }
    CInternalDataSegments* trailer = GetSegmentIDInTable(trailerTag_, &trailerList_);
    if (!trailer) return Report(kSeverityError, kMethod, __LINE__, codes::kSetTrailerNotInGuideline);
    trailerSegment_ = trailer->GetCurrentSegment();
    if (!trailerSegment_) return Report(kSeverityError, kMethod, __LINE__, codes::kSetTrailerNotInGuideline);
    return 0;
  });
}

// Finds the first guideline step with this tag and returns its segment list, or null if the set
// has none. With keep given, ownership of the list moves from the store to the caller's pointer.
CInternalDataSegments* CInternalTransactionSet::GetSegmentIDInTable(std::string_view tag,
                                                                    std::unique_ptr<CInternalDataSegments>* keep) {
  static const char* kMethod = "CInternalTransactionSet::GetSegmentIDInTable";
  try {
    TOLVEX_LOG2(kLogInfo, 1, kMethod, "GetSegmentIDInTable() called.  Segment ID %s", std::string(tag));
    if (!host_ || host_->LoadSetSteps(agency_, version_, setId_) != 0) return nullptr;
    std::unordered_map<std::string, int32_t>* resolved = host_->ResolvedSteps(setId_);
    // The map of resolved steps also serves the loop searches, so a letter marks the kind of
    // request: T for a tag, O for a loop, W for a loop path. Tag ST becomes "TST" and cannot
    // collide with a loop of the same name.
    const std::string request = std::string("T").append(tag);
    int32_t first = 1;
    if (resolved) {
      auto it = resolved->find(request);
      if (it != resolved->end()) first = it->second;
    }
    // Steps count from 1 and the search ends at the first missing one. A remembered index makes
    // the first pass hit at once.
    for (int32_t index = first;; ++index) {
      const SetStep* step = nullptr;
      if (StepAt(index, &step) != 0 || !step) return nullptr;
      if (!CompareNoCase(step->segmentId, tag)) continue;
      // A match at the starting index needs no entry: it is either step 1, the default start, or
      // came from the map.
      if (resolved && index != first) resolved->emplace(request, index);
      CInternalDataSegments* list = nullptr;
      int32_t created = 0;
      if (store_->GetSegmentReference(index, 1, &list, -1, &created) != 0 || !list) return nullptr;
      // Counts a list when it is newly created; finding the same segment again must not raise the
      // number that goes into the trailer.
      if (created) ++segmentCount_;
      currentSegmentList_ = list;
      if (keep) {
        // TakeList may return null, in which case the caller's pointer keeps its former value.
        std::unique_ptr<CInternalDataSegments> taken = store_->TakeList(list);
        if (taken) *keep = std::move(taken);
      }
      store_->Store(list, -1, keep != nullptr);
      return list;
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, kMethod);
    TOLVEX_LOG1(kLogError, 0, kMethod, "failed: %d", setNumber_);
    return nullptr;
  }
}

namespace {

// Whether a loop path ("LX;N1;") names the loop among its (non-empty) parts.
bool PathNames(std::string_view path, std::string_view loopId) {
  // An empty id would match at every position, and an id holding a semicolon can never be one
  // single part.
  if (loopId.empty() || loopId.find(';') != std::string_view::npos) return false;
  for (size_t at = path.find(loopId); at != std::string_view::npos; at = path.find(loopId, at + 1)) {
    const size_t end = at + loopId.size();
    // A hit counts only with a semicolon or an end of the path on both sides. For N1 in "LN1;N1;"
    // the hit at 1 follows an L and is passed over; the one at 4 is accepted.
    if ((at == 0 || path[at - 1] == ';') && (end == path.size() || path[end] == ';')) return true;
  }
  return false;
}

}  // namespace

uint32_t CInternalTransactionSet::LookupLoop(std::string_view loopId, int32_t* area, std::string* key) {
  StepKey found;
  const uint32_t rc = LookupLoopKey(loopId, area, &found);
  // A failed set also gets 0 from the lookup, but with nothing found, so the key is left
  // untouched.
  if (rc == 0 && !failed_) *key = found.Text();
  return rc;
}

uint32_t CInternalTransactionSet::FindLoopStep(const std::string& request, std::string_view loop,
                                              const std::function<bool(const SetStep&)>& opens, int32_t* area,
                                              StepKey* key, const SetStep** start) {
  // Shared search for both kinds of loop lookup. The caller supplies the request text for the map
  // and the test a step must pass, and these two must belong together: a remembered index is
  // reused for the same request text.
  std::unordered_map<std::string, int32_t>* resolved = host_ ? host_->ResolvedSteps(setId_) : nullptr;
  int32_t first = 1;
  if (resolved) {
    auto it = resolved->find(request);
    if (it != resolved->end()) first = it->second;
  }
  for (int32_t index = first;; ++index) {
    const SetStep* step = nullptr;
    if (StepAt(index, &step) != 0 || !step) break;
    if (!opens(*step)) continue;
    if (resolved && index != first) resolved->emplace(request, index);
    *area = step->area;
    *key = StepKey{step->area, step->position};
    if (start) *start = step;
    return 0;
  }
  // Reached when the steps run out. The message number stands in when the report gives 0, for
  // example without a context.
  uint32_t rc =
      Report(kSeverityError, "CInternalTransactionSet::LookupLoop", __LINE__, codes::kLoopNotInSet, loop, setId_);
  return rc ? rc : codes::MessageNumber(codes::kLoopNotInSet);
}

uint32_t CInternalTransactionSet::LookupLoopKey(std::string_view loopId, int32_t* area, StepKey* key) {
  if (failed_) return 0;
  return FindLoopStep(
      std::string("O").append(loopId), loopId,
      [&](const SetStep& s) {
        // A step qualifies through its loop section or, when it has one, through its list of loop
        // ids.
        return PathNames(s.loopSection, loopId) || (!s.loopIds.empty() && PathNames(s.loopIds, loopId));
      },
      area, key);
}

uint32_t CInternalTransactionSet::LookupLoopPath(const std::vector<std::string_view>& path, int32_t* area,
                                                StepKey* key, const SetStep** start) {
  *start = nullptr;
  if (failed_) return 0;
  std::string joined;
  // The path LX, N1 is joined to "LX;N1" and remembered as "WLX;N1". The same text names the loop
  // in the error report.
  for (std::string_view id : path) joined.append(joined.empty() ? "" : ";").append(id);
  return FindLoopStep(
      std::string("W").append(joined), joined,
      [&](const SetStep& s) { return !path.empty() && s.NamesLoops(path); }, area, key,
      start);
}

uint32_t CInternalTransactionSet::Generate(int32_t mode) {
  if (failed_) return 0;
  // A missing writer is a warning and not a failure: the set goes on with its header and trailer
  // alone.
  if (!writer_) {
    TOLVEX_LOG2(kLogWarning, 0, "CInternalTransactionSet::Generate",
                "No set writer: only the header and trailer of %s are written", setId_);
    return 0;
  }
  return writer_->Generate(mode, agency_, version_, xmlOutput_, store_->Center());
}

uint32_t CInternalTransactionSet::PrepareText() {
  static const char* kMethod = "CInternalTransactionSet::PrepareText";
  try {
    // Repeated calls return 0, also after a failure. The caller learns of an earlier failure from
    // Failed(), not from this code.
    if (failed_ || textPrepared_) return 0;
    textPrepared_ = 1;
    if (uint32_t rc = Generate(0); rc != 0) {
      failed_ = 1;
      return rc;
    }
    // The body goes into the plain text at once when both are empty, else
    // into the store's stream to be appended.
    CTempStream* plain = security_->PlainText();
    CTempStream* body = store_->BodyStream();
    const bool direct = plain && body && plain->size() == 0 && body->size() == 0;
    uint32_t rc = direct ? store_->WriteBodyTo(*plain) : store_->WriteBody();
    // The trailer counts what was written: segments the writer dropped or
    // never reached are not in the text.
    segmentCount_ -= store_->UnwrittenSegments();
    // Has to follow the correction of the count, or the trailer would carry the old number: with
    // 12 segments counted and 2 unwritten it must state 10.
    if (rc == 0 && !(Context() && Context()->Option(kOptNoControlDefaults)))
      rc = standard_ == kStandardEdifact ? ControlTrailerDefaults_EDIFACT() : ControlTrailerDefaults_X12();
    // When the body went into the store's stream it is appended here, before Clear empties the
    // store.
    if (rc == 0 && !direct && plain && body && body->size() > 0) rc = plain->AppendFile(*body);
    if (rc == 0) rc = security_->SetControlSegments(headerSegment_, trailerSegment_);
    // Done on success and on failure alike. Header and trailer survive it because their lists were
    // taken out of the store in Start.
    store_->Clear();
    if (rc != 0) failed_ = 1;
    return rc;
  } catch (const std::exception& e) {
    ErrorHandler(e, kMethod);
    store_->Clear();
    failed_ = 1;
    return codes::kFrameworkException;
  }
}

// Writes into the set's own stream, which the list then appends to its own; CloseWriteTo with the
// list's stream saves that copy.
uint32_t CInternalTransactionSet::CloseWrite() { return CloseWriteTo(stream_); }

uint32_t CInternalTransactionSet::CloseWriteTo(CTempStream* out) {
  static const char* kMethod = "CInternalTransactionSet::CloseWrite";
  return Guarded(kMethod, [&]() -> uint32_t {
    if (failed_ || closed_) return 0;
    // Set before any work, so a failed close is not tried again and text cannot be appended twice.
    closed_ = 1;
    // Returns 0 at once if the list's Close has already prepared the text.
    if (uint32_t rc = PrepareText(); rc != 0) return rc;
    if (uint32_t rc = security_->ComposeText(host_ ? host_->SecuritySetting() : std::string(), authenticationKeyName,
                                             encryptionKeyName, initializationVectorKeyName, xmlOutput_);
        rc != 0)
      return rc;
    if (!out) return codes::kFrameworkException;
    const char* section = standard_ == kStandardX12       ? "Transaction-Set-Control"
                          : standard_ == kStandardEdifact ? "Message-Control"
                                                          : "";
    if (xmlOutput_) {
      if (uint32_t rc = out->WriteString(std::string("<") + section + ">"); rc != 0) return rc;
    }
    // The section element is written around the text in XML mode, even if the text is empty.
    if (CTempStream* text = security_->Output(); text && text->size() > 0) {
      if (uint32_t rc = out->AppendFile(*text); rc != 0) return rc;
    }
    // The text now lives in the target, so its temporary stream can go back to the host early.
    security_->ReleaseOutput();
    if (xmlOutput_) return out->WriteString(std::string("</") + section + ">");
    return 0;
  });
}

uint32_t CInternalTransactionSet::NotifyTransactionsetEnd() {
  // The listener gets the set's key inside the message text. A failed set sends no end message.
  if (!failed_) Notify(kSeveritySetEnd, "[TRANSACTIONSETKEY:" + key_ + "]");
  return 0;
}

CSectionText* CInternalTransactionSet::GetSecurity() {
  // Null for standards other than X12 and EDIFACT; EnableSecurity takes that as nothing to enable
  // and returns 0.
  return standard_ == kStandardX12 || standard_ == kStandardEdifact ? security_.get() : nullptr;
}

uint32_t CInternalTransactionSet::EnableSecurity() {
  CSectionText* s = GetSecurity();
  if (!s) return 0;
  if (uint32_t rc = s->Enable(options_[0]); rc != 0) return rc;
  if (uint32_t rc = s->SetAuthentication(options_[1]); rc != 0) return rc;
  return s->SetEncryption(options_[2]);
}

// ---- the list ----

CInternalTransactionSets::CInternalTransactionSets(UnitHost* host) : host_(host) {
  if (host_) host_->CreateTempStream("u", &stream_);
}

CInternalTransactionSets::~CInternalTransactionSets() {
  try {
    // Sets still in the list are closed here, and closing can write text, so the host must outlive
    // the list.
    RemoveAll();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalTransactionSets::~CInternalTransactionSets");
  }
}

void CInternalTransactionSets::ReleaseStream() {
  if (stream_ && host_) host_->ReleaseTempStream(stream_);
  stream_ = nullptr;
}

uint32_t CInternalTransactionSets::Report(int32_t severity, const char* method, int32_t line, uint32_t code) {
  InterchangeContext* c = host_ ? host_->Context() : nullptr;
  return c ? c->ReportError(severity, method, __FILE__, line, code) : 0;
}

uint32_t CInternalTransactionSets::Initialize(int32_t value) {
  TOLVEX_LOG(kLogInfo, 1, "CInternalTransactionSets::Initialize", "Initializing Transaction sets");
  initializeValue_ = value;
  return 0;
}

bool CInternalTransactionSets::Add(std::unique_ptr<CInternalTransactionSet> set) {
  if (!set) return true;
  if (written_) {
    Report(kSeverityError, "CInternalTransactionSets::Add", __LINE__, codes::kSetListWritten);
    // The refused set is destroyed on return. Detaching it first keeps its destructor from calling
    // back into this list.
    set->DetachFromList();
    return true;
  }
  CInternalTransactionSet* same = nullptr;
  int32_t position = 0;
  // Set numbers are unique in the list. If number 3 is filed and another 3 arrives, the older one
  // is closed, written and deleted before the new one is appended.
  if (Find(set->SetNumber(), &position, &same) && same != set.get()) Close(same);
  sets_.push_back(std::move(set));
  ++addedCount_;
  return true;
}

// Positions count from 0. On a miss the set is null and the position keeps the caller's value.
bool CInternalTransactionSets::Find(int32_t setNumber, int32_t* position, CInternalTransactionSet** set) const {
  int32_t at = 0;
  for (const auto& s : sets_) {
    if (s->SetNumber() == setNumber) {
      *position = at;
      *set = s.get();
      return true;
    }
    ++at;
  }
  *set = nullptr;
  return false;
}

uint32_t CInternalTransactionSets::Remove(CInternalTransactionSet* set) {
  return Guarded("CInternalTransactionSets::Remove", [&]() -> uint32_t {
    auto it = sets_.begin();
    while (it != sets_.end() && it->get() != set) ++it;
    // A set that is not in the list is left alone and 0 is returned, so a second call does no
    // harm.
    if (it == sets_.end()) return 0;
    uint32_t rc = 0;
    // Text is taken over while the list is still open, the host is generating and the set has not
    // failed. In other cases the set is merely taken out.
    if (!written_ && Generating() && !set->Failed()) {
      // A set not written yet writes its text into the list's stream at once
      // instead of into its own to be appended.
      CTempStream* own = set->Stream();
      const bool direct = stream_ && own && !set->Closed() && own->size() == 0;
      rc = direct ? set->CloseWriteTo(stream_) : set->CloseWrite();
      if (rc == 0 && stream_ && own) {
        if (!direct) rc = stream_->AppendFile(*own);
        set->ReleaseStream();
      }
    }
    // Failed() is asked again because closing the set just above may have failed it. The group
    // subtracts this number from the sets its trailer counts.
    if (!written_ && Generating() && set->Failed()) ++unwritten_;
    set->DetachFromList();
    it->release();  // the caller deletes it (a set's destructor calls Remove)
    sets_.erase(it);
    return rc;
  });
}

uint32_t CInternalTransactionSets::Close(CInternalTransactionSet* set) {
  if (!set) return 0;
  // A text that failed is not written: the failure is the caller's.
  const uint32_t prepared = set->PrepareText();
  // Takes the set out and gives up ownership, which is why the delete below is needed and happens
  // just once. A set whose text failed is counted there as unwritten.
  uint32_t rc = Remove(set);
  delete set;
  // The error from preparing the text comes first, since Remove skips a failed set and would
  // return 0 for it.
  return prepared ? prepared : rc;
}

uint32_t CInternalTransactionSets::SetXmlOutput(int32_t on) {
  for (auto& s : sets_) s->SetXmlOutput(on);
  return 0;
}

uint32_t CInternalTransactionSets::WriteToFile(int32_t xml, int32_t mode) {
  if (written_ || !Generating()) return 0;
  for (auto& s : sets_) {
    if (s->Failed()) continue;
    s->SetXmlOutput(xml);
    if (uint32_t rc = s->Generate(mode); rc != 0) return rc;
  }
  return 0;
}

uint32_t CInternalTransactionSets::CloseWrite(int32_t xml) {
  return Guarded("CInternalTransactionSets::CloseWrite", [&]() -> uint32_t {
    if (written_) return 0;
    // Closes the list: from here on Add refuses new sets, and Remove takes sets out without
    // writing them.
    written_ = 1;
    if (uint32_t rc = WriteToFile(xml); rc != 0) return rc;
    for (auto& s : sets_) {
      // A failed set is passed over so that the others are still written; an error from closing a
      // set, however, ends the loop.
      if (s->Failed()) continue;
      s->SetXmlOutput(xml);
      if (uint32_t rc = s->CloseWrite(); rc != 0) return rc;
      if (stream_ && s->Stream()) {
        if (uint32_t rc = stream_->AppendFile(*s->Stream()); rc != 0) return rc;
      }
      // The set stays in the list, but its text has been appended, so its stream is no longer
      // needed.
      s->ReleaseStream();
    }
    return 0;
  });
}

bool CInternalTransactionSets::RemoveAll() {
  while (!sets_.empty()) Close(sets_.front().get());
  // Comes after the sets, because closing each one may still append to this stream. Closing from
  // the front keeps them in the order they were added.
  ReleaseStream();
  return true;
}

}  // namespace tolvex::engine
