/*
 * Turns a written list of codes into a table that maps each code to a string number. Fill expands
 * the list through ExpandKeyList, numbers the codes in order and stores each as an entry in
 * m_entries with its index in m_mapEntries, so the two stay the same length. Lookup goes from code
 * to index to entry, then asks LoadDictionaryString for the text of that entry's number.
 */
#include "editor/dictionaries/StdDictionaryTable.h"

#include <stdexcept>

#include "editor/dictionaries/DictionaryStrings.h"

namespace tolvex::editor {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The length of the prefix before the trailing digits of code.
size_t PrefixLength(std::string_view code) {
  size_t n = code.size();
  while (n > 0 && IsDigit(code[n - 1])) --n;
  return n;
}

// "C008" and "C012" share the prefix "C" and have width 3, so n runs from 8 to 12 and zero padding
// gives C008 to C012. No n has more digits than last, so width - digits.size() cannot wrap.
void ExpandRun(std::string_view first, std::string_view last, std::vector<std::string>& out) {
  const size_t prefix = PrefixLength(first);
  const size_t width = first.size() - prefix;
  if (width == 0 || PrefixLength(last) != prefix || last.size() != first.size() ||
      first.substr(0, prefix) != last.substr(0, prefix))
    throw std::invalid_argument("malformed code run " + std::string(first) + "-" + std::string(last));
  const unsigned long from = std::stoul(std::string(first.substr(prefix)));
  const unsigned long to = std::stoul(std::string(last.substr(prefix)));
  if (from >= to)
    throw std::invalid_argument("code run does not rise: " + std::string(first) + "-" + std::string(last));
  for (unsigned long n = from; n <= to; ++n) {
    std::string digits = std::to_string(n);
    out.push_back(std::string(first.substr(0, prefix)) + std::string(width - digits.size(), '0') + digits);
  }
}

}  // namespace

std::vector<std::string> ExpandKeyList(std::string_view keys) {
  std::vector<std::string> codes;
  while (!keys.empty()) {
    const size_t comma = keys.find(',');
    const std::string_view item = Trim(keys.substr(0, comma));
    keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    if (item.empty()) throw std::invalid_argument("empty code in a key list");
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos)
      codes.emplace_back(item);
    else
      ExpandRun(Trim(item.substr(0, dash)), Trim(item.substr(dash + 1)), codes);
  }
  return codes;
}

CStdDictionaryCodeTable::~CStdDictionaryCodeTable() { Clear(); }

void CStdDictionaryCodeTable::Fill(std::string_view keys, const StringIdBlock& block) {
  std::vector<std::string> codes = ExpandKeyList(keys);
  m_entries.reserve(m_entries.size() + codes.size());
  m_mapEntries.reserve(m_mapEntries.size() + codes.size());
  uint32_t id = block.first;
  auto skipped = block.skipped.begin();
  for (std::string& code : codes) {
    // With first 25001 and 25062 skipped, the 61st code gets 25061 and the 62nd gets 25063. A loop
    // is used so that neighbouring skipped numbers are passed together; it relies on the skipped
    // numbers rising.
    while (skipped != block.skipped.end() && *skipped == id) {
      ++skipped;
      ++id;
    }
    m_entries.emplace_back(code, id);  // reserved: no reallocation
    bool inserted = false;
    try {
      inserted = m_mapEntries.try_emplace(std::move(code), m_entries.size() - 1).second;
    } catch (...) {
      m_entries.pop_back();
      throw;
    }
    if (!inserted) {
      m_entries.pop_back();
      // try_emplace leaves its key unmoved when the code is already there, so code still holds its
      // text for the message.
      throw std::invalid_argument("code " + code + " listed twice");
    }
    ++id;
  }
}

void CStdDictionaryCodeTable::Clear() {
  m_mapEntries.clear();
  m_entries.clear();
}

// The transparent hash lets a string_view be searched without building a string. The pointer
// refers into m_entries and ends with Clear or a reallocation.
const CStdDictionaryEntry* CStdDictionaryCodeTable::Find(std::string_view code) const {
  const auto it = m_mapEntries.find(code);
  return it == m_mapEntries.end() ? nullptr : &m_entries[it->second];
}

bool CStdDictionaryCodeTable::Lookup(const std::string& code, std::string& description) const {
  return LookupCode(code, description);
}

bool CStdDictionaryCodeTable::Lookup(const char* code, std::string& description) const {
  return code && LookupCode(code, description);
}

bool CStdDictionaryCodeTable::LookupCode(std::string_view code, std::string& description) const {
  const CStdDictionaryEntry* entry = Find(code);
  if (!entry) return false;
  description = LoadDictionaryString(entry->GetStringId());
  return true;
}

}  // namespace tolvex::editor
