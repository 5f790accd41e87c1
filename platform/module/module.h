#pragma once
// Modules over dlopen, string tables and version blocks.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvex {

using ModuleHandle = void*;  // what dlopen returns

// The handle of the module that contains 'address' (dladdr + RTLD_NOLOAD);
// nullptr when unknown. A program's own handle is dlopen(nullptr).
ModuleHandle ModuleFromAddress(const void* address);

// The handle of the calling library or program (internal linkage on purpose:
// every module that includes this header gets its own copy). Found once: the
// handle stays the same while the module is loaded, and a module loaded again
// starts with fresh statics.
static inline ModuleHandle ThisModule() {
  static const char anchor = 0;
  static std::atomic<ModuleHandle> found{nullptr};
  ModuleHandle h = found.load(std::memory_order_acquire);
  if (!h) {
    h = ModuleFromAddress(&anchor);
    found.store(h, std::memory_order_release);
  }
  return h;
}

// "X.DLL" (any case) means X.so. A name with a folder is looked for there
// (case-insensitively); a bare name in the loader's folder, then the
// executable's folder, then each folder of TOLVEX_LIBRARY_PATH, then the system
// default. loader == nullptr: the executable. nullptr on failure (see
// LastModuleError()).
ModuleHandle LoadLibrary(const std::string& name, ModuleHandle loader = nullptr);
void* GetProcAddress(ModuleHandle h, const char* name);
bool FreeLibrary(ModuleHandle h);
// Full path of the module file; nullptr = the executable. "" when unknown.
std::string GetModuleFileName(ModuleHandle h);
// dlerror text of the last failed LoadLibrary/GetProcAddress on this thread.
std::string LastModuleError();
// Maps a Windows library name to the file name we build ("Tolvex_Service.DLL" → "Tolvex_Service.so").
std::string ModuleFileNameFor(const std::string& windowsName);

// ---- Resources: string tables and version blocks ----
struct ResourceString {
  uint32_t id;
  const char* text;
};
struct ResourceBlock {
  const ResourceString* strings;
  size_t stringCount;
  const char* fileVersion;  // "1.0.0.1", or nullptr: no version block
  const char* productName;
  const char* companyName;
  const char* fileDescription;
};
// Called by the generated resource code of each module at load; 'anchor' is an
// address inside that module.
void RegisterModuleResources(const void* anchor, const ResourceBlock* block);
void UnregisterModuleResources(const void* anchor);

// LoadString: the text of id in module h (nullptr = executable); nullopt when
// the module has no such string.
std::optional<std::string> LoadString(ModuleHandle h, uint32_t id);

// Version information of the module file at path, answered from the block a
// loaded module registered (files are never loaded just to read a version).
// nullopt: the "version cannot be read" branch.
struct VersionBlock {
  std::string fileVersion;     // "a.b.c.d"
  uint16_t language = 0x0409;  // \VarFileInfo\Translation
  uint16_t codePage = 0x04B0;
  std::vector<std::pair<std::string, std::string>> strings;  // FileVersion, ProductName, ...
};
std::optional<VersionBlock> FileVersion(const std::string& path);
// The two queries the system makes of a version block:
//   "\VarFileInfo\Translation" → (language << 16 | codePage) as 32 bits
//   "\StringFileInfo\%04x%04x\<Name>" → the text
std::optional<uint32_t> QueryTranslation(const VersionBlock& block);
std::optional<std::string> QueryStringValue(const VersionBlock& block, const std::string& subBlock);

}  // namespace tolvex
