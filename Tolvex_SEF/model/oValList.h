#pragma once
// The .VALLISTS section: named lists of values. A header line "NAME=" with an
// optional description starts a list; each following line "'value" or
// "&value" adds a value to it.
#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoValList : public CoObject {
 public:
  explicit CoValList(CsefEngine* engine) : CoObject(engine, "") {}

  // A header line sets the key, the name and the description; a value line
  // adds a value. Negative: a header without "=" (reported).
  int32_t ParseLine() override;
  // The header line, then each value on a line of its own (CR LF between).
  int32_t FormatLine(std::string& out, int32_t flag) override;

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(const std::string& v) { description_ = v; }
  // Value n without its marker; empty when there is none.
  std::string GetValueByNum(int32_t n) const;
  // Value n with its marker, as stored.
  std::string GetStoredValueByNum(int32_t n) const;
  // Replaces value n, or adds the text as the next value.
  void SetValueByNum(int32_t n, const std::string& text);
  int32_t GetValueCount() const { return static_cast<int32_t>(values_.size()); }

 private:
  std::string name_;
  std::string description_;
  std::string valueBuffer_;
  std::vector<std::string> values_;  // value n at index n - 1, marker included
};

class CoValListsTable : public CoSectionTable {
 public:
  CoValListsTable(CsefEngine* engine, CSefDocument* document) : CoSectionTable(engine, document, ".VALLISTS") {}
  // Lines go through the document (a value line extends the current list).
  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;
  CoValList* GetValList(const std::string& name) const;
  CoValList* GetValListByNum(int32_t n) const;

 protected:
  const char* ClassName() const override { return "CoValListsTable"; }
};

}  // namespace tolvex::sef
