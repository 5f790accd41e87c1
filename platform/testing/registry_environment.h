#pragma once
// A fresh temporary registry folder and state folder (debug logs) per test
// binary, so tests never touch a user's store. The registry folder is in
// memory where /dev/shm is: every change of a hive is synced to its disk,
// and a registration makes hundreds of them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
    std::string registry = folder_ + "/registry";
    std::string memory = std::string(kMemoryFolder) + "/tolvex-registry-XXXXXX";
    if (access(kMemoryFolder, W_OK) == 0 && mkdtemp(memory.data())) registry = registryFolder_ = memory;
    setenv("TOLVEX_REGISTRY", registry.c_str(), 1);
    std::filesystem::create_directories(registry);
    setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
    setenv("TOLVEX_TEST_TMP", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (!folder_.empty() && !getenv("TOLVEX_KEEP_TEST_TMP")) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
      if (!registryFolder_.empty()) std::filesystem::remove_all(registryFolder_, ec);
    }
  }

 private:
  static constexpr const char* kMemoryFolder = "/dev/shm";
  std::string folder_;
  std::string registryFolder_;  // in kMemoryFolder, when there
};

}  // namespace tolvex::testing
