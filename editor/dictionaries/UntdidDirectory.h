#pragma once
// Names of EDIFACT codes from the index files of original UN/EDIFACT
// directory releases, read where the user keeps them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvex::editor {

// TOLVEX_UNTDID_DIR when set, else the setting UntdidFolder under
// HKLM\SOFTWARE\Tolvex\Setup, else ${XDG_DATA_HOME:-~/.local/share}/tolvex/untdid/.
std::string UntdidFolder();

// The codes and names of one index file ("EDSDI1.99A"): the code column and
// the name column as its heading line places them, a name continued on the
// following lines joined with one blank, change marks, usage marks ("[B]")
// and the version columns left out. Empty when the text has no heading.
std::vector<std::pair<std::string, std::string>> ParseUntdidIndex(std::string_view text);

struct UntdidIndexFile {
  std::string name;     // "EDSDI1.99A"
  std::string release;  // "D.99A"
  std::string text;
};

// The index files under folder (subfolders included): unpacked, in a zip, or
// in a zip inside a zip, in the order of the files' paths. The index files by
// tag of the segment, data element, composite (batch and interactive) and
// message directories only.
std::vector<UntdidIndexFile> FindUntdidIndexFiles(const std::string& folder);

using UntdidLog = std::function<void(const std::string& line)>;

class CUntdidNames {
 public:
  // Reads every index file under folder (a release zip, the zips inside it,
  // or the unpacked files) and keeps the names of the EDIFACT codes whose
  // index fits its table: the index holds exactly the table's codes of that
  // directory. An index that does not fit is not used, with one log line.
  // A missing folder gives no names and no line.
  static CUntdidNames Read(const std::string& folder, const UntdidLog& log);

  // The name for string id, nullptr when none.
  const std::string* Find(uint32_t stringId) const;
  size_t GetCount() const { return m_names.size(); }
  // Index files seen, used or not.
  size_t GetIndexFileCount() const { return m_indexFiles; }

 private:
  std::unordered_map<uint32_t, std::string> m_names;
  size_t m_indexFiles = 0;
};

// The names read from UntdidFolder() the first time it is asked (the first
// EDIFACT dictionary); its log lines go to the debug output.
const CUntdidNames& InstalledUntdidNames();

}  // namespace tolvex::editor
