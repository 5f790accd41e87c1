#pragma once
// Binding of the transfer library Tolvex_Comm: MailFile and PutFile, loaded
// from the engine library's folder under the name in string 12308, and the
// send of one file by SMTP, FTP or HTTP.
#include <cstdint>
#include <string>

#include "platform/module/module.h"

namespace tolvex::engine {

class CManager;
class IManagedEngine;

// The settings of one send. The remote name applies to that send only: when
// empty, the file's own name is used.
struct TransferSettings {
  std::string protocol = "SMTP";
  std::string subject;
  std::string body;
  std::string userName;
  std::string password;  // never logged, never put into a message
  std::string remoteName;
  int32_t mailWithoutFile = 0;
};

class CCommServices {
 public:
  explicit CCommServices(CManager& manager);
  ~CCommServices();
  CCommServices(const CCommServices&) = delete;
  CCommServices& operator=(const CCommServices&) = delete;

  // 0 bound; 12372, 12373, 12359 or 12204.
  uint32_t Initialize(IManagedEngine* engine);
  // Sends filePath with the settings given; errors are reported to engine
  // (severity 3) and the report's result returned. engine null: the engine
  // given to Initialize while it is still alive, else the code itself.
  int32_t Send(IManagedEngine* engine, const TransferSettings& settings, const std::string& destination,
               const std::string& filePath, const std::string& recipientName);
  // The same with the binding's own settings; their remote name is used for
  // this send only and cleared after it.
  int32_t Send(const std::string& destination, const std::string& filePath, const std::string& recipientName);
  uint32_t Terminate();

  TransferSettings& Settings() { return settings_; }
  // What the last send used.
  const std::string& FilePath() const { return filePath_; }
  const std::string& RemoteName() const { return remoteName_; }
  const std::string& Destination() const { return destination_; }
  const std::string& RecipientName() const { return recipientName_; }
  // The code of the last send's failure; 0 after a send that went through.
  // Set also when the report let the engine go on (answered 0).
  uint32_t LastFailure() const { return lastFailure_; }

 private:
  int32_t Report(IManagedEngine* engine, int32_t line, uint32_t code, const std::string& argument);

  CManager& manager_;
  TransferSettings settings_;
  std::string filePath_, remoteName_, destination_, recipientName_;
  ModuleHandle library_ = nullptr;
  int32_t engineId_ = 0;
  void* mailFile_ = nullptr;
  void* putFile_ = nullptr;
  uint32_t lastFailure_ = 0;
};

}  // namespace tolvex::engine
