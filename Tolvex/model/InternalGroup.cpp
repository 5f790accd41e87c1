/*
 * Builds the text of a functional group when generating and collects the groups' texts in a list.
 * A group prepares its header and trailer segments, fills in defaults, creates transaction sets
 * and writes them to a stream of their own. PrepareText then completes the trailer and hands sets,
 * header and trailer to the section text, and CloseWrite composes the result into the group's
 * stream. The list appends each group's stream to its own, in index order when it is closed as a
 * whole. The closed and prepared flags make repeated calls harmless, and a nonzero code ends a
 * chain of steps early.
 */
#include "Tolvex/model/InternalGroup.h"

#include <exception>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

namespace {
// Element name that encloses the group in XML output; OpeningTag writes the start and CloseWrite
// the end.
constexpr const char* kSectionTag = "Functional-Group-Control";
}

// The sets and the section text exist from here on, so the other methods use them without a null
// test. The stream needs a host and may stay null, and writers test for it.
CInternalGroup::CInternalGroup(UnitHost* host) : host_(host) {
  sets_ = std::make_unique<CInternalTransactionSets>(host_);
  security_ = MakeSectionText(host_);
  if (host_) host_->CreateTempStream("g", &stream_);
}

CInternalGroup::~CInternalGroup() {
  try {
    // Leaving the list comes before the members are reset, because Remove may still close the
    // group and write its sets and section text. list_ is cleared first so the group no longer
    // points at the list during that call.
    if (list_) {
      CInternalGroups* list = list_;
      list_ = nullptr;
      list->Remove(this);
    }
    sets_.reset();
    security_.reset();
    ReleaseStream();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalGroup::~CInternalGroup");
  }
}

void CInternalGroup::ReleaseStream() {
  if (stream_ && host_) host_->ReleaseTempStream(stream_);
  stream_ = nullptr;
}

// With no context there is nowhere to report to and the result is 0, the same as success. Callers
// that return this value must therefore also leave their output, such as a null set pointer, in a
// state that shows the failure.
uint32_t CInternalGroup::Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1,
                                std::string_view t2) {
  InterchangeContext* c = Context();
  return c ? c->ReportError(severity, method, __FILE__, line, code, t1, t2) : 0;
}

void CInternalGroup::AckError(uint32_t code) {
  if (InterchangeContext* c = Context()) c->AckGroupError(groupKey_, code);
}

// Other standards get null here although security_ exists for them too; PrepareText and CloseWrite
// use the member directly.
CSectionText* CInternalGroup::GetSecurity() {
  return standard_ == kStandardX12 || standard_ == kStandardEdifact ? security_.get() : nullptr;
}

// The short form makes no control segments and leaves index_ alone. Header and trailer methods
// accept the missing segments and return 0.
uint32_t CInternalGroup::Initialize(CInternalGroups* list, int32_t standard, int32_t option11, int32_t option12) {
  list_ = list;
  standard_ = standard;
  option11_ = option11;
  option12_ = option12;
  version_ = host_ ? host_->StandardVersion() : std::string();
  sets_->Initialize(standard);
  return 0;
}

uint32_t CInternalGroup::Initialize(CInternalGroups* list, int32_t index, int32_t standard, int32_t option11,
                                    int32_t option12, int32_t securityKind) {
  static const char* kMethod = "CInternalGroup::Initialize";
  return Guarded(kMethod, [&]() -> uint32_t {
    list_ = list;
    index_ = index;
    standard_ = standard;
    option11_ = option11;
    option12_ = option12;
    version_ = host_ ? host_->StandardVersion() : std::string();
    sets_->Initialize(standard);
    TOLVEX_LOG(kLogInfo, 1, kMethod, "Initialize called");
    if (uint32_t rc = InitializeControlSegments(); rc != 0) {
      TOLVEX_LOG(kLogError, 0, kMethod, "Failed initializing control headers");
      return rc;
    }
    if (!Generating()) return 0;
    uint32_t rc = SetControlSegmentTags(securityKind);
    // Tags are set for any kind, but just kinds 1 and 2 go on to need the crypt engine and to
    // switch the options on.
    if (rc != 0 || (securityKind != 1 && securityKind != 2)) return rc;
    if (!host_->HasCryptEngine()) return Report(kSeverityError, kMethod, __LINE__, codes::kSecurityUnavailable);
    options_[0] = options_[1] = options_[2] = 1;
    return ApplySecurityOptions();
  });
}

