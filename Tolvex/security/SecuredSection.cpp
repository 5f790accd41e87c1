/*
 * Turns a secured section of the input back into plain segments for the core. ReadSecuredSection
 * drives the work: it takes the parameters from the security header, exports the data to a
 * temporary file, decrypts or copies it, checks its MAC when a key name is given, closes it with a
 * segment terminator and pushes it back as input. The order matters, because the MAC check looks
 * at the bytes after the data and so needs the data taken out of the input first. Intermediate
 * files belong to a TempFiles scope, and failures travel as nonzero codes.
 */
#include "Tolvex/security/SecuredSection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <list>
#include <memory>
#include <new>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/read/TranslateText.h"
#include "Tolvex/security/Security.h"
#include "Tolvex/security/SecurityManager.h"

namespace tolvex::engine {

namespace {

// Decimal text as a 32-bit number; anything else (or out of range) is 0.
int32_t Length(const std::string& text) {
  if (text.empty()) return 0;
  // strtoll sets errno on a range error but does not clear it on success, so an old value would
  // make a good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The end pointer must have moved and must stand on the closing null: "120" gives 120, while
  // "120A" and "120 " give 0.
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(v);
}

// The value of the element at a 1-based position, or empty text when it is absent. Position 0,
// which PositionOf answers for an unmapped element, is also absent. With firstComponent a
// composite yields its component 1, and an element without components yields its own value.
std::string ValueAt(const SegmentControl& header, int32_t position, bool firstComponent = false) {
  if (position <= 0) return {};
  CElementToken* token = header.FindItem(std::to_string(position));
  if (!token) return {};
  if (firstComponent) {
    if (ElementRecord* components = token->GetComponents()) {
      CElementToken* first = components->FindItem("1");
      return first ? first->GetValue() : std::string();
    }
  }
  return token->GetValue();
}

constexpr size_t kChunk = 4096;

// Temporary files removed when the scope ends, on every path (a list: the
// names handed out stay in place).
struct TempFiles {
  std::list<std::string> paths;
  std::string& Add() { return paths.emplace_back(); }
  ~TempFiles() {
    // An empty path is a name that was never made or was cleared after an earlier unlink.
    for (const std::string& p : paths)
      if (!p.empty()) ::unlink(p.c_str());
  }
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A nonzero answer of the reporter goes on to the caller as it is; a zero answer is replaced by
// the message number of the code.
uint32_t Reported(uint32_t answer, uint32_t code) { return answer ? answer : codes::MessageNumber(code); }

uint32_t Report(CTranslateText& reader, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                std::string_view t2 = {}) {
  return Reported(ReportEngineError(reader.Engine(), kSeverityError, method, "TranslateText", line, code, t1, t2),
                  code);
}

// Null while there is no manager; both callers turn that into kExportMissing.
CCoreServices* Core() {
  CManager* manager = TheManager();
  return manager ? &manager->Core() : nullptr;
}

uint32_t NewTempFile(CTranslateText& reader, const char* prefix, std::string* name) {
  if (!reader.Engine()) return codes::kFrameworkException;
  return reader.Engine()->TempFileName(name, prefix);
}

// -1 stands for a file that cannot be examined, which keeps it apart from an empty file.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The whole of one file copied over another: 0 or errno.
int CopyWhole(const std::string& from, const std::string& to) {
  FilePtr in(std::fopen(from.c_str(), "rb"));
  if (!in) return errno ? errno : EIO;
  FilePtr out(std::fopen(to.c_str(), "wb"));
  if (!out) return errno ? errno : EIO;
  char buffer[kChunk];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    if (got > 0 && std::fwrite(buffer, 1, got, out.get()) != got) return errno ? errno : EIO;
    // A short read means the end of the file or an error, and only ferror tells them apart.
    if (got < sizeof buffer) {
      if (std::ferror(in.get())) return errno ? errno : EIO;
      break;
    }
  }
  // Closing flushes the last buffered bytes, so its result counts as a write result. The pointer
  // is released first because FileCloser would drop that result.
  return std::fclose(out.release()) == 0 ? 0 : (errno ? errno : EIO);
}

// Counts upwards from position 1 and stops at the first position without an item, so the answer is
// the length of the unbroken run.
int32_t CountElements(const SegmentControl& header) {
  int32_t n = 0;
  while (header.FindItem(std::to_string(n + 1))) ++n;
  return n;
}

// The bytes of a file (at most limit); false when it cannot be read.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* out) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  // The buffer is sized to the limit first and cut to the bytes read afterwards; a longer file is
  // truncated without an error.
  out->assign(limit, '\0');
  const size_t got = std::fread(out->data(), 1, limit, f.get());
  if (std::ferror(f.get())) return false;
  out->resize(got);
  return true;
}

}  // namespace

