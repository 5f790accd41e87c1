#pragma once
// A code list seen from one element position of a segment, a composite or a
// transaction set: the partitions and values that the position's context
// texts (.TEXT,SEGS, .TEXT,COMS, .TEXT,SETS) were matched to, with those
// texts. The views link to the code list without owning it; a code list that
// goes away empties the views over it.
#include <cstdint>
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
class CoCodePart;
class CoCodeValue;
class CoTextObj;
class CoTextTable;
class CoSegCodeObj;

// A code value seen from the position, with the position's texts for it.
class CoSegCodeValueObj : public CInternalObject {
 public:
  explicit CoSegCodeValueObj(CsefEngine* engine) : CInternalObject(engine) {}
  ~CoSegCodeValueObj() override;

  void SetSegmentContext(CInternalObject* segmentElement, CoCodeValue* value, CoTextTable* textTable);
  void SetSetContext(CInternalObject* setElement, CoCodeValue* value, CoTextTable* textTable);

  // The first text of a kind wins.
  int32_t AttachText(CoTextObj* text, int32_t* attached);
  std::string GetText(const std::string& kind) const;
  // Replaces the attached text of that kind. A kind not attached here is
  // refused (the client is told): the position gives no place to key it by.
  int32_t SetText(const std::string& kind, const std::string& text);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;

  // Read through the value (empty or 0 without one).
  std::string GetElementId() const;
  int32_t GetPartitionNumber() const;
  int32_t GetImplementationNumber() const;  // shown as Reference
  std::string GetCode() const;
  int32_t GetOrdinal() const;

  CoCodeValue* GetValue() const { return value_; }
  CInternalObject* GetSegmentElement() const { return segmentElement_; }
  CInternalObject* GetSetElement() const { return setElement_; }
  CoTextTable* GetTextTable() const { return textTable_; }
  void SetTextTable(CoTextTable* table) { textTable_ = table; }
  void SetDocument(CSefDocument* document) { document_ = document; }

  // "set note" 0 ... "purpose" 6 (lower case), "" for other kinds.
  static std::string GetKindDigit(const std::string& kind);

 private:
  CoCodeValue* value_ = nullptr;
  CInternalObject* segmentElement_ = nullptr;
  CInternalObject* setElement_ = nullptr;
  CoTextTable* textTable_ = nullptr;
  CSefDocument* document_ = nullptr;
  CTextLinks texts_;  // held by their keys in textTable_
};

// A partition seen from the position.
class CoSegCodePartObj : public CInternalObject {
 public:
  explicit CoSegCodePartObj(CsefEngine* engine) : CInternalObject(engine) {}
  ~CoSegCodePartObj() override;

  void SetSegmentContext(CSefDocument* document, CInternalObject* segmentElement, CoCodePart* partition);
  void SetSetContext(CSefDocument* document, CInternalObject* setElement, CoCodePart* partition);
  void SetNumber(int32_t n) { number_ = n; }
  void SetOwner(CoSegCodeObj* owner) { owner_ = owner; }

  CoSegCodeValueObj* AddValue(std::unique_ptr<CoSegCodeValueObj> view);
  CoSegCodeValueObj* FindValue(const std::string& code) const;
  int32_t MatchText(CoTextObj* text, int32_t* found);
  // I2 or I4: by position; text: by code; nullptr when none. Another key
  // type is reported (0x80002FD3) and raised as a dispatch exception.
  CoSegCodeValueObj* GetValues(const ole::Variant& key);
  CoSegCodeValueObj* GetValueByPosition(int32_t n) const;

  std::string GetElementId() const;
  int32_t GetNumber() const { return partition_ ? number_ : 0; }
  int32_t GetValueCount() const { return static_cast<int32_t>(valuesByCode_.size()); }
  CoCodePart* GetPartition() const { return partition_; }

 private:
  CoSegCodeValueObj* GetValuesUnguarded(const ole::Variant& key);

  int32_t number_ = 0;
  CoCodePart* partition_ = nullptr;
  CInternalObject* segmentElement_ = nullptr;
  CInternalObject* setElement_ = nullptr;
  CSefDocument* document_ = nullptr;
  CoSegCodeObj* owner_ = nullptr;
  std::unordered_map<std::string, CoSegCodeValueObj*> valuesByCode_;
  std::vector<std::unique_ptr<CoSegCodeValueObj>> valuesByPosition_;  // owns them
};

