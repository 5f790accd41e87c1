#pragma once
// The core loaded once per test program and initialised with the program as
// its caller, plus one engine instance record.
#include <gtest/gtest.h>

#include "core_api.h"
#include "host.h"
#include "testutil.h"

namespace core_test {

inline constexpr int32_t kContext = 1234;

struct CoreEnv {
  CoreApi api;
  int init = -1;
  void* instance = nullptr;
};

inline CoreEnv& Env() {
  static CoreEnv* env = [] {
    UseTestTemp();
    auto* e = new CoreEnv;
    if (e->api.Load()) {
      e->init = e->api.InitDLL(HostModule());
      e->api.EngineInstance(&e->instance, kContext);
    }
    return e;
  }();
  return *env;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Env().api.module, nullptr);
    ASSERT_NE(Env().instance, nullptr);
    ClearHost();
    AnswerDefault();
  }
  void TearDown() override { AnswerDefault(); }

  const CoreApi& api() { return Env().api; }
  void* instance() { return Env().instance; }
  ReadResult Read(const std::string& path, const ReadOptions& o = ReadOptions()) {
    return ReadAll(api(), instance(), path, o);
  }
  // A translator that the test drives itself; ended by the fixture.
  void* Translator() {
    void* h = nullptr;
    EXPECT_EQ(api().Init(instance(), &h), 0);
    handles_.push_back(h);
    return h;
  }
  // Opens path on a new translator with the engine's setup, ready to read.
  void* Opened(const std::string& path, int32_t strip = 0) {
    void* h = Translator();
    api().StripCRLF(h, strip);
    EXPECT_EQ(api().Open(h, path.c_str()), 0);
    api().SetProgressStep(h, 5);
    api().Setup(h, 1, 102, 17, 1, strip);
    api().Reset(h);
    return h;
  }
  // GetNextSegment with the version of the interchange (retrying a version change).
  int32_t Next(void* h, std::string& version) {
    int32_t r = api().GetNextSegment(h, version.c_str());
    if (r == TOLVEX_CORE_VERSION_CHANGED) {
      char v[30] = {};
      api().StandardVersion(h, v);
      version = v;
      r = api().GetNextSegment(h, version.c_str());
    }
    return r;
  }

  ~CoreTest() override {
    for (void* h : handles_) api().End(instance(), h);
  }

 private:
  std::vector<void*> handles_;
};

inline std::vector<std::string> Tags(const ReadResult& r) {
  std::vector<std::string> tags;
  for (const auto& s : r.segments) tags.push_back(s.tag);
  return tags;
}

}  // namespace core_test
