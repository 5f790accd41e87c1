// The exports of Tolvex_Comm.
#include "TolvexComm.h"

#include <string>

#include "MailSender.h"
#include "Transfer.h"
#include "platform/base/text.h"

using namespace tolvex;
using namespace tolvex::comm;

namespace {

// Turns the plain C calls into transfer objects, and their results and exceptions into plain
// numbers. GetFile and PutFile give RunTransfer a lambda that builds a worker on the open
// connection and waits for it; MailFile does the same with a logged-on mail session. Null texts
// become empty strings here, and the recorded error is cleared at the start of each transfer or
// mail call, so LastErrorCode speaks of the latest one.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Whatever is not HTTP counts as FTP, so the mode must have been checked before.
uint32_t ServiceOf(int32_t mode) {
  return mode == TOLVEX_COMM_HTTP ? net::INTERNET_SERVICE_HTTP : net::INTERNET_SERVICE_FTP;
}

// Opens a session and a connection for mode and runs transfer on it:
// kBadMode, kNoSession, kNoConnection or kException when that fails.
template <class Run>
int32_t RunTransfer(int32_t mode, const char* server, const char* userName, const char* password, const Run& transfer) {
  // Cleared ahead of the mode check, so kBadMode leaves 0 as the recorded error.
  ResetLastError();
  if (mode != TOLVEX_COMM_HTTP && mode != TOLVEX_COMM_FTP) return kBadMode;
  try {
    TransferSession session(ServiceOf(mode), Text(server), Text(userName), Text(password));
    if (Win32Error e = session.Open()) {
      RecordError(e);
      return kNoSession;
    }
    // Declared after session, which it refers to, and therefore destroyed before it.
    TransferConnection connection(session);
    if (Win32Error e = connection.Open()) {
      RecordError(e);
      return kNoConnection;
    }
    return transfer(connection);
  } catch (...) {
    return kException;
  }
}

}  // namespace

extern "C" {

int32_t GetFile(const char* localPath, const char* server, const char* userName, const char* password, const char* url,
                int32_t mode) {
  // Capturing by reference is enough, as RunTransfer calls the lambda before it returns.
  return RunTransfer(mode, server, userName, password, [&](TransferConnection& connection) {
    FetchTransfer transfer(connection, Text(localPath), Text(url));
    return transfer.Execute();
  });
}

int32_t PutFile(const char* localPath, const char* remotePath, const char* server, const char* userName,
                const char* password, int32_t mode, int32_t ftpFlags) {
  return RunTransfer(mode, server, userName, password, [&](TransferConnection& connection) {
    PutTransfer transfer(connection, Text(localPath), Text(remotePath), static_cast<uint32_t>(ftpFlags));
    return transfer.Execute();
  });
}

int32_t MailFile(const char* attachmentPath, const char* recipientName, const char* recipientAddress,
                 const char* addressType, const char* subject, const char* body) {
  ResetLastError();
  try {
    mail::MailSession session;
    HResult hr = session.Logon();  // on the caller's thread
    if (hr != S_OK) {
      RecordError(static_cast<Win32Error>(hr));
      return -1;
    }
    mail::MailMessage message;
    message.attachmentPath = Text(attachmentPath);
    message.recipientName = Text(recipientName);
    message.recipientAddress = Text(recipientAddress);
    message.addressType = ToUpper(Text(addressType));
    message.subject = Text(subject);
    message.body = Text(body);
    MailSender sender(session, std::move(message));
    int32_t result = sender.Execute();
    // The worker uses session by reference; Execute has joined it by now, so logging off cannot
    // cut into a running submit.
    session.Logoff();
    return result == kOk ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

uint32_t LastErrorCode(void) { return LastError(); }

}  // extern "C"
