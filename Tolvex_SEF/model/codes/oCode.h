#pragma once
// Code lists of the .CODES section: one record (CoCode) per element, its own
// codes in numbered partitions (CoCodePart of CoCodeValue), and its
// implementations (CoCodeImplement): narrowed or extended copies of those
// partitions with the places (CoCodeImpUse) where they apply.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

class CoCode;
class CoCodeImplement;
class CoElement;
class CoCodePart;
class CoTextObj;
class CoTextTable;
class CoSegCodeObj;

// One code of a partition, with the .TEXT,ELMS texts attached to it.
class CoCodeValue : public CoObject {
 public:
  explicit CoCodeValue(CsefEngine* engine);
  ~CoCodeValue() override;

  void SetContext(CSefDocument* document, CoElement* element, CoCodePart* partition);
  void SetElementId(const std::string& id) { elementId_ = id; }
  void SetPartitionNumber(int32_t n) { partitionNumber_ = n; }
  void SetImplementationNumber(int32_t n) { implementationNumber_ = n; }
  void SetCode(const std::string& code) { code_ = code; }
  void SetOrdinal(int32_t n) { ordinal_ = n; }
  void SetAdded(int32_t added) { added_ = added; }

  // The first text of a kind wins. *attached 1 when the text was taken.
  int32_t AttachText(CoTextObj* text, int32_t* attached);
  // A code text whose code is this value's: named by row 17 and attached.
  int32_t MatchText(CoTextObj* text, int32_t* found);
  // The .TEXT,ELMS key of a text of this kind for this value ("" for a kind
  // without a digit). Returns 0.
  int32_t GetTextKey(std::string* key, const std::string& kind) const;
  std::string GetDescription() const;
  std::string GetText(const std::string& kind) const;
  // Replaces the text of that kind, or finds or makes the .TEXT,ELMS record
  // for it. A kind without a digit changes nothing. 0, or a negative report.
  int32_t SetText(const std::string& kind, const std::string& text);
  int32_t GetTextByNum(int32_t n, CoTextObj** out) const;

  const std::string& GetElementId() const { return elementId_; }
  int32_t GetPartitionNumber() const { return partitionNumber_; }
  int32_t GetImplementationNumber() const { return implementationNumber_; }
  const std::string& GetCode() const { return code_; }
  int32_t GetOrdinal() const { return ordinal_; }
  int32_t IsAdded() const { return added_; }
  int32_t GetTextCount() const;
  CoElement* GetElement() const;
  CoCodePart* GetPartition() const { return partition_; }

  // Digit of a code text kind ("definition" 0 ... "level 2 note" 3), or "".
  static std::string GetKindDigit(const std::string& kind);

 private:
  friend class CoCode;
  std::string elementId_;
  int32_t partitionNumber_ = 0;
  int32_t implementationNumber_ = 0;
  std::string code_;
  int32_t ordinal_ = 0;
  int32_t added_ = 0;
  // The .TEXT,ELMS table of the document, or nullptr.
  CoTextTable* TextTable() const;

  CTextLinks texts_;  // by kind and in attaching order, held by their keys
  CLink<CoElement> element_;
  CoCodePart* partition_ = nullptr;
};

// A numbered partition of a code list or of an implementation.
class CoCodePart : public CoObject {
 public:
  CoCodePart(CsefEngine* engine, CoCode* owner);
  ~CoCodePart() override;

  void SetContext(CSefDocument* document, CoElement* element, CoCode* owner);
  void SetContext(CSefDocument* document, CoElement* element, CoCodeImplement* implementation);
  void SetImplementationContext(int32_t basePartition, int32_t reference, int32_t partitionCount);
  void SetElementId(const std::string& id) { elementId_ = id; }
  void SetNumber(int32_t n) { number_ = n; }

  // Files value under code; a code already present drops the newcomer (debug
  // log warning). Returns 1.
  int32_t AddValue(const std::string& code, std::unique_ptr<CoCodeValue> value);
  // Later values move up one ordinal. Returns 1.
  int32_t RemoveValue(const std::string& code);
  int32_t ContainsCode(const std::string& code) const;
  int32_t GetValueByOrdinal(int32_t n, CoCodeValue** out) const;
  int32_t GetNextValue(int32_t* ordinal, CoCodeValue** out) const;
  int32_t GetValueCount() const { return static_cast<int32_t>(byOrdinal_.size()); }
  CoCodeValue* FindValue(const std::string& code) const;
  // An I2 or I4 key selects by ordinal, a text by code; another type is
  // reported (0x80002FD3) and its status returned.
  int32_t GetValues(const ole::Variant& key, CoCodeValue** out, std::string* errorText);

