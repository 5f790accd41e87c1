#pragma once
// The automation classes the engine library serves: ProgIDs, class ids and
// dispatch interface ids (a contract with the clients), the makers each
// class's own source file registers, and the library's self-registration.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/facade.h"
#include "platform/ole/guid.h"
#include "platform/ole/server.h"

namespace tolvex::engine {

using EngineClassInfo = ole::ServerClass;

inline constexpr ole::Guid kEngineTypeLibId = ole::MakeGuid("{41118660-25CC-11D3-AEC5-00400528C91D}");
inline constexpr const char* kEngineTypeLibFile = "Tolvex.TLB";

// The 21 classes, in ProgID order.
std::span<const EngineClassInfo> EngineClasses();
const EngineClassInfo* FindEngineClass(std::string_view className);

// Fills every slot the areas declare (session, guideline cache, security,
// secured-section reader, step table object) and registers the maker of
// every class: automation/EngineWiring.cpp, the one place that includes all
// areas. The application object calls it when the library is loaded; a
// test that runs a real engine in process calls it as well.
void WireEngine();

// A new object of one class; its one reference goes to the caller. The
// makers are registered by WireEngine.
using ClassMaker = ole::ComPtr<ole::Dispatch> (*)();
// A provisional maker stands in until the class's own maker is registered
// (which replaces it, whatever the order); a second real maker is refused.
bool RegisterClassMaker(std::string_view className, ClassMaker maker, bool provisional = false);
ClassMaker FindClassMaker(std::string_view className);

// A new facade of the class over target (owns 1: the facade deletes it);
// null when there is no target or the class has no maker yet.
ole::ComPtr<ole::Dispatch> HandOutFacade(std::string_view className, ole::FacadeTarget* target, int32_t owns);

// A class named where its facades are handed out: its maker is looked up by
// name until a real one is registered, then kept (a real maker is never
// replaced), so a hand-out does not search the makers each time.
class FacadeClass {
 public:
  explicit constexpr FacadeClass(const char* name) : name_(name) {}
  FacadeClass(const FacadeClass&) = delete;
  FacadeClass& operator=(const FacadeClass&) = delete;

  ClassMaker Maker() {
    const ClassMaker kept = kept_.load(std::memory_order_acquire);
    return kept ? kept : Find();
  }

 private:
  ClassMaker Find();
  const char* name_;
  std::atomic<ClassMaker> kept_{nullptr};
};

// The same as HandOutFacade(className, ...) for the class named by cls.
ole::ComPtr<ole::Dispatch> HandOutFacade(FacadeClass& cls, ole::FacadeTarget* target, int32_t owns);

// The class table rows of every class (a class without maker fails its
// creation with CLASS_E_CLASSNOTAVAILABLE).
std::vector<ole::ClassObjectRow> EngineClassRows();

// DllRegisterServer and DllUnregisterServer: the class keys, the interface
// keys and the type library. A ProgID that names another registered server's
// class keeps naming it; the unregistration also takes the ProgIDs earlier
// registrations left while they name this library's classes.
ole::ServerKeys EngineServerKeys();

}  // namespace tolvex::engine
