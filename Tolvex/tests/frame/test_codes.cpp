// Every message code the engine raises (TOLVEX_ENGINE_CODES, all areas) has a
// text in TOLVEX_SEC with exactly as many %s places as its flag says.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Tolvex/frame/Codes.h"
#include "platform/module/module.h"

using namespace tolvex;
namespace codes = tolvex::engine::codes;

namespace {

struct NamedCode {
  const char* name;
  uint32_t code;
};

const NamedCode kCodes[] = {
#define TOLVEX_NAMED_CODE(name, value) {#name, value},
    TOLVEX_ENGINE_CODES(TOLVEX_NAMED_CODE)
#undef TOLVEX_NAMED_CODE
};

// The %s places of a text; any other conversion is reported (the texts are
// filled by %s substitution only, never used as printf formats).
int Places(const std::string& text, const char* name) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == 's') {
      ++n;
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
    } else {
      ADD_FAILURE() << name << ": a stray % in \"" << text << "\"";
    }
  }
  return n;
}

TEST(EngineMessages, EveryCodeHasItsTextWithItsArguments) {
  ModuleHandle lib = LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/TOLVEX_SEC.DLL");
  ASSERT_NE(lib, nullptr) << LastModuleError();
  ASSERT_GT(std::size(kCodes), 0u);
  std::map<std::string, uint32_t> names;
  std::map<uint32_t, const char*> numbers;
  for (const NamedCode& c : kCodes) {
    EXPECT_TRUE(names.emplace(c.name, c.code).second) << c.name << " is listed twice";
    const uint32_t number = codes::MessageNumber(c.code);
    auto [it, fresh] = numbers.emplace(number, c.name);
    if (!fresh) {
      // One number may be raised under two names only with one argument count.
      EXPECT_EQ(codes::ArgumentCount(c.code), codes::ArgumentCount(names[it->second]))
          << c.name << " and " << it->second << " share message " << number << " with other arguments";
    }
    std::optional<std::string> text = LoadString(lib, number);
    if (!text || text->empty()) {
      ADD_FAILURE() << c.name << ": no text for message " << number;
      continue;
    }
    EXPECT_LT(text->size(), 4096u) << c.name;
    EXPECT_EQ(Places(*text, c.name), codes::ArgumentCount(c.code))
        << c.name << " (" << number << "): \"" << *text << "\"";
  }
  FreeLibrary(lib);
}

}  // namespace
