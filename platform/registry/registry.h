#pragma once
// Win32-shaped registry over REGEDIT4-style text hives (HKLM.reg, HKCU.reg) in
// the folder named by TOLVEX_REGISTRY (default ${XDG_CONFIG_HOME:-~/.config}/tolvex/registry).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tolvex {

// Roots. HKCR is HKLM\SOFTWARE\Classes.
enum class RegRoot : uint32_t { HKLM = 0x80000002u, HKCU = 0x80000001u, HKCR = 0x80000000u };

// Value types
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Access
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

using HKey = uint64_t;  // opaque handle; 0 is invalid (a handle keeps the store it was opened in)

// A handle whose key was deleted after it was opened.
inline constexpr Win32Error ERROR_KEY_DELETED = 1018;

// Returns ERROR_SUCCESS or a Win32 code (2 missing key/value, 5 unwritable
// hive, 234 more data, 259 no more items, 1009 malformed hive, 1020 key has
// children, 6 bad handle, 87 bad parameter).
Win32Error RegCreateKey(RegRoot root, const std::string& subKey, HKey* out, bool* created = nullptr);
Win32Error RegOpenKey(RegRoot root, const std::string& subKey, uint32_t access, HKey* out);
// Open a subkey of an open key.
Win32Error RegOpenSubKey(HKey parent, const std::string& subKey, uint32_t access, HKey* out);
Win32Error RegCreateSubKey(HKey parent, const std::string& subKey, HKey* out);
Win32Error RegCloseKey(HKey key);
// Two-step query: data == nullptr or *size too small → size set, 234 (or 0 when data == nullptr).
// REG_SZ data is NUL-terminated in the buffer and *size counts the NUL
// (RegSetValue adds the NUL to REG_SZ/REG_EXPAND_SZ data that lacks it).
Win32Error RegQueryValue(HKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size);
Win32Error RegSetValue(HKey key, const std::string& name, uint32_t type, const void* data, uint32_t size);
Win32Error RegDeleteValue(HKey key, const std::string& name);
// Fails with 1020 while the key has subkeys.
Win32Error RegDeleteKey(RegRoot root, const std::string& subKey);
Win32Error RegDeleteSubKey(HKey parent, const std::string& subKey);
// Subkeys sorted case-insensitively; values in creation order; 259 past the end.
Win32Error RegEnumKey(HKey key, uint32_t index, std::string* name);
Win32Error RegEnumValue(HKey key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data);

// Convenience: typed reads and writes (name "" = the default value). A value
// of another type (or a DWORD not 4 bytes long) gives ERROR_INVALID_DATA (13).
Win32Error RegGetString(HKey key, const std::string& name, std::string* out);
Win32Error RegGetDword(HKey key, const std::string& name, uint32_t* out);
Win32Error RegSetString(HKey key, const std::string& name, const std::string& value);
Win32Error RegSetDword(HKey key, const std::string& name, uint32_t value);

// RAII key.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& o) noexcept : h_(o.h_) { o.h_ = 0; }
  RegKey& operator=(RegKey&& o) noexcept {
    if (this != &o) {
      Close();
      h_ = o.h_;
      o.h_ = 0;
    }
    return *this;
  }
  Win32Error Open(RegRoot root, const std::string& subKey, uint32_t access = KEY_READ) {
    Close();
    return RegOpenKey(root, subKey, access, &h_);
  }
  Win32Error Create(RegRoot root, const std::string& subKey) {
    Close();
    return RegCreateKey(root, subKey, &h_);
  }
  void Close() {
    if (h_) {
      RegCloseKey(h_);
      h_ = 0;
    }
  }
  bool IsOpen() const { return h_ != 0; }
  HKey get() const { return h_; }
  Win32Error GetString(const std::string& name, std::string* out) const { return RegGetString(h_, name, out); }
  Win32Error GetDword(const std::string& name, uint32_t* out) const { return RegGetDword(h_, name, out); }
  Win32Error SetString(const std::string& name, const std::string& v) { return RegSetString(h_, name, v); }
  Win32Error SetDword(const std::string& name, uint32_t v) { return RegSetDword(h_, name, v); }

 private:
  HKey h_ = 0;
};

// The folder of the hives in use.
std::string RegistryFolder();
// Tests: use an in-memory store (no files) until called with false. Each call
// with true starts from an empty store.
void RegUseMemoryStore(bool on);
// Last parse problem of a malformed hive ("HKLM.reg:12: ..."), "" when none.
std::string RegLastParseError();

}  // namespace tolvex
