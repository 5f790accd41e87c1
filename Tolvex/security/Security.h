#pragma once
// X12.58 security of a functional group or transaction set being written:
// the section's body, plain text, cipher text, authentication text and output
// in temporary streams, the security header and trailer around them, and at
// commit the section written unchanged, authenticated (the MAC goes into the
// trailer) or encrypted (the body is replaced by the crypt engine's cipher
// text). UN/EDIFACT sections take the plain form only: their secured forms
// are refused.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/model/UnitHost.h"

namespace tolvex::engine {

class CSecurityManager;
class CInternalDataSegment;
class CTempStream;

// Where the security header's elements stand: one mapping for both header
// pairs, used when writing and when reading.
struct SecurityElementMap {
  static constexpr size_t kCount = 9;
  std::string headerId;
  // "990", "824", "825", "995", "992", "C031", "C032", "995", "996".
  std::array<std::string, kCount> ids;
  std::array<int32_t, kCount> positions{};
  int32_t last = 0;  // the last mapped position

  int32_t PositionOf(std::string_view id, int occurrence = 1) const;
};
// false for a header without a map (USH, anything but S1S..S4S).
bool BuildSecurityElementMap(std::string_view headerId, SecurityElementMap* map);

// The security code of a section: "AA" encrypted, "EE" authenticated, "BB"
// both (the table also holds "CC", "AC", "EC", "BC").
std::string SecurityCodeOf(int32_t number);
int32_t SecurityCodeNumber(bool encryption, bool authentication);

class CSecurity : public CSectionText {
 public:
  // standard 1 X12, 2 UN/EDIFACT, 0 decided by the header tag at Initialize;
  // the security manager of the process unless one is given.
  CSecurity(UnitHost* host, int32_t standard, CSecurityManager* manager = nullptr);
  ~CSecurity() override;

  uint32_t Initialize(std::string_view headerTag, std::string_view trailerTag) override;
  uint32_t Enable(int32_t flag) override;
  uint32_t SetAuthentication(int32_t flag) override;
  uint32_t SetEncryption(int32_t flag) override;
  // Bind: the first call holds.
  uint32_t SetControlSegments(CInternalDataSegment* header, CInternalDataSegment* trailer) override;
  // Generate: account, then the three key names.
  uint32_t ComposeText(std::string_view account, std::string_view authenticationKey, std::string_view encryptionKey,
                       std::string_view vectorKey, int32_t xml) override;

  uint32_t SetCipherTextFile(const std::string& fileName);
  uint32_t SetPlainTextFile(const std::string& fileName);
  uint32_t PrepareNormal(int32_t xml);
  // The output copied to a new temporary file (0600); the caller deletes it.
  uint32_t CopyOutputToFile(std::string* fileName);

  // 0: the crypt steps are skipped (the plain text goes out as the cipher text).
  void SetCryptSteps(bool on) { cryptSteps_ = on; }
  bool Enabled() const { return enabled_; }
  bool Encryption() const { return encryption_; }
  bool Authentication() const { return authentication_; }
  CInternalDataSegment* SecurityHeader() const { return securityHeader_.get(); }
  CInternalDataSegment* SecurityTrailer() const { return securityTrailer_.get(); }
  // Body stream (what the owner writes its segments into): PlainText().
  CTempStream* CipherText() const { return cipher_; }
  CTempStream* AuthenticationText() const { return auth_; }
  uint32_t CipherTextSize() const { return cipherSize_; }

 private:
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {});
  uint32_t Refused(const char* method);
  // The stream, made when there is none yet (null when it cannot be made).
  CTempStream* Room(CTempStream*& stream, std::string_view prefix);
  uint32_t CopyFileInto(CTempStream* stream, uint32_t* size, const std::string& fileName, const char* method,
                        const char* logFormat);
  uint32_t GenerateX12(const std::string& account, const std::string& authKey, const std::string& encKey,
                       const std::string& ivKey, int32_t xml);
  uint32_t Authenticate(const std::string& account, const std::string& authKey, int32_t xml);
  uint32_t PrepareAuthenticationText();
  uint32_t Encrypt(const std::string& account, const std::string& authKey, const std::string& encKey,
                   const std::string& ivKey, int32_t xml);
  uint32_t PrepareEncryptionText();
  uint32_t EncryptBase(const std::string& account, const std::string& encKey, const std::string& ivKey);
  uint32_t SetHeaderElement(int32_t position, const std::string& value, bool component = false);
  // The body's size without its final segment terminator.
  uint64_t DataLength() const;

  int32_t standard_;
  CSecurityManager* manager_;
  bool cryptSteps_ = true;
  CTempStream* plainText_ = nullptr;
  CTempStream* cipher_ = nullptr;
  CTempStream* auth_ = nullptr;
  uint32_t cipherSize_ = 0;
  uint32_t plainSize_ = 0;
  std::unique_ptr<CInternalDataSegment> securityHeader_;
  std::unique_ptr<CInternalDataSegment> securityTrailer_;
  bool enabled_ = false;
  bool done_ = false;
  bool encryption_ = false;
  bool authentication_ = false;
  std::string terminator_;
};

}  // namespace tolvex::engine
