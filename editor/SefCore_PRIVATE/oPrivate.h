#pragma once
// Private areas (".PRIVATE name" up to ".PUBLIC") as blocks of upper-cased
// keys and their values, and the comment sections that keep lines of no
// section in their place.
#include <memory>
#include <string>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CoPrivateItem : public CoObject {
 public:
  CoPrivateItem(CoSefEngine* engine, CSefDocumentLink* owner, std::string key, std::string itemValue,
                bool blank = true)
      : CoObject(engine, owner), value(std::move(itemValue)), separated(blank) {
    key_ = std::move(key);
  }
  std::string value;
  // The line had the blank after its key (a line without value may lack it).
  bool separated;
};

class CoPrivate : public CTypeParser {
 public:
  CoPrivate(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".PRIVATE") {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  // ".PRIVATE name", then a line ".KEY value" per item (joined by CR LF).
  int32_t FormatLine(std::string& out, int32_t flag) override;
  // One "."-line of the area (the header included).
  int32_t ParseLine() override;

  // A key "PRIVATE" on an empty block names it; otherwise the first value of
  // a key wins. added: an item or the name was taken.
  int32_t AddItemFromLine(const std::string& key, const std::string& value, bool& added, bool separated = true);
  // The key as given: an existing item takes the value, else a new item.
  int32_t SetItem(const std::string& key, const std::string& value);
  std::string GetItemKeyByNum(int32_t n) const;
  std::string GetItemValueByNum(int32_t n) const;
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
  bool nameSeparated_ = true;
};

class CoPrivatesTable : public CTypeSection {
 public:
  CoPrivatesTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".PRIVATE") {}
  int32_t WriteKeywordLine(CSefOutput& file) override { return WriteNothing(file); }
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }
  // A ".PRIVATE" header: block is the area's block, also when an area of that
  // name exists already (its lines join that block).
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** block) override;
  // A new block named value (key "PRIVATE"); the section is registered.
  int32_t AddPrivate(const std::string& key, const std::string& value, CoPrivate** block);

 private:
  // Adds a new block (deleted when its name is taken) and registers the section.
  int32_t AddBlock(std::unique_ptr<CoPrivate> fresh, CTypeParser** block);
};

// One kept line between the sections; it has no records and counts 0 items.
class CoCommentSection : public CTypeSection {
 public:
  CoCommentSection(CoSefEngine* engine, CSefDocumentLink* owner, std::string name)
      : CTypeSection(engine, owner, std::move(name)) {}
  int32_t WriteSection(CSefOutput& file, int32_t spare, int32_t done, int32_t total) override;
  int32_t WriteKeywordLine(CSefOutput& file) override { return WriteNothing(file); }
  int32_t Save(const std::string& path) override { return WriteNothing(path); }

  void SetLine(const std::string& line) { line_ = line; }
  const std::string& GetLine() const { return line_; }

 private:
  std::string line_;
};

}  // namespace tolvex::editor
