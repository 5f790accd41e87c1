#pragma once
// The dictionaries' string table: the texts the program carries for some
// codes, then the names read from a UN/EDIFACT directory.
#include <cstdint>
#include <span>
#include <string>

namespace tolvex::editor {

struct DictionaryString {
  uint32_t id;
  const char* text;
};

// The program's own rows, in rising order of id.
std::span<const DictionaryString> BuiltInDictionaryStrings();

// The text of string id: the program's row, else for an EDIFACT number the
// name the directory gives (read once, see InstalledUntdidNames), else "".
std::string LoadDictionaryString(uint32_t id);

}  // namespace tolvex::editor
