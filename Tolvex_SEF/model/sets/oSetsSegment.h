#pragma once
// A segment reference of a transaction set: one "[...]" of a .SETS line with
// the numbers that place it (area, position, ordinal, sequence), its loop
// data, requirement, maximum use and user requirement mark; after matching,
// one element position object per element of its segment.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoCompositeTable;
class CoElement;
class CoElementTable;
class CoSegEleObj;
class CoSegMask;
class CoSegment;
class CoSemRef;
class CoSets;
class CoSetsComposite;
class CoSetsElementObj;
class CoSetsSegElement;
class CoTextObj;
class CoTextTable;
class CoValList;
class CoValRef;

// Text kinds of a segment reference and of element positions, with the
// digit the text key ends in.
extern const TextKind kSetTextKinds[5];
extern const TextKind kSetReferenceTextKinds[7];
extern const TextKind kSetPositionTextKinds[3];

// Sets a text of one owner of the set model: the attached text of that kind
// gets the text; else the .TEXT,SETS record under key (made from key ","
// text when there is none) is described with the context row and attached.
// An unknown kind (empty key) changes nothing.
int32_t SetSetsText(CSefDocument* document, CTextLinks& texts, const std::string& kind, const std::string& text,
                    const std::string& key, int32_t row);

class CoSetsSegment : public CoObject {
 public:
  explicit CoSetsSegment(CsefEngine* engine);
  ~CoSetsSegment() override;

  // The reference as written between "[" and "]"; an "@" ordinal of the line
  // is written back.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  // The same with the ordinal text given (none when empty).
  void FormatReference(std::string& out, int32_t flag, const std::string& ordinalText) const;

