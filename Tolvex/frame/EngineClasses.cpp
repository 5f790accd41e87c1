#include "Tolvex/frame/EngineClasses.h"

#include <map>

#include "platform/fs/file.h"
#include "platform/registry/registry.h"

namespace tolvex::engine {

namespace {

using ole::Guid;
using ole::MakeGuid;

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

constexpr Guid kEventsIid = MakeGuid("{C75FDBA0-0CAD-11D3-AEC5-00400528C91D}");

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

struct MakerEntry {
  ClassMaker maker;
  bool provisional;
};

std::map<std::string, MakerEntry, std::less<>>& Makers() {
  static std::map<std::string, MakerEntry, std::less<>> makers;
  return makers;
}

ole::TypeLibInfo TypeLib() {
  ole::TypeLibInfo info;
  info.libid = kEngineTypeLibId;
  info.major = 0;
  info.minor = 0;
  info.lcid = 0;
  info.fileName = kEngineTypeLibFile;
  return info;
}

const EngineClassInfo* FindByClsid(const Guid& clsid) {
  for (const auto& c : kClasses)
    if (c.clsid == clsid) return &c;
  return nullptr;
}

// The interface keys a type library registration gives: name and library.
bool WriteInterfaceKey(const Guid& iid, const std::string& name) {
  RegKey key;
  if (key.Create(RegRoot::HKCR, "Interface\\" + iid.ToString()) != ERROR_SUCCESS) return false;
  if (key.SetString("", name) != ERROR_SUCCESS) return false;
  RegKey lib;
  if (lib.Create(RegRoot::HKCR, "Interface\\" + iid.ToString() + "\\TypeLib") != ERROR_SUCCESS) return false;
  return lib.SetString("", kEngineTypeLibId.ToString()) == ERROR_SUCCESS;
}

// Removes a ProgID's keys and its class key while the ProgID names one of
// this library's classes.
void RemoveProgIdKeys(const std::string& progId) {
  RegKey key;
  if (key.Open(RegRoot::HKCR, progId + "\\CLSID", KEY_READ) != ERROR_SUCCESS) return;
  std::string text;
  Guid named;
  bool ours = key.GetString("", &text) == ERROR_SUCCESS && Succeeded(ole::CLSIDFromString(text, &named)) &&
              FindByClsid(named) != nullptr;
  key.Close();
  if (!ours) return;
  ole::DeleteClassesKeyTree("CLSID\\" + named.ToString());
  ole::DeleteClassesKeyTree(progId);
}

// A ProgID this library shares with another server whose class is
// registered under it: the keys to put back after the class registration.
struct ForeignProgId {
  std::string progId;
  std::string name;   // the ProgID key's default value
  std::string clsid;  // <ProgID>\CLSID
};

std::vector<ForeignProgId> ForeignProgIds() {
  std::vector<ForeignProgId> foreign;
  for (const auto& c : kClasses) {
    RegKey key;
    if (key.Open(RegRoot::HKCR, std::string(c.progId) + "\\CLSID", KEY_READ) != ERROR_SUCCESS) continue;
    ForeignProgId f{c.progId, {}, {}};
    Guid named;
    if (key.GetString("", &f.clsid) != ERROR_SUCCESS || Failed(ole::CLSIDFromString(f.clsid, &named)) ||
        FindByClsid(named))
      continue;
    RegKey server;
    if (server.Open(RegRoot::HKCR, "CLSID\\" + named.ToString() + "\\InprocServer32", KEY_READ) != ERROR_SUCCESS)
      continue;
    RegKey progKey;
    if (progKey.Open(RegRoot::HKCR, f.progId, KEY_READ) == ERROR_SUCCESS) progKey.GetString("", &f.name);
    foreign.push_back(std::move(f));
  }
  return foreign;
}

bool RestoreProgId(const ForeignProgId& f) {
  RegKey key, clsid;
  return key.Create(RegRoot::HKCR, f.progId) == ERROR_SUCCESS && key.SetString("", f.name) == ERROR_SUCCESS &&
         clsid.Create(RegRoot::HKCR, f.progId + "\\CLSID") == ERROR_SUCCESS &&
         clsid.SetString("", f.clsid) == ERROR_SUCCESS;
}

}  // namespace

std::span<const EngineClassInfo> EngineClasses() { return kClasses; }

const EngineClassInfo* FindEngineClass(std::string_view className) {
  for (const auto& c : kClasses)
    if (className == c.className) return &c;
  return nullptr;
}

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

ole::ComPtr<ole::Dispatch> HandOutWith(ClassMaker maker, ole::FacadeTarget* target, int32_t owns) {
  if (!maker) return nullptr;
  ole::ComPtr<ole::Dispatch> object = maker();
  ole::Facade* facade = object ? object->AsFacade() : nullptr;
  if (!facade) return nullptr;
  facade->Attach(target, owns);
  return object;
}

}  // namespace