// A standard other than X12 or EDIFACT gets neither header nor trailer and still succeeds. With
// the no-defaults option the segments are prepared but their elements are left for the caller to
// assign.
uint32_t CInternalGroup::InitializeControlSegments() {
  const bool x12 = standard_ == kStandardX12;
  if (!x12 && standard_ != kStandardEdifact) return 0;
  const char* method =
      x12 ? "CInternalGroup::InitializeControlSegments_X12" : "CInternalGroup::InitializeControlSegments_EDIFACT";
  TOLVEX_LOG(kLogInfo, 1, method, x12 ? "Initializing Control Header." : "InitializeControlSegments_EDIFACT() called");
  if (!host_) return 0;
  if (uint32_t rc = host_->PrepareSegment(x12 ? "GS" : "UNG", &header_); rc != 0) return rc;
  if (uint32_t rc = host_->PrepareSegment(x12 ? "GE" : "UNE", &trailer_); rc != 0) return rc;
  TOLVEX_LOG(kLogInfo, 1, method,
             x12 ? "Initialized FunctionalGroup Control Header for X12."
                 : "Initialized FunctionalGroup Control Header for EDIFACT.");
  if (Context() && Context()->Option(kOptNoControlDefaults)) return 0;
  return x12 ? ControlHeaderDefaults_X12() : ControlHeaderDefaults_EDIFACT();
}

uint32_t CInternalGroup::SetHeader(std::string_view key, std::string_view composite, const ole::Variant& value,
                                   int32_t length) {
  if (!header_) return 0;
  // The argument order turns round for a component: the composite goes first and the element id
  // last. Key "0017" in "S004" becomes SetElementValue("S004", value, "0017"), while a plain "373"
  // goes first with an empty last argument.
  if (composite.empty()) return header_->SetElementValue(ole::Variant(key), value, ole::Variant(""), length);
  return header_->SetElementValue(ole::Variant(composite), value, ole::Variant(key), length);
}

