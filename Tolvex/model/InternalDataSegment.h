#pragma once
// CInternalDataSegment: one data segment of an interchange: its tag, its
// data elements and composites (by position), the attributes of the
// guideline step it stands at and the raw text it was read from. Writers
// populate it from the guideline's segment definition, assign values by
// element and component keys and commit it into a temporary stream as EDI
// text or as XML.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/model/InternalComposite.h"
#include "Tolvex/validation/SegmentStep.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class CTempStream;
class CInternalDataSegments;

// Position key → mark: the positions a filtered commit writes; "*" puts an
// element terminator after the position, another mark none.
using SegmentFilter = std::map<std::string, std::string>;

// Where a segment's committed text goes.
class CommitSink {
 public:
  virtual ~CommitSink() = default;
  // 0 or the code of the failure (reported).
  virtual uint32_t Text(std::string_view text) = 0;
  // An element's binary data, from its file.
  virtual uint32_t BinaryFile(const std::string& fileName) = 0;
  // A segment's text comes with its terminator in one call, unless it holds
  // binary data or only some positions are written.
  // The sink's text when a segment's text may be appended to it in place
  // (as Text would append it), else none.
  virtual std::string* Room() { return nullptr; }
};

// A temporary stream as a sink (none: the text goes nowhere). A segment
// without binary data comes in one write.
class StreamSink : public CommitSink {
 public:
  explicit StreamSink(CTempStream* stream);
  uint32_t Text(std::string_view text) override;
  uint32_t BinaryFile(const std::string& fileName) override;

 private:
  CTempStream* stream_;
};

class CInternalDataSegment : public CInternalComposite {
 public:
  explicit CInternalDataSegment(InterchangeContext* engine = nullptr) : CInternalComposite(engine) {}
  ~CInternalDataSegment() override = default;

  // holder: the segment list that made the segment, or none (segments the
  // interchange prepares).
  uint32_t Initialize(CInternalDataSegments* holder, InterchangeContext* interchange, InterchangeContext* engine,
                      std::string_view occurrence, std::string_view listPosition);
  uint32_t PopulateWithElements(const SegmentDefinition& definition);
  // A segment read takes its tag and description without a definition.
  void SetSegmentId(std::string_view id) { segmentId_.assign(id); }
  void SetDescription(std::string_view description) { description_.assign(description); }
  uint32_t SetSegmentBuffer(std::string_view text) {
    segmentBuffer_.assign(text);
    return 0;
  }
  uint32_t SetHandle(int32_t handle) {
    handle_ = handle;
    return 0;
  }

  // xml 0: EDI text ended by the segment terminator; otherwise the XML form.
  uint32_t CommitTo(CTempStream* stream, std::string_view requirement, int32_t xml);
  uint32_t CommitTo(CommitSink& sink, std::string_view requirement, int32_t xml);
  // EDI text of the filtered positions (an empty filter writes all);
  // terminate 1 ends it with the segment terminator.
  uint32_t Commit(CTempStream* stream, std::string_view requirement, const SegmentFilter& filter, int32_t terminate);

  uint32_t GetElementValue(const ole::Variant& elementKey, const ole::Variant& componentKey, std::string* text);
  // length -1: the value's own length.
  uint32_t SetElementValue(
      const ole::Variant& elementKey, const ole::Variant& value, const ole::Variant& componentKey, int32_t length,
      CInternalDataElement::Terminators terminators = CInternalDataElement::Terminators::kCommitDecides);
  uint32_t SetValue(CInternalDataElement* element, const ole::Variant& value, int32_t length,
                    CInternalDataElement::Terminators terminators = CInternalDataElement::Terminators::kCommitDecides);
  // The DataElementValue property of ediDataSegment: a missing component key
  // counts as -1.
  ole::Variant GetDataElementValue(const ole::Variant& elementKey, const ole::Variant& componentKey);
  bool SetDataElementValue(const ole::Variant& elementKey, const ole::Variant& componentKey, const ole::Variant& value);

