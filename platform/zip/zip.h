#pragma once
// Adding one file to a zip archive (deflate), over libzip.
#include <string>
#include <string_view>

namespace tolvex {

struct ZipResult {
  bool ok = false;
  int zipError = 0;     // libzip ZIP_ER_* code, 0 when none
  int systemError = 0;  // errno that came with it, 0 when none
  std::string message;  // readable cause, "" on success
  explicit operator bool() const { return ok; }
};

// Adds the file at filePath to the archive under entryName, or replaces the
// entry of that name, compressed with deflate. The archive is created when
// missing. The archive is rewritten through a temporary file, so a failed call
// leaves an existing archive as it was.
ZipResult ZipAddFile(const std::string& archivePath, const std::string& filePath, const std::string& entryName);

// The entry name the zip command stores for a path named on its command line:
// '\' becomes '/', and leading '/' as well as "." and ".." parts are dropped.
std::string ZipEntryName(std::string_view path);

}  // namespace tolvex
