// Mail over SMTP with libcurl.
#include "platform/net/mail.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/net/curl_util.h"
#include "platform/net/inet.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace tolvex::mail {

namespace {

// Sends a text message with an optional attachment over SMTP through libcurl. A MailSession has to
// log on first, with a profile from the caller or one that LoadMailProfile reads from the
// registry, and CheckProfile must accept it before it is kept. Submit then checks the message,
// opens the attachment, builds envelope, headers and MIME parts, and performs the transfer, during
// which libcurl pulls the file through ReadAttachment. The text helpers look at the bytes to
// choose a charset and to decide whether a header value can stand as it is. Failures come back as
// result codes, with a Win32 number in lastError_ for those met while submitting.
bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    // The lead byte gives n, the number of bytes that follow, and the first bits of cp. For C3 A9,
    // C3 >> 5 is 6, so n is 1 and cp is 3; adding the 6 bits 0x29 gives 0xE9, "é".
    if ((c >> 5) == 6)
      n = 1, cp = c & 0x1Fu;
    else if ((c >> 4) == 14)
      n = 2, cp = c & 0x0Fu;
    else if ((c >> 3) == 30)
      n = 3, cp = c & 0x07u;
    else
      return false;
    // Refuses a sequence cut off by the end of the text, before the loop below reads its bytes.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char b = static_cast<unsigned char>(s[i + k]);
      if ((b >> 6) != 2) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Refuses characters written longer than needed (C0 80 would give 0), values above 0x10FFFF
    // and the surrogate range.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Tabs and line breaks count as unprintable, so header text that contains one is encoded and
// cannot start a new header line.
bool IsPrintableAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string Base64(std::string_view in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap for inputs shorter than 2 bytes.
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over and '=' fills the group: "A" gives "QQ==" and "AB" gives
  // "QUI=".
  if (i < in.size()) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Encoded words of at most 75 characters, folded onto continuation lines.
std::string EncodedWords(std::string_view text) {
  std::string charset = CharsetOf(text);
  if (charset.empty()) charset = "us-ascii";
  bool utf8 = charset == "utf-8";
  constexpr size_t kChunk = 45;  // 60 base64 characters per word
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = std::min(kChunk, text.size() - i);
    // Steps back while the next chunk would start with a continuation byte. If "é" occupies bytes
    // 44 and 45, n drops from 45 to 44 and the whole character moves to the next word.
    if (utf8) {  // never split a character
      while (n > 0 && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) >> 6) == 2) --n;
      if (n == 0) n = std::min(kChunk, text.size() - i);
    }
    // The space marks a continuation of the same header line. Mail readers drop the white space
    // between neighbouring encoded words, so the text joins up again.
    if (!out.empty()) out += "\r\n ";
    out += "=?" + charset + "?B?" + Base64(text.substr(i, n)) + "?=";
    i += n;
  }
  return out;
}

std::string RfcDate(std::time_t t) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  // The offset is in seconds east of UTC. The sign is split off before dividing: -12600 gives -210
  // minutes, then '-', 3 and 30, printed as "-0330".
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 60, off % 60);
  return buf;
}

std::string MessageId(const std::string& from) {
  // Keeps ids apart when several threads of one process send within the same second.
  static std::atomic<uint32_t> counter{0};
  std::random_device rd;
  std::string domain = from.substr(from.rfind('@') + 1);
  return Format("<%x.%x.%x.%x%x@%s>", static_cast<unsigned>(std::time(nullptr)), ProcessId(),
                static_cast<unsigned>(++counter), static_cast<unsigned>(rd()), static_cast<unsigned>(rd()), domain);
}

