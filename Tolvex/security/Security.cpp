/*
 * Composes the output of a group or set, with an X12 security header and trailer around its body
 * when they are enabled. Initialize supplies the tags that Enable needs, the authentication and
 * encryption flags follow, and ComposeText then writes the parts in order. The body is written as
 * it is, authenticated by a MAC placed in the trailer, or replaced by cipher text.
 * BuildSecurityElementMap and the code functions fix where the header values stand, and the
 * section reader uses the same map. Settings are refused once the section is held, and crypt work
 * is done only while cryptSteps_ is set.
 */
#include "Tolvex/security/Security.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/security/SecurityManager.h"
#include "platform/fs/file.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

namespace {

// Runs parallel to the two position tables: entry i here stands at position i of the chosen table.
// The order is fixed, because other code uses indexes 6, 7 and 8 directly and tells the two 995
// entries apart by their sequence.
constexpr const char* kElementIds[SecurityElementMap::kCount] = {"990",  "824",  "825", "995", "992",
                                                                 "C031", "C032", "995", "996"};
constexpr int32_t kPairOne[SecurityElementMap::kCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// Positions 1 and 7 of these headers have no entry, so the numbers run ahead of kPairOne by one,
// and by two from C031 on.
constexpr int32_t kPairTwo[SecurityElementMap::kCount] = {2, 3, 4, 5, 6, 8, 9, 10, 11};
// Indexed by the code number less one: encryption alone is 1 and gives "AA", authentication alone
// is 4 and gives "EE", both together are 5 and give "BB".
constexpr const char* kCodes[] = {"AA", "CC", "AC", "EE", "BB", "EC", "BC"};

// A temporary file deleted when the scope ends, whatever the path.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// Element list of a filtered commit: positions first..last (1-based) marked
// "*", the last one with the final mark.
SegmentFilter Marks(int32_t count, const char* lastMark) {
  // Marks(3, "1") marks positions 1 and 2 with "*" and position 3 with "1"; a count of 0 gives an
  // empty filter.
  SegmentFilter f;
  for (int32_t n = 1; n <= count; ++n) f[CInternalComposite::PositionKey(n)] = n == count ? lastMark : "*";
  return f;
}

}  // namespace

// The occurrence is counted down only on a matching id, because the comparison is evaluated first.
// For S1S, PositionOf("995", 2) passes index 3 and answers position 8.
int32_t SecurityElementMap::PositionOf(std::string_view id, int occurrence) const {
  for (size_t i = 0; i < kCount; ++i)
    if (ids[i] == id && --occurrence == 0) return positions[i];
  // 0 is no valid position; ValueAt and SetHeaderElement both take it as nothing to do.
  return 0;
}

// Accepts the four X12 security header tags. For another tag it answers false and leaves the map
// untouched, so the positions may be used only after a true answer.
bool BuildSecurityElementMap(std::string_view headerId, SecurityElementMap* map) {
  const int32_t* positions = nullptr;
  if (headerId == "S1S" || headerId == "S2S") positions = kPairOne;
  if (headerId == "S3S" || headerId == "S4S") positions = kPairTwo;
  if (!positions) return false;
  map->headerId.assign(headerId);
  for (size_t i = 0; i < SecurityElementMap::kCount; ++i) {
    map->ids[i] = kElementIds[i];
    map->positions[i] = positions[i];
  }
  // The position of the vector name, 9 or 11, up to which Encrypt commits the header.
  map->last = positions[SecurityElementMap::kCount - 1];
  return true;
}

// A number outside 1 to 7, such as the 0 of a section with neither form, gives empty text.
std::string SecurityCodeOf(int32_t number) { return number >= 1 && number <= 7 ? kCodes[number - 1] : std::string(); }

int32_t SecurityCodeNumber(bool encryption, bool authentication) {
  return (encryption ? 1 : 0) + (authentication ? 4 : 0);
}

CSecurity::CSecurity(UnitHost* host, int32_t standard, CSecurityManager* manager)
    : CSectionText(host), standard_(standard), manager_(manager) {}

// The three streams are handed back to the host that made them, not deleted here.
CSecurity::~CSecurity() {
  if (host_) {
    for (CTempStream* s : {plainText_, cipher_, auth_})
      if (s) host_->ReleaseTempStream(s);
  }
}

// The stream pointer is passed by reference so that a new stream is remembered in its member and
// reused. The answer is null without a host or when none could be made, and callers have to test
// for it.
CTempStream* CSecurity::Room(CTempStream*& stream, std::string_view prefix) {
  // Made at first use: most sections are never secured.
  if (!stream && host_) host_->CreateTempStream(prefix, &stream);
  return stream;
}

// The code is returned whether or not there is a context to report to, so callers can return the
// result directly.
uint32_t CSecurity::Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1) {
  InterchangeContext* c = host_ ? host_->Context() : nullptr;
  if (c) c->ReportError(severity, method, standard_ == kStandardX12 ? "Security_X12" : "Security", line, code, t1);
  return code;
}

