#pragma once
// The files left under a (temporary) folder, its sub-folders included.
#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace tolvex::securitytest {

inline size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      const std::string path = folder + "/" + name;
      n += stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FilesIn(path) : 1;
    }
    closedir(d);
  }
  return n;
}

}  // namespace tolvex::securitytest
