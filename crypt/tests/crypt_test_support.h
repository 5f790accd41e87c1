#pragma once
// Test support: files as bytes, export-file records, and the two machines of
// a partner exchange (each its own registry folder and key store).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvex::crypt::testing {

using Bytes = std::vector<uint8_t>;

inline std::string TestTmp() { return getenv("TOLVEX_TEST_TMP"); }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return Bytes(s.begin(), s.end());
}

inline void WriteBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes Pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// Export-file records.
struct Rec {
  uint32_t tag;
  Bytes data;
  std::string Text() const { return std::string(data.begin(), data.end()); }
};

inline void PutRecord(Bytes& out, uint32_t tag, const Bytes& data, uint32_t len) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
}
inline void PutRecord(Bytes& out, uint32_t tag, const std::string& text) {
  PutRecord(out, tag, Bytes(text.begin(), text.end()), static_cast<uint32_t>(text.size()));
}

// Splits a file into records; false when it does not split exactly.
inline bool SplitRecords(const Bytes& file, std::vector<Rec>* recs) {
  size_t pos = 0;
  auto u32 = [&](size_t at) {
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
  };
  while (pos < file.size()) {
    if (file.size() - pos < 8) return false;
    uint32_t tag = u32(pos), len = u32(pos + 4);
    pos += 8;
    if (file.size() - pos < len) return false;
    recs->push_back(
        Rec{tag, Bytes(file.begin() + static_cast<ptrdiff_t>(pos), file.begin() + static_cast<ptrdiff_t>(pos + len))});
    pos += len;
  }
  return true;
}

// One installation: its registry folder and key store. Use() makes it the
// one this process works in.
struct Machine {
  std::string name;
  std::string Registry() const { return TestTmp() + "/" + name + "/registry"; }
  std::string Keys() const { return TestTmp() + "/" + name + "/keys"; }
  void Use() const {
    setenv("TOLVEX_REGISTRY", Registry().c_str(), 1);
    setenv("TOLVEX_KEYSTORE", Keys().c_str(), 1);
  }
};

}  // namespace tolvex::crypt::testing
