/*
 * Reads a named list from one header line and the value lines after it, all parsed by the same
 * method of one record: the first character of a line tells its kind, and values collect in the
 * order read. A stored value keeps its marker, so it can be written back unchanged, while readers
 * can have it with or without. Values are numbered from 1.
 */
#include "Tolvex_SEF/model/oValList.h"

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"

namespace tolvex::sef {

namespace {}

int32_t CoValList::ParseLine() {
  valueBuffer_.clear();
  enum State { kStart, kInName, kAfterEqual, kInDescription, kQuoted, kReference } state = kStart;
  std::string name;
  char marker = 0;
  // The loop runs one step past the last character, so that each state can settle what the end of
  // the line means for it.
  for (size_t i = 0; i <= line_.size(); ++i) {
    const bool end = i == line_.size();
    const char c = end ? '\0' : line_[i];
    switch (state) {
      case kStart:
        if (end) return 0;
        if (c == '\'') {
          state = kQuoted;
          marker = c;
        } else if (c == '&') {
          state = kReference;
          marker = c;
        } else {
          name.assign(1, c);
          state = kInName;
        }
        break;
      case kInName:
        if (end) {
          CSefHost* host = DocumentHost(document_);
          int32_t r = host ? host->ReportError(3, kEndsInName, {std::string(), std::to_string(lineNumber_)}) : -1;
          return r < 0 ? r : static_cast<int32_t>(0x80000000u | 12520u);
        }
        if (c == '=') {
          key_ = name;
          name_ = name;
          description_.clear();
          state = kAfterEqual;
        } else {
          name += c;
        }
        break;
      case kAfterEqual:
        // The quotes are optional on reading: NAME=abc and NAME="abc" both give abc, and text
        // after a closing quote is dropped.
        if (end || c == '"') {
          if (end) return 0;
        } else {
          description_.assign(1, c);
        }
        state = kInDescription;
        break;
      case kInDescription:
        if (end || c == '"') return 0;
        description_ += c;
        break;
      case kQuoted:
      case kReference:
        if (end) {
          // A marker with nothing after it adds no value.
          if (!valueBuffer_.empty()) values_.push_back(std::string(1, marker) + valueBuffer_);
          return 0;
        }
        valueBuffer_ += c;
        break;
    }
  }
  return 0;
}

int32_t CoValList::FormatLine(std::string& out, int32_t /*flag*/) {
  out = name_ + "=";
  if (!description_.empty()) out += "\"" + description_ + "\"";
  // No CR LF after the last line: the writer ends the record's text.
  for (const std::string& value : values_) out += "\r\n" + value;
  return 0;
}

std::string CoValList::GetValueByNum(int32_t n) const {
  std::string v = GetStoredValueByNum(n);
  if (!v.empty() && (v[0] == '\'' || v[0] == '&')) v.erase(0, 1);
  return v;
}

std::string CoValList::GetStoredValueByNum(int32_t n) const {
  if (n < 1 || n > GetValueCount()) return std::string();
  return values_[static_cast<size_t>(n - 1)];
}

// An n outside 1 to the count appends: with three values, n = 7 makes value 4. The text is stored
// as given, so the caller supplies the marker.
void CoValList::SetValueByNum(int32_t n, const std::string& text) {
  if (n >= 1 && n <= GetValueCount())
    values_[static_cast<size_t>(n - 1)] = text;
  else
    values_.push_back(text);
}

int32_t CoValListsTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return doc ? doc->ProcessValueListLine(line, lineNumber) : 0;
}

CoValList* CoValListsTable::GetValList(const std::string& name) const {
  CoObject* record = nullptr;
  Lookup(name, &record);
  return static_cast<CoValList*>(record);
}

CoValList* CoValListsTable::GetValListByNum(int32_t n) const {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  return static_cast<CoValList*>(record);
}

}  // namespace tolvex::sef