// The map holds element 995 twice: its first occurrence names the MAC key, its second gives the
// data length. For S1S these are positions 4 and 8, for S3S 5 and 10. The session key name is the
// first component of C031. The output is reset first, so a header without a map leaves length 0
// and empty names.
uint32_t GetSecurityParameters(const SegmentControl& header, SecurityParameters* out) {
  return Guarded("CToken::GetSecurityParameters", [&]() -> uint32_t {
    *out = SecurityParameters{};
    SecurityElementMap map;
    if (!BuildSecurityElementMap(header.GetSegmentId(), &map)) return 0;
    out->macKeyName = ValueAt(header, map.PositionOf("995"));
    out->sessionKeyName = ValueAt(header, map.PositionOf("C031"), true);
    out->length = Length(ValueAt(header, map.PositionOf("995", 2)));
    out->ivKeyName = ValueAt(header, map.PositionOf("996"));
    return 0;
  });
}

bool SecuredLengthAcceptable(int64_t length, uint64_t remaining) {
  // The sign is tested before the cast, since a negative length would become a huge unsigned
  // number.
  return length > 0 && static_cast<uint64_t>(length) <= remaining;
}

// Callers use this to look ahead. Two calls in a row start at the same byte, which
// BuildFileAndVerifyMAC relies on when it reads the bytes after the data a second time.
uint32_t GetSmallBlock(CTranslateText& reader, int32_t count, std::string* fileName) {
  const char* method = "CTextFile::GetSmallBlock";
  return Guarded(method, [&]() -> uint32_t {
    fileName->clear();
    std::string name;
    if (uint32_t rc = NewTempFile(reader, "x", &name); rc != 0) return rc;
    CCoreServices* core = Core();
    // The bytes are copied, not consumed: the trailer after them is read on.
    const int32_t rc = core ? core->Translate_ExportSmallBlock(reader.Handle(), count, name.c_str())
                            : static_cast<int32_t>(codes::kExportMissing);
    *fileName = name;
    // The name is handed out even when the export failed, so that the caller can delete whatever
    // was written under it.
    return static_cast<uint32_t>(rc);
  });
}