uint32_t CSecurity::Refused(const char* method) {
  return Report(kSeverityError, method, __LINE__, codes::kSecurityBound);
}

// Has to run before Enable, which does nothing while the header tag is empty. With an unknown
// standard, "S1S" selects X12, while "USH" or an empty tag selects EDIFACT.
uint32_t CSecurity::Initialize(std::string_view headerTag, std::string_view trailerTag) {
  // Made by a group or set that does not know its standard yet: X12 headers
  // are S1S to S4S, an EDIFACT section has USH or none.
  if (standard_ == kStandardUnknown)
    standard_ = headerTag.size() == 3 && headerTag[0] == 'S' ? kStandardX12 : kStandardEdifact;
  headerTag_.assign(headerTag);
  trailerTag_.assign(trailerTag);
  InterchangeContext* c = host_ ? host_->Context() : nullptr;
  terminator_ = c ? std::string(c->Delimiters().segment) : std::string("~");
  // A manager given to the constructor is kept; the shared one only fills the gap.
  if (!manager_) manager_ = TheSecurityManager();
  return 0;
}

// Creates or drops the security segments as a pair. A call that asks for the present state changes
// nothing and returns 0.
uint32_t CSecurity::Enable(int32_t flag) {
  const char* method = "CSecurity::Enable";
  if (held_) return Refused(method);
  if (flag && !enabled_ && !headerTag_.empty() && host_) {
    // The crypt steps need a loaded crypt engine.
    if (cryptSteps_ && !(manager_ && manager_->IsLoaded()))
      return Report(kSeverityError, method, __LINE__, codes::kSecurityUnavailable);
    if (host_->PrepareSegment(headerTag_, &securityHeader_) != 0 || !securityHeader_)
      return Report(kSeverityError, method, __LINE__, codes::kSecurityHeaderNotCreated, headerTag_);
    if (host_->PrepareSegment(trailerTag_, &securityTrailer_) != 0 || !securityTrailer_) {
      // The header goes too, because the composing steps test each segment by itself and would
      // write a header without its trailer.
      securityHeader_.reset();
      return Report(kSeverityError, method, __LINE__, codes::kSecurityTrailerNotCreated, trailerTag_);
    }
    enabled_ = true;
    TOLVEX_LOG2(kLogInfo, 0, method, "Security %s enabled", headerTag_);
  } else if (!flag && enabled_) {
    securityHeader_.reset();
    securityTrailer_.reset();
    enabled_ = false;
  }
  return 0;
}

// Only switching on is limited to X12; clearing the flag is accepted for any standard. The flag
// takes effect in composing when a security header exists.
uint32_t CSecurity::SetAuthentication(int32_t flag) {
  if (held_) return Refused("CSecurity::SetAuthentication");
  if (flag && standard_ != kStandardX12)
    return Report(kSeverityError, "CSecurity::SetAuthentication", __LINE__, codes::kSecurityX12Only, "Authentication");
  authentication_ = flag != 0;
  return 0;
}

uint32_t CSecurity::SetEncryption(int32_t flag) {
  if (held_) return Refused("CSecurity::SetEncryption");
  if (flag && standard_ != kStandardX12)
    return Report(kSeverityError, "CSecurity::SetEncryption", __LINE__, codes::kSecurityX12Only, "Encryption");
  encryption_ = flag != 0;
  return 0;
}

