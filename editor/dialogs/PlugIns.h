#pragma once
// The code-generator plug-ins: the entries listed in the registry, the
// dispatch driver of a generator, the sink of its progress events, and the
// run that hands a generator the SEF file of a guideline window.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"
#include "platform/ole/guid.h"
#include "platform/ui/commands.h"

class QWidget;

namespace tolvex::korvantide {

class CSrcMakerOptionList;
class CTypeMDIChildProgress;

// One registered generator.
struct CPlugInEntry {
  std::string name;    // the registry sub-key; the Tools menu text
  std::string progId;  // its value "ProgID"
  ui::CommandId commandId = 0;
  int32_t selected = 0;
};

// The frame's list (it owns the entries) and the view's map over them, both
// by name in byte order.
using CPlugInList = std::map<std::string, std::unique_ptr<CPlugInEntry>>;
using CPlugInRefs = std::map<std::string, CPlugInEntry*>;

// The generator's outgoing interface.
inline constexpr ole::Guid kSrcMakerEventsIid = ole::MakeGuid("{772D06B6-4A44-44BF-9037-C14A7BEE757C}");

// The generator's dispatch ids.
enum SrcMakerDispId : DispId {
  kDispOptionText1 = 1,
  kDispOptionText2 = 2,
  kDispProperty = 3,
  kDispPropertyName = 4,
  kDispGenerate = 5,
};
// Its event ids.
enum SrcMakerEventId : DispId {
  kEventNotify = 1,
  kEventProgressStart = 2,
  kEventProgressUpdate = 3,
  kEventProgressComplete = 4,
  kEventNotifyInfo = 5,
};

// Names of the protocol.
inline constexpr const char* kPropInputSefFile = "INPUTSEFFILE";
inline constexpr const char* kPropOutputGenFile = "OUTPUTGENFILE";
inline constexpr const char* kPropCount = "PROPCOUNT";
// Generate's answer for success.
inline constexpr int32_t kGenerateSucceeded = 1;

class CSrcMakerDriver : public ole::DispatchDriver {
 public:
  std::string GetOptionText1(const std::string& name) { return Get<std::string>(kDispOptionText1, name); }
  std::string GetOptionText2(const std::string& name) { return Get<std::string>(kDispOptionText2, name); }
  std::string GetProperty(const std::string& name) { return Get<std::string>(kDispProperty, name); }
  void SetProperty(const std::string& name, const std::string& value) { Put(kDispProperty, name, value); }
  std::string GetPropertyName(int32_t index) { return Get<std::string>(kDispPropertyName, index); }
  int32_t Generate() { return Call<int32_t>(kDispGenerate); }
};

// Receives a generator's events for one run and drives the frame's progress.
class CSinkSrcMaker : public ole::AutoObject {
 public:
  CSinkSrcMaker();
  ~CSinkSrcMaker() override;
  static const ole::DispatchMap& Map();

  // Advises the generator's event point (holding no reference on the sink).
  bool Connect(CTypeMDIChildProgress* target, ole::Unknown* generator);
  // Unadvises; a task the generator started and left open is completed, so
  // the frame shows later progress again.
  void Disconnect();

  void ProgressStart(int32_t taskId);
  void ProgressUpdate(int32_t taskId, int32_t percent);
  void ProgressComplete(int32_t taskId);
  int32_t lastValue() const { return last_; }

 private:
  uint32_t cookie_ = 0;
  ole::ComPtr<ole::Unknown> generator_;
  int32_t last_ = 0;
  CTypeMDIChildProgress* target_ = nullptr;
  // The task of the last ProgressStart until its ProgressComplete.
  std::optional<int32_t> openTask_;
};

// Creates the generator of entry, hands it the SEF file, asks the user for
// its options and runs it; the file it names as written, or "" (failures
// are said in message boxes). A failing dispatch call throws.
std::string RunSourceCodeMaker(const CPlugInEntry& entry, const std::string& sefPath, CTypeMDIChildProgress* frame,
                               CSrcMakerOptionList& options, QWidget* owner);

// Says what a failed automation call reported, as the framework does.
void ReportAutomationError(const std::exception& e, QWidget* owner);

}  // namespace tolvex::korvantide
