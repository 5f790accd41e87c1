/*
 * Ties the COM classes the library serves to the functions that create them. A fixed table lists
 * the classes with their identifiers, while a map filled at run time by RegisterClassMaker holds
 * one maker per class name. Facades handed out inside the program and objects created through the
 * class rows both get their maker from that map, so a class in the table cannot be created until
 * its maker is registered. The table also feeds the keys written and removed when the server is
 * registered and unregistered.
 */
#include "Tolvex/frame/EngineClasses.h"

#include <map>

namespace tolvex::engine {

namespace {

using ole::Guid;
using ole::MakeGuid;

// The first text of a row is the key: FindEngineClass compares it, and the class rows use it to
// look up the maker, so a maker has to be registered under exactly this spelling.
constexpr EngineClassInfo kClasses[] = {
    // constant-initialized: read by static initialisers
    {"CediAssignedLoopInstance", "Tolvex.ediAssignedLoopInstance", MakeGuid("{2F7F8580-07D2-11D4-A1F0-00A0CC3778AD}"),
     MakeGuid("{2F7F8581-07D2-11D4-A1F0-00A0CC3778AD}")},
    {"CediCompositeElement", "Tolvex.ediCompositeElement", MakeGuid("{B79FD80B-D836-11D2-A983-000000000000}"),
     MakeGuid("{B79FD80A-D836-11D2-A983-000000000000}")},
    {"CediDataElement", "Tolvex.ediDataElement", MakeGuid("{035F6F39-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F38-D494-11D2-AEC5-00400528C91D}")},
    {"CediDataElements", "Tolvex.ediDataElements", MakeGuid("{035F6F36-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F35-D494-11D2-AEC5-00400528C91D}")},
    {"CediDataSegment", "Tolvex.ediDataSegment", MakeGuid("{035F6F33-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F32-D494-11D2-AEC5-00400528C91D}")},
    {"CediDataSegments", "Tolvex.ediDataSegments", MakeGuid("{035F6F30-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F2F-D494-11D2-AEC5-00400528C91D}")},
    {"CediEngine", "Tolvex.ediEngine", MakeGuid("{035F6F13-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F12-D494-11D2-AEC5-00400528C91D}")},
    {"CediError", "Tolvex.ediError", MakeGuid("{035F6F1E-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F1D-D494-11D2-AEC5-00400528C91D}")},
    {"CediErrors", "Tolvex.ediErrors", MakeGuid("{035F6F16-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F15-D494-11D2-AEC5-00400528C91D}")},
    {"CediFunctionalGroup", "Tolvex.ediFunctionalGroup", MakeGuid("{B79FD805-D836-11D2-A983-000000000000}"),
     MakeGuid("{B79FD804-D836-11D2-A983-000000000000}")},
    {"CediFunctionalGroups", "Tolvex.ediFunctionalGroups", MakeGuid("{B79FD808-D836-11D2-A983-000000000000}"),
     MakeGuid("{B79FD807-D836-11D2-A983-000000000000}")},
    {"CediInterchange", "Tolvex.ediInterchange", MakeGuid("{98B7DF83-D59B-11D2-AEC5-00400528C91D}"),
     MakeGuid("{9AB93F03-DE05-11D2-AEC5-00400528C91D}")},
    {"CediLoop", "Tolvex.ediLoop", MakeGuid("{035F6F3D-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F3C-D494-11D2-AEC5-00400528C91D}")},
    {"CediLoops", "Tolvex.ediLoops", MakeGuid("{035F6F40-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F3F-D494-11D2-AEC5-00400528C91D}")},
    {"CediTransactionset", "Tolvex.ediTransactionset", MakeGuid("{035F6F2A-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F29-D494-11D2-AEC5-00400528C91D}")},
    {"CediTransactionsets", "Tolvex.ediTransactionsets", MakeGuid("{035F6F2D-D494-11D2-AEC5-00400528C91D}"),
     MakeGuid("{035F6F2C-D494-11D2-AEC5-00400528C91D}")},
    {"CSefCodeTable", "Tolvex.sefCodeTable", MakeGuid("{031D65E2-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{088100E1-B0CE-11D3-AEC5-00400528C91D}")},
    {"CSefCompElementTable", "Tolvex.sefCompElementTable", MakeGuid("{031D65E1-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{633ED700-B0DD-11D3-AEC5-00400528C91D}")},
    {"CSefElementTable", "Tolvex.sefElementTable", MakeGuid("{031D65E3-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{0040A161-B0D3-11D3-AEC5-00400528C91D}")},
    {"CSefSegmentTable", "Tolvex.sefSegmentTable", MakeGuid("{031D65E4-B0AF-11D3-AEC5-00400528C91D}"),
     MakeGuid("{1C1A88E1-B0D5-11D3-AEC5-00400528C91D}")},
    {"CSefSetsTable", "Tolvex.sefSetsTable", MakeGuid("{15CBE0C0-AFE9-11D3-AEC5-00400528C91D}"),
     MakeGuid("{1C1A88E2-B0D5-11D3-AEC5-00400528C91D}")},
};

// The event interface, registered with the classes' interfaces.
constexpr ole::ServerInterface kInterfaces[] = {
    {MakeGuid("{C75FDBA0-0CAD-11D3-AEC5-00400528C91D}"), "_DediEngineEvents"},
};

// The names a registration of this library may have left behind; each is
// removed only while it names one of this library's classes.
constexpr const char* kRemovedProgIds[] = {
    "Tolvex.ediEngine",
    "Tolvex.ediErrors",
    "Tolvex.ediInterchanges",
    "Tolvex.ediInterchange",
    "Tolvex.ediError",
    "Tolvex.ediTransactionset",
    "Tolvex.ediTransactionsets",
    "Tolvex.ediDataSegments",
    "Tolvex.ediDataSegment",
    "Tolvex.ediDataElements",
    "Tolvex.ediDataElement",
    "Tolvex.ediLoop",
    "Tolvex.ediLoops",
    "Tolvex.ediFunctionalGroup",
    "Tolvex.ediFunctionalGroups",
    "Tolvex.ediCompositeElement",
    "Tolvex.EnumTransactionsets",
    "Tolvex.EnumCompositeElement",
    "Tolvex.EnumErrors",
    "Tolvex.EnumLoops",
    "Tolvex.EnumDataElements",
    "Tolvex.sefSetsSegment",
    "Tolvex.sefSetsTable",
    "Tolvex.sefElement",
    "Tolvex.sefSegElement",
    "Tolvex.sefSegment",
    "Tolvex.sefCodeTable",
    "Tolvex.sefElementTable",
    "Tolvex.sefSegmentTable",
    "Tolvex.sefCompElementTable",
    "Tolvex.sefCompElement",
    "Tolvex.sefCode",
    "Tolvex.sefSets",
    "Tolvex.sefSegRelation",
    "Tolvex.sefSegRelations",
    "Tolvex.sefSegMasks",
    "Tolvex.sefSegMask",
    "Tolvex.sefCodeValue",
    "Tolvex.sefCodePart",
    "Tolvex.sefCodeImpUse",
    "Tolvex.sefCodeImplement",
    "Tolvex.ediAssignedLoopInstance",
};

// A provisional maker serves until a final one is registered under the same name; a final one
// stays.
struct MakerEntry {
  ClassMaker maker;
  bool provisional;
};

// Built on first use, so static initialisers in other source files can register makers whatever
// order they run in.
std::map<std::string, MakerEntry, std::less<>>& Makers() {
  static std::map<std::string, MakerEntry, std::less<>> makers;
  return makers;
}

}  // namespace

std::span<const EngineClassInfo> EngineClasses() { return kClasses; }

// The match is exact, case included; an unknown name gives null.
const EngineClassInfo* FindEngineClass(std::string_view className) {
  for (const auto& c : kClasses)
    if (className == c.className) return &c;
  return nullptr;
}

// Returns true only when the maker was stored. For one name, provisional A is stored, a second
// provisional B is refused, final C replaces A, and a later final D is refused. A null maker is
// refused before the map is touched, so an entry found in the map always has one.
bool RegisterClassMaker(std::string_view className, ClassMaker maker, bool provisional) {
  if (!maker) return false;
  auto it = Makers().find(className);
  if (it == Makers().end()) {
    Makers().emplace(std::string(className), MakerEntry{maker, provisional});
    return true;
  }
  if (provisional || !it->second.provisional) return false;
  it->second = MakerEntry{maker, false};
  return true;
}

ClassMaker FindClassMaker(std::string_view className) {
  auto it = Makers().find(className);
  return it == Makers().end() ? nullptr : it->second.maker;
}

namespace {

// Gives null when there is no maker, when the maker returns nothing, or when its object is not a
// facade; in the last case the ComPtr releases the object on return. The facade is attached to its
// target before the caller sees it, and owns is passed on unchanged.
ole::ComPtr<ole::Dispatch> HandOutWith(ClassMaker maker, ole::FacadeTarget* target, int32_t owns) {
  if (!maker) return nullptr;
  ole::ComPtr<ole::Dispatch> object = maker();
  ole::Facade* facade = object ? object->AsFacade() : nullptr;
  if (!facade) return nullptr;
  facade->Attach(target, owns);
  return object;
}

}  // namespace

// A null target is refused before the lookup, so no facade is created with nothing behind it.
ole::ComPtr<ole::Dispatch> HandOutFacade(std::string_view className, ole::FacadeTarget* target, int32_t owns) {
  if (!target) return nullptr;
  return HandOutWith(FindClassMaker(className), target, owns);
}

// Keeps the maker in kept_ only when it is final. A provisional one may still be replaced, and
// keeping it would go on creating the old kind of object after the final maker arrived; a final
// entry never changes, so its copy cannot go stale. The release store lets a thread that loads the
// pointer with acquire order also see what was written before it.
ClassMaker FacadeClass::Find() {
  auto it = Makers().find(std::string_view(name_));
  if (it == Makers().end()) return nullptr;
  if (!it->second.provisional) kept_.store(it->second.maker, std::memory_order_release);
  return it->second.maker;
}

ole::ComPtr<ole::Dispatch> HandOutFacade(FacadeClass& cls, ole::FacadeTarget* target, int32_t owns) {
  if (!target) return nullptr;
  return HandOutWith(cls.Maker(), target, owns);
}

// Builds one row per table entry without needing any maker yet. The inner function looks the maker
// up each time an object is asked for, so makers registered after the rows were built, or finals
// that replaced provisional ones, are still used.
std::vector<ole::ClassObjectRow> EngineClassRows() {
  return ole::ServerClassRows(kClasses, [](const EngineClassInfo& c) -> ole::CreateFunction {
    std::string name = c.className;
    // Holds its own copy of the name, since it runs long after this call has returned.
    return [name]() -> ole::ComPtr<ole::Unknown> {
      ClassMaker maker = FindClassMaker(name);
      // Here a missing maker is an error with a COM code, whereas HandOutFacade answers null for
      // it.
      if (!maker) throw ole::OleException(CLASS_E_CLASSNOTAVAILABLE, name + " is not available");
      return ole::ComPtr<ole::Unknown>(maker());
    };
  });
}

// DllRegisterServer and DllUnregisterServer both take their keys from here, so a class added to
// the table is covered by both without further changes.
ole::ServerKeys EngineServerKeys() {
  ole::ServerKeys keys;
  keys.classes = kClasses;
  keys.typeLib = ole::TypeLibInfo{};
  keys.typeLib->libid = kEngineTypeLibId;
  keys.typeLib->major = 0;
  keys.typeLib->minor = 0;
  keys.typeLib->fileName = kEngineTypeLibFile;
  keys.interfaces = kInterfaces;
  keys.formerProgIds = kRemovedProgIds;
  // The SEF engine serves some of the same names: they keep naming its classes.
  keys.keepsSharedProgIds = true;
  keys.classKeys = ole::ClassKeyRemoval::kServedByThisModule;
  return keys;
}

}  // namespace tolvex::engine
