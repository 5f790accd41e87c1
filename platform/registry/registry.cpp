// Registry over REGEDIT4 text hives: one process-wide cache per hive file,
// changes under flock with re-read, temp file, fsync and rename.
#include "platform/registry/registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/registry/hive.h"

namespace tolvex {

namespace {

using reg::Node;

// The values index State::mem, so they must stay 0 and 1.
enum Hive : int { kHklm = 0, kHkcu = 1 };

const char* HiveFileName(Hive h) { return h == kHklm ? "HKLM.reg" : "HKCU.reg"; }
const std::string& HiveRootName(Hive h) {
  static const std::string lm = "HKEY_LOCAL_MACHINE", cu = "HKEY_CURRENT_USER";
  return h == kHklm ? lm : cu;
}

// Identity of a file version on disk.
struct FileSig {
  // A default FileSig stands for a file that is not there.
  bool exists = false;
  dev_t dev = 0;
  // WriteHive renames a new file into place, so a change by another process normally shows as
  // another inode.
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  // The change time moves even when size and modification time are set back to their old values.
  int64_t ctimeNs = 0;
  bool operator==(const FileSig&) const = default;
};

FileSig SigOf(const struct stat& st) {
  FileSig s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// One hive file's parsed tree with the signature it was read under. A malformed file stays cached
// too, with its status, and is not parsed again until its signature changes.
struct HiveCache {
  std::string folder;
  std::string path;
  Hive hive = kHklm;
  bool loaded = false;
  FileSig sig;
  Win32Error status = ERROR_SUCCESS;  // 1009 malformed, 5 unreadable
  Node root;
};

// Names a key by store, hive and path instead of by Node pointer, because Refresh may replace the
// whole tree. Each use walks the path again, which is how a deleted key is noticed. memory and
// folder are fixed at opening, so later changes of store or environment do not move an open
// handle.
struct Handle {
  bool memory = false;
  std::string folder;
  Hive hive = kHklm;
  std::vector<std::string> path;
  bool write = false;
  bool virtualRoot = false;  // HKCR itself: present even before SOFTWARE\Classes exists
};

struct State {
  // Guards everything below; the helpers in this namespace take no lock themselves and expect the
  // public functions to hold it.
  std::mutex mu;
  std::unordered_map<HKey, Handle> handles;
  // 0 is kept free: open and create calls leave it in *out on failure.
  HKey next = 1;
  bool memory = false;
  Node mem[2];
  std::map<std::string, HiveCache> caches;  // by hive file path
  std::string lastParseError;
};

State& S() {
  static State* s = new State;  // never destroyed: usable from static destructors
  return *s;
}

constexpr uint32_t kWriteAccess = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;

Win32Error ErrnoToWin32(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    // A read-only file system counts as denied access; other errors, such as a full disk, become
    // ERROR_CANTWRITE.
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_CANTWRITE;
  }
}

// These characters cannot stand in a line of the text form, which escapes only quotes and
// backslashes, so they are refused in key and value names before they reach the tree.
bool BadNameChar(std::string_view s) {
  for (char c : s)
    if (c == '\n' || c == '\r' || c == '\0') return true;
  return false;
}

// "A\B\C" → {A, B, C}; a trailing '\' is allowed, a leading one or an empty
// part is not.
Win32Error SplitKeyPath(const std::string& sub, std::vector<std::string>& out) {
  out.clear();
  if (sub.empty()) return ERROR_SUCCESS;
  if (sub[0] == '\\') return ERROR_INVALID_PARAMETER;
  size_t s = 0;
  // With "A\B\" the second part ends before the last character, s becomes 4, the size, and the
  // loop stops before an empty part is seen. "A\\B" does yield one and is refused.
  while (s < sub.size()) {
    size_t bs = sub.find('\\', s);
    std::string part = sub.substr(s, bs == std::string::npos ? std::string::npos : bs - s);
    if (part.empty() || BadNameChar(part)) return ERROR_INVALID_PARAMETER;
    out.push_back(std::move(part));
    if (bs == std::string::npos) break;
    s = bs + 1;
  }
  return ERROR_SUCCESS;
}

// HKCR has no file of its own: it is the SOFTWARE\Classes branch of the HKLM hive, the same place
// ParseHive files its sections.
void RootOf(RegRoot root, Hive& hive, std::vector<std::string>& prefix) {
  prefix.clear();
  switch (root) {
    case RegRoot::HKCU: hive = kHkcu; break;
    case RegRoot::HKCR:
      hive = kHklm;
      prefix = {"SOFTWARE", "Classes"};
      break;
    default: hive = kHklm; break;
  }
}

// The hive and the whole key path of subKey below root; atRoot: subKey names
// no key below the root.
Win32Error RootKeyPath(RegRoot root, const std::string& subKey, Hive& hive, std::vector<std::string>& path,
                       bool& atRoot) {
  std::vector<std::string> rest;
  RootOf(root, hive, path);
  if (Win32Error e = SplitKeyPath(subKey, rest)) return e;
  atRoot = rest.empty();
  path.insert(path.end(), rest.begin(), rest.end());
  return ERROR_SUCCESS;
}

bool ValidRoot(RegRoot root) { return root == RegRoot::HKLM || root == RegRoot::HKCU || root == RegRoot::HKCR; }

// TOLVEX_REGISTRY wins, then XDG_CONFIG_HOME if absolute, then .config under HOME or under the
// home folder from the password database. Trailing slashes go, since the folder is part of the
// cache key and two spellings would give one file two caches. The environment is read on each
// call.
std::string FolderFromEnv() {
  std::string f;
  const char* e = getenv("TOLVEX_REGISTRY");
  if (e && *e) {
    f = e;
  } else {
    const char* x = getenv("XDG_CONFIG_HOME");
    if (x && *x == '/') {
      f = std::string(x) + "/tolvex/registry";
    } else {
      const char* home = getenv("HOME");
      std::string h = home && *home ? home : "";
      if (h.empty()) {
        if (struct passwd* pw = getpwuid(getuid())) h = pw->pw_dir ? pw->pw_dir : "";
      }
      f = h + "/.config/tolvex/registry";
    }
  }
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

bool MakeFolders(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.rfind('/');
  // Parents come first: for /a/b/c with only /a present, /a/b is made and then /a/b/c.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // Another process may create the folder between stat and mkdir; EEXIST then still counts as
  // success.
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

HiveCache& CacheFor(const std::string& folder, Hive hive) {
  std::string path = folder + "/" + HiveFileName(hive);
  HiveCache& c = S().caches[path];
  if (c.path.empty()) {
    c.folder = folder;
    c.path = path;
    c.hive = hive;
  }
  return c;
}

// Brings the cache up to date with the file; returns its status.
Win32Error Refresh(HiveCache& c) {
  // Node pointers taken before a Refresh must not be used after it, since the tree may be
  // replaced.
  int fd = open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is an empty hive, not an error; the tree is reset only when nothing was
    // loaded or a file was there before.
    if (errno == ENOENT) {
      if (!c.loaded || c.sig.exists) {
        c.root = Node{};
        c.sig = FileSig{};
        c.status = ERROR_SUCCESS;
        c.loaded = true;
      }
      return c.status;
    }
    c.loaded = false;
    return ERROR_ACCESS_DENIED;
  }
  struct stat st;
  // The signature comes from the open descriptor, so it belongs to the file being read even if
  // another is renamed over the path meanwhile. It is taken before reading, so that a write during
  // the read can still be noticed by the next call.
  if (fstat(fd, &st) != 0) {
    close(fd);
    c.loaded = false;
    return ERROR_ACCESS_DENIED;
  }
  FileSig sig = SigOf(st);
  if (c.loaded && sig == c.sig) {
    close(fd);
    return c.status;
  }
  std::string text;
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  bool ok = true;
  for (;;) {
    // A zero-length read would return 0 and look like the end of the file, so a full buffer is
    // grown first. A 100-byte file fills its buffer, which then grows to 4196, and the next read
    // returns 0.
    if (got == text.size()) text.resize(text.size() + 4096);
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok) {
    c.loaded = false;
    return ERROR_ACCESS_DENIED;
  }
  text.resize(got);
  std::string error;
  c.loaded = true;
  c.sig = sig;
  if (reg::ParseHive(text, HiveRootName(c.hive), c.path, c.root, error)) {
    c.status = ERROR_SUCCESS;
    // Only a message about this very file is cleared; an error of the other hive stays readable.
    if (S().lastParseError.rfind(c.path + ":", 0) == 0) S().lastParseError.clear();
  } else {
    c.status = ERROR_BADDB;
    S().lastParseError = error;
  }
  return c.status;
}

// Write opens need a folder and hive file we may change.
Win32Error CheckWritable(const std::string& folder, Hive hive) {
  // Creates the folder as a side effect, so a write open works before the first hive exists.
  if (!MakeFolders(folder)) return ERROR_ACCESS_DENIED;
  if (access(folder.c_str(), W_OK | X_OK) != 0) return ERROR_ACCESS_DENIED;
  std::string path = folder + "/" + HiveFileName(hive);
  // A missing hive file is fine, as the rename creates it; that needs the search and write rights
  // on the folder checked above.
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

// Writes the cached tree to the hive file through a temp file and rename.
Win32Error WriteHive(HiveCache& c) {
  std::string text = reg::FormatHive(c.root, HiveRootName(c.hive));
  // The temp file lies in the same folder because rename replaces a file in one step only within a
  // file system. mkostemp fills in the six X characters in place, so tmpl holds the real name
  // afterwards.
  std::string tmpl = c.path + ".XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return ErrnoToWin32(errno);
  int err = 0;
  if (c.sig.exists) {
    struct stat st;
    // mkostemp gives access to the owner alone; the old file's mode is carried over so the rename
    // does not change who can read the hive.
    if (stat(c.path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  }
  // The data must be on disk before the rename, or a crash could leave the hive's name on an
  // incomplete file.
  if (!WriteAll(fd, text) || fsync(fd) != 0) err = errno ? errno : EIO;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(tmpl.c_str(), c.path.c_str()) != 0) err = errno;
  if (err) {
    unlink(tmpl.c_str());
    return ErrnoToWin32(err);
  }
  // Syncing the folder makes the rename itself last through a crash. A failure here is not
  // reported, as the new file is already in place.
  int dfd = open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  struct stat st;
  if (stat(c.path.c_str(), &st) == 0) {
    // Taking the signature of the file just written lets the next Refresh keep the tree instead of
    // parsing it again.
    c.sig = SigOf(st);
  } else {
    c.loaded = false;
  }
  return ERROR_SUCCESS;
}

// Removes the temp files ("<hive file>.XXXXXX") that writers killed mid-write
// left behind. Called with the hive's lock held: no live writer has one open.
void RemoveStaleTemps(const HiveCache& c) {
  const std::string prefix = std::string(HiveFileName(c.hive)) + ".";
  DIR* d = opendir(c.folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    // "HKLM.reg." has 9 characters, so only names of 15 qualify; the lock file "HKLM.reg.lock" has
    // 13 and stays.
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    bool generated = true;
    for (char ch : name.substr(prefix.size()))
      if (!std::isalnum(static_cast<unsigned char>(ch))) generated = false;
    if (!generated) continue;
    struct stat st;
    std::string path = c.folder + "/" + std::string(name);
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(d);
}

// Runs one change. 'fn' sees the up-to-date root, returns a code and sets
// 'changed' when the tree was altered (only then is the hive written).
using Change = std::function<Win32Error(Node& root, bool& changed)>;

// Takes the lock, refreshes, runs fn and writes, in that order, so that changes by other processes
// are read before this one is applied and are not lost. The memory store skips all of this.
Win32Error Mutate(bool memory, const std::string& folder, Hive hive, const Change& fn) {
  bool changed = false;
  if (memory) return fn(S().mem[hive], changed);

  if (Win32Error e = CheckWritable(folder, hive)) return e;
  // The lock has its own file because WriteHive replaces the hive file: a lock on the old file
  // would not hold back a process that opens the new one. It is left in place, so that later
  // writers meet on the same file.
  std::string lockPath = folder + "/" + HiveFileName(hive) + ".lock";
  int lfd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lfd < 0) return ErrnoToWin32(errno);
  while (flock(lfd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      int e = errno;
      close(lfd);
      return ErrnoToWin32(e);
    }
  }
  HiveCache& c = CacheFor(folder, hive);
  Win32Error result = Refresh(c);
  // A hive that cannot be read or parsed stops here, so it is not overwritten.
  if (result == ERROR_SUCCESS) {
    // fn must not alter the tree and then fail: the cache would keep the change without the file
    // having it.
    result = fn(c.root, changed);
    if (result == ERROR_SUCCESS && changed) {
      RemoveStaleTemps(c);
      result = WriteHive(c);
      if (result != ERROR_SUCCESS) c.loaded = false;  // drop the change; re-read next time
    }
  }
  flock(lfd, LOCK_UN);
  close(lfd);
  return result;
}

// The tree to read from (up to date), or a failure code.
Win32Error ReadRoot(bool memory, const std::string& folder, Hive hive, Node** out) {
  if (memory) {
    *out = &S().mem[hive];
    return ERROR_SUCCESS;
  }
  // Readers take no file lock: the rename shows them either the whole old file or the whole new
  // one.
  HiveCache& c = CacheFor(folder, hive);
  Win32Error e = Refresh(c);
  if (e) return e;
  *out = &c.root;
  return ERROR_SUCCESS;
}

Node* Walk(Node* n, const std::vector<std::string>& path) {
  for (const std::string& p : path) {
    if (!n) return nullptr;
    n = n->Child(p);
  }
  return n;
}

Node* WalkCreate(Node* n, const std::vector<std::string>& path, bool& created) {
  created = false;
  for (const std::string& p : path) {
    bool c = false;
    n = n->AddChild(p, &c);
    created = created || c;
  }
  return n;
}

Handle* Find(HKey key) {
  auto it = S().handles.find(key);
  return it == S().handles.end() ? nullptr : &it->second;
}

HKey AddHandle(Handle h) {
  HKey id = S().next++;
  S().handles.emplace(id, std::move(h));
  return id;
}

// The key a handle names, for reading. ERROR_KEY_DELETED when it is gone.
Win32Error ReadKey(const Handle& h, Node** out) {
  Node* root = nullptr;
  if (Win32Error e = ReadRoot(h.memory, h.folder, h.hive, &root)) return e;
  *out = Walk(root, h.path);
  if (*out) return ERROR_SUCCESS;
  // A virtual root that has no key yet is not a deleted key; the enumerating calls turn this code
  // into an empty list.
  return h.virtualRoot ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// Inside a change: the handle's key, created when it is a virtual root.
Win32Error ChangeKey(const Handle& h, Node& root, Node** out, bool& changed) {
  // Only a virtual root is created on demand; an ordinary key deleted since the handle was opened
  // is not brought back by a write.
  if (h.virtualRoot) {
    bool created = false;
    *out = WalkCreate(&root, h.path, created);
    changed = changed || created;
    return ERROR_SUCCESS;
  }
  *out = Walk(&root, h.path);
  return *out ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

std::vector<uint8_t> StoredForm(uint32_t type, const void* data, uint32_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> v(p, p + size);
  // Text is stored with a closing NUL: "ab" with size 2 becomes 3 bytes, with size 3 it stays.
  // Empty text becomes a single NUL.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (v.empty() || v.back() != 0)) v.push_back(0);
  return v;
}

Win32Error OpenPath(bool memory, const std::string& folder, Hive hive, std::vector<std::string> path, uint32_t access,
                    bool virtualRoot, HKey* out) {
  bool write = (access & kWriteAccess) != 0;
  if (!memory && write) {
    if (Win32Error e = CheckWritable(folder, hive)) return e;
  }
  Node* root = nullptr;
  if (Win32Error e = ReadRoot(memory, folder, hive, &root)) return e;
  if (!virtualRoot && !Walk(root, path)) return ERROR_FILE_NOT_FOUND;
  Handle h;
  h.memory = memory;
  h.folder = folder;
  h.hive = hive;
  h.path = std::move(path);
  h.write = write;
  h.virtualRoot = virtualRoot;
  *out = AddHandle(std::move(h));
  return ERROR_SUCCESS;
}

Win32Error CreatePath(bool memory, const std::string& folder, Hive hive, std::vector<std::string> path,
                      bool virtualRoot, HKey* out, bool* created) {
  bool made = false;
  Win32Error e = Mutate(memory, folder, hive, [&](Node& root, bool& changed) {
    WalkCreate(&root, path, made);
    // Creating a key that already exists leaves changed false, so the file is not rewritten.
    changed = made;
    return ERROR_SUCCESS;
  });
  if (e) return e;
  if (created) *created = made;
  Handle h;
  h.memory = memory;
  h.folder = folder;
  h.hive = hive;
  h.path = std::move(path);
  h.write = true;
  h.virtualRoot = virtualRoot;
  *out = AddHandle(std::move(h));
  return ERROR_SUCCESS;
}

Win32Error DeletePath(bool memory, const std::string& folder, Hive hive, const std::vector<std::string>& path) {
  // An empty path is the hive root, which has no parent to remove it from.
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  return Mutate(memory, folder, hive, [&](Node& root, bool& changed) -> Win32Error {
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    Node* parent = Walk(&root, parentPath);
    Node* node = parent ? parent->Child(path.back()) : nullptr;
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (!node->children.empty()) return ERROR_KEY_HAS_CHILDREN;
    parent->RemoveChild(path.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

std::string RegistryFolder() { return FolderFromEnv(); }

void RegUseMemoryStore(bool on) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().memory = on;
  // Each switch to on starts with empty hives. Handles opened before keep the store they were
  // opened on; switching off leaves the memory trees as they are.
  if (on) {
    S().mem[0] = Node{};
    S().mem[1] = Node{};
  }
}

std::string RegLastParseError() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().lastParseError;
}

Win32Error RegCreateKey(RegRoot root, const std::string& subKey, HKey* out, bool* created) {
  if (!out || !ValidRoot(root)) return ERROR_INVALID_PARAMETER;
  *out = 0;
  std::lock_guard<std::mutex> lock(S().mu);
  Hive hive;
  std::vector<std::string> path;
  bool atRoot = false;
  if (Win32Error e = RootKeyPath(root, subKey, hive, path, atRoot)) return e;
  // Only HKCR itself counts as virtual; a key below it must exist or be created like other keys.
  bool virtualRoot = root == RegRoot::HKCR && atRoot;
  return CreatePath(S().memory, S().memory ? "" : FolderFromEnv(), hive, std::move(path), virtualRoot, out, created);
}

Win32Error RegOpenKey(RegRoot root, const std::string& subKey, uint32_t access, HKey* out) {
  if (!out || !ValidRoot(root)) return ERROR_INVALID_PARAMETER;
  *out = 0;
  std::lock_guard<std::mutex> lock(S().mu);
  Hive hive;
  std::vector<std::string> path;
  bool atRoot = false;
  if (Win32Error e = RootKeyPath(root, subKey, hive, path, atRoot)) return e;
  bool virtualRoot = root == RegRoot::HKCR && atRoot;
  return OpenPath(S().memory, S().memory ? "" : FolderFromEnv(), hive, std::move(path), access, virtualRoot, out);
}

Win32Error RegOpenSubKey(HKey parent, const std::string& subKey, uint32_t access, HKey* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = 0;
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* p = Find(parent);
  if (!p) return ERROR_INVALID_HANDLE;
  std::vector<std::string> rest;
  // An empty subKey opens the parent's own key again, with the access asked for here, not that of
  // the parent.
  if (Win32Error e = SplitKeyPath(subKey, rest)) return e;
  std::vector<std::string> path = p->path;
  path.insert(path.end(), rest.begin(), rest.end());
  bool virtualRoot = p->virtualRoot && rest.empty();
  Handle copy = *p;
  return OpenPath(copy.memory, copy.folder, copy.hive, std::move(path), access, virtualRoot, out);
}

Win32Error RegCreateSubKey(HKey parent, const std::string& subKey, HKey* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = 0;
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* p = Find(parent);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!p->write) return ERROR_ACCESS_DENIED;
  std::vector<std::string> rest;
  if (Win32Error e = SplitKeyPath(subKey, rest)) return e;
  Handle copy = *p;
  // CreatePath would bring back every missing level, so a parent that was deleted meanwhile is
  // caught here. A virtual root may be missing.
  if (!copy.virtualRoot) {
    Node* n = nullptr;
    if (Win32Error e = ReadKey(copy, &n)) return e;
  }
  std::vector<std::string> path = copy.path;
  path.insert(path.end(), rest.begin(), rest.end());
  return CreatePath(copy.memory, copy.folder, copy.hive, std::move(path), copy.virtualRoot && rest.empty(), out,
                    nullptr);
}

Win32Error RegCloseKey(HKey key) {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

Win32Error RegQueryValue(HKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) {
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* h = Find(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Node* n = nullptr;
  if (Win32Error e = ReadKey(*h, &n)) return e;
  reg::Value* v = n->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  uint32_t need = static_cast<uint32_t>(v->data.size());
  // Without a buffer this is a size query. With one that is too small, size reports the need and
  // data is left alone; type is set in both cases.
  if (!data) {
    if (size) *size = need;
    return ERROR_SUCCESS;
  }
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(data, v->data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

Win32Error RegSetValue(HKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* h = Find(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!h->write) return ERROR_ACCESS_DENIED;
  if ((!data && size) || BadNameChar(name)) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> bytes = StoredForm(type, data, size);
  Handle copy = *h;
  return Mutate(copy.memory, copy.folder, copy.hive, [&](Node& root, bool& changed) -> Win32Error {
    Node* n = nullptr;
    if (Win32Error e = ChangeKey(copy, root, &n, changed)) return e;
    // SetValue stands first, since || would skip it if changed were already true from creating the
    // virtual root.
    changed = n->SetValue(name, type, std::move(bytes)) || changed;
    return ERROR_SUCCESS;
  });
}

Win32Error RegDeleteValue(HKey key, const std::string& name) {
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* h = Find(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!h->write) return ERROR_ACCESS_DENIED;
  Handle copy = *h;
  return Mutate(copy.memory, copy.folder, copy.hive, [&](Node& root, bool& changed) -> Win32Error {
    Node* n = Walk(&root, copy.path);
    // Deleting does not create a missing virtual root: its value is simply not found.
    if (!n) return copy.virtualRoot ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (!n->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

Win32Error RegDeleteKey(RegRoot root, const std::string& subKey) {
  if (!ValidRoot(root)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(S().mu);
  Hive hive;
  std::vector<std::string> path;
  bool atRoot = false;
  if (Win32Error e = RootKeyPath(root, subKey, hive, path, atRoot)) return e;
  // This keeps an empty subKey under HKCR from removing SOFTWARE\Classes.
  if (atRoot) return ERROR_INVALID_PARAMETER;
  return DeletePath(S().memory, S().memory ? "" : FolderFromEnv(), hive, path);
}

Win32Error RegDeleteSubKey(HKey parent, const std::string& subKey) {
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* p = Find(parent);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!p->write) return ERROR_ACCESS_DENIED;
  std::vector<std::string> rest;
  if (Win32Error e = SplitKeyPath(subKey, rest)) return e;
  if (rest.empty()) return ERROR_INVALID_PARAMETER;
  Handle copy = *p;
  std::vector<std::string> path = copy.path;
  path.insert(path.end(), rest.begin(), rest.end());
  return DeletePath(copy.memory, copy.folder, copy.hive, path);
}

Win32Error RegEnumKey(HKey key, uint32_t index, std::string* name) {
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* h = Find(key);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!name) return ERROR_INVALID_PARAMETER;
  Node* n = nullptr;
  Win32Error e = ReadKey(*h, &n);
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_NO_MORE_ITEMS;  // virtual root not made yet
  if (e) return e;
  // index counts in sorted order over the present state, so deleting the key at 0 moves the next
  // one to 0.
  if (index >= n->children.size()) return ERROR_NO_MORE_ITEMS;
  *name = n->children[index]->name;
  return ERROR_SUCCESS;
}

Win32Error RegEnumValue(HKey key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data) {
  std::lock_guard<std::mutex> lock(S().mu);
  Handle* h = Find(key);
  if (!h) return ERROR_INVALID_HANDLE;
  Node* n = nullptr;
  Win32Error e = ReadKey(*h, &n);
  if (e == ERROR_FILE_NOT_FOUND) return ERROR_NO_MORE_ITEMS;
  if (e) return e;
  if (index >= n->values.size()) return ERROR_NO_MORE_ITEMS;
  const reg::Value& v = n->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return ERROR_SUCCESS;
}

Win32Error RegGetString(HKey key, const std::string& name, std::string* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  uint32_t type = 0, size = 0;
  Win32Error e = RegQueryValue(key, name, &type, nullptr, &size);
  // The lock is released between the size query and the read, so the value may grow in between.
  // Eight rounds limit the retries; after that ERROR_MORE_DATA is returned.
  for (int tries = 0; e == ERROR_SUCCESS && tries < 8; ++tries) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    std::string buf(size, '\0');
    uint32_t got = size;
    e = RegQueryValue(key, name, &type, buf.data(), &got);
    if (e == ERROR_MORE_DATA) {  // changed in between: ask again
      size = got;
      e = ERROR_SUCCESS;
      continue;
    }
    if (e) return e;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    buf.resize(got);
    // The text ends at the first NUL, so "ab" stored as 3 bytes comes back with length 2.
    size_t nul = buf.find('\0');
    if (nul != std::string::npos) buf.resize(nul);
    *out = std::move(buf);
    return ERROR_SUCCESS;
  }
  return e ? e : ERROR_MORE_DATA;
}

Win32Error RegGetDword(HKey key, const std::string& name, uint32_t* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  uint8_t b[4];
  uint32_t type = 0, size = sizeof b;
  Win32Error e = RegQueryValue(key, name, &type, b, &size);
  // More than 4 bytes cannot be a dword, so the caller gets a data error and not a size hint.
  if (e == ERROR_MORE_DATA) return ERROR_INVALID_DATA;
  if (e) return e;
  if (type != REG_DWORD || size != 4) return ERROR_INVALID_DATA;
  *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
  return ERROR_SUCCESS;
}

Win32Error RegSetString(HKey key, const std::string& name, const std::string& value) {
  // The + 1 takes in the NUL that c_str provides, so StoredForm adds none.
  return RegSetValue(key, name, REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1));
}

Win32Error RegSetDword(HKey key, const std::string& name, uint32_t value) {
  // Low byte first on any machine, the order RegGetDword and the dword: text form use; 1 becomes
  // 01 00 00 00.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)};
  return RegSetValue(key, name, REG_DWORD, b, 4);
}

}  // namespace tolvex
