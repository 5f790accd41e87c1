#pragma once
// Sends one message of a logged-on mail session on a worker thread.
#include "Transfer.h"
#include "platform/net/mail.h"

namespace tolvex::comm {

class MailSender : public TransferWorker {
 public:
  MailSender(mail::MailSession& session, mail::MailMessage message) : session_(session), message_(std::move(message)) {}

 protected:
  int32_t Run() override;

 private:
  mail::MailSession& session_;
  mail::MailMessage message_;
};

}  // namespace tolvex::comm
