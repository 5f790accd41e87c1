// A small dictionary server: methods 1..4 hand out the element, segment,
// composite and transaction set directories; a directory's method 1 gives the
// description of a code. FakeDictCalls() tells which server methods were
// asked, in order.
#include <map>
#include <mutex>
#include <string>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;

namespace {

constexpr ole::Guid kX12Clsid = ole::MakeGuid("{5E1F0A01-7C2B-4E55-9A10-0D1C7A3B0001}");
constexpr ole::Guid kUnClsid = ole::MakeGuid("{5E1F0A01-7C2B-4E55-9A10-0D1C7A3B0002}");

std::mutex g_mutex;
// Method ids asked so far, separated by commas. It is shared by all server objects in this module
// and touched only under g_mutex.
std::string g_calls;

// Elements and then Composites leave "1,3".
void Called(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_calls.empty()) g_calls += ",";
  g_calls += std::to_string(id);
}

// A read-only table from code to description, filled once at construction.
class Directory : public ole::AutoObject {
 public:
  explicit Directory(std::map<std::string, std::string> texts) : AutoObject(Map()), texts_(std::move(texts)) {}
  static const ole::DispatchMap& Map() {
    // Clients may call by number, so the order of registration matters here and in Server: a
    // method put in front would change the ids noted at the side.
    static const ole::DispatchMap map = ole::DispatchMapBuilder<Directory>({})
                                            .Method("Describe", &Directory::Describe)  // 1
                                            .Build();
    return map;
  }
  std::string Describe(const std::string& code) {
    auto it = texts_.find(code);
    // An unknown code gives an empty text and not an error.
    return it == texts_.end() ? std::string() : it->second;
  }

 private:
  std::map<std::string, std::string> texts_;
  ole::ModuleLock lock_{ThisModule()};
};

class Server : public ole::AutoObject {
 public:
  // The agency goes into nearly every description, so the answer itself tells which of the two
  // servers gave it: "X12 Name" or "EDIFACT Name" for N1.
  explicit Server(std::string agency) : AutoObject(Map()), agency_(std::move(agency)) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map = ole::DispatchMapBuilder<Server>({})
                                            .Method("Elements", &Server::Elements)      // 1
                                            .Method("Segments", &Server::Segments)      // 2
                                            .Method("Composites", &Server::Composites)  // 3
                                            .Method("Sets", &Server::Sets)              // 4
                                            .Build();
    return map;
  }
  // Notes its id and then builds a new directory on each call, as the three methods below do. A
  // client that keeps the directory therefore leaves one entry, and one that asks again leaves
  // another.
  ole::ComPtr<ole::Dispatch> Elements() {
    Called(1);
    return ole::MakeObject<Directory>(std::map<std::string, std::string>{
        {"66", agency_ + " Identification Code Qualifier"}, {"98", agency_ + " Entity Identifier Code"}});
  }
  ole::ComPtr<ole::Dispatch> Segments() {
    Called(2);
    return ole::MakeObject<Directory>(std::map<std::string, std::string>{{"N1", agency_ + " Name"}});
  }
  ole::ComPtr<ole::Dispatch> Composites() {
    Called(3);
    // Code 66 also exists among the elements with a different text, so a lookup in the wrong
    // directory shows up in the result.
    return ole::MakeObject<Directory>(
        std::map<std::string, std::string>{{"C001", agency_ + " Composite Unit of Measure"}, {"66", "composite 66"}});
  }
  ole::ComPtr<ole::Dispatch> Sets() {
    Called(4);
    return ole::MakeObject<Directory>(std::map<std::string, std::string>{{"850", agency_ + " Purchase Order"}});
  }

 private:
  std::string agency_;
  ole::ModuleLock lock_{ThisModule()};
};

// Being a global object, it registers both classes when the module is loaded. They share the
// Server type and differ only in the agency text.
struct App {
  ole::ClassRegistration classes = ole::RegisterClassObjects(
      ThisModule(), {
                        {kX12Clsid, "TOLVEX_X12DED.DadeveveDovo", [] { return ole::MakeObject<Server>("X12"); }},
                        {kUnClsid, "TOLVEX_UNDED.DadeveveDovo", [] { return ole::MakeObject<Server>("EDIFACT"); }},
                    });
} theApp;

}  // namespace

TOLVEX_OLE_CLASS_OBJECT_EXPORTS()
TOLVEX_OLE_EXPORT HResult DllRegisterServer() { return ole::RegisterServer(ThisModule()); }
TOLVEX_OLE_EXPORT HResult DllUnregisterServer() { return ole::UnregisterServer(ThisModule()); }

// The server methods asked since the last call, then forgotten.
TOLVEX_OLE_EXPORT const char* FakeDictCalls() {
  // The static copy keeps the returned pointer valid after the lock is released and g_calls is
  // cleared. The next call overwrites it, so a caller must copy the text before asking again.
  static std::string last;
  std::lock_guard<std::mutex> lock(g_mutex);
  last = g_calls;
  g_calls.clear();
  return last.c_str();
}
