#pragma once
// What the delivery client tests share: the registered engine reached only
// through automation, the interchange's dispatch ids, and the transfer
// library's test servers (FTP, HTTP, SMTP) started once on 127.0.0.1 with a
// mail profile and credentials file for the mail sink.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "Tolvex/tests/support/ClientCalls.h"
#include "platform/net/mail.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

namespace delivery {

using tolvex::ole::ComPtr;
using tolvex::ole::DispatchDriver;
namespace ole = tolvex::ole;

inline const std::string kBin = TOLVEX_BIN_DIR;
inline const std::string kModule = kBin + "/Tolvex.so";
inline const std::string kCorpus = TOLVEX_CORPUS;

// Engine members.
enum : int32_t { kEngineErrors = 2, kCreateInterchange = 3, kEngineOption = 9 };

// ediInterchange members (dispatch ids).
enum : int32_t {
  kEOF = 4,
  kSegmentTerminator = 9,
  kElementTerminator = 8,
  kCompositeTerminator = 12,
  kInclude = 13,
  kMoveNext = 15,
  kImport = 16,
  kBeginFunctionalGroup = 17,
  kBeginTransactionset = 18,
  kClose = 19,
  kCommit = 20,
  kProperty = 34,
  kCaptureBlock = 35,
  kAppendFile = 36,
  kBeginInterchange = 39,
  kSend = 41,
  kSendParam = 42,
  kSetGradeOfServiceRequest = 43,
  kSetDeferredDeliveryRequest = 44,
  kCreateAcknowledgment = 45,
  kSetAcknowledgmentElement = 46,
  kCreateDeliveryNotice = 47,
  kSetDeliveryNoticeElement = 48,
};

// The transfer settings a test sets; the password of the FTP server.
inline constexpr const char* kFtpUser = "edi";
inline constexpr const char* kFtpPassword = "s3nd-pa55";
inline constexpr const char* kMailLogin = "mailer";
inline constexpr const char* kMailPassword = "m41l-s3cret";

using tolvex::clienttest::Mentions;
using tolvex::clienttest::Raise;
using tolvex::clienttest::Raised;
inline int Regsvr(const std::string& module, bool unregister = false) {
  return tolvex::clienttest::Regsvr(kBin, module, unregister);
}

// Keeps the core loaded for the leak checker (its process tables).
inline const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

class DeliveryClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ftpRoot_ = commtest::MakeTempDir("delivery-ftp-root");
    httpRoot_ = commtest::MakeTempDir("delivery-http-root");
    mailOut_ = commtest::MakeTempDir("delivery-smtp-out");
    std::string err;
    ftp_ = new commtest::ServerProcess;
    if (!ftp_->Start("ftp_server.py",
                     {"--root", ftpRoot_, "--user", kFtpUser, "--password", kFtpPassword, "--log", ftpRoot_ + ".log"},
                     &err))
      FAIL() << err;
    http_ = new commtest::ServerProcess;
    if (!http_->Start("http_server.py", {"--root", httpRoot_}, &err)) FAIL() << err;
    smtp_ = new commtest::ServerProcess;
    if (!smtp_->Start("smtp_sink.py", {"--out", mailOut_, "--auth", std::string(kMailLogin) + ":" + kMailPassword},
                      &err))
      FAIL() << err;
    // The servers, registered once for all the suite's cases.
    registered_ = Regsvr(kBin + "/Tolvex_SEF.so") == 0 && Regsvr(kModule) == 0;
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(Regsvr(kModule, true), 0);
    delete ftp_;
    delete http_;
    delete smtp_;
    ftp_ = http_ = smtp_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    ASSERT_NE(ftp_, nullptr);
    ASSERT_NE(http_, nullptr);
    ASSERT_NE(smtp_, nullptr);
    // The mail sink's profile and credentials (as the transfer library's
    // own tests set them).
    const char* home = getenv("HOME");
    savedHome_ = home ? home : "";
    hadHome_ = home != nullptr;
    const std::string newHome = commtest::MakeTempDir("delivery-home");
    setenv("HOME", newHome.c_str(), 1);
    ASSERT_TRUE(commtest::WriteFile(newHome + "/.netrc", "machine 127.0.0.1\n  login " + std::string(kMailLogin) +
                                                             "\n  password " + kMailPassword + "\n"));
    chmod((newHome + "/.netrc").c_str(), 0600);
    tolvex::RegKey key;
    ASSERT_EQ(key.Create(tolvex::RegRoot::HKLM, tolvex::mail::kMailProfileKey), 0);
    ASSERT_EQ(key.SetString("SmtpUrl", "smtp://" + smtp_->Address()), 0);
    ASSERT_EQ(key.SetString("From", "tolvex@example.test"), 0);
    local_ = commtest::MakeTempDir("delivery-local");

    ASSERT_TRUE(registered_);
    ASSERT_TRUE(engine.CreateDispatch("Tolvex.ediEngine"));
  }
  void TearDown() override {
    engine.ReleaseDispatch();
    ole::FreeUnusedLibraries();
    EXPECT_EQ(ole::LoadedServerCount(), 0u) << "an object of the engine is still alive";
    tolvex::RegDeleteKey(tolvex::RegRoot::HKLM, tolvex::mail::kMailProfileKey);
    if (hadHome_)
      setenv("HOME", savedHome_.c_str(), 1);
    else
      unsetenv("HOME");
  }

  DispatchDriver Create(const std::string& file, int16_t operation) {
    return DispatchDriver(engine.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, operation));
  }
  // Protocol, user name and password of the next sends.
  static void Transfer(DispatchDriver& ic, const std::string& protocol, const std::string& user = "",
                       const std::string& password = "") {
    ic.Put(kSendParam, int16_t(0), ole::Variant(protocol));
    ic.Put(kSendParam, int16_t(3), ole::Variant(user));
    ic.Put(kSendParam, int16_t(4), ole::Variant(password));
  }
  // The mail folders the sink wrote, in arrival order.
  static std::vector<std::string> Messages() {
    std::vector<std::string> m;
    for (auto& n : commtest::ListDir(mailOut_))
      if (n.rfind("msg-", 0) == 0) m.push_back(mailOut_ + "/" + n);
    std::sort(m.begin(), m.end(), [](const std::string& a, const std::string& b) {
      return atoi(a.c_str() + a.rfind("msg-") + 4) < atoi(b.c_str() + b.rfind("msg-") + 4);
    });
    return m;
  }
  // The engine's last error text.
  std::string LastError() {
    DispatchDriver errors(engine.Call<ComPtr<ole::Dispatch>>(kEngineErrors));
    return errors.Get<std::string>(2);
  }

  static inline std::string ftpRoot_, httpRoot_, mailOut_;
  static inline commtest::ServerProcess *ftp_ = nullptr, *http_ = nullptr, *smtp_ = nullptr;
  static inline bool registered_ = false;
  std::string local_, savedHome_;
  bool hadHome_ = false;
  DispatchDriver engine;
};

}  // namespace delivery
