#pragma once
// The four .TEXT sections: each line is a path naming the described object,
// a kind digit and the text (line breaks kept as backslash + r / n). Objects
// that carry texts derive from CTypeTextHolder, which refers to the records
// that describe it (the section table owns them).
#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

// Text kinds; 0 is none.
enum TextKind : int32_t {
  kKindNone = 0,
  kKindFunctionalGroup,
  kKindLevel1Note,
  kKindLevel2Note,
  kKindLevel3Note,
  kKindNameOrTitle,
  kKindPurpose,
  kKindDescription,
  kKindDefinition,
  kKindExplanation,
  kKindSemanticNote,
  kKindComment,
  kKindSetNote,
  kKindSegmentNote,
  kKindSetComment,
};
inline constexpr int32_t kKindCount = 14;
// The name of a kind ("level 1 note"); empty for none.
std::string TextKindName(int32_t kind);

// What a text record describes (exactly one after reading).
enum class TextRecordKind {
  kNone,
  kSet,
  kSegment,
  kElement,
  kCodeInElement,
  kComposite,
  kSubElement,
  kCodeInSubElement,
  kCodeValue,
};

// Rows of the digit tables: which table turns a kind digit into a kind.
enum class TextDigitRow : int32_t {
  kSetsSet = 0,
  kSetsSegment = 1,
  kSetsElement = 2,
  kSetsComposite = 3,
  kSetsSubElement = 4,
  kSetsCode = 5,
  kSetsSubCode = 6,
  kSegsSegment = 7,
  kSegsElement = 8,
  kSegsComposite = 9,
  kSegsSubElement = 10,
  kSegsCode = 11,
  kComsComposite = 13,
  kComsComponent = 14,
  kElmsElement = 16,
  kCode = 17,
};

class CoTextObjTable;

class CoTextObj : public CTypeParser {
 public:
  CoTextObj(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".SETS") {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  // path,digit,text
  int32_t FormatLine(std::string& out, int32_t flag) override;
  // Reads the line and distributes the path's parts (by record class).
  int32_t ParseLine() override;
  virtual std::unique_ptr<CoTextObj> Clone() const = 0;
  // The kind of the record's digit in the row that fits the record; a digit
  // without a kind there is reported (a warning) and gives no kind.
  int32_t ResolveKind();
  int32_t ResolveKind(const std::string& digit, TextDigitRow row, std::string& kindName);

  // The kind's name ("level 1 note") of the record's digit, without a
  // report; empty for a digit without a kind.
  std::string GetTextType() const;
  // Line breaks restored / escaped.
  std::string GetText() const;
  void SetText(const std::string& text);
  const std::string& GetRawText() const { return text_; }
  void SetRawText(const std::string& text) { text_ = text; }

  const std::string& GetPath() const { return path_; }
  const std::string& GetKindDigit() const { return kindDigit_; }
  const std::string& GetKindName() const { return kindName_; }
  const std::string& GetObjectId() const { return objectId_; }
  const std::string& GetSegmentOrdinal() const { return segmentOrdinal_; }
  const std::string& GetPosition() const { return position_; }
  const std::string& GetSubElementPosition() const { return subElementPosition_; }
  const std::string& GetCode() const { return code_; }
  const std::string& GetPartition() const { return partition_; }
  const std::string& GetImplementation() const { return implementation_; }
  int32_t GetPathPartCount() const { return static_cast<int32_t>(pathParts_.size()); }
  TextRecordKind GetRecordKind() const { return recordKind_; }
  void SetRecordKind(TextRecordKind kind) { recordKind_ = kind; }
  // The code-value flag.
  bool GetKindFlag() const { return recordKind_ == TextRecordKind::kCodeValue; }
  CTypeParser* GetOwnerObject() const { return ownerObject_; }
  void SetOwnerObject(CTypeParser* object) { ownerObject_ = object; }
  CoTextObjTable* GetTextTable() const { return textTable_; }
  void SetTextTable(CoTextObjTable* table) { textTable_ = table; }

 protected:
  // Parts of the path, one by one (class by class).
  virtual void DistributeParts() = 0;
  // The digit rows of the section, by record kind.
  virtual const TextDigitRow* Rows() const = 0;
  void CopyTextFields(const CoTextObj& other);
  void DistributeElementParts(size_t at);
  const std::string& Part(size_t n) const { return pathParts_[n - 1]; }

  CTypeParser* ownerObject_ = nullptr;
  CoTextObjTable* textTable_ = nullptr;
  std::string path_;
  std::string kindDigit_;
  TextRecordKind recordKind_ = TextRecordKind::kNone;
  std::vector<std::string> pathParts_;
  std::string segmentOrdinal_;
  std::string position_;
  std::string subElementPosition_;
  std::string code_;
  std::string partition_;
  std::string implementation_;
  std::string kindName_;
  std::string text_;
  std::string objectId_;  // set, segment, composite or element id

 private:
  int32_t ReadLine();
  int32_t SplitPath();
};

// A record class of one section: its copies are of its own class.
template <class Self>
class CoTextRecord : public CoTextObj {
 public:
  using CoTextObj::CoTextObj;
  std::unique_ptr<CoTextObj> Clone() const override {
    auto copy = std::make_unique<Self>(GetEngine(), GetOwner());
    copy->CopyTextFields(*this);
    return copy;
  }
};

class CoTextSets : public CoTextRecord<CoTextSets> {
 public:
  using CoTextRecord::CoTextRecord;

