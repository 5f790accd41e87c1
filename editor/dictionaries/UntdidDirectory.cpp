/*
 * Finds the index files of UN/EDIFACT directories below a folder, loose or zipped, and turns them
 * into names keyed by string number. FindUntdidIndexFiles gathers the texts, ParseUntdidIndex cuts
 * each into pairs of code and name, and CUntdidNames::Read accepts an index only if its codes are
 * exactly those expected from the matching EDIFACT table. The first index of a kind that fits
 * supplies the names for that kind. InstalledUntdidNames runs this once on the folder UntdidFolder
 * chooses and keeps the result for the rest of the process.
 */
#include "editor/dictionaries/UntdidDirectory.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include "editor/dictionaries/EdifactTables.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace tolvex::editor {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSetupKey = "SOFTWARE\\Tolvex\\Setup";
constexpr const char* kFolderValue = "UntdidFolder";
constexpr const char* kFolderVariable = "TOLVEX_UNTDID_DIR";
constexpr const char* kDefaultSubfolder = "tolvex/untdid/";

// Bounds for what a folder or zip may make us read.
constexpr int kMaxFolderDepth = 4;
// 4 MiB for an index and 64 MiB for a zip inside a zip, each compared with the stated size before
// a buffer is allocated.
constexpr uintmax_t kMaxIndexBytes = 4u << 20;
constexpr uintmax_t kMaxNestedZipBytes = 64u << 20;

enum class IndexKind { Segments, Elements, BatchComposites, InteractiveComposites, Messages };

struct IndexKindInfo {
  IndexKind kind;
  const char* stem;                              // of the file name: "EDSD" in EDSDI1.99A
  const char* table;                             // for the log
  // Read leaves the codes this refuses out of the comparison, so service codes in a table do not
  // make an index fail to fit.
  bool (*ofDirectory)(const std::string& code);  // the codes of the table the directory names
};

// Comparing element codes as text works because they all have four digits: "0814" sorts below
// "1000" just as the numbers do. The two composite kinds share one table and split it by first
// letter.
constexpr std::array<IndexKindInfo, 5> kIndexKinds{{
    {IndexKind::Segments, "EDSD", "segment",
     [](const std::string& code) { return code[0] != 'U'; }},  // not UNx, UIx, UCx
    {IndexKind::Elements, "EDED", "data element", [](const std::string& code) { return code >= "1000"; }},
    {IndexKind::BatchComposites, "EDCD", "composite (batch)", [](const std::string& code) { return code[0] == 'C'; }},
    {IndexKind::InteractiveComposites, "IDCD", "composite (interactive)",
     [](const std::string& code) { return code[0] == 'E'; }},
    {IndexKind::Messages, "EDMD", "message", [](const std::string&) { return true; }},
}};

// "I1." between the stem and the release: the index by tag.
constexpr std::string_view kIndexMark = "I1.";
constexpr size_t kStemLength = 4;
constexpr size_t kIndexNameLength = kStemLength + 3 + 3;  // EDSD I1. 99A

// Changes ASCII letters only, whatever the locale, and keeps the length, so offsets found in the
// result also hold in the original name.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperOrDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// Zip entry names separate folders with '/'. A folder entry ends in one and gives an empty name,
// which is neither an index nor a zip.
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kind of an index file name such as "EDSDI1.99A" (any case), nullptr for any other name.
const IndexKindInfo* IndexKindOf(std::string_view fileName) {
  const std::string name = Upper(fileName);
  // The exact length of 10 comes first because the fixed positions read below depend on it.
  // "edsdi1.99a" passes as stem EDSD, mark I1. and release 99A.
  if (name.size() != kIndexNameLength || name.compare(kStemLength, kIndexMark.size(), kIndexMark) != 0) return nullptr;
  const std::string_view release = std::string_view(name).substr(kStemLength + kIndexMark.size());
  if (!IsDigit(release[0]) || !IsDigit(release[1]) || release[2] < 'A' || release[2] > 'Z') return nullptr;
  for (const IndexKindInfo& info : kIndexKinds)
    if (name.compare(0, kStemLength, info.stem) == 0) return &info;
  return nullptr;
}

bool IsZipName(std::string_view fileName) {
  const std::string name = Upper(fileName);
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".ZIP") == 0;
}

// Only for names IndexKindOf accepts: the release is cut at a fixed offset, so "EDSDI1.99a" gives
// "D.99A". The stored name keeps its case, and Read passes it to IndexKindOf again.
void AddIndex(std::string_view fileName, std::string text, std::vector<UntdidIndexFile>& out) {
  const std::string name(BaseName(fileName));
  out.push_back({name, "D." + Upper(name.substr(kStemLength + kIndexMark.size())), std::move(text)});
}