// Fills the header in a fixed order: date, time, control number, then versions. If a looked-up
// element is absent from the header, the method ends with 0 and the later defaults stay unset, so
// the order decides what a reduced header still receives.
uint32_t CInternalGroup::ControlHeaderDefaults(bool edifact) {
  const char* method =
      edifact ? "CGenInterchange::ControlHeaderDefaults_EDIFACT" : "CGenInterchange::ControlHeaderDefaults_X12";
  if (!header_) return 0;
  auto find = [&](std::string_view id, std::string_view composite) -> CInternalDataElement* {
    CInternalDataElement* e = nullptr;
    if (composite.empty()) return header_->GetElementByKey(id);
    if (header_->GetElementId(ole::Variant(composite), ole::Variant(id), &e) != 0) return nullptr;
    return e;
  };
  const std::string_view dateId = edifact ? "0017" : "373";
  const std::string_view timeId = edifact ? "0019" : "337";
  const std::string_view stamp = edifact ? "S004" : "";
  CInternalDataElement* date = find(dateId, stamp);
  if (!date) return 0;
  if (uint32_t rc =
          SetHeader(dateId, stamp, ole::Variant(FormatCurrentDate(static_cast<int32_t>(date->GetMaximumLength()))));
      rc != 0)
    return rc;
  CInternalDataElement* time = find(timeId, stamp);
  if (!time) return 0;
  if (uint32_t rc =
          SetHeader(timeId, stamp, ole::Variant(FormatCurrentTime(static_cast<int32_t>(time->GetMaximumLength()))));
      rc != 0)
    return rc;
  if (!edifact) {
    if (uint32_t rc = SetHeader("455", "", ole::Variant("X")); rc != 0) return rc;
  }
  // The control number: the index + 1 padded to the minimum length, never cut.
  const std::string_view numberId = edifact ? "0048" : "28";
  CInternalDataElement* number = find(numberId, "");
  if (!number) return 0;
  // Widening before the addition keeps the largest 32-bit index from overflowing. Index 6 with a
  // minimum length of 4 gives "0007".
  PadLeftZerosTo(&controlNumber_, std::to_string(static_cast<int64_t>(index_) + 1), number->GetMinimumLength());
  // A maximum of 0 counts as no limit. A number over the limit is reported with its full text, and
  // it is still written unless the report returns nonzero.
  if (number->GetMaximumLength() > 0 && controlNumber_.size() > number->GetMaximumLength()) {
    if (uint32_t rc = Report(kSeverityWarning, method, __LINE__, codes::kControlNumberTooLong, controlNumber_,
                             std::string(numberId));
        rc != 0)
      return rc;
  }
  if (uint32_t rc = SetHeader(numberId, "", ole::Variant(controlNumber_)); rc != 0) return rc;
  std::string version, release, third;
  if (host_) host_->GuideVersions(&version, &release, &third);
  if (!edifact) {
    CInternalDataElement* v = find("480", "");
    if (!v) return 0;
    if (uint32_t rc = PadVersionNumbers(&version, &release); rc != 0) return rc;
    // Cut after the padding, so at most three characters of release are joined: version "004" and
    // release "010123" give "004010". A joined text below the element's minimum length is not
    // written at all, and the call still succeeds.
    if (release.size() > 3) release.resize(3);
    const std::string joined = version + release;
    if (joined.size() >= v->GetMinimumLength()) return SetHeader("480", "", ole::Variant(joined));
    return 0;
  }
  // Variable-length codes: written as given, never blank-padded.
  constexpr size_t kMostRelease = 3;
  if (release.size() > kMostRelease) release.resize(kMostRelease);
  if (uint32_t rc = SetHeader("0052", "S008", ole::Variant(version)); rc != 0) return rc;
  if (uint32_t rc = SetHeader("0054", "S008", ole::Variant(release)); rc != 0) return rc;
  if (!third.empty()) {
    if (uint32_t rc = SetHeader("0057", "S008", ole::Variant(third)); rc != 0) return rc;
  }
  return SetHeader("0051", "", ole::Variant("UN"));
}

uint32_t CInternalGroup::ControlHeaderDefaults_X12() { return ControlHeaderDefaults(false); }
uint32_t CInternalGroup::ControlHeaderDefaults_EDIFACT() { return ControlHeaderDefaults(true); }

// The trailer repeats controlNumber_, the number last put in the header by default or by
// assignment, so both ends of the group agree.
uint32_t CInternalGroup::ControlTrailerDefaults_X12() {
  if (!trailer_) return 0;
  if (uint32_t rc = trailer_->SetElementValue(ole::Variant("97"), ole::Variant(WrittenSetCount()), ole::Variant(""), -1);
      rc != 0)
    return rc;
  return trailer_->SetElementValue(ole::Variant("28"), ole::Variant(controlNumber_), ole::Variant(""), -1);
}

uint32_t CInternalGroup::ControlTrailerDefaults_EDIFACT() {
  if (!trailer_) return 0;
  if (uint32_t rc = trailer_->SetElementValue(ole::Variant("0060"), ole::Variant(WrittenSetCount()), ole::Variant(""), -1);
      rc != 0)
    return rc;
  return trailer_->SetElementValue(ole::Variant("0048"), ole::Variant(controlNumber_), ole::Variant(""), -1);
}

// Sets a header element for the caller and keeps controlNumber_ in step. The key is first resolved
// to an element, and the test is on that element's id instead of on the way the caller wrote the
// key.
uint32_t CInternalGroup::AssignControlHeader(const ole::Variant& key, const ole::Variant& value,
                                             const ole::Variant& composite, std::string_view numberId,
                                             const char* method) {
  return Guarded(method, [&]() -> uint32_t {
    if (!header_) return 0;
    // Every form of "no component" is the simple element's key.
    const ole::Variant simple("");
    const ole::Variant& part = NamesNoComponent(composite) ? simple : composite;
    CInternalDataElement* element = nullptr;
    if (header_->GetElementId(key, part, &element) == 0 && element &&
        CompareNoCase(element->GetElementId(), numberId)) {
      std::string text;
      // A value that cannot become text is reported and ends the call before either the header or
      // controlNumber_ changes.
      if (uint32_t rc = VariantToString(value, &text); rc != 0) return Report(kSeverityError, method, __LINE__, rc);
      controlNumber_ = text;
    }
    return header_->SetElementValue(key, value, part, -1);
  });
}