  const std::string& GetSegmentId() const { return segmentId_; }
  const std::string& GetDescription() const { return description_; }
  const std::string& GetOccurrence() const { return occurrence_; }
  const std::string& GetListPosition() const { return listPosition_; }
  void SetListPosition(std::string_view position) { listPosition_.assign(position); }
  const std::string& GetSegmentBuffer() const { return segmentBuffer_; }
  int32_t GetHandle() const { return handle_; }
  CInternalDataSegments* GetHolder() const { return holder_; }
  int32_t IsLocked() const { return locked_; }
  void SetLocked(int32_t locked) { locked_ = locked; }
  int32_t HasNoStep() const { return noStep_; }
  void SetNoStep(int32_t noStep) { noStep_ = noStep; }
  // The step attributes (copied by the step table for a segment read).
  SegmentStep& Step() { return step_; }
  const SegmentStep& Step() const { return step_; }

  std::string ContainerId() const override { return segmentId_; }

 private:
  struct Entries;  // the pieces by position; 0 stands for the tag

  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {}, std::string_view t3 = {});
  InterchangeContext* Reporter() const { return engine_ ? engine_ : interchange_; }
  // into: the sink's text the EDI pieces go in place into (none: entries' own).
  uint32_t CommitText(std::string_view requirement, Entries& entries, bool xml, std::string* into);
  uint32_t WriteData(CommitSink& sink, std::string_view requirement, Entries& entries, const SegmentFilter& filter,
                     int32_t terminate);
  // After CommitText into the sink's text: cut after the last piece with
  // data and terminated, or as WriteData writes it where that differs.
  uint32_t EndInPlace(CommitSink& sink, std::string_view requirement, Entries& entries);
  // Once the segment goes out, reports each mandatory simple element of its
  // own without a value (12084) where no owner requirement did; the first
  // non-zero report result.
  uint32_t ReportMissingMandatory(std::string_view requirement, const Entries& entries);
  uint32_t WriteDataXml(CommitSink& sink, std::string_view requirement, Entries& entries, const SegmentFilter& filter);
  void CountOmitted();
  // The element an element key names, reporting a key that names none.
  uint32_t FindTarget(const ole::Variant& elementKey, const ole::Variant& componentKey, CInternalDataElement** out,
                      const char* method);

  int32_t locked_ = 0;
  int32_t noStep_ = 0;
  std::string segmentId_;
  std::string description_;
  CInternalDataSegments* holder_ = nullptr;
  std::string occurrence_ = "0";
  SegmentStep step_;
  std::string segmentBuffer_;
  std::string listPosition_ = "0";
  int32_t handle_ = 0;

 public:
  // As the constructor leaves a segment without an engine: its elements go,
  // its texts keep their room; false (nothing changed) with a facade over it.
  bool Recycle();
  // As Recycle, but a segment populated from a definition's confirmed
  // prototypes alone keeps the elements made for them, reset, for
  // TakeUpAgain (the definition it was populated from stays known).
  bool RecycleKeepingElements();
  // After Initialize, populated from definition as PopulateWithElements
  // would, its kept elements made anew in place, when they were made from
  // prototypes of definition still confirmed under the guideline's
  // generation; otherwise false and without elements, as Recycle leaves it.
  bool TakeUpAgain(const SegmentDefinition& definition);
  // The definition whose confirmed prototypes alone populated the segment.
  const SegmentDefinition* PopulatedFrom() const { return populatedFrom_; }

 private:
  // Recycle's reset of everything but the elements.
  void ResetAllButElements();

  const SegmentDefinition* populatedFrom_ = nullptr;
  // The ids of the mandatory simple elements the last CommitText found
  // without a value (the owner requirement not reporting them).
  std::vector<std::string> missingMandatory_;

  // The definition the guideline gave for the tag, its answer while guide's
  // generation (nonzero) stays; the commit's syntax rules take it without
  // the lookup while it still names the tag.
  void KnowRulesDefinition(const SegmentDefinition* definition, const GuidelineLookup* guide, uint64_t generation) {
    rulesDefinition_ = definition;
    rulesGuide_ = guide;
    rulesGeneration_ = generation;
  }
  const SegmentDefinition* rulesDefinition_ = nullptr;
  const GuidelineLookup* rulesGuide_ = nullptr;
  uint64_t rulesGeneration_ = 0;
};

}  // namespace tolvex::engine
