#pragma once
// The document's one engine, created by ProgID and reached only through its
// automation interface: a load reads and verifies a file through an
// interchange session into a DocumentModel, passing the engine's events on;
// a write rebuilds the model through a generating session; a send hands a
// file to a reading session's send.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frontend/document/DocumentModel.h"
#include "platform/ole/driver.h"

namespace tolvex::document {

struct LoadSettings {
  std::vector<std::string> guidelines;
  std::vector<int16_t> options;  // by the document's option index
  std::set<int32_t> stopCodes, suppressedCodes;
  std::string release, segment, element, component;  // empty: as the file has them
};

// What a load tells as it goes.
struct LoadListener {
  virtual ~LoadListener() = default;
  virtual void Event(int32_t type, int32_t code, const std::string& text) = 0;
  virtual void Info(int32_t kind, int32_t value, const std::string& text) = 0;
  virtual void Progress(int32_t percent) = 0;
};

struct LoadOutcome {
  bool read = false;  // the file was read to its end (or to a stop code)
  int32_t severe = 0, warnings = 0;
  std::string release, segment, element, component;
};

struct SendSettings {
  std::string protocol, user, password, address;
};

// The text of an engine call that failed without a dispatch exception.
std::string EngineFailureText(HResult code);

class EngineLink {
 public:
  EngineLink();
  ~EngineLink();
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // False (with the reason) when the engine cannot be created.
  bool Ready(std::string* why);
  LoadOutcome Load(const std::string& path, const LoadSettings& settings, DocumentModel* model, LoadListener* listener);
  // Whether value passes the engine's check of data type in the session of
  // the last load (true when there is none to ask).
  bool IsValidValue(const std::string& value, const std::string& dataType);
  // Writes the model to file as EDI, or as XML; false with the reason.
  bool Write(const DocumentModel& model, const LoadSettings& settings, const std::string& file, bool xml,
             std::string* why);
  // Sends file through a reading session; false with the reason.
  bool Send(const std::string& file, const SendSettings& settings, std::string* why);

 private:
  class Sink;
  std::string LastError();

  ole::DispatchDriver engine_;
  ole::ComPtr<Sink> sink_;
  uint32_t cookie_ = 0;
  ole::DispatchDriver reading_;  // the last load's session, kept for value checks
};

}  // namespace tolvex::document
