#pragma once
// Test support for the guideline corpus: the .sef files of a folder.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/base/text.h"

namespace tolvex::sef::testing {

// The files of folder named *.sef in any case, sorted; with recursive also
// those of its subfolders. None when the folder is missing.
inline std::vector<std::filesystem::path> SefFiles(const std::filesystem::path& folder, bool recursive) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  auto take = [&](const fs::directory_entry& e) {
    if (e.is_regular_file(ec) && EqualsNoCase(e.path().extension().string(), ".sef")) files.push_back(e.path());
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      take(*it);
  } else {
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      take(*it);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tolvex::sef::testing
