// A small in-process automation server for the tests of the automation layer.
#include "platform/tests/ole/fixture_server.h"

#include <atomic>
#include <string>

#include "platform/module/module.h"
#include "platform/ole/classes.h"

using namespace tolvex;
using namespace tolvex::ole;
using namespace fixture;

namespace {

// Shared by all objects of the module and read through LiveObjects. It is atomic, so objects may
// come and go on different threads.
std::atomic<int> g_live{0};

// Every object of the module holds the module lock and counts itself.
class ServerObject : public AutoObject {
 public:
  explicit ServerObject(const DispatchMap& map) : AutoObject(map) { ++g_live; }
  ~ServerObject() override { --g_live; }

 private:
  // Held as a member, so the lock lasts exactly as long as the object. While a client still has an
  // object, DllCanUnloadNow answers S_FALSE and the code behind its methods stays mapped.
  ModuleLock lock_{ThisModule()};
};

class Item : public ServerObject {
 public:
  Item() : ServerObject(Map()) {}
  static const DispatchMap& Map() {
    // Built once, at the first Item, and shared by later ones. Name is the first entry and so has
    // id 1, which kItemName must match.
    static const DispatchMap map =
        DispatchMapBuilder<Item>({kItemIid}).Property("Name", &Item::GetName, &Item::SetName).Build();
    return map;
  }
  std::string GetName() const { return name_; }
  void SetName(const std::string& n) { name_ = n; }

 private:
  std::string name_;
};

class Calculator : public ServerObject {
 public:
  // The connection point is added during construction, so a client can advise a sink as soon as it
  // has the object.
  Calculator() : ServerObject(Map()) { AddConnectionPoint(kEventsIid); }
  static const DispatchMap& Map();

  int32_t Add(int32_t a, int32_t b) { return a + b; }
  std::string GetName() const { return name_; }
  void SetName(const std::string& n) { name_ = n; }
  // Indexes run from 1 to 3, so Cell(2) is cells_[1]. Outside that range a read gives 0 and a
  // write is ignored; neither raises an error.
  int32_t GetCell(int16_t i) const { return (i >= 1 && i <= 3) ? cells_[i - 1] : 0; }
  void SetCell(int16_t i, int32_t v) {
    if (i >= 1 && i <= 3) cells_[i - 1] = v;
  }
  void Fail(int32_t code, const std::string& text) {
    throw DispatchException(code, text, 0).WithSource("TolvexOleFixture");
  }
  int32_t Ping(int32_t n) {
    // The count of sinks called for Pinged becomes the result; the one for Counted is dropped. A
    // sink that throws is still counted, and the events go on to the next sink.
    auto called = FireEvent(kPinged, n, std::string("ping"));
    FireEvent(kCounted, n);
    return static_cast<int32_t>(called);
  }
  // Hands out an object with a lifetime of its own: it holds its own module lock and may outlive
  // the calculator.
  ComPtr<Dispatch> GetItem(const std::string& name) {
    auto item = MakeObject<Item>();
    item->SetName(name);
    return item;
  }
  std::string Version() const { return "1.0"; }
  // Includes the calculator being asked, so the answer is at least 1.
  int32_t LiveObjects() const { return g_live.load(); }

 private:
  std::string name_ = "calculator";
  int32_t cells_[3] = {0, 0, 0};
};

const DispatchMap& Calculator::Map() {
  // The order of the entries is part of the interface: ids are positions counted from 1 and must
  // match CalculatorId. An entry inserted in the middle would shift the ids after it. PropertyGet
  // entries have no setter, so a put on them is answered with DISP_E_MEMBERNOTFOUND.
  static const DispatchMap map = DispatchMapBuilder<Calculator>({kCalculatorIid})
                                     .Method("Add", &Calculator::Add)
                                     .Property("Name", &Calculator::GetName, &Calculator::SetName)
                                     .Property("Cell", &Calculator::GetCell, &Calculator::SetCell)
                                     .Method("Fail", &Calculator::Fail)
                                     .Method("Ping", &Calculator::Ping)
                                     .Method("GetItem", &Calculator::GetItem)
                                     .PropertyGet("Version", &Calculator::Version)
                                     .PropertyGet("LiveObjects", &Calculator::LiveObjects)
                                     .Build();
  return map;
}

// The module's application object: classes registered at load, revoked at
// unload.
struct FixtureApp {
  // Each factory function makes a new object per call, so clients share no object state, only the
  // live count.
  ClassRegistration classes = RegisterClassObjects(
      ThisModule(),
      {
          {kCalculatorClsid, kCalculatorProgId, [] { return MakeObject<Calculator>(); }, "Tolvex test calculator"},
          {kItemClsid, kItemProgId, [] { return MakeObject<Item>(); }},
      });
} theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()

TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return RegisterServer(ThisModule()); }
TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return UnregisterServer(ThisModule()); }
