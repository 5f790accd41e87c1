#pragma once
// The .CODES section: one code list a line ("98=A:C|01%[A]+850/2///03"),
// keyed by element id. A list holds base partitions of code values and
// implementations: partitions of the codes allowed at named places (uses).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/SefCore_TEXTS/oText.h"

namespace tolvex::editor {

class CoCode;
class CoCodeImplement;
class CoCodePart;
class CoCodeUse;

// One code of a partition; keeps its texts (definition, explanation, notes).
class CoCodeValue : public CTypeTextHolder {
 public:
  CoCodeValue(CoSefEngine* engine, CSefDocumentLink* owner, CoCodePart* part, std::string code, bool added);

  int32_t PrepareForSave() override { return ReturnZero(); }
  int32_t FormatLine(std::string& out, int32_t) override {
    out = value_;
    return 0;
  }
  int32_t ParseLine() override { return 0; }
  // element~code~partition~reference,digit; empty for other kinds.
  std::string GetTextKey(int32_t kind) const override;

  const std::string& GetValue() const { return value_; }
  bool IsAdded() const { return added_; }
  int32_t GetOrdinal() const { return ordinal_; }
  int32_t GetPartitionNumber() const { return partitionNumber_; }
  // The implementation's ordinal of a working value (0: the list's own).
  int32_t GetReferenceNumber() const { return reference_ > 0 ? reference_ : 0; }
  CoCodePart* GetPartition() const { return part_; }

 private:
  friend class CoCodePart;
  friend class CoCodeUse;
  std::string elementId_;
  int32_t partitionNumber_ = 0;
  int32_t reference_ = 0;
  std::string value_;
  bool added_ = false;
  int32_t ordinal_ = 0;
  CoCodePart* part_;
};

// A numbered partition of a code list or of an implementation.
class CoCodePart : public CoObject {
 public:
  CoCodePart(CoSefEngine* engine, CSefDocumentLink* owner, CoCode* code, CoCodeImplement* implementation,
             int32_t number);
  CoCode* GetCodeList() const { return code_; }

  // Nothing (out nullptr) when the code is there.
  int32_t AddNewValue(const std::string& code, bool added, CoCodeValue** out = nullptr);
  // Added flag: in an implementation, whether the base partition lacks it.
  int32_t AddCode(const std::string& code, CoCodeValue** out = nullptr);
  // Every walk ends (0x33D4 for one that cannot reach its end).
  int32_t AddCodesInRange(const std::string& from, const std::string& to);
  // The same after the validity test.
  int32_t AddCodesByRange(const std::string& from, const std::string& to);
  // The followers move down one ordinal.
  int32_t RemoveValue(const std::string& code);
  int32_t RemoveAllValues();
  int32_t MergeCodesFrom(const CoCodePart& other);
  bool HasCode(const std::string& code) const { return byCode_.count(code) != 0; }
  int32_t GetValueCount() const { return static_cast<int32_t>(values_.size()); }
  CoCodeValue* GetValueByNum(int32_t n) const;
  CoCodeValue* GetValueByCode(const std::string& code) const;
  // Base codes first, digit codes by number, then the added ones.
  int32_t SortValues();
  void SetFormatContext(int32_t copyMarker, int32_t reference, int32_t partitionCount);
  int32_t Format(std::string& out) const;

  int32_t GetNumber() const { return number_; }
  void SetNumber(int32_t number);
  bool IsInImplementation() const { return implementation_ != nullptr; }
  // The base list's partition of the same number, or nullptr.
  CoCodePart* GetBasePartition() const;
  bool HasAllBaseCodes() const;
  // The base codes this partition lacks, joined by ",".
  std::string GetMissingCodes() const;

 private:
  void FormatValues(std::string& out) const;
  void FormatRelative(std::string& out) const;
  void Renumber();

