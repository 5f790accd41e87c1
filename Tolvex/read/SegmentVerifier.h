#pragma once
// CSegmentVerifier: places each data segment of a transaction set on the
// set's step table and checks it against the guideline: use counts, loop
// repeats, mandatory segments passed over, elements and composites (length,
// data type, codes) and syntax rules. Control segments are checked against
// the guideline's segment dictionary. Every finding is reported through the
// interchange's error report and as an acknowledgement error of the record.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Tolvex/frame/ControlNumberSet.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex/validation/InternalRelations.h"
#include "Tolvex/validation/InternalSetsTable.h"

namespace tolvex::engine {

class CInternalDataSegment;

// Kinds VerifySegment answers (besides 1, a placed data segment).
inline constexpr int32_t kVerifyNotInSet = 23;
inline constexpr int32_t kVerifyNoTable = 2016;
inline constexpr int32_t kVerifyFailed = 2999;

class CSegmentVerifier {
 public:
  // The room of a judged value's key (its texts with their lengths).
  static constexpr size_t kJudgedKeyRoom = 52;
  CSegmentVerifier(InterchangeContext* context, CInternalSetsTable* table) : context_(context), table_(table) {}

  // Places and checks one data segment; 0 or the first nonzero report result.
  uint32_t VerifySegment(SegmentControl& record, int32_t* kind);
  uint32_t CompareSegments(SegmentControl& record, const SetStep& step);
  uint32_t CompareElements(SegmentControl& record, CElementToken& token, const ElementReference& definition,
                           int32_t required);
  // masked: the components as the step's mask makes them (none: as defined).
  uint32_t CompareComposite(SegmentControl& record, CElementToken& token, const ElementReference& reference,
                            const std::vector<StepElement>* masked = nullptr);
  // A control segment against the segment dictionary; nothing is checked
  // when its tag is not expectedTag.
  uint32_t VerifyControlSegment(SegmentControl& record, std::string_view expectedTag);
  // The present elements of a control segment, each as a simple or composite
  // element is compared: type, date, time and length, with the element's
  // acknowledgement error (missing and surplus elements are the reader's).
  uint32_t CompareControlElements(SegmentControl& record, std::string_view tag);

  // 0 count over the maximum, 1 equal to it, 2 below it or unlimited.
  static int32_t CheckMaximumUse(int32_t count, std::string_view maximumUseText);
  static int32_t IsMandatoryStep(const SegmentStep& step) { return step.Mandatory() ? 1 : 0; }

  // A set control number of the group groupKey; a number seen before in
  // that group raises the set's acknowledgement error and a warning.
  uint32_t RecordSetControlNumber(std::string_view groupKey, std::string_view controlNumber, std::string_view setKey);
  // The data-type check of one value, reporting nothing.
  static uint32_t VerifyValue(InterchangeContext* context, std::string_view value, std::string_view dataType);
  // The internal data segment of a record (with the current step's attributes).
  uint32_t CreateDataSegment(const SegmentControl& record, std::unique_ptr<CInternalDataSegment>* out);

  int32_t setTableReady = 1;
  int32_t segmentPosition = 0;  // data segments placed in the current set
  int32_t setCount = 0;

  // The table is loaded for a new set.
  void StartSet() {
    setTableReady = 1;
    segmentPosition = 0;
  }

