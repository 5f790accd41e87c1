#pragma once
// The file association of the editor in our registry (the switches
// Register, Regserver and Unregserver).
#include <string>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace tolvex::korvantide {

class CFileAssociation {
 public:
  void Register(const std::string& programPath, const std::string& extension);
  void Unregister(const std::string& programPath, const std::string& extension);
  // Deletes the key and its sub-keys; the first registry error or 0.
  static Win32Error DeleteKeyTree(HKey parent, const std::string& name);
  // The per-user key of an extension's chosen program.
  static std::string FileExtsKey(const std::string& extension);
};

}  // namespace tolvex::korvantide
