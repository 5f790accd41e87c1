/*
 * Keeps the lines of one area of an SEF file in order and writes them back. A line either holds
 * raw text or points to a record owned elsewhere, which is asked for its text only at save time,
 * so later changes to the record reach the file. Numbers run from 1 without gaps and are repeated
 * in the records, so adding and removing lines must update both.
 */
#include "Tolvex_SEF/document/SefSection.h"

#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

void CSefLine::GetText(std::string& out, int32_t flag) const {
  out.clear();
  if (record_)
    record_->FormatLine(out, flag);
  else if (text_)
    out = *text_;
}

CSefSection::CSefSection(CSefHost* host, std::string name) : host_(host), name_(std::move(name)) {}

CSefSection::~CSefSection() { ClearTables(); }

int32_t CSefSection::AddLine(const std::string& text) {
  auto line = std::make_unique<CSefLine>();
  line->SetNumber(static_cast<int32_t>(lines_.size()) + 1);
  line->SetText(text);
  lines_.push_back(std::move(line));
  return 0;
}

int32_t CSefSection::AddObject(CoObject* record) {
  auto line = std::make_unique<CSefLine>();
  int32_t n = static_cast<int32_t>(lines_.size()) + 1;
  line->SetNumber(n);
  line->SetObject(record);
  if (record) record->SetLineNumber(n);
  lines_.push_back(std::move(line));
  return 0;
}

int32_t CSefSection::RemoveLine(int32_t n) {
  if (n < 1 || n > GetLineCount()) return 0;
  lines_.erase(lines_.begin() + (n - 1));
  for (size_t i = static_cast<size_t>(n - 1); i < lines_.size(); ++i) {
    int32_t number = static_cast<int32_t>(i) + 1;
    lines_[i]->SetNumber(number);
    if (CoObject* record = lines_[i]->GetObject()) record->SetLineNumber(number);
  }
  return 0;
}

int32_t CSefSection::SaveToFile(File& file, int32_t flag) {
  std::string text;
  for (const auto& line : lines_) {
    line->GetText(text, flag);
    text += "\r\n";
    // 0x1389 is 5001, so a cause of 3 gives 0x8000138C, which is negative as a signed value.
    if (!file.Write(text)) return static_cast<int32_t>(0x80001389u + static_cast<uint32_t>(file.cause()));
    if (host_) host_->LogFormat(kLogInfo, 0, "CSefSection::SaveToFile", __FILE__, __LINE__, "Saving: %s", text);
  }
  return 0;
}

void CSefSection::ClearTables() {
  if (lines_.empty()) return;
  lines_.clear();
  if (host_) host_->Log(kLogInfo, 0, "CSefSection::ClearTables", __FILE__, __LINE__, "SEF section cleared.");
}

const CSefLine* CSefSection::GetLine(int32_t n) const {
  if (n < 1 || n > GetLineCount()) return nullptr;
  return lines_[static_cast<size_t>(n - 1)].get();
}

// Zero can stand for "not found" because line numbers start at 1.
int32_t CSefSection::FindObject(const CoObject* record) const {
  for (const auto& line : lines_)
    if (line->GetObject() == record) return line->GetNumber();
  return 0;
}

}  // namespace tolvex::sef
