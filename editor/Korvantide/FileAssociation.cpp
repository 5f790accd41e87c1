/*
 * Makes the editor the program for one file extension in the registry, and undoes that.
 * Registering writes a shell entry for the program file first, then claims the extension for the
 * current user only if no program is chosen there. Unregistering deletes the shell entry and drops
 * the user's choice only while it still names this program. Neither reports a result: a registry
 * error just ends the work early.
 */
#include "editor/Korvantide/FileAssociation.h"

#include <cstdint>

#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex::korvantide {
namespace {

constexpr const char* kApplicationsKey = "Applications";
// Ends in the dot, so callers pass the extension without one: "SEF" gives a key ending in
// "FileExts\.SEF".
constexpr const char* kFileExtsPrefix = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
// A file time of 3 December 2003, 08:11:54 UTC.
constexpr uint8_t kFriendlyCacheTime[8] = {0x40, 0xA8, 0xBC, 0x1C, 0x75, 0xB9, 0xC3, 0x01};

struct ProgramName {
  std::string fileName;  // with extension
  std::string stem;      // without
};

ProgramName NameOf(const std::string& programPath) {
  const PathParts parts = SplitPath(programPath);
  return ProgramName{parts.name + parts.ext, parts.name};
}

}  // namespace

std::string CFileAssociation::FileExtsKey(const std::string& extension) { return kFileExtsPrefix + extension; }

void CFileAssociation::Register(const std::string& programPath, const std::string& extension) {
  const ProgramName name = NameOf(programPath);
  // The system's key of applications is part of our registry's base.
  RegKey applications;
  if (applications.Create(RegRoot::HKCR, kApplicationsKey) != ERROR_SUCCESS) return;
  HKey shell = 0;
  if (RegCreateSubKey(applications.get(), name.fileName + "\\shell", &shell) != ERROR_SUCCESS) return;
  // From here each step runs only if the one before succeeded, and rc keeps the first error. The
  // raw handle shell has no owner object, so the code must reach its RegCloseKey on every path.
  Win32Error rc = RegSetString(shell, "FriendlyCache", "Tolvex " + name.stem);
  if (rc == ERROR_SUCCESS) rc = RegSetValue(shell, "FriendlyCacheCTime", REG_BINARY, kFriendlyCacheTime, 8);
  if (rc == ERROR_SUCCESS) rc = RegSetString(shell, "", "open");
  HKey command = 0;
  if (rc == ERROR_SUCCESS) rc = RegCreateSubKey(shell, "open\\command", &command);
  if (rc == ERROR_SUCCESS) {
    // The program's path is quoted: it may hold blanks.
    rc = RegSetString(command, "", "\"" + programPath + "\" \"%1\"");
    RegCloseKey(command);
  }
  RegCloseKey(shell);
  if (rc != ERROR_SUCCESS) return;
  RegKey exts;
  std::string chosen;
  // A missing key, a missing value and an empty value all count as no choice, and fall through to
  // the write below.
  if (exts.Open(RegRoot::HKCU, FileExtsKey(extension)) == ERROR_SUCCESS &&
      exts.GetString("Application", &chosen) == ERROR_SUCCESS && !chosen.empty()) {
    return;
  }
  exts.Close();
  if (exts.Create(RegRoot::HKCU, FileExtsKey(extension)) == ERROR_SUCCESS) exts.SetString("Application", name.fileName);
}

void CFileAssociation::Unregister(const std::string& programPath, const std::string& extension) {
  const ProgramName name = NameOf(programPath);
  RegKey applications;
  if (applications.Open(RegRoot::HKCR, kApplicationsKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  if (DeleteKeyTree(applications.get(), name.fileName) != ERROR_SUCCESS) return;
  RegKey exts;
  std::string chosen;
  if (exts.Open(RegRoot::HKCU, FileExtsKey(extension), KEY_ALL_ACCESS) == ERROR_SUCCESS &&
      exts.GetString("Application", &chosen) == ERROR_SUCCESS && CompareNoCase(chosen, name.fileName) == 0) {
    RegDeleteValue(exts.get(), "Application");
  }
}

Win32Error CFileAssociation::DeleteKeyTree(HKey parent, const std::string& name) {
  // An empty name denotes no child, so it is refused before anything is opened.
  if (name.empty()) return ERROR_BADKEY;
  HKey key = 0;
  Win32Error rc = RegOpenSubKey(parent, name, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  std::string child;
  // Index 0 is asked for each time because deleting a child moves the rest down; a rising index
  // would skip keys. Only ERROR_NO_MORE_ITEMS means that the key is now empty and may itself be
  // deleted.
  while ((rc = RegEnumKey(key, 0, &child)) == ERROR_SUCCESS) {
    rc = DeleteKeyTree(key, child);
    if (rc != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  if (rc != ERROR_NO_MORE_ITEMS) return rc;
  return RegDeleteSubKey(parent, name);
}

}  // namespace tolvex::korvantide
