// Key containers on disk. A container file holds the container's name and its
// key pairs:
//   "TVXK" u32 version 1, u32 name length, name, u32 count,
//   count x {u32 key kind, u32 length, DER private key}      (little-endian)
// Files are named by the SHA-256 of the container name, so any name is safe.
#include "platform/crypto/keystore.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/crypto/crypto.h"
#include "platform/fs/file.h"

namespace tolvex::crypto::store {

namespace {

constexpr char kMagic[4] = {'T', 'V', 'X', 'K'};
constexpr uint32_t kVersion = 1;
// Upper bound of 1 MiB on a container file, tested by LoadLocked before it allocates the read
// buffer.
constexpr size_t kMaxFile = 1 << 20;

// The first variable that is set and not empty wins. TOLVEX_KEYSTORE is used as it stands, while
// the others get a suffix: XDG_DATA_HOME=/data gives /data/tolvex/keys.
std::string ConfiguredFolder() {
  const char* e = getenv("TOLVEX_KEYSTORE");
  if (e && *e) return e;
  const char* x = getenv("XDG_DATA_HOME");
  if (x && *x) return std::string(x) + "/tolvex/keys";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/tolvex/keys";
}

// Shifting puts the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03
// 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Needs pos <= in.size(), or the unsigned subtraction wraps and the bounds test passes. On failure
// neither pos nor *v is changed.
bool GetU32(const std::vector<uint8_t>& in, size_t& pos, uint32_t* v) {
  if (in.size() - pos < 4) return false;
  *v = 0;
  for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(in[pos + i]) << (8 * i);
  pos += 4;
  return true;
}

// Held while a container file is read or replaced, also across processes.
class StoreLock {
 public:
  // The lock sits on a file of its own because SaveLocked's rename replaces the container file,
  // and a lock on that would stay with the old one. A second StoreLock in the same thread would
  // block forever, so the *Locked functions rely on their caller's lock.
  explicit StoreLock(const std::string& folder) {
    fd_ = open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    // Closing the descriptor releases the lock. The .lock file stays, since after a deletion two
    // processes could each lock a different file of that name.
    if (fd_ >= 0) close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// OPENSSL_cleanse is not optimized away as a plain memset could be. It must come before clear(),
// which sets the size to 0.
void Wipe(std::vector<uint8_t>& v) {
  if (!v.empty()) OPENSSL_cleanse(v.data(), v.size());
  v.clear();
}

}  // namespace

// Trailing slashes are cut off because lstat on "keys/" would follow a link, while on "keys" it
// reports the link itself, which the S_ISDIR test then refuses.
std::string Folder() {
  std::string folder = ConfiguredFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) {
    if (!CreateDirectories(FolderOf(folder))) return "";
    // EEXIST is accepted because another process may have made the folder since the first lstat.
    // The second lstat fills st for the owner and mode tests below, whoever made it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
    if (lstat(folder.c_str(), &st) != 0) return "";
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return "";
  // The mask 07777 includes the setuid, setgid and sticky bits, so a folder of mode 02700 is also
  // set back to 0700.
  if ((st.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0) return "";
  return folder;
}

// The 32 digest bytes become 64 hex digits, so each file name has 69 characters however long the
// container name is. Calls Folder, so it may create the folder, and returns "" when that fails.
std::string FileOf(const std::string& container) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(container.data(), container.size(), md, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string name = "c";
  for (unsigned int i = 0; i < n; ++i) {
    name += hex[md[i] >> 4];
    name += hex[md[i] & 15];
  }
  std::string folder = Folder();
  return folder.empty() ? std::string() : folder + "/" + name + ".key";
}

// Takes no lock, so the answer can be out of date at once. Creation must rely on Save with
// createNew, which tests under the lock.
bool Exists(const std::string& container) {
  std::string path = FileOf(container);
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

namespace {

// Both with the store lock held.
HResult LoadLocked(const std::string& container, const std::string& path, KeyPairs* pairs) {
  pairs->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // Only an absent file counts as a missing container. A link, refused by O_NOFOLLOW, or a
  // permission error gives NTE_KEYSET_ENTRY_BAD.
  if (fd < 0) return errno == ENOENT ? NTE_BAD_KEYSET : NTE_KEYSET_ENTRY_BAD;
  struct stat st;
  // The tests use the open descriptor, so they apply to the very file that is read. Any group or
  // other permission bit refuses it: 0640 & 077 is 040.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
      static_cast<size_t>(st.st_size) > kMaxFile) {
    close(fd);
    return NTE_KEYSET_ENTRY_BAD;
  }
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // read may return fewer bytes than asked. An early end or an error leaves got short, which the
  // test below turns into NTE_KEYSET_ENTRY_BAD.
  while (got < data.size()) {
    ssize_t r = read(fd, data.data() + got, data.size() - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  HResult hr = NTE_KEYSET_ENTRY_BAD;
  size_t pos = 4;
  uint32_t version = 0, nameLen = 0, count = 0;
  // The order matters: data.size() >= 4 must hold before GetU32 subtracts pos, which starts at 4.
  // Comparing the stored name refuses a file that was copied or renamed from another container.
  if (got == data.size() && data.size() >= 4 && std::memcmp(data.data(), kMagic, 4) == 0 &&
      GetU32(data, pos, &version) && version == kVersion && GetU32(data, pos, &nameLen) &&
      data.size() - pos >= nameLen &&
      std::string(reinterpret_cast<const char*>(data.data() + pos), nameLen) == container) {
    pos += nameLen;
    bool ok = GetU32(data, pos, &count) && count <= 16;
    for (uint32_t i = 0; ok && i < count; ++i) {
      uint32_t keySpec = 0, len = 0;
      // The length is compared with the bytes left before anything is copied, which also keeps pos
      // within the data for the next GetU32.
      ok = GetU32(data, pos, &keySpec) && GetU32(data, pos, &len) && data.size() - pos >= len;
      if (ok) {
        (*pairs)[keySpec].assign(data.begin() + static_cast<ptrdiff_t>(pos),
                                 data.begin() + static_cast<ptrdiff_t>(pos + len));
        pos += len;
      }
    }
    // Bytes left over after the last pair make the file malformed.
    if (ok && pos == data.size()) hr = S_OK;
  }
  Wipe(data);
  if (hr != S_OK) {
    // Pairs read before the fault was found are wiped, so the caller gets either the whole
    // container or an empty map.
    for (auto& [keySpec, der] : *pairs) Wipe(der);
    pairs->clear();
  }
  return hr;
}

HResult SaveLocked(const std::string& container, const std::string& folder, const std::string& path,
                   const KeyPairs& pairs, bool createNew) {
  struct stat st;
  if (createNew && lstat(path.c_str(), &st) == 0) return NTE_EXISTS;

  std::vector<uint8_t> data(kMagic, kMagic + 4);
  PutU32(data, kVersion);
  PutU32(data, static_cast<uint32_t>(container.size()));
  data.insert(data.end(), container.begin(), container.end());
  PutU32(data, static_cast<uint32_t>(pairs.size()));
  for (const auto& [keySpec, der] : pairs) {
    PutU32(data, keySpec);
    PutU32(data, static_cast<uint32_t>(der.size()));
    data.insert(data.end(), der.begin(), der.end());
  }

  // The temporary file is in the store folder itself because rename cannot cross file systems.
  std::string temp = folder + "/.tmpXXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    Wipe(data);
    return NTE_FAIL;
  }
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t w = write(fd, data.data() + done, data.size() - done);
    if (w <= 0)
      ok = false;
    else
      done += static_cast<size_t>(w);
  }
  // The data must be on disk before the rename, or a crash could leave the container's name on an
  // incomplete file.
  ok = ok && fsync(fd) == 0;
  // close comes first in the expression so that it runs even when ok is already false.
  ok = close(fd) == 0 && ok;
  Wipe(data);
  // rename silently replaces an existing target, so absence is tested again just before it.
  if (ok && createNew && lstat(path.c_str(), &st) == 0) {
    unlink(temp.c_str());
    return NTE_EXISTS;
  }
  // rename swaps the file in one step: a reader sees the old container or the new one, never a
  // mixture. On failure the old one is untouched.
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return NTE_FAIL;
  }
  return S_OK;
}

}  // namespace

HResult Load(const std::string& container, KeyPairs* pairs) {
  pairs->clear();
  std::string folder = Folder();
  if (folder.empty()) return NTE_KEYSET_ENTRY_BAD;
  StoreLock lock(folder);
  return LoadLocked(container, FileOf(container), pairs);
}

HResult Save(const std::string& container, const KeyPairs& pairs, bool createNew) {
  std::string folder = Folder();
  if (folder.empty()) return NTE_KEYSET_ENTRY_BAD;
  StoreLock lock(folder);
  return SaveLocked(container, folder, FileOf(container), pairs, createNew);
}

// A missing container is not created: LoadLocked's NTE_BAD_KEYSET is returned and nothing is
// written.
HResult Put(const std::string& container, uint32_t keySpec, const std::vector<uint8_t>& der) {
  std::string folder = Folder();
  if (folder.empty()) return NTE_KEYSET_ENTRY_BAD;
  StoreLock lock(folder);  // one lock from reading to replacing: no pair of another writer is lost
  const std::string path = FileOf(container);
  KeyPairs pairs;
  HResult hr = LoadLocked(container, path, &pairs);
  if (hr == S_OK) {
    pairs[keySpec] = der;
    hr = SaveLocked(container, folder, path, pairs, false);
  }
  // Runs on success and failure alike, since the map holds private keys in plain form.
  for (auto& [kind, bytes] : pairs) Wipe(bytes);
  return hr;
}

}  // namespace tolvex::crypto::store