// Reads the entry at index, at most limit bytes; false when it is longer or unreadable.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uintmax_t limit, std::string& data) {
  zip_stat_t st;
  zip_stat_init(&st);
  // The size field means something only when ZIP_STAT_SIZE is set, and both the limit and the
  // buffer depend on it.
  if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > limit) return false;
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return false;
  data.assign(static_cast<size_t>(st.size), '\0');
  const zip_int64_t got = zip_fread(file, data.data(), st.size);
  zip_fclose(file);
  return got >= 0 && static_cast<zip_uint64_t>(got) == st.size;
}

struct ZipCloser {
  // zip_discard closes without writing anything back, and it frees the archive in every case,
  // whereas zip_close can fail and leave it open.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// The index files of an archive; with nested, also those of the zips inside it.
void ScanZip(zip_t* archive, bool nested, std::vector<UntdidIndexFile>& out) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* entryName = zip_get_name(archive, index, 0);
    if (!entryName) continue;
    const std::string_view name = BaseName(entryName);
    std::string data;
    if (IndexKindOf(name)) {
      if (ReadEntry(archive, index, kMaxIndexBytes, data)) AddIndex(name, std::move(data), out);
    } else if (nested && IsZipName(name) && ReadEntry(archive, index, kMaxNestedZipBytes, data)) {
      zip_error_t error;
      zip_error_init(&error);
      // The 0 leaves ownership of the bytes with data, which must therefore outlive the inner
      // archive; inner is closed at the end of the block below, before data goes.
      zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
      if (source) {
        // An opened archive takes over the source and frees it on closing. If opening fails the
        // source is still ours, hence the zip_source_free in the else branch.
        ZipHandle inner(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (inner)
          ScanZip(inner.get(), false, out);
        else
          zip_source_free(source);
      }
      zip_error_fini(&error);
    }
  }
}

bool ReadFile(const fs::path& path, uintmax_t limit, std::string& data) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > limit) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(static_cast<size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // A file that became shorter after its size was taken is refused rather than parsed with zero
  // bytes at its end.
  return static_cast<uintmax_t>(in.gcount()) == size;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The columns of the heading line "Tag Name" or "Code Name Version Rev".
struct Columns {
  size_t code;
  size_t name;
  size_t nameEnd;  // npos: to the end of the line
};

// The heading fixes the columns for all lines after it. "  Tag  Name" gives code 2, name 7 and
// nameEnd npos, as there is no "Version" to end the names.
bool FindColumns(std::string_view line, Columns& columns) {
  const size_t code = line.find_first_not_of(' ');
  if (code == std::string_view::npos) return false;
  const std::string_view rest = line.substr(code);
  size_t tagLength = 0;
  if (rest.starts_with("Tag "))
    tagLength = 3;
  else if (rest.starts_with("Code "))
    tagLength = 4;
  else
    return false;
  const size_t name = line.find_first_not_of(' ', code + tagLength);
  if (name == std::string_view::npos || !line.substr(name).starts_with("Name")) return false;
  columns = {code, name, line.find("Version", name)};
  return true;
}

// Cuts a usage mark such as "[B]" off the end of a name.
std::string_view DropUsageMark(std::string_view name) {
  name = TrimBlanks(name);
  // Only a mark of one character between brackets is cut: "Name and address [B]" becomes "Name and
  // address", while a longer bracketed ending stays.
  if (name.size() >= 3 && name.back() == ']' && name[name.size() - 3] == '[')
    name = TrimBlanks(name.substr(0, name.size() - 3));
  return name;
}

std::string_view Field(std::string_view line, size_t from, size_t to) {
  // A line may end before the column starts, and substr throws when its start lies beyond the end.
  if (from >= line.size()) return {};
  return line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}

}  // namespace

// Skips everything up to the heading, then reads by column. Text in the code column starts a new
// entry or, if it is no code, ends the current one; a name without a code continues the entry
// above; a blank line closes it. Without a heading the result is empty.
std::vector<std::pair<std::string, std::string>> ParseUntdidIndex(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> entries;
  Columns columns{};
  bool inList = false;
  bool continuing = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!inList) {
      inList = FindColumns(line, columns);
      continue;
    }
    const std::string_view code = TrimBlanks(Field(line, columns.code, columns.name));
    const std::string_view name = DropUsageMark(Field(line, columns.name, columns.nameEnd));
    if (!code.empty()) {
      // Codes consist of capitals and digits only, so a repeated heading "Tag" or a line of
      // running text adds no entry, and the lines that continue it are dropped as well.
      continuing = std::all_of(code.begin(), code.end(), IsUpperOrDigit);
      if (continuing) entries.emplace_back(std::string(code), std::string(name));
    } else if (name.empty()) {
      continuing = false;
    } else if (continuing) {
      // continuing becomes true only where an entry is added, so entries is not empty here.
      std::string& joined = entries.back().second;
      if (!joined.empty()) joined += ' ';
      joined += name;
    }
  }
  return entries;
}

