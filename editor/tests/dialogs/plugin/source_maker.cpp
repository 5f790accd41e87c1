// A code generator of our own, an automation server for the plug-in tests:
// the editor's protocol by dispatch id, progress events while it generates,
// and an output file that lists what the editor handed it.
#include "editor/tests/dialogs/plugin/source_maker.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::ole;
using namespace tolvex::korvantide::testing;

namespace {

constexpr Guid kMakerIid = MakeGuid("{6B1D3E20-41C7-4F0A-9A55-2C7E51A0B011}");
constexpr Guid kMakerClsid = MakeGuid("{6B1D3E20-41C7-4F0A-9A55-2C7E51A0B001}");
constexpr Guid kFailingClsid = MakeGuid("{6B1D3E20-41C7-4F0A-9A55-2C7E51A0B002}");
constexpr Guid kBrokenClsid = MakeGuid("{6B1D3E20-41C7-4F0A-9A55-2C7E51A0B003}");
constexpr Guid kSmokeClsid = MakeGuid("{6B1D3E20-41C7-4F0A-9A55-2C7E51A0B004}");
constexpr Guid kEventsIid = MakeGuid("{772D06B6-4A44-44BF-9037-C14A7BEE757C}");
constexpr const char* kSmokeProgId = "Tolvex_Pluvo_VB6.sefPluvoerator";

enum class Behaviour { kWorks, kFails, kBroken };

const std::vector<std::string> kOptionNames = {"OUTPUTGENFILE", "OPTCOMMENTS",  "TRANSLATE1",
                                               "GENERATE1",     "TRANSACTSQL1", "DOCSAMPLE1"};
constexpr int32_t kTask = 7;

class SourceMaker : public AutoObject {
 public:
  explicit SourceMaker(Behaviour behaviour) : AutoObject(Map()), behaviour_(behaviour) {
    AddConnectionPoint(kEventsIid);
    for (const std::string& name : kOptionNames) values_[name] = "FALSE";
    values_["OUTPUTGENFILE"] = "";
  }
  static const DispatchMap& Map();

  std::string Text1(const std::string& name) { return "first text of " + name; }
  std::string Text2(const std::string& name) { return "second text of " + name; }
  std::string GetValue(const std::string& name) {
    if (name == "PROPCOUNT") {
      if (behaviour_ == Behaviour::kBroken) throw DispatchException(1, kBrokenMakerText);
      return behaviour_ == Behaviour::kWorks ? std::to_string(kOptionNames.size()) : "0";
    }
    return values_[name];
  }
  void SetValue(const std::string& name, const std::string& value) {
    values_[name] = value;
    puts_.push_back(name + "=" + value);
  }
  std::string Name(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < kOptionNames.size() ? kOptionNames[static_cast<size_t>(index)]
                                                                          : "";
  }
  int32_t Generate() {
    if (behaviour_ != Behaviour::kWorks) {
      // Fails half-way: its progress task is never completed.
      FireEvent(2, kTask);
      FireEvent(3, kTask, int32_t(40));
      return 0;
    }
    FireEvent(1, int32_t(0), int32_t(0), std::string("starting"));
    const size_t sinks = FireEvent(2, kTask);
    for (int32_t percent : {10, 30, 20}) FireEvent(3, kTask, percent);
    FireEvent(4, kTask);
    FireEvent(5, int32_t(0), int32_t(0), std::string("done"));
    std::string path = values_["OUTPUTGENFILE"];
    if (values_["GENERATE1"] == "TRUE") {
      path += kRedirectSuffix;
      values_["OUTPUTGENFILE"] = path;
    }
    std::ofstream out(path, std::ios::binary);
    out << "sinks=" << sinks << "\n";
    for (const std::string& put : puts_) out << put << "\n";
    return out ? 1 : 0;
  }

 private:
  ModuleLock lock_{ThisModule()};
  Behaviour behaviour_;
  std::map<std::string, std::string> values_;
  // Each put as name=value, in order.
  std::vector<std::string> puts_;
};

const DispatchMap& SourceMaker::Map() {
  static const DispatchMap map = DispatchMapBuilder<SourceMaker>({kMakerIid})
                                     .PropertyGet(1, "OptionText1", &SourceMaker::Text1)
                                     .PropertyGet(2, "OptionText2", &SourceMaker::Text2)
                                     .Property(3, "Property", &SourceMaker::GetValue, &SourceMaker::SetValue)
                                     .PropertyGet(4, "PropertyName", &SourceMaker::Name)
                                     .Method(5, "Generate", &SourceMaker::Generate)
                                     .Build();
  return map;
}

CreateFunction Maker(Behaviour b) {
  return [b] { return ComPtr<Unknown>(MakeObject<SourceMaker>(b)); };
}

struct MakerApp {
  ClassRegistration classes =
      RegisterClassObjects(ThisModule(), {
                                             {kMakerClsid, kMakerProgId, Maker(Behaviour::kWorks)},
                                             {kFailingClsid, kFailingMakerProgId, Maker(Behaviour::kFails)},
                                             {kBrokenClsid, kBrokenMakerProgId, Maker(Behaviour::kBroken)},
                                             {kSmokeClsid, kSmokeProgId, Maker(Behaviour::kWorks)},
                                         });
} theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()

TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return RegisterServer(ThisModule()); }
TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return UnregisterServer(ThisModule()); }