uint32_t CSecurity::SetControlSegments(CInternalDataSegment* header, CInternalDataSegment* trailer) {
  return CSectionText::SetControlSegments(header, trailer);
}

// The file is opened once for reading up front, so that a missing one is reported by name. The
// size stays 0 unless the copy succeeds.
uint32_t CSecurity::CopyFileInto(CTempStream* stream, uint32_t* size, const std::string& fileName, const char* method,
                                 const char* logFormat) {
  if (!std::ifstream(fileName, std::ios::binary))
    return Report(kSeverityError, method, __LINE__, codes::kStreamFileNotOpened, fileName);
  *size = 0;
  if (!stream) return codes::kFrameworkException;
  if (uint32_t rc = stream->CopyFileToStream(fileName); rc != 0) return rc;
  *size = static_cast<uint32_t>(stream->size());
  TOLVEX_LOG3(kLogInfo, 0, method, logFormat, fileName, std::to_string(*size));
  return 0;
}

// Supplies the cipher text that Encrypt sends when the crypt steps are off. It needs security to
// be enabled first.
uint32_t CSecurity::SetCipherTextFile(const std::string& fileName) {
  const char* method = "CSecurity::SetCipherTextFile";
  if (!enabled_) return Report(kSeverityError, method, __LINE__, codes::kSecurityNotEnabled, fileName);
  return CopyFileInto(Room(cipher_, "r"), &cipherSize_, fileName, method, "Ciphertext %s set.  Size %s");
}

// A text set here takes precedence in encryption, since PrepareEncryptionText leaves a filled
// stream alone. For authentication it is used when the body is empty.
uint32_t CSecurity::SetPlainTextFile(const std::string& fileName) {
  return CopyFileInto(Room(plainText_, "s"), &plainSize_, fileName, "CSecurity::SetPlainTextFile",
                      "Plaintext %s set.  Size %s");
}

// Writes the parts in the order they travel: header, security header, body, security trailer,
// trailer. A missing part is skipped, and the body is released after the last part is written.
uint32_t CSecurity::PrepareNormal(int32_t xml) {
  if (!output_) return codes::kFrameworkException;
  if (header_)
    if (uint32_t rc = header_->CommitTo(output_, "M", xml); rc != 0) return rc;
  if (securityHeader_)
    if (uint32_t rc = securityHeader_->CommitTo(output_, "M", xml); rc != 0) return rc;
  if (plain_ && plain_->size() > 0)
    if (uint32_t rc = output_->AppendFile(*plain_); rc != 0) return rc;
  if (securityTrailer_)
    if (uint32_t rc = securityTrailer_->CommitTo(output_, "M", xml); rc != 0) return rc;
  if (trailer_)
    if (uint32_t rc = trailer_->CommitTo(output_, "M", xml); rc != 0) return rc;
  ReleasePlainText();
  return 0;
}

uint32_t CSecurity::ComposeText(std::string_view account, std::string_view authenticationKey,
                                std::string_view encryptionKey, std::string_view vectorKey, int32_t xml) {
  const char* method = standard_ == kStandardX12 ? "CSecurity_X12::Generate" : "CSecurity_Edifact::Generate";
  return Guarded(method, [&]() -> uint32_t {
    // A section is composed once; a further call, or one that finds output already present,
    // returns 0 without writing.
    if (done_ || (output_ && output_->size() > 0)) return 0;
    if (!header_) return 0;
    const std::string& owner = header_->GetSegmentId();
    uint32_t rc = 0;
    if (standard_ == kStandardX12) {
      // Sections of other segments are left alone with 0 and are not marked as done.
      if (owner != "ST" && owner != "GS") return 0;
      rc = GenerateX12(std::string(account), std::string(authenticationKey), std::string(encryptionKey),
                       std::string(vectorKey), xml);
    } else {
      if (owner != "UNH" && owner != "UNG") return 0;
      // Secured EDIFACT forms were refused when they were asked for; a
      // section that still has them is refused, never dropped.
      if (securityHeader_ && (encryption_ || authentication_))
        return Report(kSeverityError, method, __LINE__, codes::kSecurityX12Only, method);
      rc = PrepareNormal(xml);
    }
    if (rc == 0) done_ = true;
    return rc;
  });
}