std::vector<UntdidIndexFile> FindUntdidIndexFiles(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Files directly in the folder have depth 0, so entries at depth 4 are still listed but
    // folders there are not entered.
    if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(it->path());
  }
  // Directory iteration has no fixed order. Sorting by path makes the result repeatable and
  // decides which of several fitting indexes Read meets first.
  std::sort(files.begin(), files.end());

  std::vector<UntdidIndexFile> found;
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    std::string data;
    if (IndexKindOf(name)) {
      if (ReadFile(path, kMaxIndexBytes, data)) AddIndex(name, std::move(data), found);
    } else if (IsZipName(name)) {
      int error = 0;
      ZipHandle archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
      // true lets ScanZip open zips inside this one; it passes false for those, so the search
      // stops at that level.
      if (archive) ScanZip(archive.get(), true, found);
    }
  }
  return found;
}

// Tries the environment variable, the registry value, XDG_DATA_HOME and then HOME, and treats an
// empty value in the first three as unset. With HOME=/home/user the last gives
// /home/user/.local/share/tolvex/untdid/.
std::string UntdidFolder() {
  if (const char* folder = std::getenv(kFolderVariable); folder && *folder) return folder;
  RegKey key;
  std::string folder;
  if (key.Open(RegRoot::HKLM, kSetupKey) == ERROR_SUCCESS && key.GetString(kFolderValue, &folder) == ERROR_SUCCESS &&
      !folder.empty())
    return folder;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/" + kDefaultSubfolder;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/" + kDefaultSubfolder;
}

CUntdidNames CUntdidNames::Read(const std::string& folder, const UntdidLog& log) {
  CUntdidNames names;
  const std::vector<UntdidIndexFile> indexes = FindUntdidIndexFiles(folder);
  // Counts every index found, including those refused below, so a count above zero does not mean
  // that there are names.
  names.m_indexFiles = indexes.size();
  if (indexes.empty()) return names;

  const CEdifactCompositeTable composites;
  const CEdifactElementTable elements;
  const CEdifactSegmentTable segments;
  const CEdifactMessageTable messages;
  std::set<IndexKind> filled;
  for (const UntdidIndexFile& index : indexes) {
    // Not nullptr, because AddIndex is called only for names that IndexKindOf has recognised.
    const IndexKindInfo* info = IndexKindOf(index.name);
    const IndexKind kind = info->kind;
    const CStdDictionaryCodeTable* table = &messages;
    switch (kind) {
      case IndexKind::Segments: table = &segments; break;
      case IndexKind::Elements: table = &elements; break;
      case IndexKind::BatchComposites:
      case IndexKind::InteractiveComposites: table = &composites; break;
      case IndexKind::Messages: break;
    }
    std::set<std::string> wanted;
    for (const CStdDictionaryEntry& entry : table->GetEntries())
      if (info->ofDirectory(entry.GetCode())) wanted.insert(entry.GetCode());
    const auto parsed = ParseUntdidIndex(index.text);
    std::set<std::string> given;
    for (const auto& [code, name] : parsed) given.insert(code);
    // One missing or one extra code refuses the whole index. Both sides are sets, so order and
    // repeated codes make no difference.
    if (given != wanted) {
      if (log)
        log("The UN/EDIFACT directory " + index.release + " does not fit the EDIFACT " + info->table + " table (" +
            index.name + "): its names are not used.");
      continue;
    }
    // Marked only after the index has fitted, so a refused one leaves its kind open for a later
    // index.
    if (!filled.insert(kind).second) continue;  // an earlier release gave the names
    // Find cannot return nullptr here, since the parsed codes equal wanted, which came from this
    // table. For a repeated code emplace keeps the first name.
    for (const auto& [code, name] : parsed)
      if (!name.empty()) names.m_names.emplace(table->Find(code)->GetStringId(), name);
  }
  return names;
}

const std::string* CUntdidNames::Find(uint32_t stringId) const {
  const auto it = m_names.find(stringId);
  return it == m_names.end() ? nullptr : &it->second;
}

const CUntdidNames& InstalledUntdidNames() {
  // Initialised on the first call, so files added to the folder later are not seen until the
  // program restarts. Read must keep to Find and GetEntries: Lookup goes through
  // LoadDictionaryString, which may come back here while the static is still being initialised,
  // and that is undefined.
  static const CUntdidNames names =
      CUntdidNames::Read(UntdidFolder(), [](const std::string& line) { DebugOutput(line + "\n"); });
  return names;
}

}  // namespace tolvex::editor