ole::ComPtr<ole::Dispatch> HandOutFacade(std::string_view className, ole::FacadeTarget* target, int32_t owns) {
  if (!target) return nullptr;
  return HandOutWith(FindClassMaker(className), target, owns);
}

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

std::vector<ole::ClassObjectRow> EngineClassRows() {
  std::vector<ole::ClassObjectRow> rows;
  for (const auto& c : kClasses) {
    std::string name = c.className;
    rows.emplace_back(c.clsid, c.progId, [name]() -> ole::ComPtr<ole::Unknown> {
      ClassMaker maker = FindClassMaker(name);
      if (!maker) throw ole::OleException(CLASS_E_CLASSNOTAVAILABLE, name + " is not available");
      return ole::ComPtr<ole::Unknown>(maker());
    });
  }
  return rows;
}

HResult EngineRegisterServer(ModuleHandle module) {
  // A ProgID that names another registered server's class keeps naming it
  // (the SEF engine serves some of the same names); this library's classes
  // stay reachable by their class ids.
  std::vector<ForeignProgId> foreign = ForeignProgIds();
  bool classes = ole::UpdateRegistryAll(module, true);
  for (const ForeignProgId& f : foreign) classes = RestoreProgId(f) && classes;
  bool interfaces = WriteInterfaceKey(kEventsIid, "_DediEngineEvents");
  for (const auto& c : kClasses)
    interfaces = WriteInterfaceKey(c.iid, std::string("I") + (c.className + 1)) && interfaces;
  if (!classes || !interfaces) return SELFREG_E_CLASS;
  ole::TypeLibInfo info = TypeLib();
  if (Failed(ole::RegisterTypeLib(info, FolderOf(GetModuleFileName(module)) + info.fileName))) return SELFREG_E_TYPELIB;
  return S_OK;
}

HResult EngineUnregisterServer(ModuleHandle module) {
  ole::TypeLibInfo info = TypeLib();
  if (Failed(ole::UnRegisterTypeLib(info.libid, info.major, info.minor, info.lcid))) return SELFREG_E_TYPELIB;
  if (!ole::UpdateRegistryAll(module, false)) return SELFREG_E_CLASS;
  for (const char* progId : kRemovedProgIds) RemoveProgIdKeys(progId);
  // Class keys of this library left without a ProgID that names them.
  for (const auto& c : kClasses) {
    RegKey key;
    if (key.Open(RegRoot::HKCR, "CLSID\\" + c.clsid.ToString() + "\\InprocServer32", KEY_READ) != ERROR_SUCCESS)
      continue;
    std::string path;
    bool ours = key.GetString("", &path) == ERROR_SUCCESS && path == GetModuleFileName(module);
    key.Close();
    if (ours) ole::DeleteClassesKeyTree("CLSID\\" + c.clsid.ToString());
  }
  for (const auto& c : kClasses) ole::DeleteClassesKeyTree("Interface\\" + c.iid.ToString());
  ole::DeleteClassesKeyTree("Interface\\" + kEventsIid.ToString());
  return S_OK;
}

}  // namespace tolvex::engine
