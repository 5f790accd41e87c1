// Smoke program: proves the platform layer loads and answers.
#include <cstdio>

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/sys/sys.h"

int main() {
  auto os = tolvex::OsVersion();
  std::printf("%s\n", tolvex::Format("Tolvex smoke: OS %u.%u (%s), temp folder %s", os.major, os.minor, os.text,
                                     tolvex::TempPath())
                          .c_str());
  return 0;
}
