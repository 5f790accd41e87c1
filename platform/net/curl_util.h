#pragma once
// Internal to platform/net: pieces shared by the transfer and mail code.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/net/inet.h"

namespace tolvex::net {

// Collects the server's reply lines of one operation (FTP, SMTP: the last
// reply, multi-line replies whole, and the last refusal (code 400 and above);
// HTTP: the last status line).
class ResponseLog {
 public:
  explicit ResponseLog(bool http) : http_(http) {}
  void Add(std::string_view line);
  const std::string& text() const { return text_; }
  // The last FTP/SMTP reply with a code of 400 and above, "" when none.
  const std::string& refusal() const { return refusal_; }
  // Makes this thread's LastResponseInfo() the refusal of a failed
  // operation when there was one, else the last reply.
  void Publish(bool failed) const;
  static size_t HeaderCallback(char* data, size_t size, size_t n, void* user);
  // A header callback that drops everything (set before a handle outlives
  // its log: closing a connection still reads the server's goodbye).
  static size_t Discard(char* data, size_t size, size_t n, void* user);

 private:
  static int CodeOf(std::string_view reply);
  bool http_;
  bool inReply_ = false;
  std::string replyOpen_;
  std::string text_;
  std::string refusal_;
};

// Options every operation gets: no signals, no netrc, the timeouts, the reply
// log. handle is a CURL*.
void ApplyCommon(void* handle, const Timeouts& timeouts, ResponseLog* log);
// Detaches the log from the handle after an operation.
void DetachLog(void* handle);

}  // namespace tolvex::net
