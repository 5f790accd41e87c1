#pragma once
// Settings of the services library and the temporary folder rule.
#include <cstdint>
#include <string>

namespace tolvex::service {

class CManager {
 public:
  // Reads HKLM SOFTWARE\Tolvex\Setup and SOFTWARE\Tolvex\Security (read-only)
  // and the operating-system version. Missing keys and values keep defaults.
  void Initialize();

  bool debugLogging() const { return debugLogging_; }
  const std::string& installFolder() const { return installFolder_; }
  const std::string& createableInstance() const { return createableInstance_; }
  uint32_t osVersion() const { return osVersion_; }

  // "<install folder>/TEMP/" when it exists or can be made (one level), else
  // "<system temp>/TOLVEX/"; false when neither exists nor can be made.
  bool TempFolder(std::string* folder) const;

 private:
  bool debugLogging_ = false;
  std::string installFolder_;       // as stored (case kept: it is opened as a path)
  std::string createableInstance_;  // upper-cased
  uint32_t osVersion_ = 0;
};

}  // namespace tolvex::service