// An implementation seen from a position: the automation layer knows the
// kind, but positions never make one.
class CoSegCodeImplementObj : public CInternalObject {
 public:
  explicit CoSegCodeImplementObj(CsefEngine* engine) : CInternalObject(engine) {}
  void SetCodeSet(CoCodeImplement* codeSet) { codeSet_ = codeSet; }
  CoCodeImplement* GetCodeSet() const { return codeSet_; }
  std::string GetElementId() const;
  std::string GetOrdinal() const;
  int32_t GetPartitionCount() const { return static_cast<int32_t>(partitions_.size()); }
  CoSegCodePartObj* GetPartition(int32_t n) const;
  int32_t GetUseCount() const;

 private:
  CoCodeImplement* codeSet_ = nullptr;
  std::map<int32_t, CoSegCodePartObj*> partitions_;
};

// The code list seen from one position; the position owns it.
class CoSegCodeObj : public CInternalObject {
 public:
  explicit CoSegCodeObj(CsefEngine* engine) : CInternalObject(engine) {}
  ~CoSegCodeObj() override;

  // textTable: the table whose texts the position's value views take
  // (.TEXT,SEGS for a segment position, .TEXT,COMS for a composite one,
  // .TEXT,SETS in set context).
  void SetSegmentContext(CSefDocument* document, CInternalObject* segmentElement, CoCode* codeList,
                         CoTextTable* textTable);
  void SetSetContext(CSefDocument* document, CInternalObject* setElement, CoCode* codeList, CoTextTable* textTable);

  // What a position does first: its views object, made the first time when
  // the code list has a partition (nullptr without a code list).
  static CoSegCodeObj* ForPosition(std::unique_ptr<CoSegCodeObj>& slot, CsefEngine* engine, CSefDocument* document,
                                   CInternalObject* position, bool setContext, CoCode* codeList,
                                   CoTextTable* textTable);

  CoSegCodePartObj* AddPartition(std::unique_ptr<CoSegCodePartObj> view);
  CoSegCodePartObj* GetPartition(int32_t n) const;
  int32_t GetPartition(int32_t n, CoSegCodePartObj** out) const;
  // The views of code in partition n, made when missing. Nothing when the
  // partition lacks the code (in set context reported: 0x40003102).
  int32_t MakeValueView(int32_t n, const std::string& code, CoSegCodePartObj** part, CoSegCodeValueObj** value);
  // Attaches a context text of the position to its code's value view.
  int32_t MatchText(CoTextObj* text, int32_t* found);

  std::string GetElementId() const;
  int32_t GetPartitionCount() const { return static_cast<int32_t>(partitionsByNumber_.size()); }
  CoSegCodePartObj* GetPartitionByPosition(int32_t n) const;
  int32_t GetImplementationCount() const { return 0; }
  CoSegCodeImplementObj* GetImplementationByNumber(int32_t) const { return nullptr; }
  CoSegCodeImplementObj* GetImplementationByPosition(int32_t) const { return nullptr; }

  CoCode* GetCodeList() const { return codeList_; }
  bool IsSetContext() const { return setElement_ != nullptr; }
  CInternalObject* GetSegmentElement() const { return segmentElement_; }
  CInternalObject* GetSetElement() const { return setElement_; }
  CSefDocument* GetDocument() const { return document_; }

  // Called by a code list that is going: the views over it go too.
  void CodeListGone(CoCode* codeList);

 private:
  void Link(CoCode* codeList);

  std::map<int32_t, std::unique_ptr<CoSegCodePartObj>> partitionsByNumber_;  // owns them
  std::vector<CoSegCodePartObj*> partitionsByPosition_;
  CoCode* codeList_ = nullptr;
  CInternalObject* segmentElement_ = nullptr;
  CInternalObject* setElement_ = nullptr;
  CSefDocument* document_ = nullptr;
  CoTextTable* textTable_ = nullptr;
};

}  // namespace tolvex::sef
