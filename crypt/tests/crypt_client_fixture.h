#pragma once
// A client of the built crypt engine: the module registered with
// tolvex-regsvr on two machines (registry folders and key stores of their
// own), engines created by ProgID and called by dispatch id.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <utility>

#include "crypt/tests/crypt_test_support.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

extern char** environ;

namespace tolvex::crypt::testing {

inline constexpr const char* kProgId = "Tolvex_VozaveVE.CryptEngine";
inline const std::string kModule = std::string(TOLVEX_BIN_DIR) + "/Tolvex_VozaveVE.so";

enum Id : DispId {
  kEncrypt = 1,
  kDecrypt,
  kInitialize,
  kTerminate,
  kMACAuthenticateFile,
  kMACVerifyFile,
  kExportPublicKey,
  kGenerateSessionKey,
  kAddAccountEntry,
  kImportAccountKeys,
  kExportAccountKeys,
  kExportPublicKeyToFile,
  kImportPublicKeyFromFile,
  kDeleteKey,
  kDeleteAllKeys,
  kRemoveAccount,
};

// A REG_BINARY value under HKLM of the current machine; empty when missing.
inline Bytes RegValue(const std::string& path, const std::string& name) {
  RegKey k;
  if (k.Open(RegRoot::HKLM, path, KEY_READ) != ERROR_SUCCESS) return {};
  uint32_t type = 0, size = 0;
  if (RegQueryValue(k.get(), name, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  Bytes b(size);
  RegQueryValue(k.get(), name, &type, b.data(), &size);
  return b;
}

// tolvex-regsvr <module> with this process's environment; its exit code.
inline int Regsvr(const std::string& module) {
  std::string tool = std::string(TOLVEX_BIN_DIR) + "/tolvex-regsvr";
  std::string silent = "/s";
  std::string mod = module;
  char* argv[] = {tool.data(), mod.data(), silent.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An engine on one machine; every call first makes its machine current.
class Engine {
 public:
  explicit Engine(const Machine& m) : machine_(m) {
    machine_.Use();
    HResult hr = 0;
    EXPECT_TRUE(driver_.CreateDispatch(kProgId, &hr)) << std::hex << hr;
  }
  template <class... A>
  int32_t Call(Id id, A&&... args) {
    machine_.Use();
    return driver_.Call<int32_t>(id, std::string(std::forward<A>(args))...);
  }
  // The dispatch exception of a call: its code (0 when it did not raise)
  // and its text in *text.
  template <class... A>
  int Raised(std::string* text, Id id, A&&... args) {
    try {
      Call(id, std::forward<A>(args)...);
    } catch (const ole::DispatchException& e) {
      if (text) *text = e.description();
      return e.code();
    }
    if (text) text->clear();
    return 0;
  }
  ole::DispatchDriver& driver() { return driver_; }

 private:
  Machine machine_;
  ole::DispatchDriver driver_;
};

// Machines A and B, the module registered on both; B's public key stored as
// account "B" on A, and account "B" made on B.
class CryptClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const Machine* m : {&A(), &B()}) {
      m->Use();
      ASSERT_EQ(Regsvr(kModule), 0);
    }
  }
  static const Machine& A() {
    static const Machine m{"A"};
    return m;
  }
  static const Machine& B() {
    static const Machine m{"B"};
    return m;
  }
  static std::string Tmp(const std::string& name) { return TestTmp() + "/" + name; }

  void SetUp() override {
    a_ = std::make_unique<Engine>(A());
    b_ = std::make_unique<Engine>(B());
    ASSERT_EQ(a_->Call(kInitialize, "Container A"), 0);
    ASSERT_EQ(b_->Call(kInitialize, "Container B"), 0);
    ASSERT_EQ(b_->Call(kExportPublicKeyToFile, Tmp("B.pub")), 0);
    ASSERT_EQ(a_->Call(kAddAccountEntry, "B"), 0);
    ASSERT_EQ(a_->Call(kImportPublicKeyFromFile, "B", Tmp("B.pub")), 0);
    ASSERT_EQ(b_->Call(kAddAccountEntry, "B"), 0);
  }
  void TearDown() override {
    if (a_) a_->Call(kTerminate);
    if (b_) b_->Call(kTerminate);
    a_.reset();
    b_.reset();
  }

  // Account "B"'s keys from A to B.
  void CarryKeys() {
    ASSERT_EQ(a_->Call(kExportAccountKeys, "B", Tmp("B.keys")), 0);
    ASSERT_EQ(b_->Call(kImportAccountKeys, "B", Tmp("B.keys")), 0);
  }

  std::unique_ptr<Engine> a_, b_;
};

}  // namespace tolvex::crypt::testing
