#pragma once
// Small helpers shared by the core's tests: a fresh folder per test and whole
// file reads and writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace core_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << data;
}

// A folder of its own for the running test, removed afterwards.
class TestDir {
 public:
  TestDir() {
    const char* base = std::getenv("TOLVEX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::path(base ? base : "/tmp") / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TestDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string File(const std::string& name, const std::string& content) const {
    fs::path p = path_ / name;
    WriteFile(p, content);
    return p.string();
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// The usual X12 interchange header with the given element separator, version,
// composite separator and what follows ISA16 (the terminator and any line break).
inline std::string Isa(const std::string& version = "00401", char sep = '*', char composite = '>',
                       const std::string& after = "~") {
  std::string s = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *240101*1200*U*" + version +
                  "*000000001*0*P*" + std::string(1, composite);
  for (char& c : s)
    if (c == '*') c = sep;
  return s + after;
}

// Temporary files of the code under test go to the test program's own folder.
inline void UseTestTemp() {
  static bool done = [] {
    if (const char* t = std::getenv("TOLVEX_TEST_TMP")) setenv("TMPDIR", t, 1);
    return true;
  }();
  (void)done;
}

inline std::string Fixture(const std::string& name) { return std::string(TOLVEX_TESTDATA) + "/edi/" + name; }

}  // namespace core_test
