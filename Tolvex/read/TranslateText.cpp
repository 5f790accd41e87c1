/*
 * Drives the core's segment reader through an opaque handle and turns what it reports into
 * SegmentControl records. Init obtains the handle that the later calls pass on, and End gives it
 * back. FormulateSegment fetches one segment per call. For an ordinary segment, the core's layout
 * goes through BuildSegmentRecord, which may attach a captured binary file, and then
 * UpdateEnvelopeStack, which tracks the open GS and ST envelopes. Segments that open a secured
 * section go to a check and a reader instead of the envelope stack.
 */
#include "Tolvex/read/TranslateText.h"

#include <cstring>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/CoreServices.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "platform/fs/file.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex_Core/TolvexCore.h"

namespace tolvex::engine {

namespace {

// The field the report of a segment the core did not hand out names.
constexpr int32_t kInfoTag = 1;
// Records of popped envelopes kept for the next ones.
constexpr size_t kStackSpares = 4;

// Null while no manager exists. An object constructed that early has no core yet, which is why
// Init asks again.
CCoreServices* CoreOf() {
  CManager* manager = TheManager();
  return manager ? &manager->Core() : nullptr;
}

SecuredSectionReader g_securedReader = nullptr;

}  // namespace

// One pointer serves all CTranslateText objects. Passing null switches the reader step in
// FormulateSegment off.
void SetSecuredSectionReader(SecuredSectionReader reader) { g_securedReader = reader; }

CTranslateText::CTranslateText() : core_(CoreOf()) {}

// An exception leaving a destructor would end the program, so it is reported here and goes no
// further.
CTranslateText::~CTranslateText() {
  try {
    if (core_ && engine_ && handle_) core_->Translate_End(engine_, handle_);
    handle_ = nullptr;
    stack_.clear();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CTranslateText::~CTranslateText");
  }
}

// The previous handle is ended before a new one is requested, so the object can be initialised
// again. If Translate_Init fails, handle_ stays null, IsOpen answers false and the core's code is
// returned.
int32_t CTranslateText::Init(CediEngine* engine, InterchangeContext* context) {
  engine_ = engine;
  context_ = context;
  if (!core_) core_ = CoreOf();
  if (!core_ || !engine) return static_cast<int32_t>(codes::kExportMissing);
  End();
  void* handle = nullptr;
  int32_t r = core_->Translate_Init(engine, &handle);
  if (r == 0) handle_ = handle;
  return r;
}

void CTranslateText::StripCRLF(int32_t flag) {
  if (core_) core_->Translate_StripCRLF(handle_, flag);
}

int32_t CTranslateText::Open(const std::string& fileName) {
  try {
    if (!core_) return static_cast<int32_t>(codes::kExportMissing);
    return core_->Translate_Open(handle_, fileName.c_str());
  } catch (const std::exception& e) {
    ErrorHandler(e, "CTranslateText::Open");
    return static_cast<int32_t>(codes::kFrameworkException);
  }
}

int32_t CTranslateText::SetProgressStep(int32_t step) {
  return core_ ? core_->Translate_SetProgressStep(handle_, step) : static_cast<int32_t>(codes::kExportMissing);
}

std::string CTranslateText::GetAgencyCode() { return core_ ? core_->Translate_GetAgencyCode(handle_) : std::string(); }

int32_t CTranslateText::Setup(int32_t x12Switch, int32_t headerLength, int32_t elementPosition, int32_t lastLength,
                              int32_t lineFeed) {
  if (core_) core_->Translate_Setup(handle_, x12Switch, headerLength, elementPosition, lastLength, lineFeed);
  return 0;
}

// Returns 0 even without a core, so the result does not tell whether the delimiters were set.
int32_t CTranslateText::AssignDelimiters(int32_t agency, const InterchangeDelimiters& d) {
  if (!core_) return 0;
  core_->Translate_AssignAgencyCode(handle_, agency);
  core_->Translate_AssignDataElementTerminator(handle_, d.GetElementTerminator().c_str());
  core_->Translate_AssignDataSegmentTerminator(handle_, d.GetSegmentTerminator().c_str());
  core_->Translate_AssignCompositeTerminator(handle_, d.GetCompositeTerminator().c_str());
  core_->Translate_AssignReleaseIndicator(handle_, d.GetReleaseIndicator().c_str());
  core_->Translate_AssignDecimalNotation(handle_, d.GetDecimalNotation().c_str());
  return 0;
}

void CTranslateText::AssignCompositeTerminator(const std::string& text) {
  if (core_) core_->Translate_AssignCompositeTerminator(handle_, text.c_str());
}

std::string CTranslateText::GetElementTerminator() {
  return core_ ? core_->Translate_GetElementTerminator(handle_) : std::string();
}
std::string CTranslateText::GetSegmentTerminator() {
  return core_ ? core_->Translate_GetSegmentTerminator(handle_) : std::string();
}
std::string CTranslateText::GetCompositeTerminator() {
  return core_ ? core_->Translate_GetCompositeTerminator(handle_) : std::string();
}
std::string CTranslateText::GetReleaseIndicator() {
  return core_ ? core_->Translate_GetReleaseIndicator(handle_) : std::string();
}
std::string CTranslateText::GetDecimalIndicator() {
  return core_ ? core_->Translate_GetDecimalIndicator(handle_) : std::string();
}

int32_t CTranslateText::Reset() {
  // The rewind's own code: an empty file answers it here.
  return core_ ? core_->Translate_Reset(handle_) : static_cast<int32_t>(codes::kExportMissing);
}

// Without a core the answer is true, so a loop that reads until the end stops at once.
bool CTranslateText::NoMoreSegments() { return !core_ || core_->Translate_NoMoreSegments(handle_) != 0; }
bool CTranslateText::IsOpen() { return core_ && handle_ && core_->Translate_IsOpen(handle_) == 1; }
bool CTranslateText::IsBinaryExists() { return core_ && core_->Translate_IsBinaryExists(handle_) == 1; }

int32_t CTranslateText::SetText(const std::string& fileName) {
  if (core_) core_->Translate_SetText(handle_, fileName.c_str());
  return 0;
}

int32_t CTranslateText::ExportHugeBlock(int32_t count, std::string* fileName) {
  if (!core_) return static_cast<int32_t>(codes::kExportMissing);
  char name[260] = {};
  int32_t r = core_->Translate_ExportHugeBlock(handle_, count, name);
  // The last byte is forced to zero, so the conversion to a string stops inside the buffer. The
  // name is handed out whatever r is, so the caller has to look at r first.
  name[sizeof name - 1] = '\0';
  if (fileName) *fileName = name;
  return r;
}

int32_t CTranslateText::GetProgress() {
  if (!core_) return 0;
  int32_t p = core_->Translate_GetProgress(handle_);
  // Keeps the result within 0 to 100: -5 becomes 0 and 130 becomes 100.
  return p < 0 ? 0 : (p > 100 ? 100 : p);
}

bool CTranslateText::IsProgressChanged() { return core_ && core_->Translate_IsProgressChanged(handle_) == 1; }

// Can be called repeatedly: once handle_ is null, the core is not called again.
void CTranslateText::End() {
  if (core_ && handle_) core_->Translate_End(engine_, handle_);
  handle_ = nullptr;
  // The records kept for reuse go with the read (and the files they hold).
  spare_.reset();
}

const TolvexSegmentLayout* CTranslateText::CurrentLayout() {
  const TolvexSegmentLayout* layout = nullptr;
  // A failing query drops whatever pointer it may have written, so callers need only test for
  // null.
  if (segmentLayout_ && segmentLayout_(handle_, &layout) != 0) layout = nullptr;
  return layout;
}

// Returns 0 both for a built segment and at the end of the input. At the end *out is left
// untouched, so a caller that reuses the pointer has to clear it before the call to tell the two
// apart.
int32_t CTranslateText::FormulateSegment(std::unique_ptr<SegmentControl>* out, std::string* version) {
  try {
    if (!core_) return static_cast<int32_t>(codes::kExportMissing);
    if (NoMoreSegments()) return 0;
    segmentLayout_ = CCoreServices::SegmentLayoutEntry();
    // The pointer refers to the caller's string, which must not change until the fetch returns.
    const char* text = version ? version->c_str() : "";
    int32_t r = core_->Translate_GetNextSegment(handle_, &text);
    if (r == 0) {
      // The last segment of the input raises the end flag together with
      // its own fetch: it is built first, the end is seen at the next call.
      const TolvexSegmentLayout* layout = CurrentLayout();
      if (!layout) return 0;
      int32_t built = BuildSegmentRecord(out, *layout);
      if (built == 0 && *out) UpdateEnvelopeStack(**out);
      return built;
    }
    if (r == kFetchSecuredSection) {
      const TolvexSegmentLayout* layout = CurrentLayout();
      if (!layout) {
        uint32_t failed = TOLVEX_REPORT(engine_, kSeverityError, "CToken::FormulateSegment", codes::kReadSegmentQuery,
                                        std::to_string(kInfoTag), "");
        // When the report gives back 0, the message number is returned in its place, so the failed
        // query still has a code to answer with.
        return failed ? static_cast<int32_t>(failed)
                      : static_cast<int32_t>(codes::MessageNumber(codes::kReadSegmentQuery));
      }
      int32_t built = BuildSegmentRecord(out, *layout);
      if (built != 0 || !*out) return built;
      // The check and the reader are given a copy, while *out keeps the record built from the
      // layout.
      auto copy = std::make_unique<SegmentControl>((*out)->GetSegmentId(), context_);
      copy->CopyFrom(**out);
      uint32_t checked = securedCheck_ ? securedCheck_(securedOwner_, *copy) : 0;
      // The reader runs only if the check answered 0. A nonzero result from either is returned
      // with *out already filled, so an error code here does not mean there is no record.
      if (checked == 0 && g_securedReader) checked = static_cast<uint32_t>(g_securedReader(*this, *copy));
      // The secured section itself is read by the security area; without it
      // the header is handed on as a control segment.
      return static_cast<int32_t>(checked);
    }
    if (r == kFetchVersionChanged) {
      char buffer[4096] = {};
      core_->Translate_StandardVersion(handle_, buffer);
      buffer[sizeof buffer - 1] = '\0';
      // Handing the version back through the same string means a caller that passes it again
      // supplies the new version to the next fetch. No record is built on this path.
      if (version) *version = buffer;
      return r;
    }
    return r;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CToken::FormulateSegment");
    return static_cast<int32_t>(codes::kFrameworkException);
  }
}

int32_t CTranslateText::BuildSegmentRecord(std::unique_ptr<SegmentControl>* out, const TolvexSegmentLayout& layout) {
  // The texts end at their first zero byte. Without one in the raw text
  // (the usual case) the lengths the core gives are those of the texts.
  const size_t rawLength = std::strlen(layout.raw);
  // With a rawLength of 20 and no zero byte, strlen gives 20 and the item lengths are trusted. A
  // zero byte at offset 7 gives 7, so each item is then measured up to its own zero byte.
  const bool exact = layout.rawLength >= 0 && rawLength == static_cast<size_t>(layout.rawLength);
  auto textOf = [exact](const TolvexItemView& item) {
    return exact && item.valueLength >= 0 ? std::string_view(item.value, static_cast<size_t>(item.valueLength))
                                          : std::string_view(item.value);
  };
  const std::string_view tag(layout.tag);
  // Moving leaves spare_ null, so the same spare cannot end up in two records.
  std::unique_ptr<SegmentControl> record = std::move(spare_);
  if (record)
    record->Reuse(tag, context_, true);  // the delimiters rarely change: set below when they do
  else
    record = std::make_unique<SegmentControl>(tag, context_);
  record->ordinal = layout.ordinal;
  record->segmentPosition = layout.reserved;
  AssignChanged(record->text2, layout.terminator);
  AssignChanged(record->text3, layout.separator);
  record->text.assign(layout.raw, rawLength);
  record->pendingError = static_cast<uint32_t>(layout.status);
  const TolvexItemView* const elements = layout.elements;
  for (int32_t i = 0; i < layout.elementCount; ++i) {
    const TolvexItemView& element = elements[i];
    // Three cases follow: 0 parts makes a simple item, 1 part an item with the component's value,
    // and 3 parts an item with the whole element text plus a nested record of three items.
    const int32_t parts = element.components ? element.componentCount : 0;
    // One component: the separator in it was released. The element is a
    // simple one whose value is the component's, release characters taken
    // out.
    if (parts == 1) {
      record->AddNewItem(textOf(element.components[0]));
      continue;
    }
    CElementToken* item = record->AddNewItem(textOf(element));
    if (parts <= 0) continue;
    std::unique_ptr<SegmentControl> composite = record->NewComponents("", context_);
    for (int32_t j = 0; j < parts; ++j) composite->AddNewItem(textOf(element.components[j]));
    composite->SetSegment(record.get(), record->GetSegmentId(), record->segmentPosition);
    // Ownership of the nested record passes to the item, so composite must not be used after this.
    item->SetComponents(std::move(composite));
  }
  // Has to follow the loop, because it checks the item count and reads the last two items.
  TakeCapturedFile(*record);
  *out = std::move(record);
  return 0;
}

// Each test that fails returns quietly, leaving the marker as an ordinary element value and the
// file not owned by the record.
void CTranslateText::TakeCapturedFile(SegmentControl& record) {
  // The core hands the data of a binary segment over in a file of the
  // temporary folder, named in the last element as "{EXPORTED:path}" (its
  // size is the length element's); the record owns that file.
  const std::string& tag = record.GetSegmentId();
  // Asked for every segment: the tag's size and first letter settle most.
  if (tag.size() != 3 || tag[0] != 'B') return;
  // This is the position of the length element, with the data right after it: BIN must have
  // exactly 2 items and BDS exactly 3.
  const int32_t lengthPosition = tag == "BIN" ? 1 : tag == "BDS" ? 2 : 0;
  if (lengthPosition == 0 || record.ItemCount() != static_cast<size_t>(lengthPosition + 1)) return;
  const std::string_view marker = record.ItemAt(lengthPosition + 1)->GetValue();
  constexpr std::string_view kOpen = "{EXPORTED:";
  if (!marker.starts_with(kOpen) || !marker.ends_with('}')) return;
  // For "{EXPORTED:/tmp/a.bin}", 21 characters less the 10 of the opening and the closing brace
  // leave the 10 of "/tmp/a.bin".
  const std::string path(marker.substr(kOpen.size(), marker.size() - kOpen.size() - 1));
  std::string folder;
  if (!engine_ || engine_->GetEdiTempPath(&folder) != 0 || folder.empty()) return;
  // Only files directly in the temporary folder pass. With the folder "/tmp/e/", "/tmp/e/x.bin" is
  // accepted and "/tmp/e/sub/x.bin" is not. The folder needs its closing slash, as otherwise the
  // slash after it would count as a nested one.
  if (!path.starts_with(folder) || path.find('/', folder.size()) != std::string::npos) return;
  const std::string_view length = record.ItemAt(lengthPosition)->GetValue();
  // Eighteen digits stay below the int64_t limit of about 9.22e18, so the sum below cannot
  // overflow.
  if (length.empty() || length.size() > 18) return;
  int64_t bytes = 0;
  for (const char c : length) {
    if (c < '0' || c > '9') return;
    bytes = bytes * 10 + (c - '0');
  }
  // The record takes the file over only if its size on disk equals the declared length.
  if (FileSize(path) != bytes) return;
  record.HoldCapturedFile(path);
}

// Keeps copies of the open GS and ST segments, innermost last. Other tags leave the stack as it
// is.
void CTranslateText::UpdateEnvelopeStack(const SegmentControl& record) {
  const std::string& tag = record.GetSegmentId();
  if (tag.size() != 2) return;
  if (tag == "GS" || tag == "ST") {
    // A copy sets every field: a record popped before takes it.
    std::unique_ptr<SegmentControl> copy;
    if (stackSpare_.empty()) {
      copy = std::make_unique<SegmentControl>(tag, context_);
    } else {
      copy = std::move(stackSpare_.back());
      stackSpare_.pop_back();
    }
    copy->CopyFrom(record);
    stack_.push_back(std::move(copy));
    return;
  }
  const char* opener = tag == "GE" ? "GS" : tag == "SE" ? "ST" : nullptr;
  if (!opener) return;
  // Pops up to and including the matching opener. With GS and ST open, a GE that arrives without
  // its SE removes both. If no opener matches, the stack ends up empty.
  while (!stack_.empty()) {
    // Must be read before the move below, which leaves a null pointer in this entry.
    const bool last = stack_.back()->GetSegmentId() == opener;
    // Once four spares are held, the record is not moved out and pop_back destroys it.
    if (stackSpare_.size() < kStackSpares) stackSpare_.push_back(std::move(stack_.back()));
    stack_.pop_back();
    if (last) break;
  }
}

}  // namespace tolvex::engine
