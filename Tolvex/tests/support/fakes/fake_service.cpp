// Fake services library: records its calls with their texts.
#include "Tolvex/tests/support/fakes/FakeJournal.h"
#include "Tolvex_Service/TolvexService.h"

namespace {
// Brackets the calls below in the journal with service:load and service:unload.
fake::LoadRecorder recorder("service");
}

extern "C" {
int InitDLL(void) {
  fake::Record("service:InitDLL");
  return 1;
}
int OsVersion(void) { return 6; }
// Answers 0 and leaves *path unwritten, so a caller must set it beforehand.
int TolvexTempPath(char** path, uint32_t size) { return 0; }
int InitializeLogging(const char* prefix, const char* version, const char* folder) {
  // Bars part the three texts, as in "a|b|(null)" when folder is null.
  fake::Record("service:InitializeLogging " + fake::Str(prefix) + "|" + fake::Str(version) + "|" + fake::Str(folder));
  return 1;
}
int LogMessage(const char* line) {
  fake::Record("service:LogMessage " + fake::Str(line));
  return 1;
}
int ShutdownLogging(void) {
  fake::Record("service:ShutdownLogging");
  return 1;
}
// Answers 1 without touching a file or the journal.
int Compress(const char* file, const char* archive) { return 1; }
int AppendFile(const char* target, const char* source) { return 1; }
}