  // Against the code list's partition of the same number.
  int32_t IsAllCodes();
  int32_t GetExcludedCodes(std::string* out);
  // The partition's .CODES text (as its code list or implementation writes it).
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t MatchText(CoTextObj* text, int32_t* found);

  const std::string& GetElementId() const { return elementId_; }
  int32_t GetNumber() const { return number_; }
  CoCode* GetOwner() const { return owner_; }
  CoCodeImplement* GetImplementation() const { return implementation_; }
  CoElement* GetElement() const;
  int32_t GetBasePartition() const { return basePartition_; }
  int32_t IsInImplementation() const { return inImplementation_; }
  // Values in ordinal order.
  const std::vector<std::unique_ptr<CoCodeValue>>& Values() const { return byOrdinal_; }

  // Writers: the code list form (runs as ranges within *budget) and the
  // implementation form.
  std::string FormatCodeListText(int32_t* budget) const;
  std::string FormatImplementationText(bool first, bool last, bool onlyPartition, bool hasOrdinal, int32_t* budget);

 private:
  friend class CoCode;
  friend class CoCodeImplement;
  int32_t basePartition_ = -1;
  int32_t reference_ = -1;
  int32_t implementationPartitionCount_ = -1;
  int32_t inImplementation_ = 0;
  CoCode* owner_;
  CLink<CoElement> element_;
  CoCodeImplement* implementation_ = nullptr;
  std::unordered_map<std::string, CoCodeValue*> byCode_;
  std::vector<std::unique_ptr<CoCodeValue>> byOrdinal_;  // ordinal n at index n - 1
  std::string elementId_;
  int32_t number_ = 0;
};

// One place where an implementation applies.
class CoCodeImpUse : public CInternalObject {
 public:
  explicit CoCodeImpUse(CsefEngine* engine) : CInternalObject(engine) {}
  void SetOwner(CoCodeImplement* owner) { owner_ = owner; }
  void SetElementId(const std::string& id) { elementId_ = id; }
  void Set(const std::string& transactionSet, const std::string& segmentPosition, const std::string& elementPosition,
           const std::string& component);
  int32_t FormatLine(std::string& out) const;

  CoCodeImplement* GetOwner() const { return owner_; }
  const std::string& GetElementId() const { return elementId_; }
  const std::string& GetTransactionSet() const { return transactionSet_; }
  const std::string& GetSegmentPosition() const { return segmentPosition_; }
  const std::string& GetElementPosition() const { return elementPosition_; }
  const std::string& GetComponent() const { return component_; }

 private:
  CoCodeImplement* owner_ = nullptr;
  std::string elementId_;
  std::string transactionSet_;
  std::string segmentPosition_;
  std::string elementPosition_;
  std::string component_;
};

// An implementation (code set) of a code list.
class CoCodeImplement : public CInternalObject {
 public:
  explicit CoCodeImplement(CsefEngine* engine);
  ~CoCodeImplement() override;

  // Links, then use 1 and partition 1 (both current).
  void Init(CSefDocument* document, CoElement* element, CoCode* owner);
  int32_t AddCodePart(std::unique_ptr<CoCodePart> partition);
  int32_t AddNewCodePart();
  int32_t AddNewUse();
  int32_t SetUse(const std::string& transactionSet, const std::string& segmentPosition,
                 const std::string& elementPosition, const std::string& component);
  int32_t AddCode(const std::string& code, int32_t added);
  int32_t AddCodeToPart(const std::string& code, int32_t added, int32_t partition);
  int32_t AddCodesByRange(const std::string& from, const std::string& to, int32_t added);
  int32_t RemoveCode(const std::string& code);
  void CopyCodesFrom(CoCodePart* partition);
  int32_t UseAllCodes();
  int32_t ReferToCodeSet(int32_t n);
  int32_t ReferToAllPartitions(int32_t n);
  void DropEmptyUses();
  int32_t IsCodeInPartitions(const std::string& code) const;
  int32_t MatchText(CoTextObj* text, int32_t* found);
  int32_t FormatLine(std::string& out, int32_t flag);
  // The writer with the line's range and copy budget.
  std::string FormatText(int32_t* budget);

  void SetElementId(const std::string& id) { elementId_ = id; }
  void SetOrdinal(const std::string& ordinal) { ordinal_ = ordinal; }
  void SetNumber(int32_t n) { number_ = n; }
  const std::string& GetElementId() const { return elementId_; }
  const std::string& GetOrdinal() const { return ordinal_; }
  int32_t GetNumber() const { return number_; }
  int32_t GetBasePartition() const { return basePartition_; }
  int32_t GetReference() const { return reference_; }
  CoCode* GetOwner() const { return owner_; }
  CSefDocument* GetDocument() const { return document_; }
  CoElement* GetElement() const;
  CoCodePart* GetCurrentPartition() const { return currentPartition_; }
  CoCodeImpUse* GetUse(int32_t n) const;
  CoCodePart* GetPartition(int32_t n) const;
  int32_t GetPartitionCount() const { return static_cast<int32_t>(partitions_.size()); }
  int32_t GetUseCount() const { return static_cast<int32_t>(uses_.size()); }

