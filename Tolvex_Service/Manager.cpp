#include "Tolvex_Service/Manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace tolvex::service {

namespace {

constexpr size_t kMaxPath = 260;

// An existing folder, or one made now (one level only, like CreateDirectory).
bool UseFolder(const std::string& folder, mode_t mode) {
  if (DirectoryExists(folder)) return true;
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  return errno == EEXIST && DirectoryExists(folder);
}

// A folder of ours in a folder that everybody may write to: used only when it
// is a real directory (no link) owned by this user with no access for group
// and others; made (0700) when missing.
bool UsePrivateFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // lstat must not follow a final link
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(path.c_str(), &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

void CManager::Initialize() {
  RegKey setup;
  if (setup.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup", KEY_READ) == ERROR_SUCCESS) {
    std::string value;
    if (setup.GetString("EnableDebugLogging", &value) == ERROR_SUCCESS) debugLogging_ = ToUpper(value) == "YES";
    if (setup.GetString("Target", &value) == ERROR_SUCCESS) installFolder_ = BoundedCopy(value, kMaxPath);
  }
  RegKey security;
  if (security.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Security", KEY_READ) == ERROR_SUCCESS) {
    std::string value;
    if (security.GetString("CreateableInstance", &value) == ERROR_SUCCESS) createableInstance_ = ToUpper(value);
  }
  switch (tolvex::OsVersion().platformId) {
    case 1: osVersion_ = 2; break;
    case 2: osVersion_ = 3; break;
    default: osVersion_ = 1; break;
  }
}

bool CManager::TempFolder(std::string* folder) const {
  if (!installFolder_.empty()) {
    std::string temp = EnsureTrailingSlash(installFolder_) + "TEMP/";
    if (UseFolder(temp, 0777)) {
      *folder = temp;
      return true;
    }
  }
  std::string system = TempPath();
  if (system.empty()) return false;
  // The shared name first; when another user owns it, or it is open to
  // others or a link, a folder of this user's own.
  std::string base = EnsureTrailingSlash(system);
  for (std::string temp : {base + "TOLVEX/", base + "TOLVEX-" + std::to_string(::geteuid()) + "/"}) {
    if (UsePrivateFolder(temp)) {
      *folder = temp;
      return true;
    }
  }
  DebugOutput("Tolvex_Service: no private temporary folder in " + base + " (TOLVEX/ and TOLVEX-" +
              std::to_string(::geteuid()) + "/ are not directories of this user closed to others)");
  return false;
}

}  // namespace tolvex::service