uint32_t CSecurity::GenerateX12(const std::string& account, const std::string& authKey, const std::string& encKey,
                                const std::string& ivKey, int32_t xml) {
  // Encryption is tested first because Encrypt also authenticates when both forms are asked for.
  if (securityHeader_ && encryption_) return Encrypt(account, authKey, encKey, ivKey, xml);
  if (securityHeader_ && authentication_) {
    // An authenticated section is marked "EE" and announces the length of
    // its data (the body up to its last terminator), so that a reader finds
    // the authenticated text as it finds a cipher text.
    SecurityElementMap map;
    if (cryptSteps_ && BuildSecurityElementMap(securityHeader_->GetSegmentId(), &map)) {
      // The code must be set before Authenticate runs, as it belongs to the authenticated
      // elements. The length lies outside them, but has to be in place before the header is
      // written.
      uint32_t rc = SetHeaderElement(map.PositionOf("990"), SecurityCodeOf(SecurityCodeNumber(false, true)));
      if (rc == 0) rc = SetHeaderElement(map.PositionOf("995", 2), std::to_string(DataLength()));
      if (rc != 0) return rc;
    }
    if (uint32_t rc = Authenticate(account, authKey, xml); rc != 0) return rc;
  }
  return PrepareNormal(xml);
}

// The body's size without a closing terminator: 500 bytes ending in a one-byte terminator give
// 499. The full size is returned when the terminator is empty, the body is shorter than it, or the
// last bytes differ or cannot be read.
uint64_t CSecurity::DataLength() const {
  if (!plain_) return 0;
  const uint64_t size = plain_->size();
  if (terminator_.empty() || size < terminator_.size()) return size;
  std::string tail(terminator_.size(), '\0');
  uint64_t got = 0;
  if (plain_->ReadAt(size - terminator_.size(), tail.data(), terminator_.size(), &got) && tail == terminator_)
    return size - terminator_.size();
  return size;
}

// Without a security header or a mapped position this is a quiet no-op, so callers need not test
// the position first. With component set, the value goes into component 1 of a composite.
uint32_t CSecurity::SetHeaderElement(int32_t position, const std::string& value, bool component) {
  if (!securityHeader_ || position <= 0) return 0;
  return securityHeader_->SetElementValue(ole::Variant(position), ole::Variant(value.c_str()),
                                          component ? ole::Variant(int32_t{1}) : ole::Variant(), -1);
}

// Puts the MAC into the trailer, so it has to run before the trailer is committed. It also writes
// the key name into the header and therefore comes before the header is committed.
uint32_t CSecurity::Authenticate(const std::string& account, const std::string& authKey, int32_t xml) {
  const char* method = "CSecurity_X12::AuthenticateST";
  (void)xml;
  SecurityElementMap map;
  const bool mapped = securityHeader_ && BuildSecurityElementMap(securityHeader_->GetSegmentId(), &map);
  // The key name is the first 995, at position 4 or 5 and so within the authenticated part; the
  // text must be prepared after this.
  if (cryptSteps_ && mapped)
    if (uint32_t rc = SetHeaderElement(map.PositionOf("995"), authKey); rc != 0) return rc;
  if (!cryptSteps_) return 0;
  if (account.empty() || authKey.empty())
    return Report(kSeverityError, method, __LINE__, codes::kSecurityKeysMissing, headerTag_);
  if (!manager_) return Report(kSeverityError, method, __LINE__, codes::kSecurityNotLoaded, "MACAuthenticateFile");
  if (uint32_t rc = PrepareAuthenticationText(); rc != 0) return rc;
  TOLVEX_LOG(kLogInfo, 0, method, "Starting automatic authentication.");
  TempFile text;
  // PrepareAuthenticationText returns 0 even when the stream could not be made, so the pointer is
  // tested here.
  if (!auth_) return codes::kFrameworkException;
  if (uint32_t rc = auth_->CopyStreamToTempFile(text.path); rc != 0) return rc;
  std::vector<uint8_t> mac;
  if (int32_t rc = manager_->MacAuthenticateAndRead(text.path, account, authKey, &mac); rc != 0) {
    TOLVEX_LOG2(kLogError, 0, method, "Failed to authenticate file %s.", auth_->name());
    return static_cast<uint32_t>(rc);
  }
  // The MAC travels as hexadecimal digits: raw bytes could hold a terminator.
  return securityTrailer_ ? securityTrailer_->SetElementValue(ole::Variant(int32_t{1}),
                                                              ole::Variant(MacToHex(mac).c_str()), ole::Variant(), -1)
                          : 0;
}