 protected:
  void DistributeParts() override;
  const TextDigitRow* Rows() const override;
};

class CoTextSegs : public CoTextRecord<CoTextSegs> {
 public:
  using CoTextRecord::CoTextRecord;

 protected:
  void DistributeParts() override;
  const TextDigitRow* Rows() const override;
};

class CoTextComs : public CoTextRecord<CoTextComs> {
 public:
  using CoTextRecord::CoTextRecord;

 protected:
  void DistributeParts() override;
  const TextDigitRow* Rows() const override;
};

class CoTextElms : public CoTextRecord<CoTextElms> {
 public:
  using CoTextRecord::CoTextRecord;

 protected:
  void DistributeParts() override;
  const TextDigitRow* Rows() const override;
};

// Base of the four text tables.
class CoTextObjTable : public CTypeSection {
 public:
  using CTypeSection::CTypeSection;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;

  int32_t RemoveText(CoTextObj* record, bool& removed);
  int32_t RemoveTextByNum(int32_t n, bool& removed);
  int32_t RemoveTextByKey(const std::string& key, bool& removed);

 protected:
  virtual std::unique_ptr<CoTextObj> MakeRecord() = 0;
};

template <class Record>
class CoTextTableOf : public CoTextObjTable {
 public:
  using CoTextObjTable::CoTextObjTable;

 protected:
  std::unique_ptr<CoTextObj> MakeRecord() override { return std::make_unique<Record>(GetEngine(), GetOwner()); }
};

class CoTextSetsTable : public CoTextTableOf<CoTextSets> {
 public:
  CoTextSetsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CoTextTableOf(engine, owner, ".TEXT,SETS") {}
};
class CoTextSegsTable : public CoTextTableOf<CoTextSegs> {
 public:
  CoTextSegsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CoTextTableOf(engine, owner, ".TEXT,SEGS") {}
};
class CoTextComsTable : public CoTextTableOf<CoTextComs> {
 public:
  CoTextComsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CoTextTableOf(engine, owner, ".TEXT,COMS") {}
};
class CoTextElmsTable : public CoTextTableOf<CoTextElms> {
 public:
  CoTextElmsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CoTextTableOf(engine, owner, ".TEXT,ELMS") {}
};

// Base of every object that carries texts: the records that describe it, by
// their key (path "," digit), not owned, and the section table of its texts.
class CTypeTextHolder : public CTypeParser {
 public:
  CTypeTextHolder(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword, CoTextObjTable* textTable)
      : CTypeParser(engine, owner, std::move(keyword)), textTable_(textTable) {}
  CTypeTextHolder(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword, CoTextObjTable* textTable,
                  const std::string& agency)
      : CTypeParser(engine, owner, std::move(keyword), agency), textTable_(textTable) {}
  ~CTypeTextHolder() override;

  // The key under which this object keeps a text of the kind; empty: none.
  virtual std::string GetTextKey(int32_t kind) const = 0;

  int32_t GetTextCount() const { return texts_ ? texts_->GetCount() : 0; }
  CoTextObj* GetTextByNum(int32_t n) const { return texts_ ? static_cast<CoTextObj*>(texts_->GetItem(n)) : nullptr; }
  bool FindText(const std::string& key, CoTextObj** record) const;
  int32_t AttachTextRecord(CoTextObj* record, bool& attached);
  std::string GetTextOfKind(int32_t kind) const;
  std::string GetTextOfKindUnescaped(int32_t kind) const;
  // An empty text removes the kind's record; a new one goes through the
  // section's line handler.
  int32_t SetTextOfKind(int32_t kind, const std::string& text);
  int32_t SetTextOfKindEscaped(int32_t kind, const std::string& text);
  int32_t RemoveTextByNum(int32_t n);
  // Lets go of a record its section is about to delete.
  void ForgetTextRecord(CoTextObj* record);
  // Private copies of the other holder's records (no table owns them).
  void CopyTextsFrom(const CTypeTextHolder& other);
  void DeleteTexts();
  CoTextObjTable* GetTextTable() const { return textTable_; }

 private:
  CoObjectRefTable& Texts();

  // Made at the first text: most holders (code values) have none.
  std::unique_ptr<CoObjectRefTable> texts_;
  CoTextObjTable* textTable_;
  bool ownsTexts_ = false;  // the list holds private copies
};

}  // namespace tolvex::editor
