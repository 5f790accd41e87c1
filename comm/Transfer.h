#pragma once
// Transfers of one file over FTP or HTTP, each on a worker thread of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/net/inet.h"
#include "platform/sys/sys.h"

namespace tolvex::comm {

// Results of the exports
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kBadMode = 1;
inline constexpr int32_t kNoSession = 2;
inline constexpr int32_t kNoConnection = 3;
inline constexpr int32_t kTransferFailed = 4;
inline constexpr int32_t kException = 999;

inline constexpr const char* kAgent = "TOLVEX_COMM";
inline constexpr size_t kMaxLocalPath = 4095;

// The process-wide last error: cleared at the start of each export call.
void ResetLastError();
// Records a failure; for 12003 the server's reply goes to the debug output.
void RecordError(Win32Error code);
Win32Error LastError();

// Base of all transfers: its thread is created suspended and runs Run() once
// Execute() resumes it; Execute() waits for the end.
class TransferWorker {
 public:
  TransferWorker();
  virtual ~TransferWorker();
  TransferWorker(const TransferWorker&) = delete;
  TransferWorker& operator=(const TransferWorker&) = delete;
  // Runs the transfer and returns its result (kOk, kTransferFailed, kException).
  int32_t Execute();

 protected:
  virtual int32_t Run() = 0;

 private:
  WorkerThread thread_;
};

// The session of one call: the service and the server's name and log-in.
struct TransferSession {
  TransferSession(uint32_t service, std::string server, std::string user, std::string password);
  // 0, or the code that made the session fail.
  Win32Error Open();
  net::Session session;
  uint32_t service;
  std::string server, user, password;
};

struct TransferConnection {
  explicit TransferConnection(TransferSession& s) : session(s) {}
  Win32Error Open();
  TransferSession& session;
  std::unique_ptr<net::Connection> connection;
};

// GetFile's transfer: url into localPath, written only on success.
class FetchTransfer : public TransferWorker {
 public:
  FetchTransfer(TransferConnection& c, std::string localPath, std::string url)
      : connection_(c), localPath_(std::move(localPath)), url_(std::move(url)) {}

 protected:
  int32_t Run() override;

 private:
  // The remote file of an FTP fetch; 0 or the failure.
  Win32Error FtpRemotePath(std::string* out) const;
  TransferConnection& connection_;
  std::string localPath_, url_;
};

// PutFile's transfer: localPath to remotePath.
class PutTransfer : public TransferWorker {
 public:
  PutTransfer(TransferConnection& c, std::string localPath, std::string remotePath, uint32_t ftpFlags)
      : connection_(c), localPath_(std::move(localPath)), remotePath_(std::move(remotePath)), ftpFlags_(ftpFlags) {}

 protected:
  int32_t Run() override;

 private:
  TransferConnection& connection_;
  std::string localPath_, remotePath_;
  uint32_t ftpFlags_;
};

}  // namespace tolvex::comm
