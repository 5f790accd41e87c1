#pragma once
// Mail: stands in for the Extended MAPI subset the transfer library uses. A
// mail profile is the registry key HKLM SOFTWARE\Tolvex\Comm\Mail (values
// SmtpUrl, From); credentials come from ~/.netrc through libcurl, never from
// the registry. A message has a subject, a body, one recipient and at most one
// attached file, and goes out over SMTP.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace tolvex::mail {

// MAPI results
inline constexpr HResult MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HResult MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HResult MAPI_E_NOT_FOUND = static_cast<HResult>(0x8004010Fu);
inline constexpr HResult MAPI_E_LOGON_FAILED = static_cast<HResult>(0x80040111u);
inline constexpr HResult MAPI_E_NETWORK_ERROR = static_cast<HResult>(0x80040115u);
inline constexpr HResult MAPI_E_NO_RECIPIENTS = static_cast<HResult>(0x80040607u);

inline constexpr const char* kMailProfileKey = "SOFTWARE\\Tolvex\\Comm\\Mail";

// Limits: longer input is refused, never cut.
inline constexpr size_t kMaxAddressLength = 254;
inline constexpr size_t kMaxDisplayNameLength = 1023;
inline constexpr size_t kMaxPathLength = 4095;

struct MailProfile {
  std::string smtpUrl;  // smtp://host[:port] or smtps://host[:port]
  std::string from;     // sender address
};

// Reads the profile (key opened read-only). MAPI_E_LOGON_FAILED when the key,
// SmtpUrl or From is missing or unusable, or SmtpUrl carries a password.
HResult LoadMailProfile(MailProfile* out);

struct MailMessage {
  std::string subject;
  std::string body;
  std::string recipientName;
  std::string recipientAddress;
  std::string addressType = "SMTP";  // compared upper-cased; only SMTP is sent
  std::string attachmentPath;        // empty: no attachment
};

class MailSession {
 public:
  MailSession() = default;
  // Reads the profile; MAPI_E_LOGON_FAILED without a usable one.
  HResult Logon();
  // Log-on with a given profile (validated the same way).
  HResult Logon(const MailProfile& profile);
  void Logoff();
  bool LoggedOn() const { return loggedOn_; }
  const MailProfile& profile() const { return profile_; }

  // Composes and sends one message; S_OK once the server accepted it.
  // MAPI_E_INVALID_PARAMETER for unusable or over-long fields, the file's
  // HResultFromWin32 code when the attachment cannot be read,
  // MAPI_E_NETWORK_ERROR when the server could not be reached or refused.
  HResult Submit(const MailMessage& message);

  // Details of the last failed Submit: the WinINet number of a network
  // failure (12003 when the server refused with a reply, see
  // net::LastResponseInfo), or the Win32 code of a file failure; 0 if none.
  Win32Error lastError() const { return lastError_; }
  // The timeouts of sending (connect, and wait for a reply).
  uint32_t connectTimeoutMs = 30000;
  uint32_t receiveTimeoutMs = 60000;

 private:
  MailProfile profile_;
  bool loggedOn_ = false;
  Win32Error lastError_ = 0;
};

// Helpers of message composition.
// A plain address: no white space, control bytes, quotes, brackets, commas or
// semicolons; one '@' with text on both sides; at most kMaxAddressLength bytes.
bool IsUsableAddress(std::string_view address);
// A header field text: as it is when printable ASCII and short enough for one
// line, else RFC 2047 encoded words (UTF-8 when the bytes are valid UTF-8, else
// ISO-8859-1), folded. Never yields a bare CR or LF.
std::string EncodeHeaderText(std::string_view text);
// A display name as a phrase: quoted when needed, encoded words when not ASCII.
std::string EncodeDisplayName(std::string_view name);
// The charset to declare for text bytes: "" for ASCII, "utf-8" or "iso-8859-1".
std::string CharsetOf(std::string_view text);

}  // namespace tolvex::mail