 private:
  // A mandatory step passed over, reported when a later segment is placed.
  struct Missing {
    std::string segmentId;
    int32_t position = 0;
    int32_t sequence = 0;
    std::string loopId;
    int32_t loopPosition = 0;
    std::string placedTag;
  };

  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {}, std::string_view t3 = {}, std::string_view t4 = {});
  // A finding: the acknowledgement error of the segment, or of one of its
  // elements (position, reference, value), and the warning of the same code.
  uint32_t SegmentFinding(SegmentControl& record, const char* method, int32_t line, uint32_t code,
                          std::string_view t1 = {}, std::string_view t2 = {}, std::string_view t3 = {},
                          std::string_view t4 = {});
  uint32_t ElementFinding(SegmentControl& record, std::string_view position, std::string_view reference,
                          std::string_view value, const char* method, int32_t line, uint32_t code,
                          std::string_view t1 = {}, std::string_view t2 = {}, std::string_view t3 = {},
                          std::string_view t4 = {});
  uint32_t AdvanceOrRestore(int32_t* advanced);
  uint32_t ReportSkippedSegments(std::vector<Missing>& list);
  uint32_t ReportUnplacedSegment(SegmentControl& record);
  uint32_t PlaceOnStep(SegmentControl& record, const SetStep& step, int32_t use, int32_t* kind);
  // Whether a mandatory step the walk passes over is missing: a step inside
  // a loop only when that loop's instance was entered (a segment placed in
  // it since the walk last came back to its start); a loop's start only for
  // its first instance and when the loop around it is entered.
  bool MissingIfPassedOver(const SetStep& step);
  // Whether the record's first element is among the codes the guideline
  // gives that element at step: 1 yes, 0 no, -1 the guideline does not say.
  int32_t QualifierFits(const SegmentControl& record, const SetStep& step);
  // True when the record belongs to a later step of the same place with the
  // same segment: for a loop start, a later loop of its level; else a later
  // step of its loop. That is so when this step is used up (its loop's
  // repeats, or its maximum use: use 0) and the later step's codes do not
  // refuse the record's first element, or when only the later step's codes
  // take it. A loop that gives way gives up its restart, so the walk moves on.
  bool GivesWayToLaterStep(const SegmentControl& record, const SetStep& step, int32_t use);
  // Items against a definition's element list, as CompareSegments does;
  // present takes the values for the definition's rules (none without rules).
  // masked: the positions as a step's mask makes them (none: as defined).
  struct ResolvedDefinition;
  // *resolved: the definition's Resolved when a simple element was compared, else null.
  uint32_t CompareItems(SegmentControl& record, const SegmentDefinition& definition, RelationValues& present,
                        const char* method, const std::vector<StepElement>* masked = nullptr,
                        const ResolvedDefinition** resolved = nullptr);
  // CompareElements with a step's mask for the position (none: as defined).
  // kept: definition is one of the resolved elements record holds (its
  // texts are referred to, not copied). checks: those of the resolved
  // definition (null: found from its data type).
  struct ElementChecks;
  uint32_t CompareElement(SegmentControl& record, CElementToken& token, const ElementReference& definition,
                          const StepElement* mask, int32_t required, bool kept, const ElementChecks* checks = nullptr);
  // CompareElement's findings: a value too long (length > 0) or too short; a
  // mandatory element without a value.
  uint32_t ReportLength(SegmentControl& record, CElementToken& token, int32_t length);
  uint32_t ReportMissingElement(SegmentControl& record, CElementToken& token);
  // The element definition a reference names (its own fields when it has them).
  ElementReference Resolve(const ElementReference& reference);
  // The values of one element found in their code list (the last few),
  // by the segment's ordinal and the element's position: found again
  // without building their key while foundCodes_ keeps its judgements.
  struct FoundValue {
    uint64_t epoch = 0;  // foundCodes_'s epoch when found; 0: empty
    int32_t ordinal = 0;
    uint8_t positionSize = 0, valueSize = 0;
    char texts[kJudgedKeyRoom];  // the position, then the value
  };
  static constexpr size_t kFoundPerElement = 8;
  struct FoundValues {
    FoundValue kept[kFoundPerElement];
    uint8_t next = 0;
    bool Holds(uint64_t epoch, int32_t ordinal, std::string_view position, std::string_view value) const;
    void Keep(uint64_t epoch, int32_t ordinal, std::string_view position, std::string_view value);
  };
  // What is found once per resolved element for its checks.
  struct ElementChecks {
    TypeChecks type;
    mutable FoundValues found;
  };
  // A definition's elements resolved and its rules prepared, once (kept
  // while the guideline stays the same).
  struct ResolvedDefinition {
    std::vector<ElementReference> elements;
    std::vector<PreparedRule> rules;
    std::vector<ElementChecks> checks;
    // Per element: the definition names a composite there.
    std::vector<uint8_t> composite;
    // Past the last element the definition makes mandatory (0: none).
    size_t mandatoryEnd = 0;
    // Every rule is judged on the present positions alone, so the present
    // positions found to break no rule hold again (the last few are kept).
    bool maskOnly = false;
    mutable PositionMask holding[4];
    mutable uint8_t holdingCount = 0, holdingNext = 0;
    bool Holds(const PositionMask& filled) const;
    void RememberHolding(const PositionMask& filled) const;
  };
  // Shared with the records whose items refer to its texts.
  const std::shared_ptr<ResolvedDefinition>& Resolved(const void* definition,
                                                      const std::vector<ElementReference>& elements,
                                                      const std::vector<SyntaxRule>& rules);
  // QualifierFits without its kept judgements; *sound is cleared when a
  // lookup failed (the judgement is then not kept).
  int32_t JudgeQualifier(GuidelineLookup* guide, const SetStep& step, std::string_view setId, std::string_view value,
                         bool* sound);
  // The implementations of list with a use as the first element of the
  // segment at ordinal in set setId, in order (kept per list and ordinal
  // while the guideline stays the same).
  const std::vector<const CodeImplementation*>& QualifierUses(GuidelineLookup* guide, const CodeList& list,
                                                              std::string_view setId, int32_t ordinal);
  struct QualifierUse {
    bool known = false;
    std::string setId;
    const CodeImplementation* implementations = nullptr;
    size_t implementationCount = 0;
    std::vector<const CodeImplementation*> uses;
  };
  struct QualifierKeyHash {
    size_t operator()(const std::pair<const CodeList*, int32_t>& key) const {
      return std::hash<const void*>()(key.first) ^ (static_cast<size_t>(key.second) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::string_view SetId() const { return table_ ? std::string_view(table_->transactionSetId()) : std::string_view(); }
  // The token's VerifyCode; a value found in its list before at the same
  // element, position and segment ordinal is found again without a lookup.
  // coded: the token's data type is one whose values are looked up.
  // found: the values of the token's element found before (or null).
  uint32_t VerifyCode(CElementToken& token, int32_t standard, bool coded, FoundValues* found);
  // Judgements of values, kept in slots by their key's hash (a later one
  // takes the slot): a fixed room, emptied when the guideline, its kept
  // records, the standard or the set change.
  static constexpr size_t kJudgedSlots = 1024;
  struct Judged {
    uint64_t hash = 0;
    int32_t result = 0;
    uint8_t size = 0;  // 0: empty
    char key[kJudgedKeyRoom];
  };
  struct JudgedValues {
    GuidelineLookup* guide = nullptr;
    uint64_t generation = 0;
    int32_t standard = 0;
    std::string setId;
    std::vector<Judged> slots;
    uint64_t epoch = 0;  // counts the times the slots were emptied
    // Empties the slots unless they were kept for the same guideline, generation, standard and set.
    void Renew(GuidelineLookup* nowGuide, uint64_t nowGeneration, int32_t nowStandard, std::string_view nowSetId);
    // The judgement kept for key, or null.
    const Judged* Find(uint64_t hash, std::string_view key) const;
    void Keep(uint64_t hash, std::string_view key, int32_t result);
  };
  JudgedValues foundCodes_;  // code values found in their list (result 0)
  JudgedValues qualifiers_;  // QualifierFits by segment, ordinal and first value
  // The last kept judgement of QualifierFits at each step, in a slot by
  // the step's sequence (a step of the same slot takes it): found again
  // without building its key while the step sees the same first value.
  struct StepQualifier {
    const SetStep* step = nullptr;
    uint64_t idKey = 0;
    int32_t ordinal = 0;
    GuidelineLookup* guide = nullptr;
    uint64_t generation = 0;
    std::string setId;
    std::string value;
    int32_t result = 0;
  };
  static constexpr size_t kStepQualifierSlots = 256;
  std::vector<StepQualifier> stepQualifiers_;  // kStepQualifierSlots once used

  InterchangeContext* context_;
  CInternalSetsTable* table_;
  bool controlElements_ = false;  // code values are not judged
  std::map<std::string, ControlNumberSet, std::less<>> setNumbers_;  // by group key
  std::unordered_map<const void*, std::shared_ptr<ResolvedDefinition>> resolved_;
  GuidelineLookup* resolvedGuide_ = nullptr;
  const void* lastResolvedKey_ = nullptr;
  const std::shared_ptr<ResolvedDefinition>* lastResolved_ = nullptr;  // in resolved_
  std::unordered_map<std::pair<const CodeList*, int32_t>, QualifierUse, QualifierKeyHash> qualifierUses_;
  GuidelineLookup* qualifierGuide_ = nullptr;

 public:
  // The controls the context's Option and Standard answer from: read in
  // place of asking the context (null: ask the context).
  void ReadOptionsFrom(const CControls* controls) { options_ = controls; }

 private:
  int32_t Option(int32_t index) const {
    return options_ ? options_->Option(index) : context_ ? context_->Option(index) : 0;
  }
  int32_t Standard() const { return options_ ? options_->Standard() : context_ ? context_->Standard() : 0; }

  const CControls* options_ = nullptr;
};

}  // namespace tolvex::engine