 private:
  friend class CoCode;
  CoCode* owner_ = nullptr;
  CLink<CoElement> element_;
  CSefDocument* document_ = nullptr;
  std::string elementId_;
  std::string ordinal_;
  int32_t number_ = 0;
  int32_t basePartition_ = -1;
  int32_t reference_ = -1;
  CoCodeImpUse* currentUse_ = nullptr;
  CoCodePart* currentPartition_ = nullptr;
  std::map<int32_t, std::unique_ptr<CoCodeImpUse>> uses_;
  std::map<int32_t, std::unique_ptr<CoCodePart>> partitions_;
};

// The code list of one element: one .CODES line.
class CoCode : public CoObject {
 public:
  explicit CoCode(CsefEngine* engine);
  ~CoCode() override;

  // The element record (a CoElement); the link clears itself when the
  // element goes, and the element's link to this code list is cleared when
  // the code list goes.
  void SetElement(CoObject* element);
  CoElement* GetElement() const;
  // An empty code list for element (through automation): key and elementId
  // from the element, partition 1 empty. Returns 1.
  int32_t InitForElement(CSefDocument* document, CoObject* element);

  int32_t ParseLine() override;
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseCodeBody(const std::string& text);

  int32_t AddCodePart(std::unique_ptr<CoCodePart> partition);
  void AddCodeSet(std::unique_ptr<CoCodeImplement> implementation);
  int32_t AddNewCodePart();
  CoCodeImplement* AddNewCodeSet();
  int32_t AddCode(const std::string& code, int32_t added);
  int32_t AddCodesByRange(const std::string& from, const std::string& to, int32_t added);

  int32_t GetImplements(int32_t n, CoCodeImplement** out) const;
  int32_t GetPartitions(int16_t n, CoCodePart** out) const;
  CoCodePart* GetPartition(int32_t n) const;
  CoCodePart* GetCodePartOrAppend(int32_t n);
  CoCodePart* GetCodeSetPart(int32_t partition, int32_t implementation) const;
  int32_t GetCodeSetPartCount(int32_t implementation) const;
  int32_t IsCodeInCodeParts(const std::string& code) const;
  int32_t IsCodeInCodeSets(const std::string& code) const;
  int32_t MatchText(CoTextObj* text, int32_t* found);
  void DropEmptyUses();

  const std::string& GetElementId() const { return elementId_; }
  void SetElementId(const std::string& id) { elementId_ = id; }
  int32_t IsPartitioned() const { return partitioned_; }
  int32_t GetPartitionCount() const { return static_cast<int32_t>(partitions_.size()); }
  int32_t GetImplementationCount() const { return static_cast<int32_t>(implementations_.size()); }
  CoCodePart* GetCurrentPartition() const { return currentPartition_; }
  // Number of codes in the code list's own partitions.
  int32_t GetCodeCount() const;

  // Codes that ranges and copies may still add while the line is read; the
  // first overrun is reported once.
  bool TakeBudget(int32_t n);
  int32_t* Budget() { return &budget_; }
  void ReportBudgetExceeded();
  // Expands from:to within the budget, handing each code to add; a range that
  // ends short is reported (warning). Returns 1.
  int32_t ExpandRange(const std::string& from, const std::string& to,
                      const std::function<void(const std::string&)>& add);
  // A report with the record's line number and line (severity 3).
  int32_t ReportLine(uint32_t code);

  // The views of positions over this code list: emptied when it goes.
  void AddView(CoSegCodeObj* view);
  void RemoveView(CoSegCodeObj* view);

 private:
  CoCodePart* currentPartition_ = nullptr;
  CLink<CoElement> element_;
  std::string elementId_;
  int32_t partitioned_ = 0;
  std::map<int32_t, std::unique_ptr<CoCodeImplement>> implementations_;
  std::map<int32_t, std::unique_ptr<CoCodePart>> partitions_;
  int32_t budget_ = 0;
  bool budgetReported_ = false;
  std::vector<CoSegCodeObj*> views_;
};

// How the writer keeps an empty partition among others: a range that adds no
// code (its end sorts before its start).
inline constexpr const char* kEmptyPartitionText = "1:0";

// Decimal value of a text of digits, saturating at INT32_MAX (0 for none).
int32_t CodeNumberValue(const std::string& digits);

}  // namespace tolvex::sef
