#pragma once
// Test support for files written by a test: the temporary folder the test
// main gives (TOLVEX_TEST_TMP) or the system's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs/file.h"

namespace tolvex::sef::testing {

inline std::string TempFolder() {
  const char* t = std::getenv("TOLVEX_TEST_TMP");
  return t && *t ? std::string(t) : TempPath();
}

// Writes bytes to name in TempFolder(); the path written.
inline std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path = JoinPath(TempFolder(), name);
  EXPECT_TRUE(WriteWholeFile(path, bytes));
  return path;
}

}  // namespace tolvex::sef::testing
