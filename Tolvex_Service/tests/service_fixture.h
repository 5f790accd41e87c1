/*
 * Gives each test an empty folder of its own and the library's exports as function pointers.
 * SetUp() prepares dir_ before Load(); TearDown() unloads before it deletes dir_, so a writer
 * still running has ended by then. After a test calls Unload() itself, the pointers must not be
 * called until Load() has bound them again.
 */
#pragma once
// Loads Tolvex_Service by name from the build folder and binds its exports,
// as the engine and the core do. Each test gets a freshly loaded library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tolvex_Service/TolvexService.h"
#include "platform/module/module.h"

namespace service_test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a test must look for content to prove that
// the file is there.
inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << data;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TOLVEX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(base ? base : "/tmp") / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Load();
  }
  void TearDown() override {
    Unload();
    std::error_code ec;
    // A folder whose owner rights a test took away could not be emptied; errors go to ec, so the
    // cleanup does not throw.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  void Load() {
    lib_ = tolvex::LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/Tolvex_Service.DLL");
    ASSERT_NE(lib_, nullptr) << tolvex::LastModuleError();
    Bind(InitDLL, "InitDLL");
    Bind(OsVersion, "OsVersion");
    Bind(TolvexTempPath, "TolvexTempPath");
    Bind(InitializeLogging, "InitializeLogging");
    Bind(LogMessage, "LogMessage");
    Bind(ShutdownLogging, "ShutdownLogging");
    Bind(Compress, "Compress");
    Bind(AppendFile, "AppendFile");
  }
  void Unload() {
    if (lib_) tolvex::FreeLibrary(lib_);
    // Null lets TearDown() call this again after a test has already unloaded.
    lib_ = nullptr;
  }

  template <typename F>
  void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(tolvex::GetProcAddress(lib_, name));
    ASSERT_NE(fn, nullptr) << name;
  }

  fs::path dir_;
  tolvex::ModuleHandle lib_ = nullptr;
  TolvexService_InitDLL InitDLL = nullptr;
  TolvexService_OsVersion OsVersion = nullptr;
  TolvexService_TolvexTempPath TolvexTempPath = nullptr;
  TolvexService_InitializeLogging InitializeLogging = nullptr;
  TolvexService_LogMessage LogMessage = nullptr;
  TolvexService_ShutdownLogging ShutdownLogging = nullptr;
  TolvexService_Compress Compress = nullptr;
  TolvexService_AppendFile AppendFile = nullptr;
};

}  // namespace service_test