  int32_t copyMarker_ = -1;
  int32_t reference_ = -1;
  int32_t partitionCount_ = -1;
  int32_t number_;
  CoCode* code_;
  CoCodeImplement* implementation_;
  std::vector<std::unique_ptr<CoCodeValue>> values_;  // [n - 1] has ordinal n
  std::unordered_map<std::string, CoCodeValue*> byCode_;
};

// A place where an implementation applies.
class CoCodeImpUse : public CInternalObject {
 public:
  using CInternalObject::CInternalObject;
  void Set(std::string set, std::string segment, std::string element, std::string component);
  const std::string& GetLocationPart1() const { return set_; }
  const std::string& GetLocationPart2() const { return segment_; }
  const std::string& GetLocationPart3() const { return element_; }
  const std::string& GetLocationPart4() const { return component_; }
  int32_t FormatText(std::string& out) const;

 private:
  std::string set_, segment_, element_, component_;
};

class CoCodeImplement : public CInternalObject {
 public:
  CoCodeImplement(CoSefEngine* engine, CoCode* code, int32_t ordinal);

  int32_t AddNewCodePart();
  CoCodeImpUse* AddNewUse();
  int32_t SetUse(const std::string& set, const std::string& segment, const std::string& element,
                 const std::string& component);
  int32_t AddCode(const std::string& code, bool added);
  int32_t AddCodeRange(const std::string& from, const std::string& to);
  int32_t UseAllCodes();
  int32_t ExcludeCode(const std::string& code);
  int32_t ReferToSet(int32_t m);
  int32_t ReferToSetPartitions(int32_t m);
  int32_t AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** out = nullptr);
  int32_t AddCodesByRange(int32_t n, const std::string& from, const std::string& to);
  int32_t TakeAllCodes();
  int32_t ClearPartition(int32_t n);
  int32_t DropEmptyUses();
  int32_t FormatText(std::string& out) const;

  CoCodePart* GetCodePart(int32_t n) const;
  int32_t GetPartitionCount() const { return static_cast<int32_t>(partitions_.size()); }
  CoCodeImpUse* GetUse(int32_t n) const;
  int32_t GetUseCount() const { return static_cast<int32_t>(uses_.size()); }
  int32_t GetReference() const { return ordinal_; }
  int32_t GetReferencedImplementation() const { return referenced_; }
  void SetNumberInParentheses(int32_t n) { parentheses_ = n; }
  int32_t GetNumberInParentheses() const { return parentheses_; }
  CoCode* GetCodeList() const { return code_; }

 private:
  friend class CoCode;
  // Copies partition (current's number) of source into the current one.
  int32_t CopyCodesFrom(const CoCodePart* source);
  // Whether the relative form "#m" reads back to partition 1's codes.
  bool WritesRelative() const;

  CoCode* code_;
  int32_t parentheses_ = 0;
  int32_t ordinal_;
  int32_t copyMarker_ = -1;
  int32_t referenced_ = -1;
  CoCodeImpUse* currentUse_ = nullptr;
  CoCodePart* currentPart_ = nullptr;
  std::vector<std::unique_ptr<CoCodeImpUse>> uses_;
  std::vector<std::unique_ptr<CoCodePart>> partitions_;
};

class CoCode : public CTypeParser {
 public:
  CoCode(CoSefEngine* engine, CSefDocumentLink* owner);
  ~CoCode() override;

  int32_t PrepareForSave() override { return ReturnZero(); }
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;
  int32_t ParseImplementations(const std::string& text);