  // ---- fields ----
  int32_t GetArea() const { return area_; }
  int32_t GetLoopLevel() const { return loopLevel_; }
  int32_t GetMask() const { return mask_; }
  int32_t GetLoopRepeat() const { return loopRepeat_; }
  int32_t GetOrdinal() const { return ordinal_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetSequence() const { return sequence_; }
  int32_t GetMaxUseCount() const { return maxUseCount_; }
  int32_t GetLoopOrdinalNumber() const { return loopOrdinalNumber_; }
  int32_t GetLoopPosition() const { return loopPosition_; }
  CoSegment* GetDefinition() const;
  CoSemRef* GetSemanticReference() const { return semanticReference_; }
  void SetSemanticReference(CoSemRef* reference) { semanticReference_ = reference; }
  const std::string& GetSegmentId() const { return segmentId_; }
  const std::string& GetDescription() const { return description_; }
  const std::string& GetTag() const { return tag_; }
  const std::string& GetLoopSection() const { return loopSection_; }
  const std::string& GetCurrentLoop() const { return currentLoop_; }
  const std::string& GetLoopRepeatText() const { return loopRepeatText_; }
  const std::string& GetTableMarker() const { return tableMarker_; }
  const std::string& GetTransactionSetId() const { return setId_; }
  const std::string& GetUserRequirementMark() const { return userRequirementMark_; }
  const std::string& GetMaximumUseField() const { return maximumUse_; }
  const std::string& GetRequirementField() const { return requirement_; }
  const std::string& GetPositionIncrementText() const { return positionIncrementText_; }
  const std::string& GetLoopHeaderIncrementText() const { return loopHeaderIncrementText_; }
  int32_t GetIncrementSign() const { return incrementSign_; }
  // The "@" digits of the reference and of the loop it opens, as written.
  const std::string& GetOrdinalTextAsWritten() const { return ordinalText_; }
  const std::string& GetLoopOrdinalText() const { return loopOrdinalText_; }
  // The reference opens a loop ("{" before it).
  bool OpensLoop() const { return opensLoop_; }
  CoSets* GetSet() const { return set_; }

  // 1 when empty, 99999999 for ">1", else the decimal value.
  int32_t GetMaximumUse() const;
  std::string GetMaximumUseText() const;
  // The requirement, or "O" ("C" for agency "UN") when empty.
  std::string GetRequirement() const;
  // segment id and decimal position ("BEG20").
  std::string GetReference() const;
  std::string GetOrdinalText() const;
  int32_t GetPositionIncrement() const;
  std::string GetUserRequirement() const;

  // ---- setters (refused values leave the field and notify the client) ----
  void SetMask(int32_t n);
  void SetLoopRepeat(int32_t n);
  void SetMaximumUse(int32_t n);
  void SetMaximumUseText(const std::string& text);
  void SetOrdinal(int32_t n);
  void SetRequirement(const std::string& text);
  void SetTag(const std::string& text);
  void SetUserRequirement(const std::string& words);
  void SetMaxUseCount(int32_t n) { maxUseCount_ = n; }
  void SetSequence(int32_t n);
  void SetLoopRepeatText(const std::string& text);
  void SetPositionIncrement(int32_t n);
  void SetLoopOrdinalNumber(int32_t n) { loopOrdinalNumber_ = n; }
  void SetLoopPosition(int32_t n) { loopPosition_ = n; }

  // ---- element positions ----
  int32_t GetElementCount() const { return static_cast<int32_t>(elements_.size()); }
  // Position n: a simple one to *simple, a composite one to *composite.
  void GetElementByPosition(int32_t n, CoSetsSegElement** simple, CoSetsComposite** composite) const;
  CoSetsElementObj* GetElementPosition(int32_t n) const;
  // Positions in numeric order of their keys.
  const std::vector<CoSetsElementObj*>& GetElementPositions() const { return positionOrder_; }
  int32_t IsCompositeElement(int32_t n) const;
  int32_t MatchElements(CoSegment* definition, CoCompositeTable* composites, CoElementTable* elements);
  int32_t AddElementPosition(CoCompositeTable* composites, CoElementTable* elements, CoSegEleObj* reference,
                             CoElement* element, CoSegMask* mask);

  // ---- texts ----
  int32_t AttachText(CoTextObj* record, int32_t* taken);
  int32_t AddText(CoTextObj* record);
  std::string MakeTextKey(const std::string& kind) const;
  std::string GetText(const std::string& kind) const;
  int32_t SetText(const std::string& kind, const std::string& text);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;
  CoTextTable* TextTable() const;

  // ---- paths ----
  int32_t AttachValueList(const CoValRef& reference, CoValList* list);
  int32_t AttachSemanticReference(CoSemRef* reference);

 private:
  friend class CSetsReader;
  friend class CoSets;
  void Notify(const std::string& text) const;

  CTextLinks texts_;
  CoSemRef* semanticReference_ = nullptr;
  std::map<int32_t, std::unique_ptr<CoSetsElementObj>> elements_;  // by position number
  std::vector<CoSetsElementObj*> positionOrder_;                   // the same in position order
  CoSegment* definition_ = nullptr;                                // definitions live as long as the document's tables
  CoSets* set_ = nullptr;
  std::string setId_;
  int32_t area_ = 0;
  int32_t position_ = 0;
  std::string segmentId_;
  std::string description_;
  std::string maximumUse_;
  std::string requirement_;
  int32_t mask_ = 0;
  std::string userRequirementMark_;
  std::string tableMarker_;
  int32_t loopRepeat_ = 0;
  int32_t loopLevel_ = 0;
  std::string tag_;
  int32_t sequence_ = 0;
  std::string loopSection_;
  std::string currentLoop_;
  std::string loopRepeatText_;
  std::string positionIncrementText_;
  int32_t incrementSign_ = 1;
  int32_t ordinal_ = 0;
  std::string loopHeaderIncrementText_;
  int32_t loopHeaderIncrementSign_ = 1;
  int32_t loopOrdinalNumber_ = 0;
  int32_t loopPosition_ = 0;
  int32_t maxUseCount_ = 0;
  std::string ordinalText_;
  std::string loopOrdinalText_;
  bool opensLoop_ = false;
};

}  // namespace tolvex::sef
