#pragma once
// A fresh temporary registry folder and state folder (debug logs) per test
// binary, so tests never touch a user's store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tolvex::testing {

class RegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tolvex-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    folder_ = tmpl;
    setenv("TOLVEX_REGISTRY", (folder_ + "/registry").c_str(), 1);
    std::filesystem::create_directories(folder_ + "/registry");
    setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
    setenv("TOLVEX_TEST_TMP", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (!folder_.empty() && !getenv("TOLVEX_KEEP_TEST_TMP")) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
  }

 private:
  std::string folder_;
};

}  // namespace tolvex::testing
