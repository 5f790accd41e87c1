#pragma once
// The code tables of the standard dictionaries: one code with the number of
// the string that describes it, and the table that maps codes to entries.
// Each of the eight tables is this table filled by its constructor.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/SefCore_Global/StdDictionary.h"

namespace tolvex::editor {

class CStdDictionaryEntry {
 public:
  CStdDictionaryEntry(std::string code, uint32_t stringId) : m_strCode(std::move(code)), m_nStringId(stringId) {}

  const std::string& GetCode() const { return m_strCode; }
  uint32_t GetStringId() const { return m_nStringId; }

 private:
  std::string m_strCode;
  uint32_t m_nStringId;
};

// A table's codes as its data writes them: "C002, C004, C008-C012". A run
// "first-last" stands for every code from first to last whose trailing number
// rises by one, with the same prefix and the same number of digits. Throws
// std::invalid_argument for a malformed list.
std::vector<std::string> ExpandKeyList(std::string_view keys);

// A table's block of string numbers: the first number and the numbers that
// no code takes (in rising order).
struct StringIdBlock {
  uint32_t first;
  std::span<const uint32_t> skipped;
};

class CStdDictionaryCodeTable : public CStdDictionaryTable {
 public:
  CStdDictionaryCodeTable() = default;
  ~CStdDictionaryCodeTable() override;
  CStdDictionaryCodeTable(const CStdDictionaryCodeTable&) = delete;
  CStdDictionaryCodeTable& operator=(const CStdDictionaryCodeTable&) = delete;

  // TRUE for a code of the table, with its text in description (empty when
  // no text is known); FALSE for any other code, description untouched.
  // Codes match exactly and case-sensitively.
  bool Lookup(const std::string& code, std::string& description) const override;
  bool Lookup(const char* code, std::string& description) const;  // nullptr: FALSE

  // The entry of code, nullptr when the table has none.
  const CStdDictionaryEntry* Find(std::string_view code) const;
  size_t GetCount() const { return m_entries.size(); }
  // The entries in insertion order.
  const std::vector<CStdDictionaryEntry>& GetEntries() const { return m_entries; }

 protected:
  // Inserts every code of keys in order, numbered from block.first and
  // passing over block.skipped.
  void Fill(std::string_view keys, const StringIdBlock& block);
  void Clear();

 private:
  bool LookupCode(std::string_view code, std::string& description) const;

  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::vector<CStdDictionaryEntry> m_entries;
  std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> m_mapEntries;  // code -> index in m_entries
};

}  // namespace tolvex::editor