// Rebuilds the authenticated text in the order the writer's PrepareAuthenticationText uses: group
// or set header, shortened security header, plain text, then terminator, trailer tag and
// separator. Any difference of a byte changes the MAC. It must run after the data has left the
// input and before a terminator is appended to the plain file.
uint32_t BuildFileAndVerifyMAC(CTranslateText& reader, const std::string& plainFile, const SegmentControl& header,
                               const std::string& macKeyName) {
  const char* method = "CToken::BuildFileAndVerifyMAC";
  return Guarded(method, [&]() -> uint32_t {
    const auto& stack = reader.EnvelopeStack();
    if (stack.empty()) return Report(reader, method, __LINE__, codes::kSecuredNoEnvelope);
    // The innermost open group or set is the one the section belongs to, and its header opens the
    // text.
    const SegmentControl& owner = *stack.back();
    TempFiles temps;
    std::string& workName = temps.Add();
    if (uint32_t rc = NewTempFile(reader, "h", &workName); rc != 0) return rc;
    FilePtr work(std::fopen(workName.c_str(), "ab"));
    if (!work) return Report(reader, method, __LINE__, codes::kStreamFileNotOpened, workName);
    auto put = [&](std::string_view text) {
      return text.empty() || std::fwrite(text.data(), 1, text.size(), work.get()) == text.size();
    };
    const auto writeFailed = [&] { return Report(reader, method, __LINE__, codes::kSecuredWorkWrite, workName); };

    if (!put(owner.text) || !put(owner.text2)) return writeFailed();

    SecurityElementMap map;
    const std::string& id = header.GetSegmentId();
    if (!BuildSecurityElementMap(id, &map)) return Report(reader, method, __LINE__, codes::kSecuredHeaderShape, id);
    // The header as the sender authenticated it: without the data length
    // and the vector name.
    const int32_t count = CountElements(header);
    // Indexes 7 and 8 of the map are the data length and the vector name: positions 8 and 9 for
    // S1S and S2S, 10 and 11 for S3S and S4S.
    const int32_t lengthAt = map.positions[7], vectorAt = map.positions[8];
    if (count > vectorAt) return Report(reader, method, __LINE__, codes::kSecuredHeaderShape, id);
    std::string text = header.text;
    const char separator = header.text3.empty() ? '*' : header.text3[0];
    // Drops the last element together with the separator before it.
    auto cut = [&] {
      const size_t at = text.rfind(separator);
      if (at == std::string::npos) {
        Report(reader, method, __LINE__, codes::kSecuredHeaderShape, id);
        return;
      }
      text.resize(at);
    };
    // An S1S header with 9 elements is cut twice, one with 8 elements once, and one with 7 or
    // fewer stays whole.
    if (count == vectorAt) cut();
    if (count >= lengthAt) cut();
    if (!put(text) || !put(header.text2)) return writeFailed();

    {
      FilePtr plain(std::fopen(plainFile.c_str(), "rb"));
      if (!plain) return Report(reader, method, __LINE__, codes::kStreamFileNotOpened, plainFile);
      std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
      if (!buffer) return codes::MessageNumber(codes::kOutOfMemory);
      for (;;) {
        const size_t got = std::fread(buffer.get(), 1, kChunk, plain.get());
        if (got > 0 && !put(std::string_view(buffer.get(), got))) return writeFailed();
        if (got < kChunk) {
          if (std::ferror(plain.get())) return 6071;
          break;
        }
      }
    }

    // What follows the data: its terminator, the trailer's tag and separator.
    const int32_t following = static_cast<int32_t>(header.text3.size() + header.text2.size() + id.size());
    std::string& followingName = temps.Add();
    std::string followingText;
    if (uint32_t rc = GetSmallBlock(reader, following, &followingName); rc != 0)
      return Report(reader, method, __LINE__, codes::kStreamFileError, followingName);
    if (!ReadSmallFile(followingName, kChunk, &followingText))
      return Report(reader, method, __LINE__, codes::kStreamFileError, followingName);
    if (!put(followingText)) return writeFailed();
    // The file is closed before the manager opens it by name; bytes still in the buffer would be
    // missing from the verified text.
    if (std::fclose(work.release()) != 0) return writeFailed();

    CSecurityManager* manager = TheSecurityManager();
    if (!manager || !manager->IsLoaded())
      return Report(reader, method, __LINE__, codes::kSecurityNotLoaded, "MACVerifyFile");
    const std::string account = SecurityAccountName();
    // The crypt engine checks the text against the MAC value in the
    // registry; the MAC the trailer carries must be that value as well.
    SecurityRegistryLock lock;
    // Verification and the reading of the MAC stay under the one lock taken above, so both concern
    // the same registry value.
    if (int32_t rc = manager->MacVerify(workName, account, macKeyName); rc != 0) return static_cast<uint32_t>(rc);
    std::vector<uint8_t> mac;
    if (int32_t rc = manager->GetMac(account, macKeyName, &mac); rc != 0) return static_cast<uint32_t>(rc);
    const std::string expected = followingText + MacToHex(mac);
    std::string& trailerName = temps.Add();
    std::string trailerText;
    // One byte more than expected is read, and it must be a separator or terminator; otherwise a
    // longer MAC that merely begins with the right digits would match. With 5 following bytes and
    // 8 digits, 14 bytes are compared.
    const bool carried =
        GetSmallBlock(reader, static_cast<int32_t>(expected.size() + 1), &trailerName) == 0 &&
        ReadSmallFile(trailerName, expected.size() + 1, &trailerText) && trailerText.size() == expected.size() + 1 &&
        trailerText.compare(0, expected.size(), expected) == 0 &&
        (trailerText.back() == separator || (!header.text2.empty() && trailerText.back() == header.text2[0]));
    if (!carried) return Report(reader, method, __LINE__, codes::kSecurityCallFailed, "MACVerifyFile", "999");
    return 0;
  });
}

