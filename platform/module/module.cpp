/*
 * Loads shared libraries through dlopen under Windows-style names, and answers string and version
 * lookups from blocks that loaded modules register. Code addresses and handles are both reduced to
 * the loader's link map, and comparing those pointers is how a module is recognised as the
 * program, as the owner of a symbol or as the owner of a resource entry. Modules register their
 * block in a process-wide table, guarded by one mutex, and must unregister before they are
 * unmapped, because the table keeps plain pointers into them. Failure texts of loading and symbol
 * lookup are kept per thread.
 */
#include "platform/module/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex {

namespace {

thread_local std::string tLastError;

void SetLastModuleError(std::string text) { tLastError = std::move(text); }

// dlerror() hands out a pending message once and clears it, so the fallback is used when nothing
// is pending. Callers also call dlerror() before their dl call to drop a stale message.
std::string DlError(const char* fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : std::string(fallback);
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string Canonical(const std::string& path) {
  if (path.empty()) return "";
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

// The link map outlives the dlclose because the program itself is never unloaded, so the pointer
// can be cached and compared for the whole run.
struct link_map* MainLinkMap() {
  static struct link_map* main = [] {
    struct link_map* lm = nullptr;
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self) {
      dlinfo(self, RTLD_DI_LINKMAP, &lm);
      dlclose(self);
    }
    return lm;
  }();
  return main;
}

struct link_map* LinkMapOfAddress(const void* address) {
  Dl_info info;
  struct link_map* lm = nullptr;
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

struct link_map* LinkMapOfHandle(ModuleHandle h) {
  if (!h) return MainLinkMap();
  struct link_map* lm = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

// The file of a loaded object, resolved to a full path.
std::string PathOfLinkMap(struct link_map* lm) {
  if (!lm) return "";
  // The loader gives the program's own link map an empty name, so its path has to come from
  // /proc/self/exe.
  if (lm == MainLinkMap() || !lm->l_name || !*lm->l_name) return ExecutablePath();
  return Canonical(lm->l_name);
}

// ---- resource table of the loaded modules ----

struct ResourceEntry {
  struct link_map* lm;
  std::string path;
  const ResourceBlock* block;
};

struct ResourceTable {
  std::mutex m;
  std::vector<ResourceEntry> entries;
};

ResourceTable& Resources() {
  // Never destroyed: modules unregister from their own static destructors,
  // which may run after this library's.
  static ResourceTable* table = new ResourceTable;
  return *table;
}

// Finds name in folder, first as spelled, then case-insensitively.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  // The trailing slash matters beyond joining: dlopen takes a name containing '/' as a path and
  // does not search for it.
  std::string dir = folder.empty() ? std::string("./") : EnsureTrailingSlash(folder);
  std::string exact = dir + name;
  if (FileExists(exact)) return exact;
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (struct dirent* e = readdir(d)) {
    // If several names differ only in case and none is spelled exactly, the first one readdir
    // returns wins, and that order is unspecified.
    if (EqualsNoCase(e->d_name, name)) {
      std::string candidate = dir + e->d_name;
      if (FileExists(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  closedir(d);
  return found;
}

ModuleHandle OpenFile(const std::string& path) {
  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
  // keeps the module's symbols from resolving references in libraries loaded later.
  ModuleHandle h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) SetLastModuleError(DlError("cannot load library"));
  return h;
}

}  // namespace

// The returned handle carries no reference of its own, so the caller must not pass it to
// FreeLibrary.
ModuleHandle ModuleFromAddress(const void* address) {
  struct link_map* lm = LinkMapOfAddress(address);
  if (!lm) return nullptr;
  if (lm == MainLinkMap()) {
    // The program's own handle; it stays valid for the process's life.
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self) dlclose(self);
    return self;
  }
  // RTLD_NOLOAD takes a reference; give it back at once so asking for a
  // handle never keeps a module loaded (the address proves it is loaded).
  void* h = dlopen(lm->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h;
}

std::string ModuleFileNameFor(const std::string& windowsName) {
  size_t slash = windowsName.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The name proper must be longer than the extension: "a/X.DLL" leaves 5 characters after the
  // slash and becomes "a/X.so", while "a/.dll" leaves 4 and stays as it is.
  if (windowsName.size() - nameStart > 4 &&
      EqualsNoCase(std::string_view(windowsName).substr(windowsName.size() - 4), ".dll"))
    return windowsName.substr(0, windowsName.size() - 4) + ".so";
  return windowsName;
}

ModuleHandle LoadLibrary(const std::string& name, ModuleHandle loader) {
  if (name.empty()) {
    SetLastModuleError("empty library name");
    return nullptr;
  }
  std::string file = ModuleFileNameFor(name);
  if (file.find('/') != std::string::npos) {
    std::string found = FindInFolder(FolderOf(file), FileNameOf(file));
    if (found.empty()) {
      SetLastModuleError(file + ": cannot open shared object file: No such file or directory");
      return nullptr;
    }
    return OpenFile(found);
  }

  std::vector<std::string> folders;
  auto add = [&](const std::string& f) {
    // An empty folder is dropped here because FindInFolder would read it as the current directory.
    if (f.empty()) return;
    std::string dir = EnsureTrailingSlash(f);
    for (const auto& known : folders)
      if (known == dir) return;
    folders.push_back(dir);
  };
  // With a null loader this is already the executable's folder, and the next add is dropped as a
  // duplicate.
  add(FolderOf(GetModuleFileName(loader)));
  add(FolderOf(ExecutablePath()));
  if (const char* extra = getenv("TOLVEX_LIBRARY_PATH"))
    for (const std::string& f : Split(extra, ':')) add(f);

  for (const auto& dir : folders) {
    std::string found = FindInFolder(dir, file);
    // The first folder holding the file decides: if dlopen rejects it, the error is returned and
    // later folders are not tried.
    if (!found.empty()) return OpenFile(found);
  }
  return OpenFile(file);  // the system's own search
}

void* GetProcAddress(ModuleHandle h, const char* name) {
  if (!h || !name) {
    SetLastModuleError("invalid module handle or name");
    return nullptr;
  }
  dlerror();
  void* p = dlsym(h, name);
  if (!p) {
    SetLastModuleError(DlError("symbol not found"));
    return nullptr;
  }
  // Only the module's own exports count, not those of the libraries it uses.
  struct link_map* own = LinkMapOfHandle(h);
  struct link_map* where = LinkMapOfAddress(p);
  // dlsym also searches the module's dependencies, so a libc function would be found through a
  // module's handle; differing link maps reveal that. The program's handle is exempt, as it
  // searches the global scope.
  if (own && where && own != where && own != MainLinkMap()) {
    SetLastModuleError(std::string(name) + ": not exported by this module");
    return nullptr;
  }
  return p;
}

// Drops one reference, to be paired with one successful LoadLibrary; the module can stay loaded
// while others hold it.
bool FreeLibrary(ModuleHandle h) {
  if (!h) return false;
  return dlclose(h) == 0;
}

std::string GetModuleFileName(ModuleHandle h) {
  if (!h) return ExecutablePath();
  return PathOfLinkMap(LinkMapOfHandle(h));
}

std::string LastModuleError() { return tLastError; }

// ---- resources ----

void RegisterModuleResources(const void* anchor, const ResourceBlock* block) {
  struct link_map* lm = LinkMapOfAddress(anchor);
  if (!lm || !block) return;
  ResourceEntry entry{lm, PathOfLinkMap(lm), block};
  ResourceTable& t = Resources();
  std::lock_guard<std::mutex> lock(t.m);
  // Keeps one entry per module: registering again replaces the block, which lets LoadString stop
  // at the first matching entry.
  for (auto& e : t.entries)
    if (e.lm == lm) {
      e = entry;
      return;
    }
  t.entries.push_back(std::move(entry));
}

// The anchor must still be mapped, since the entry is found by resolving its address.
void UnregisterModuleResources(const void* anchor) {
  struct link_map* lm = LinkMapOfAddress(anchor);
  if (!lm) return;
  ResourceTable& t = Resources();
  std::lock_guard<std::mutex> lock(t.m);
  for (auto it = t.entries.begin(); it != t.entries.end(); ++it)
    if (it->lm == lm) {
      t.entries.erase(it);
      return;
    }
}

std::optional<std::string> LoadString(ModuleHandle h, uint32_t id) {
  struct link_map* lm = LinkMapOfHandle(h);
  if (!lm) return std::nullopt;
  ResourceTable& t = Resources();
  std::lock_guard<std::mutex> lock(t.m);
  for (const auto& e : t.entries) {
    if (e.lm != lm) continue;
    // The text is copied while the lock is held, so the result stays valid after the module
    // unregisters and unloads.
    for (size_t i = 0; i < e.block->stringCount; ++i)
      if (e.block->strings[i].id == id && e.block->strings[i].text) return std::string(e.block->strings[i].text);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<VersionBlock> FileVersion(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Registered paths were resolved the same way, so a symlink or relative path to the module file
  // matches too.
  std::string want = Canonical(path);
  ResourceTable& t = Resources();
  std::lock_guard<std::mutex> lock(t.m);
  for (const auto& e : t.entries) {
    if (e.path != want) continue;
    const ResourceBlock* b = e.block;
    if (!b->fileVersion) return std::nullopt;
    VersionBlock v;
    v.fileVersion = b->fileVersion;
    v.strings.emplace_back("FileVersion", b->fileVersion);
    if (b->productName) v.strings.emplace_back("ProductName", b->productName);
    if (b->companyName) v.strings.emplace_back("CompanyName", b->companyName);
    if (b->fileDescription) v.strings.emplace_back("FileDescription", b->fileDescription);
    return v;
  }
  return std::nullopt;
}

std::optional<uint32_t> QueryTranslation(const VersionBlock& block) {
  // With the default fields, 0x0409 and 0x04B0 give 0x040904B0.
  return (static_cast<uint32_t>(block.language) << 16) | block.codePage;
}

std::optional<std::string> QueryStringValue(const VersionBlock& block, const std::string& subBlock) {
  static constexpr std::string_view kPrefix = "\\StringFileInfo\\";
  if (!StartsWithNoCase(subBlock, kPrefix)) return std::nullopt;
  std::string_view rest = std::string_view(subBlock).substr(kPrefix.size());
  size_t sep = rest.find('\\');
  if (sep == std::string_view::npos) return std::nullopt;
  char lang[16];
  // The defaults print as "040904b0", so "\StringFileInfo\040904B0\ProductName" matches, case
  // being ignored, and leaves "ProductName" as the key.
  std::snprintf(lang, sizeof lang, "%04x%04x", block.language, block.codePage);
  if (!EqualsNoCase(rest.substr(0, sep), lang)) return std::nullopt;
  std::string_view name = rest.substr(sep + 1);
  for (const auto& [key, value] : block.strings)
    if (EqualsNoCase(key, name)) return value;
  return std::nullopt;
}

}  // namespace tolvex