// BuildFileAndVerifyMAC rebuilds this text on the reading side; a change of order or extent here
// needs the same change there.
uint32_t CSecurity::PrepareAuthenticationText() {
  if (!securityHeader_ || !Room(auth_, "a")) return 0;
  if (header_)
    if (uint32_t rc = header_->CommitTo(auth_, "M", 0); rc != 0) return rc;
  // The header up to the element before the data length: the length and
  // the vector name are not authenticated (a reader cuts them off the same
  // way); the trailer's tag and separator close the text.
  SecurityElementMap map;
  // Index 6 is C032, the last element before the length: position 7 for S1S and S2S, 9 for S3S and
  // S4S.
  const int32_t upTo = BuildSecurityElementMap(securityHeader_->GetSegmentId(), &map) ? map.positions[6] : 7;
  uint32_t rc = securityHeader_->Commit(auth_, "M", Marks(upTo, "1"), 1);
  if (rc != 0) return rc;
  // The body is taken whole, with its last terminator. The reader has the data without it and adds
  // it from the bytes that follow.
  CTempStream* body = plain_ && plain_->size() > 0 ? plain_ : plainText_;
  if (body && body->size() > 0)
    if (rc = auth_->AppendFile(*body); rc != 0) return rc;
  // The trailer's tag alone ("00" is the tag's key): its MAC element, even
  // padded, is not part of the text.
  return securityTrailer_ ? securityTrailer_->Commit(auth_, "M", SegmentFilter{{"00", "*"}}, 0) : 0;
}

// Fills the stream with the body less its closing terminator, which Encrypt writes in clear after
// the cipher text. A text already present is kept.
uint32_t CSecurity::PrepareEncryptionText() {
  if (!securityHeader_ || !Room(plainText_, "s") || plainText_->size() > 0 || !plain_) return 0;
  const uint64_t keep = DataLength();
  if (keep == 0) return 0;
  return plainText_->AppendBlock(*plain_, keep);
}

// Encrypts through two temporary files, because the manager works on file names. The result lands
// in the cipher stream, and both files go on every return.
uint32_t CSecurity::EncryptBase(const std::string& account, const std::string& encKey, const std::string& ivKey) {
  const char* method = "CSecurity_X12::EncryptBase";
  if (account.empty() || encKey.empty() || ivKey.empty())
    return Report(kSeverityError, method, __LINE__, codes::kSecurityKeysMissing, headerTag_);
  if (!manager_) return Report(kSeverityError, method, __LINE__, codes::kSecurityNotLoaded, "Encrypt");
  TempFile plain, cipher;
  if (!Room(plainText_, "s") || !Room(cipher_, "r")) return codes::kFrameworkException;
  if (uint32_t rc = plainText_->CopyStreamToTempFile(plain.path); rc != 0) return rc;
  const std::string& folder = cipher_->PrivateFolder();
  // The path is stored before the manager writes to it, so a partly written file is removed as
  // well.
  cipher.path = folder.empty() ? std::string() : TempFileName(folder, "e~x");
  if (cipher.path.empty()) return Report(kSeverityError, method, __LINE__, codes::kStreamFileNotOpened, folder);
  if (int32_t rc = manager_->Encrypt(plain.path, cipher.path, account, encKey, ivKey); rc != 0) {
    TOLVEX_LOG2(kLogError, 0, method, "Failed to encrypt file %s.", plain.path);
    return static_cast<uint32_t>(rc);
  }
  if (uint32_t rc = cipher_->CopyFileToStream(cipher.path); rc != 0) return rc;
  cipherSize_ = static_cast<uint32_t>(cipher_->size());
  TOLVEX_LOG3(kLogInfo, 0, method, "File %s encrypted to %s", plain.path, cipher.path);
  return 0;
}