// Returning 0 with nothing pushed leaves the input as it was, which is the case when the length is
// 0. After a successful push the core continues with the plain segments.
int32_t ReadSecuredSection(CTranslateText& reader, SegmentControl& header) {
  const char* method = "CTranslateText::ReadSecuredSection";
  try {
    SecurityParameters p;
    if (uint32_t rc = GetSecurityParameters(header, &p); rc != 0) return static_cast<int32_t>(rc);
    if (p.length == 0) return 0;
    const std::string& id = header.GetSegmentId();
    if (p.length < 0) return static_cast<int32_t>(Report(reader, method, __LINE__, codes::kSecuredLength, id));
    CCoreServices* core = Core();
    if (!core) return static_cast<int32_t>(codes::kExportMissing);

    TempFiles temps;
    std::string& exported = temps.Add();
    {
      char name[260] = {};
      // Success is judged by the name and the size of the file the core leaves, not by the answer
      // of the call.
      core->Translate_ExportCurrentBlock(reader.Handle(), p.length, name);
      // Ends the name inside the buffer whatever the core has written there.
      name[sizeof name - 1] = '\0';
      exported = name;
    }
    // The data must be all there: a length beyond the input is refused.
    if (exported.empty() ||
        !SecuredLengthAcceptable(p.length, static_cast<uint64_t>(std::max<int64_t>(FileSize(exported), 0))))
      return static_cast<int32_t>(Report(reader, method, __LINE__, codes::kSecuredLength, id));

    std::string& plain = temps.Add();
    if (uint32_t rc = NewTempFile(reader, "p", &plain); rc != 0) return static_cast<int32_t>(rc);
    uint32_t rc = 0;
    // Decryption needs both the session key and the vector name. Without both, the data is taken
    // over byte for byte, as for a section that is only authenticated.
    if (!p.sessionKeyName.empty() && !p.ivKeyName.empty()) {
      CSecurityManager* manager = TheSecurityManager();
      rc = manager ? static_cast<uint32_t>(
                         manager->Decrypt(exported, plain, SecurityAccountName(), p.sessionKeyName, p.ivKeyName))
                   : Report(reader, method, __LINE__, codes::kSecurityNotLoaded, "Decrypt");
    } else if (int err = CopyWhole(exported, plain); err != 0) {
      std::string text;
      FormatSystemMessage(&text, static_cast<uint32_t>(err));
      rc = Report(reader, method, __LINE__, codes::kSecuredCopyFailed, text, std::to_string(err));
    }
    ::unlink(exported.c_str());
    // Cleared so that TempFiles does not unlink the same name again at the end of the scope.
    exported.clear();
    if (rc != 0) return static_cast<int32_t>(rc);

    // This check stands before the push, so plain text that fails it does not reach the core. A
    // header without a MAC key name has no check made.
    if (!p.macKeyName.empty())
      if (rc = BuildFileAndVerifyMAC(reader, plain, header, p.macKeyName); rc != 0) return static_cast<int32_t>(rc);

    // The announced length leaves out the last segment's terminator, so it is put back here. Doing
    // it earlier would count the terminator twice in the MAC text, which already takes it from the
    // bytes after the data.
    if (uint32_t appended = AppendString(plain, reader.GetSegmentTerminator()); appended != 0)
      return static_cast<int32_t>(Report(reader, method, __LINE__, appended | 0x80000000u, plain));
    if (int32_t pushed = core->Translate_PushText(reader.Handle(), plain.c_str()); pushed != 0) return pushed;
    // The core reads on from its open file; the name goes at once.
    return 0;
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    return static_cast<int32_t>(codes::kFrameworkException);
  }
}

}  // namespace tolvex::engine