uint32_t CInternalGroup::AssignControlHeader_X12(const ole::Variant& key, const ole::Variant& value,
                                                 const ole::Variant& composite) {
  return AssignControlHeader(key, value, composite, "28", "CInternalGroup::AssignControlHeader_X12");
}

uint32_t CInternalGroup::AssignControlHeader_EDIFACT(const ole::Variant& key, const ole::Variant& value,
                                                     const ole::Variant& composite) {
  return AssignControlHeader(key, value, composite, "0048", "CInternalGroup::AssignControlHeader_EDIFACT");
}

// Once added, the set belongs to sets_ and the caller has a borrowed pointer. That pointer is null
// after a failure, which is the sure sign of one when no context turns the report into a code.
uint32_t CInternalGroup::CreateTransactionSet(std::string_view setId, int32_t securityKind,
                                              CInternalTransactionSet** out) {
  static const char* kMethod = "CInternalGroup::CreateTransactionSet";
  return Guarded(kMethod, [&]() -> uint32_t {
    *out = nullptr;
    if (closed_) return Report(kSeverityError, kMethod, __LINE__, codes::kGroupClosed);
    auto set = std::make_unique<CInternalTransactionSet>(host_);
    set->SetSetNumber(setCount_);
    set->SetXmlOutput(xmlOutput_);
    if (set->Initialize(sets_.get(), this, setId, standard_, option11_, option12_, securityKind) != 0) {
      set.reset();
      TOLVEX_LOG2(kLogError, 0, kMethod, "Failed to initialize new Transactionset = %s", std::string(setId));
      return Report(kSeverityError, kMethod, __LINE__, codes::kSetNotInitialized);
    }
    *out = set.get();
    sets_->Add(std::move(set));
    // Counted after the set has been added, so a set that fails to initialize uses up no number.
    ++setCount_;
    TOLVEX_LOG2(kLogInfo, 1, kMethod, "New Transactionset created. Transactionset = %s", std::string(setId));
    return 0;
  });
}

uint32_t CInternalGroup::OpeningTag() {
  if (!xmlOutput_ || headerWritten_ || !stream_) return 0;
  // Marked before the write, so the tag is tried once even if the write fails. Both WriteToFile
  // and CloseWrite come through here, and a group that never wrote a set still gets its tag.
  headerWritten_ = 1;
  return stream_->WriteString(std::string("<") + kSectionTag + ">");
}

uint32_t CInternalGroup::WriteToFile(int32_t argument) {
  if (closed_ || !Generating()) return 0;
  if (uint32_t rc = OpeningTag(); rc != 0) return rc;
  return sets_->WriteToFile(xmlOutput_, argument);
}

// Has its own try block instead of Guarded because an exception must also close the group. A
// failed preparation is not repeated: prepared_ is set at the start, and closed_ then keeps
// CloseWrite from composing half a text.
uint32_t CInternalGroup::PrepareText() {
  static const char* kMethod = "CInternalGroup::PrepareText";
  try {
    if (closed_ || prepared_) return 0;
    prepared_ = 1;
    uint32_t rc = 0;
    // The trailer has to be filled before SetControlSegments hands it over below. With the
    // no-defaults option it goes over as the caller left it.
    if (!(Context() && Context()->Option(kOptNoControlDefaults)))
      rc = standard_ == kStandardEdifact ? ControlTrailerDefaults_EDIFACT() : ControlTrailerDefaults_X12();
    if (rc == 0) rc = WriteToFile(1);
    if (rc == 0) rc = sets_->CloseWrite(xmlOutput_);
    if (rc == 0 && sets_->Stream() && security_->PlainText() && sets_->Stream()->size() > 0)
      rc = security_->PlainText()->AppendFileOfReleased(*sets_->Stream());
    // Given back whether or not the copy succeeded, since the group does not read the sets' stream
    // again.
    sets_->ReleaseStream();
    if (rc == 0) rc = security_->SetControlSegments(header_.get(), trailer_.get());
    if (rc != 0) closed_ = 1;
    return rc;
  } catch (const std::exception& e) {
    ErrorHandler(e, kMethod);
    closed_ = 1;
    return codes::kFrameworkException;
  }
}

