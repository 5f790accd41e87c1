#pragma once
// The four .TEXT sections: free texts of transaction sets, segments,
// composites and elements. A line is "path,kind,text"; the path is cut at "~".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoTextObj : public CoObject {
 public:
  enum Level {
    kNoLevel = -1,
    kTransactionSet = 0,
    kSegment,
    kElement,
    kCode,
    kComposite,
    kSubElement,
    kCodeInElement,
    kCodeInSubElement,
  };
  static constexpr int kCaptionCount = 14;
  static constexpr int kContextRows = 18;
  static constexpr int kKindCount = 14;
  // Captions 1..14 (index 0 unused).
  static const char* const kCaptions[kCaptionCount + 1];
  // [row][kind] → caption index, 0 for none.
  static const int kContext[kContextRows][kKindCount];

  explicit CoTextObj(CsefEngine* engine) : CoObject(engine, "") {}

  int32_t ParseLine() override;
  // path + "," + kind + "," + text, as read (with the text as last set).
  int32_t FormatLine(std::string& out, int32_t flag) override;
  // The description type from the kind field through row of the context table.
  int32_t DescribeKind(int32_t row);

  void SetTransactionSetText() { level_ = kTransactionSet; }
  void SetSegmentText() { level_ = kSegment; }
  void SetElementText() { level_ = kElement; }
  void SetCodeText() { level_ = kCode; }
  void SetCompositeText() { level_ = kComposite; }
  void SetSubElementText() { level_ = kSubElement; }
  void SetCodeInElementText() { level_ = kCodeInElement; }
  void SetCodeInSubElementText() { level_ = kCodeInSubElement; }
  int32_t IsTransactionSetText() const { return level_ == kTransactionSet; }
  int32_t IsSegmentText() const { return level_ == kSegment; }
  int32_t IsElementText() const { return level_ == kElement; }
  int32_t IsCompositeText() const { return level_ == kComposite; }
  int32_t IsSubElementText() const { return level_ == kSubElement; }
  int32_t IsCodeInElementText() const { return level_ == kCodeInElement; }
  int32_t IsCodeInSubElementText() const { return level_ == kCodeInSubElement; }
  Level GetLevel() const { return level_; }

  const std::string& GetOwnerId() const { return ownerId_; }
  void SetOwnerId(const std::string& v) { ownerId_ = v; }
  const std::string& GetDescriptionType() const { return descriptionType_; }
  void SetDescriptionType(const std::string& v) { descriptionType_ = v; }
  const std::string& GetText() const { return text_; }
  void SetText(const std::string& v) { text_ = v; }

  const std::string& GetPathField() const { return pathField_; }
  const std::string& GetKindField() const { return kindField_; }
  const std::string& GetSegmentPart() const { return segmentPart_; }
  const std::string& GetElementPart() const { return elementPart_; }
  const std::string& GetSubElementPart() const { return subElementPart_; }
  const std::string& GetCodePart() const { return codePart_; }
  const std::string& GetExtraPart1() const { return extraPart1_; }
  const std::string& GetExtraPart2() const { return extraPart2_; }
  int32_t GetPartCount() const { return partCount_; }

 protected:
  // Stores the path parts by the record's kind.
  virtual void StoreParts(std::vector<std::string>& parts) = 0;
  // The parts from the element part on (at index first) of a set or segment
  // text: element, sub-element or code, code or extra parts.
  void StoreElementParts(const std::vector<std::string>& parts, size_t first);
  void SetLevel(Level level) { level_ = level; }

  std::string pathField_;
  std::string kindField_;
  Level level_ = kNoLevel;
  std::string segmentPart_;
  std::string elementPart_;
  std::string subElementPart_;
  std::string codePart_;
  std::string extraPart1_;
  std::string extraPart2_;
  std::string descriptionType_;
  std::string text_;
  int32_t partCount_ = 0;
  std::string ownerId_;  // the first path part
};

// Texts of transaction sets: rows 0 to 6.
class CoTextSets : public CoTextObj {
 public:
  using CoTextObj::CoTextObj;

 protected:
  void StoreParts(std::vector<std::string>& parts) override;
};

// Texts of segments: rows 7 to 11.
class CoTextSegs : public CoTextObj {
 public:
  using CoTextObj::CoTextObj;

 protected:
  void StoreParts(std::vector<std::string>& parts) override;
};

// Texts of composites: rows 13, 14 and 17.
class CoTextComs : public CoTextObj {
 public:
  using CoTextObj::CoTextObj;

 protected:
  void StoreParts(std::vector<std::string>& parts) override;
};

// Texts of elements: rows 16 and 17.
class CoTextElms : public CoTextObj {
 public:
  using CoTextObj::CoTextObj;

 protected:
  void StoreParts(std::vector<std::string>& parts) override;
};

// A table of text records, keyed by path + "," + kind.
class CoTextTable : public CoSectionTable {
 public:
  using CoSectionTable::CoSectionTable;
  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;
  CoTextObj* GetTextObject(const std::string& key) const;
  CoTextObj* GetTextObjectByNum(int32_t n) const;
  // The texts in number order, as they stand now (a matching pass may add more).
  std::vector<CoTextObj*> TextObjectsByNum() const;

 protected:
  virtual std::unique_ptr<CoTextObj> MakeRecord() const = 0;
};

#define TOLVEX_SEF_TEXT_TABLE(Table, Record, Keyword)                                                        \
  class Table : public CoTextTable {                                                                         \
   public:                                                                                                   \
    Table(CsefEngine* engine, CSefDocument* document) : CoTextTable(engine, document, Keyword) {}            \
                                                                                                             \
   protected:                                                                                                \
    std::unique_ptr<CoTextObj> MakeRecord() const override { return std::make_unique<Record>(GetEngine()); } \
    const char* ClassName() const override { return #Table; }                                                \
  };

TOLVEX_SEF_TEXT_TABLE(CoTextSetsTable, CoTextSets, ".TEXT,SETS")
TOLVEX_SEF_TEXT_TABLE(CoTextSegsTable, CoTextSegs, ".TEXT,SEGS")
TOLVEX_SEF_TEXT_TABLE(CoTextComsTable, CoTextComs, ".TEXT,COMS")
TOLVEX_SEF_TEXT_TABLE(CoTextElmsTable, CoTextElms, ".TEXT,ELMS")
#undef TOLVEX_SEF_TEXT_TABLE

}  // namespace tolvex::sef
