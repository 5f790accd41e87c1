#pragma once
// CTranslateText: an interchange's reader of its EDI file over the
// translation core. It owns one translator handle, passes the reading
// settings and delimiters to the core, fetches segments one at a time into
// SegmentControl records and keeps the stack of open X12 groups and sets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/frame/CoreServices.h"
#include "Tolvex/model/SegmentControl.h"

namespace tolvex::engine {

class CCoreServices;
class CediEngine;
class InterchangeContext;
class InterchangeDelimiters;

// The core's answers the reader hands on.
inline constexpr int32_t kFetchSecuredSection = 19886;  // the segment opens a secured section
inline constexpr int32_t kFetchVersionChanged = 19887;  // the next interchange names another version

class CTranslateText;
// Reads the secured section a security header opens (the security area's,
// set by WireEngine): 0 or a code. None set: the section's bytes are read as segments.
using SecuredSectionReader = int32_t (*)(CTranslateText& reader, SegmentControl& header);
void SetSecuredSectionReader(SecuredSectionReader reader);

class CTranslateText {
 public:
  CTranslateText();
  ~CTranslateText();
  CTranslateText(const CTranslateText&) = delete;
  CTranslateText& operator=(const CTranslateText&) = delete;

  // Checks (and classifies) the header of a secured section without acting
  // on it; the state machine of the interchange's standard.
  using SecuredHeaderCheck = uint32_t (*)(void* owner, SegmentControl& copy);

  // Translate_Init with the engine's core handle; the handle is kept only on
  // success. context: the interchange the records report to.
  int32_t Init(CediEngine* engine, InterchangeContext* context);
  void StripCRLF(int32_t flag);
  int32_t Open(const std::string& fileName);
  int32_t SetProgressStep(int32_t step);
  std::string GetAgencyCode();
  // Translate_Setup with option 7 (x12Switch) and the four settings.
  int32_t Setup(int32_t x12Switch, int32_t headerLength, int32_t elementPosition, int32_t lastLength, int32_t lineFeed);
  // The standard, then the five delimiters of the record, in the core's order.
  int32_t AssignDelimiters(int32_t agency, const InterchangeDelimiters& delimiters);
  void AssignCompositeTerminator(const std::string& text);
  std::string GetElementTerminator();
  std::string GetSegmentTerminator();
  std::string GetCompositeTerminator();
  std::string GetReleaseIndicator();
  std::string GetDecimalIndicator();
  int32_t Reset();
  bool NoMoreSegments();
  bool IsOpen();
  bool IsBinaryExists();
  // 0 with *out set to the next segment's record (or left empty at the end
  // of the input), a core code, 19887 with version changed, or 12204.
  int32_t FormulateSegment(std::unique_ptr<SegmentControl>* out, std::string* version);
  int32_t SetText(const std::string& fileName);
  int32_t ExportHugeBlock(int32_t count, std::string* fileName);
  int32_t GetProgress();
  bool IsProgressChanged();
  void End();

  void SetSecuredHeaderCheck(SecuredHeaderCheck check, void* owner) {
    securedCheck_ = check;
    securedOwner_ = owner;
  }
  void* Handle() const { return handle_; }
  CediEngine* Engine() const { return engine_; }
  // The open X12 groups and transaction sets, innermost last.
  const std::vector<std::unique_ptr<SegmentControl>>& EnvelopeStack() const { return stack_; }
  // A record no longer used: the next one read is built in it.
  void Recycle(std::unique_ptr<SegmentControl> record) noexcept {
    if (!spare_) spare_ = std::move(record);
  }

 private:
  int32_t BuildSegmentRecord(std::unique_ptr<SegmentControl>* out, const TolvexSegmentLayout& layout);
  void UpdateEnvelopeStack(const SegmentControl& record);
  void TakeCapturedFile(SegmentControl& record);
  // The core's segment handed out last; null when there is none.
  const TolvexSegmentLayout* CurrentLayout();

  CCoreServices* core_ = nullptr;
  CCoreServices::SegmentLayoutFunction segmentLayout_ = nullptr;  // taken at each fetch
  CediEngine* engine_ = nullptr;
  InterchangeContext* context_ = nullptr;
  void* handle_ = nullptr;
  std::vector<std::unique_ptr<SegmentControl>> stack_;
  std::vector<std::unique_ptr<SegmentControl>> stackSpare_;
  std::unique_ptr<SegmentControl> spare_;
  SecuredHeaderCheck securedCheck_ = nullptr;
  void* securedOwner_ = nullptr;
};

}  // namespace tolvex::engine