HResult CheckProfile(const MailProfile& p) {
  if (p.smtpUrl.empty() || p.smtpUrl.size() > net::kMaxUrlLength || !IsUsableAddress(p.from))
    return MAPI_E_LOGON_FAILED;
  CURLU* u = curl_url();
  if (!u) return MAPI_E_LOGON_FAILED;
  HResult hr = MAPI_E_LOGON_FAILED;
  char* scheme = nullptr;
  char* host = nullptr;
  char* password = nullptr;
  if (curl_url_set(u, CURLUPART_URL, p.smtpUrl.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    // Asks for the password only to learn whether the URL contains one. A user name alone is
    // accepted, and Submit lets libcurl look up its password.
    bool hasPassword = curl_url_get(u, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK;
    std::string s = scheme;
    // Credentials belong in ~/.netrc, never in the registry.
    if ((s == "smtp" || s == "smtps") && *host && !hasPassword) hr = S_OK;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(password);
  curl_url_cleanup(u);
  return hr;
}

// Keeps the errno of a failed read, because libcurl itself reports only that a callback aborted.
struct AttachmentCtx {
  File* file;
  int err = 0;
};

size_t ReadAttachment(char* buf, size_t size, size_t n, void* arg) {
  auto* ctx = static_cast<AttachmentCtx*>(arg);
  size_t got = ctx->file->Read(buf, size * n);
  // A short read is normal at the end of the file, so Error() decides. err must end up non-zero,
  // since Submit tests it to recognise a file failure; EIO serves when the file has no errno.
  if (got < size * n && ctx->file->Error()) {
    ctx->err = ctx->file->osError() ? ctx->file->osError() : EIO;
    return CURL_READFUNC_ABORT;
  }
  return got;
}

int SeekAttachment(void* arg, curl_off_t offset, int origin) {
  auto* ctx = static_cast<AttachmentCtx*>(arg);
  return ctx->file->Seek(offset, origin) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

struct CurlMail {
  CURL* h = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* rcpt = nullptr;
  curl_slist* headers = nullptr;
  ~CurlMail() {
    // The handle goes first because it still refers to the MIME tree and the lists. The other
    // three calls accept null, so a partly built mail is released too.
    if (h) curl_easy_cleanup(h);
    curl_mime_free(mime);
    curl_slist_free_all(rcpt);
    curl_slist_free_all(headers);
  }
};

}  // namespace

// ---- helpers ----

std::string CharsetOf(std::string_view text) {
  // An empty result means plain ASCII, which needs no charset label. ISO-8859-1 is the fallback
  // because it gives each byte a meaning, so bytes that are not UTF-8 can still be labelled.
  if (IsAscii(text)) return "";
  return IsValidUtf8(text) ? "utf-8" : "iso-8859-1";
}

bool IsUsableAddress(std::string_view a) {
  if (a.size() < 3 || a.size() > kMaxAddressLength) return false;
  // The refused characters have a meaning of their own in address headers, so an accepted address
  // can be put between angle brackets or into a header without quoting.
  for (unsigned char c : a)
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"(),:;<>[\\]", c)) return false;
  size_t at = a.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < a.size() && a.find('@', at + 1) == std::string_view::npos;
}

std::string EncodeHeaderText(std::string_view text) {
  constexpr size_t kMaxPlain = 900;  // fits one header line of at most 998
  // Plain text that contains "=?" is encoded as well, because a mail reader could take it for an
  // encoded word and decode it.
  if (IsPrintableAscii(text) && text.size() <= kMaxPlain && text.find("=?") == std::string_view::npos)
    return std::string(text);
  return EncodedWords(text);
}

std::string EncodeDisplayName(std::string_view name) {
  if (!IsPrintableAscii(name) || name.size() > 900 || name.find("=?") != std::string_view::npos)
    return EncodedWords(name);
  // A name with other characters, such as the comma in "Smith, J", is put in quotes, as a bare
  // comma would separate two addresses. An empty name gives a pair of quotes.
  bool plain = !name.empty();
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == ' ' || std::strchr("!#$%&'*+-/=?^_`{|}~", c))) plain = false;
  if (plain) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// ---- profile and session ----

HResult LoadMailProfile(MailProfile* out) {
  *out = MailProfile{};
  RegKey key;
  if (key.Open(RegRoot::HKLM, kMailProfileKey, KEY_READ) != ERROR_SUCCESS) return MAPI_E_LOGON_FAILED;
  MailProfile p;
  if (key.GetString("SmtpUrl", &p.smtpUrl) != ERROR_SUCCESS || key.GetString("From", &p.from) != ERROR_SUCCESS)
    return MAPI_E_LOGON_FAILED;
  // Trimmed before the check, because IsUsableAddress refuses an address with a space in it.
  p.smtpUrl = Trim(p.smtpUrl);
  p.from = Trim(p.from);
  HResult hr = CheckProfile(p);
  if (hr == S_OK) *out = std::move(p);
  return hr;
}

HResult MailSession::Logon() {
  MailProfile p;
  HResult hr = LoadMailProfile(&p);
  if (hr != S_OK) {
    // A profile that cannot be loaded also ends an earlier logon, so the session does not go on
    // with the old one.
    Logoff();
    return hr;
  }
  return Logon(p);
}

HResult MailSession::Logon(const MailProfile& profile) {
  net::EnsureCurlInitialised();
  // Comes before the check, so a refused profile leaves the session logged off.
  Logoff();
  HResult hr = CheckProfile(profile);
  if (hr != S_OK) return hr;
  profile_ = profile;
  loggedOn_ = true;
  return S_OK;
}

void MailSession::Logoff() {
  profile_ = MailProfile{};
  loggedOn_ = false;
}

