// Fake transfer library: records each send (never the password) and answers
// the number in TOLVEX_FAKE_COMM_RESULT (default 0).
#include "Tolvex/tests/support/fakes/FakeJournal.h"
#include "comm/TolvexComm.h"

namespace {
// A namespace-scope object, so it is built when the module is loaded and destroyed when it is
// unloaded; that writes the two journal lines.
fake::LoadRecorder recorder("comm");

// Read anew at each call, so a test can change the answer between sends without reloading the
// library. Text that is not a number gives 0.
int32_t Result() {
  const char* r = std::getenv("TOLVEX_FAKE_COMM_RESULT");
  return r ? std::atoi(r) : 0;
}
}  // namespace

extern "C" {
// Records its name without the arguments, and answers 0 whatever the variable says.
int32_t GetFile(const char* localPath, const char* server, const char* userName, const char* password, const char* url,
                int32_t mode) {
  fake::Record("comm:GetFile");
  return 0;
}
int32_t PutFile(const char* localPath, const char* remotePath, const char* server, const char* userName,
                const char* password, int32_t mode, int32_t ftpFlags) {
  // Str turns a null argument into "(null)", so the line can be built from one.
  fake::Record("comm:PutFile " + fake::Str(localPath) + "|" + fake::Str(remotePath) + "|" + fake::Str(server) + "|" +
               fake::Str(userName) + "|" + std::to_string(mode) + "|" + std::to_string(ftpFlags));
  return Result();
}
int32_t MailFile(const char* attachmentPath, const char* recipientName, const char* recipientAddress,
                 const char* addressType, const char* subject, const char* body) {
  fake::Record("comm:MailFile " + fake::Str(attachmentPath) + "|" + fake::Str(recipientName) + "|" +
               fake::Str(recipientAddress) + "|" + fake::Str(addressType) + "|" + fake::Str(subject) + "|" +
               fake::Str(body));
  return Result();
}
uint32_t LastErrorCode(void) { return 0; }
}