// Fills in the header, authenticates if asked, then writes header, security header, cipher text,
// terminator and both trailers. Without the crypt steps the cipher text must have been set from a
// file.
uint32_t CSecurity::Encrypt(const std::string& account, const std::string& authKey, const std::string& encKey,
                            const std::string& ivKey, int32_t xml) {
  const char* method = "CSecurity_X12::Encrypt";
  if (cryptSteps_) {
    TOLVEX_LOG(kLogInfo, 0, method, "Starting automatic encryption.");
    if (uint32_t rc = PrepareEncryptionText(); rc != 0) return rc;
    if (uint32_t rc = EncryptBase(account, encKey, ivKey); rc != 0) return rc;
  }
  if (!cipher_ || cipher_->size() == 0) return Report(kSeverityError, method, __LINE__, codes::kSecurityNoCipherText);
  // Taken again from the stream, since this is the length the header announces and it must match
  // the bytes appended below.
  cipherSize_ = static_cast<uint32_t>(cipher_->size());
  if (header_)
    if (uint32_t rc = header_->CommitTo(output_, "M", xml); rc != 0) return rc;
  SecurityElementMap map;
  const bool mapped = BuildSecurityElementMap(securityHeader_->GetSegmentId(), &map);
  if (mapped) {
    const std::string code = SecurityCodeOf(SecurityCodeNumber(true, authentication_));
    // These values precede Authenticate because 990 and C031 are part of the authenticated text.
    // C031 is a composite, so the key name goes into its first component.
    uint32_t rc = SetHeaderElement(map.PositionOf("990"), code);
    if (rc == 0) rc = SetHeaderElement(map.PositionOf("C031"), encKey, true);
    if (rc == 0) rc = SetHeaderElement(map.PositionOf("995", 2), std::to_string(cipherSize_));
    if (rc == 0) rc = SetHeaderElement(map.PositionOf("996"), ivKey);
    if (rc != 0) return rc;
  }
  if (authentication_)
    if (uint32_t rc = Authenticate(account, authKey, xml); rc != 0) return rc;
  // Every mapped element, the IV name last, for both header pairs.
  if (uint32_t rc = securityHeader_->Commit(output_, "M", Marks(mapped ? map.last : 10, "*"), 1); rc != 0) return rc;
  if (uint32_t rc = output_->AppendFile(*cipher_); rc != 0) return rc;
  // The terminator follows the data and is not counted in its length: 128 cipher bytes announce
  // 128, and the terminator is byte 129.
  if (uint32_t rc = output_->WriteString(terminator_); rc != 0) return rc;
  // Committed after Authenticate has stored the MAC in element 1.
  if (uint32_t rc = securityTrailer_->Commit(output_, "M", Marks(2, "*"), 1); rc != 0) return rc;
  if (trailer_)
    if (uint32_t rc = trailer_->CommitTo(output_, "M", xml); rc != 0) return rc;
  host_->ReleaseTempStream(cipher_);
  // Cleared so that the destructor does not release the same stream a second time.
  cipher_ = nullptr;
  ReleasePlainText();
  return 0;
}

// Copies the composed output to a new temporary file that is left for the caller. The name is set
// only after a complete copy; on failure it stays empty and the partial file is removed.
uint32_t CSecurity::CopyOutputToFile(std::string* fileName) {
  fileName->clear();
  if (!output_) return codes::kFrameworkException;
  std::string name = TempFileName(TempPath(), "e~P");
  if (name.empty()) {
    TOLVEX_LOG2(kLogError, 0, "CSecurity::CopyOutputToFile", "Failed to copy file %s", TempPath());
    return codes::kStreamFileNotOpened;
  }
  if (uint32_t rc = output_->CopyStreamToFile(name); rc != 0) {
    ::unlink(name.c_str());
    TOLVEX_LOG2(kLogError, 0, "CSecurity::CopyOutputToFile", "Failed to copy file %s", name);
    return rc;
  }
  *fileName = name;
  return 0;
}

}  // namespace tolvex::engine