  int32_t InitForElement(CSefDocumentLink* document, CTypeParser* element, const std::string& elementId);
  int32_t AddNewCodePart();
  CoCodeImplement* AddCodeSet();
  CoCodePart* GetCodePart(int32_t n) const;
  CoCodePart* GetCodePartOrAppend(int32_t n);
  CoCodeImplement* GetCodeSet(int32_t m) const;
  CoCodePart* GetCodeSetPart(int32_t n, int32_t m) const;
  int32_t GetCodeSetPartitionCount(int32_t m) const;
  int32_t GetCodeSetCount() const { return static_cast<int32_t>(implementations_.size()); }
  int32_t GetBasePartitionCount() const { return static_cast<int32_t>(partitions_.size()); }
  int32_t GetPartitionCount() const;
  bool HasCodeInPart(int32_t n, const std::string& code) const;
  int32_t AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** out = nullptr);
  // 0x313F when the list has fewer than 2 partitions.
  int32_t RemoveCodePart(int32_t n);
  int32_t RemoveCodeSet(int32_t m);
  // Hands a .TEXT,ELMS code text to its code value; matched when one took it.
  int32_t AttachText(CoTextObj* record, bool& matched);

  const std::string& GetElementId() const { return elementId_; }
  bool IsPartitioned() const { return partitioned_ != 0; }
  CTypeParser* GetLinkedElement() const { return element_; }
  void SetLinkedElement(CTypeParser* element) { element_ = element; }
  // A reader report with the line number and the kept line.
  int32_t ReportLine(int32_t severity, uint32_t code);
  // The code uses over the list: told when the list or a code set goes.
  void AddUse(CoCodeUse* use) { uses_.push_back(use); }
  void ForgetUse(CoCodeUse* use);

 private:
  std::vector<CoCodeUse*> uses_;
  CoCodePart* current_ = nullptr;
  CTypeParser* element_ = nullptr;
  std::string elementId_;
  int32_t partitioned_ = 0;
  std::vector<std::unique_ptr<CoCodeImplement>> implementations_;
  std::vector<std::unique_ptr<CoCodePart>> partitions_;
};

// The code list as one place of the guideline sees it: the implementation
// whose use names the place, and working values for the editor.
class CoCodeUse : public CoObject {
 public:
  // Most working values one place builds; more are left out and reported.
  static constexpr int64_t kMaxWorkingValues = 100000;

  CoCodeUse(CoSefEngine* engine, CSefDocumentLink* owner, CoCode* code);
  ~CoCodeUse() override;
  CoCodeUse(const CoCodeUse&) = delete;
  CoCodeUse& operator=(const CoCodeUse&) = delete;

  // A working value for the code (owned by the use).
  virtual std::unique_ptr<CoCodeValue> CreateValue(const std::string& code) = 0;
  virtual bool MatchesLocation(const std::string& set, const std::string& segment, const std::string& element,
                               const std::string& component) const = 0;
  virtual void GetLocation(std::string& set, std::string& segment, std::string& element,
                           std::string& component) const = 0;

  int32_t FindImplementation();
  // Makes an implementation with this place as use 1 when none was found.
  int32_t Resolve();
  int32_t UseNoCodes();
  int32_t UseAllCodes();
  int32_t AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** out = nullptr);
  int32_t AddCodesByRange(int32_t n, const std::string& from, const std::string& to);
  // The working values: the codes of the only partition, or every
  // combination of one code per partition (at most kMaxWorkingValues).
  int32_t LoadValues();
  void RemoveAll();
  CoCodeValue* GetValueByNum(int32_t n) const;
  int32_t GetValueCount() const { return static_cast<int32_t>(values_.size()); }
  CoCodeImplement* GetImplementation() const { return implementation_; }
  CoCode* GetCodeList() const { return code_; }
  // The implementation's ordinal, 0 without one.
  int32_t GetReference() const { return implementation_ ? implementation_->GetReference() : 0; }
  // The list is being deleted: the use then has neither list nor values.
  void ForgetCodeList();
  // A code set of the list is being deleted.
  void ForgetImplementation(const CoCodeImplement* set) {
    if (implementation_ == set) implementation_ = nullptr;
  }

 private:
  int32_t AddWorkingValue(const std::string& code, const CoCodeValue* source);

  CoCode* code_;
  CoCodeImplement* implementation_ = nullptr;
  std::vector<std::unique_ptr<CoCodeValue>> values_;
  std::unordered_map<std::string, CoCodeValue*> byCode_;
};

class CoCodeTable : public CTypeSection {
 public:
  CoCodeTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".CODES") {}
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  CoCode* GetCode(const std::string& elementId) const { return static_cast<CoCode*>(Lookup(elementId)); }
  // 0x800033A8 without such an element, 0x800033A7 when it has a list.
  int32_t AddCode(const std::string& elementId, CoCode** list);
  int32_t RemoveCode(const std::string& elementId);
};

}  // namespace tolvex::editor
