// Mail sending.
#include "MailSender.h"

namespace tolvex::comm {

// Submits the message, recording the submit result itself when the session holds no error code.
int32_t MailSender::Run() {
  HResult hr = session_.Submit(message_);
  if (hr == S_OK) return kOk;
  RecordError(session_.lastError() ? session_.lastError() : static_cast<Win32Error>(hr));
  return kTransferFailed;
}

}  // namespace tolvex::comm