HResult MailSession::Submit(const MailMessage& m) {
  lastError_ = 0;
  net::ResponseLog log(false);
  // Publishing the empty log clears this thread's last response, so the early returns below do not
  // leave an old reply to be read.
  log.Publish(false);
  if (!loggedOn_) return MAPI_E_LOGON_FAILED;
  if (m.recipientAddress.empty()) return MAPI_E_NO_RECIPIENTS;
  if (ToUpper(m.addressType) != "SMTP" || !IsUsableAddress(m.recipientAddress) ||
      m.recipientName.size() > kMaxDisplayNameLength || m.attachmentPath.size() > kMaxPathLength ||
      m.attachmentPath.find('\0') != std::string::npos) {
    lastError_ = ERROR_INVALID_PARAMETER;
    return MAPI_E_INVALID_PARAMETER;
  }

  // file and att are declared before the CurlMail and so outlive it; libcurl never holds a pointer
  // to a closed file.
  File file;
  AttachmentCtx att{&file};
  int64_t size = 0;
  if (!m.attachmentPath.empty()) {
    if (!file.Open(m.attachmentPath, File::kRead)) {
      lastError_ = net::ErrorFromErrno(file.osError() ? file.osError() : ENOENT);
      return HResultFromWin32(lastError_);
    }
    size = file.Length();
    if (size < 0) {
      lastError_ = net::ErrorFromErrno(file.osError() ? file.osError() : EIO);
      return HResultFromWin32(lastError_);
    }
  }

  CurlMail c;
  c.h = curl_easy_init();
  if (!c.h) {
    lastError_ = net::ERROR_INTERNET_OUT_OF_HANDLES;
    return MAPI_E_CALL_FAILED;
  }
  net::ApplyCommon(c.h, net::Timeouts{connectTimeoutMs, receiveTimeoutMs}, &log);
  curl_easy_setopt(c.h, CURLOPT_URL, profile_.smtpUrl.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Replaces the setting from ApplyCommon, which ignores the file, and so has to follow that call.
  // It is where a password can come from, as CheckProfile refuses one in the URL.
  curl_easy_setopt(c.h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
  curl_easy_setopt(c.h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  std::string from = "<" + profile_.from + ">";
  curl_easy_setopt(c.h, CURLOPT_MAIL_FROM, from.c_str());
  c.rcpt = curl_slist_append(nullptr, ("<" + m.recipientAddress + ">").c_str());
  curl_easy_setopt(c.h, CURLOPT_MAIL_RCPT, c.rcpt);

  std::string to = m.recipientName.empty() || m.recipientName == m.recipientAddress
                       ? m.recipientAddress
                       : EncodeDisplayName(m.recipientName) + " <" + m.recipientAddress + ">";
  for (const std::string& h : {"Date: " + RfcDate(std::time(nullptr)), "From: " + profile_.from, "To: " + to,
                               "Subject: " + EncodeHeaderText(m.subject), "Message-ID: " + MessageId(profile_.from)})
    c.headers = curl_slist_append(c.headers, h.c_str());
  curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);

  c.mime = curl_mime_init(c.h);
  curl_mimepart* text = curl_mime_addpart(c.mime);
  curl_mime_data(text, m.body.data(), m.body.size());
  std::string charset = CharsetOf(m.body);
  std::string type = charset.empty() ? "text/plain" : "text/plain; charset=" + charset;
  curl_mime_type(text, type.c_str());
  curl_mime_encoder(text, "quoted-printable");
  if (!m.attachmentPath.empty()) {
    curl_mimepart* part = curl_mime_addpart(c.mime);
    // The null is the free callback: the file belongs to this function, not to the MIME part. The
    // seek callback lets libcurl rewind the part if it has to send it again.
    curl_mime_data_cb(part, size, &ReadAttachment, &SeekAttachment, nullptr, &att);
    // Only the last part of the path is sent, so the recipient does not see the local folders.
    curl_mime_filename(part, FileNameOf(m.attachmentPath).c_str());
    curl_mime_type(part, "application/octet-stream");
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c.h, CURLOPT_MIMEPOST, c.mime);

  CURLcode rc = curl_easy_perform(c.h);
  net::DetachLog(c.h);
  log.Publish(rc != CURLE_OK);
  if (rc == CURLE_OK) return S_OK;
  // Tested before the libcurl code, which would only say that the operation was cancelled and hide
  // the reason the file could not be read.
  if (att.err) {
    lastError_ = net::ErrorFromErrno(att.err);
    return HResultFromWin32(lastError_);
  }
  // This number stands when the server refused nothing. Otherwise 12003 replaces it and points to
  // the server's reply, except after a denied log-in, which keeps its more exact 12015.
  lastError_ = net::ErrorFromCurl(rc);
  // A reply of 400 and above is the server's refusal (of the sender, the
  // recipient or the message); its text is LastResponseInfo().
  if (rc != CURLE_LOGIN_DENIED && !log.refusal().empty()) lastError_ = net::ERROR_INTERNET_EXTENDED_ERROR;
  return MAPI_E_NETWORK_ERROR;
}

}  // namespace tolvex::mail