uint32_t CInternalGroup::CloseWrite() {
  static const char* kMethod = "CInternalGroup::CloseWrite";
  return Guarded(kMethod, [&]() -> uint32_t {
    if (closed_ || !Generating()) return 0;
    if (uint32_t rc = OpeningTag(); rc != 0) return rc;
    // Does nothing when the text was prepared earlier. A failure has already closed the group, so
    // returning here leaves no open state.
    if (uint32_t rc = PrepareText(); rc != 0) return rc;
    uint32_t rc = security_->ComposeText(host_->SecuritySetting(), authenticationKeyName, encryptionKeyName,
                                         initializationVectorKeyName, xmlOutput_);
    if (rc == 0 && stream_ && security_->Output() && security_->Output()->size() > 0)
      rc = stream_->AppendFileOfReleased(*security_->Output());
    // Released on success and failure alike, after the copy that reads it.
    security_->ReleaseOutput();
    if (rc == 0 && xmlOutput_ && stream_) rc = stream_->WriteString(std::string("</") + kSectionTag + ">");
    // Set even when composing or writing failed, so a later call returns 0 and does not append a
    // second partial text.
    closed_ = 1;
    return rc;
  });
}

// The section is enabled before authentication and encryption are set, and the first failure
// leaves the remaining settings untouched. A standard without a section is a success.
uint32_t CInternalGroup::ApplySecurityOptions() {
  CSectionText* s = GetSecurity();
  if (!s) return 0;
  if (uint32_t rc = s->Enable(options_[0]); rc != 0) return rc;
  if (uint32_t rc = s->SetAuthentication(options_[1]); rc != 0) return rc;
  return s->SetEncryption(options_[2]);
}

uint32_t CInternalGroup::SetControlSegmentTags(int32_t securityKind) {
  if (standard_ == kStandardX12) {
    headerTag_ = "GS";
    trailerTag_ = "GE";
    // Kind 0 gets the same tags as kind 1, though Initialize switches security on for 1 and 2
    // alone. A kind outside 0 to 2 leaves the section text uninitialized and returns 0.
    if (securityKind == 0 || securityKind == 1) return security_->Initialize("S1S", "S1E");
    if (securityKind == 2) return security_->Initialize("S3S", "S3E");
  } else if (standard_ == kStandardEdifact) {
    headerTag_ = "UNG";
    trailerTag_ = "UNE";
    if (securityKind >= 0 && securityKind <= 2) return security_->Initialize("", "");
  }
  return 0;
}

uint32_t CInternalGroup::CheckTextPrepared() {
  // A closed group passes as prepared, including one closed by a failed preparation.
  if (prepared_ || closed_) return 0;
  return Report(kSeverityError, "CInternalGroup::CheckTextPrepared", __LINE__, codes::kGroupTextNotPrepared);
}

// Has to come before CloseWrite, because a closed group sends no notice.
uint32_t CInternalGroup::NotifyGroupEnd() {
  if (!closed_ && host_) host_->Notify(kSeverityGroupEnd, "[GROUPKEY:" + groupKey_ + "]");
  return 0;
}

// ---- the list ----

CInternalGroups::CInternalGroups(UnitHost* host) : host_(host) {
  if (host_) host_->CreateTempStream("g", &stream_);
}

CInternalGroups::~CInternalGroups() {
  try {
    // The stream must outlast this call, since removing an open group may append its text to it.
    RemoveAll();
    ReleaseStream();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalGroups::~CInternalGroups");
  }
}

void CInternalGroups::ReleaseStream() {
  if (stream_ && host_) host_->ReleaseTempStream(stream_);
  stream_ = nullptr;
}

