#include "Tolvex_Service/Manager.h"

#include <sys/stat.h>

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

}  // namespace

void CManager::Initialize() {
  RegKey setup;
  if (setup.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup", KEY_READ) == ERROR_SUCCESS) {
    std::string value;
    if (setup.GetString("EnableDebugLogging", &value) == ERROR_SUCCESS)
      debugLogging_ = ToUpper(value) == "YES";
    if (setup.GetString("Target", &value) == ERROR_SUCCESS)
      installFolder_ = BoundedCopy(value, kMaxPath);
  }
  RegKey security;
  if (security.Open(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Security", KEY_READ) == ERROR_SUCCESS) {
    std::string value;
    if (security.GetString("CreateableInstance", &value) == ERROR_SUCCESS)
      createableInstance_ = ToUpper(value);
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
  // A folder of ours inside a folder that everybody may write to.
  std::string temp = EnsureTrailingSlash(system) + "TOLVEX/";
  if (!UseFolder(temp, 0700)) return false;
  *folder = temp;
  return true;
}

}  // namespace tolvex::service
