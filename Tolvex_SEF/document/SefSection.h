#pragma once
// Kept sections: the lines of a loaded SEF file in file order, so the document
// can write it back. A line is raw text or a record that formats itself at
// save time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file.h"

namespace tolvex::sef {

class CoObject;
class CSefHost;

class CSefLine {
 public:
  CSefLine() = default;
  void SetText(const std::string& text) { text_ = text; }
  void SetObject(CoObject* record) { record_ = record; }
  // The record's line (formatted with flag), else the raw text, else empty.
  void GetText(std::string& out, int32_t flag) const;

  int32_t GetNumber() const { return number_; }
  void SetNumber(int32_t n) { number_ = n; }
  CoObject* GetObject() const { return record_; }
  bool HasText() const { return text_.has_value(); }

 private:
  int32_t number_ = 0;
  CoObject* record_ = nullptr;  // not owned
  std::optional<std::string> text_;
};

class CSefSection {
 public:
  CSefSection(CSefHost* host, std::string name);
  ~CSefSection();
  CSefSection(const CSefSection&) = delete;
  CSefSection& operator=(const CSefSection&) = delete;

  int32_t AddLine(const std::string& text);
  // The record's line number becomes its number in this section.
  int32_t AddObject(CoObject* record);
  // Removes line n; later lines (and their records' line numbers) move up.
  int32_t RemoveLine(int32_t n);
  // Writes every line with CR LF. Negative: the write failed (file cause
  // with its argument bit, not reported here).
  int32_t SaveToFile(File& file, int32_t flag);
  void ClearTables();

  const std::string& GetName() const { return name_; }
  int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
  // Line n (1-based), or nullptr.
  const CSefLine* GetLine(int32_t n) const;
  // The number of the line that refers to record, or 0.
  int32_t FindObject(const CoObject* record) const;

 private:
  CSefHost* host_;
  std::vector<std::unique_ptr<CSefLine>> lines_;  // line n at index n - 1
  std::string name_;
};

}  // namespace tolvex::sef