// Takes ownership in every case. A refused group is detached from the list and then destroyed on
// return, because a group's destructor calls Remove on the list it is tied to.
bool CInternalGroups::Add(std::unique_ptr<CInternalGroup> group) {
  if (!group || closed_) {
    if (group) group->DetachFromList();
    return false;
  }
  const int32_t index = group->Index();
  // Closing the earlier group with this index sends its text to the stream. Plain assignment below
  // would delete it after the slot already held the new pointer, so its Remove would find no entry
  // and append nothing.
  if (CInternalGroup* same = Find(index)) Close(same);
  groups_[index] = std::move(group);
  ++added_;
  return true;
}

CInternalGroup* CInternalGroups::Find(int32_t index) const {
  auto it = groups_.find(index);
  return it == groups_.end() ? nullptr : it->second.get();
}

// Searches by pointer and accepts a group that is not in the list. An open group is finished and
// its text appended while the list itself is open; a failure there does not stop the removal, and
// its code is returned at the end.
uint32_t CInternalGroups::Remove(CInternalGroup* group) {
  return Guarded("CInternalGroups::Remove", [&]() -> uint32_t {
    auto it = groups_.begin();
    while (it != groups_.end() && it->second.get() != group) ++it;
    if (it == groups_.end()) return 0;
    uint32_t rc = 0;
    if (!closed_ && Generating() && !group->Closed()) {
      rc = group->CloseWrite();
      if (rc == 0 && stream_ && group->Stream()) rc = stream_->AppendFileOfReleased(*group->Stream());
      group->ReleaseStream();
    }
    group->DetachFromList();
    it->second.release();  // the caller deletes it (a group's destructor calls Remove)
    groups_.erase(it);
    return rc;
  });
}

uint32_t CInternalGroups::Close(CInternalGroup* group) {
  if (!group) return 0;
  // The result can be dropped: a failure closes the group, and Remove then skips the writing.
  // After this method the caller's pointer is dead.
  group->PrepareText();
  uint32_t rc = Remove(group);
  delete group;
  return rc;
}

void CInternalGroups::RemoveAll() {
  while (!groups_.empty()) Close(groups_.begin()->second.get());
}

bool CInternalGroups::ContainsKey(std::string_view key) const {
  // The map is ordered by index, so a key is found by walking the groups.
  for (const auto& [index, g] : groups_)
    if (g->GroupKey() == key) return true;
  return false;
}

uint32_t CInternalGroups::CloseWrite(int32_t xml) {
  return Guarded("CInternalGroups::CloseWrite", [&]() -> uint32_t {
    if (closed_) return 0;
    // Set before the walk, so Add refuses new groups and Remove appends nothing from now on. If a
    // group fails, the list stays closed and the groups after it are not written.
    closed_ = 1;
    // In index order; a gap in the numbers does not hide the groups after it.
    for (auto& [index, held] : groups_) {
      CInternalGroup* g = held.get();
      if (g->Closed()) continue;
      g->SetXmlOutput(xml);
      if (uint32_t rc = g->CloseWrite(); rc != 0) return rc;
      if (stream_ && g->Stream()) {
        if (uint32_t rc = stream_->AppendFileOfReleased(*g->Stream()); rc != 0) return rc;
      }
      // Given back as soon as its text is copied, so the temporary streams are not all held until
      // the list goes.
      g->ReleaseStream();
    }
    return 0;
  });
}

// Passes the write on to the open groups, whose sets take the text. Nothing reaches the list's own
// stream until a group is closed.
uint32_t CInternalGroups::WriteToFile(int32_t xml, int32_t argument) {
  TOLVEX_LOG(kLogInfo, 1, "CInternalGroups::WriteToFile", "Commit current functionalgroup.");
  if (closed_) return 0;
  for (auto& [index, g] : groups_) {
    if (g->Closed()) continue;
    g->SetXmlOutput(xml);
    if (uint32_t rc = g->WriteToFile(argument); rc != 0) return rc;
  }
  return 0;
}

// Reaches the groups held now. One added later gets the flag when WriteToFile or CloseWrite passes
// its xml argument on.
void CInternalGroups::SetXmlOutput(int32_t on) {
  for (auto& [index, g] : groups_) g->SetXmlOutput(on);
}

}  // namespace tolvex::engine
