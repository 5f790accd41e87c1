/*
 * Puts the guideline tables and the step table behind automation objects. Each class pairs a
 * dispatch map, built on the first call of Map(), with a typed accessor M() to the table it
 * fronts. A client call lands in a map entry, passes through GuardedMember and is forwarded to the
 * table, or answered with 0 or no object when M() is null. The four guideline tables come from a
 * guide object through the HandOut functions. The sets table also carries an owner, needed to load
 * a set, which HandOutSetsTable gives it after attaching the table.
 */
#include "Tolvex/automation/SefTables.h"

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/ImpGuideMgr/InternalTables.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/ole/facade.h"

namespace tolvex::engine {

namespace {

using Obj = ole::ComPtr<ole::Dispatch>;

// The edge of a member: a dispatch exception goes on; any other exception
// is logged and becomes the general exception of the member.
template <class Body>
auto GuardedMember(const char* where, Body&& body) -> decltype(body()) {
  // The body's own return type becomes the result type, so both branches of a member's conditional
  // must agree: 0 beside a count, an empty Obj beside an object.
  return ole::GuardedCall(
      where, [](const std::exception& e, const char* w) { ErrorHandler(e, w); },
      [where] {
        // Built only when a body fails with something other than a dispatch exception; for the
        // count of the codes table the text reads "General exception in CSefCodeTable::Count".
        return ole::DispatchException(codes::kGeneralException, std::string("General exception in ") + where);
      },
      body);
}

// Answers GUID_NULL for a class name that FindEngineClass does not know, so the map is still
// built, with a null interface id.
ole::Guid InterfaceOf(const char* className) {
  const EngineClassInfo* info = FindEngineClass(className);
  return info ? info->iid : ole::GUID_NULL;
}

}  // namespace

// ---------------------------------------------------------------- codes

CSefCodeTable::CSefCodeTable() : CCmdTargetStub(Map()) {}
// Asked afresh in each member instead of being kept, so a table detached between two calls is
// noticed at the next one.
CInternalCodesTable* CSefCodeTable::M() const { return GetInternalAs<CInternalCodesTable>(); }

// The constructor passes this map to the base class before the object is complete, which works
// because the map is static and belongs to no instance; each entry receives its object as s when
// it is called.
const ole::DispatchMap& CSefCodeTable::Map() {
  using S = CSefCodeTable;
  // Initialised once, on the first call, so the returned reference stays valid for all objects of
  // the class. The numbers at the ends of the entries follow the order of registration.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<S>({InterfaceOf("CSefCodeTable")})
          .PropertyGet("Count",
                       [](S& s) {
                         return GuardedMember("CSefCodeTable::Count", [&] { return s.M() ? s.M()->GetCount() : 0; });
                       })  // 1
          .Method("Codes",
                  [](S& s, const ole::Variant& key) {
                    return GuardedMember("CSefCodeTable::Codes", [&] { return s.M() ? s.M()->GetCodes(key) : Obj(); });
                  })  // 2
          .Build();
  return map;
}

// ---------------------------------------------------------------- elements

CSefElementTable::CSefElementTable() : CCmdTargetStub(Map()) {}
CInternalElementsTable* CSefElementTable::M() const { return GetInternalAs<CInternalElementsTable>(); }

const ole::DispatchMap& CSefElementTable::Map() {
  using S = CSefElementTable;
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<S>({InterfaceOf("CSefElementTable")})
          .PropertyGet("Count",
                       [](S& s) {
                         return GuardedMember("CSefElementTable::Count", [&] { return s.M() ? s.M()->GetCount() : 0; });
                       })  // 1
          .Method("Elements",
                  [](S& s, const ole::Variant& key) {
                    // The key stays a Variant all the way to the table; nothing here looks inside
                    // it.
                    return GuardedMember("CSefElementTable::Elements",
                                         [&] { return s.M() ? s.M()->GetElements(key) : Obj(); });
                  })  // 2
          .Build();
  return map;
}

// ---------------------------------------------------------------- composites

CSefCompElementTable::CSefCompElementTable() : CCmdTargetStub(Map()) {}
CInternalCompositesTable* CSefCompElementTable::M() const { return GetInternalAs<CInternalCompositesTable>(); }

const ole::DispatchMap& CSefCompElementTable::Map() {
  using S = CSefCompElementTable;
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<S>({InterfaceOf("CSefCompElementTable")})
          .PropertyGet("Count",
                       [](S& s) {
                         return GuardedMember("CSefCompElementTable::Count",
                                              [&] { return s.M() ? s.M()->GetCount() : 0; });
                       })  // 1
          .Method("CompositeElements",
                  [](S& s, const ole::Variant& key) {
                    return GuardedMember("CSefCompElementTable::CompositeElements",
                                         [&] { return s.M() ? s.M()->GetCompositeElements(key) : Obj(); });
                  })  // 2
          .Build();
  return map;
}

// ---------------------------------------------------------------- segments

CSefSegmentTable::CSefSegmentTable() : CCmdTargetStub(Map()) {}
CInternalSegmentsTable* CSefSegmentTable::M() const { return GetInternalAs<CInternalSegmentsTable>(); }

const ole::DispatchMap& CSefSegmentTable::Map() {
  using S = CSefSegmentTable;
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<S>({InterfaceOf("CSefSegmentTable")})
          .PropertyGet("Count",
                       [](S& s) {
                         return GuardedMember("CSefSegmentTable::Count", [&] { return s.M() ? s.M()->GetCount() : 0; });
                       })  // 1
          .Method("Segments",
                  [](S& s, const std::string& id) {
                    // Segments are found by a string id, unlike the Variant keys of the codes,
                    // elements and composites.
                    return GuardedMember("CSefSegmentTable::Segments",
                                         [&] { return s.M() ? s.M()->GetSegments(id) : Obj(); });
                  })  // 2
          .Build();
  return map;
}

// ---------------------------------------------------------------- sets

CSefSetsTable::CSefSetsTable() : CCmdTargetStub(Map()) {}
CInternalSetsTable* CSefSetsTable::M() const { return GetInternalAs<CInternalSetsTable>(); }

// Returns 1 when the set was loaded and 0 when there is no table or no owner to ask. A failed load
// is raised, so 0 does not mean that the owner tried and failed.
int32_t CSefSetsTable::LoadTransactionSet(const std::string& agency, const std::string& version,
                                          const std::string& setId) {
  // Testing the table as well as the owner keeps a detached object from calling through its bare
  // owner pointer.
  if (!M() || !owner_) return 0;
  // Zero is the only success. Any other code is raised with the owner's last error text, so 12198,
  // which the interchange operations turn into an empty value, would be an exception here.
  if (uint32_t r = owner_->LoadTransactionSet(agency, version, setId))
    throw ole::DispatchException(r, owner_->LastErrorText());
  return 1;
}

const ole::DispatchMap& CSefSetsTable::Map() {
  using S = CSefSetsTable;
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<S>({InterfaceOf("CSefSetsTable")})
          .PropertyGet("Count",
                       [](S& s) {
                         // The count is that of the segment references in the step table, not of
                         // transaction sets.
                         return GuardedMember("CSefSetsTable::Count",
                                              [&] { return s.M() ? s.M()->SegmentReferenceCount() : 0; });
                       })  // 1
          .Method("SegmentReferences",
                  [](S& s, const ole::Variant& index) {
                    return GuardedMember("CSefSetsTable::SegmentReferences",
                                         [&] { return s.M() ? s.M()->GetSegmentReferences(index) : Obj(); });
                  })  // 2
          .Method("LoadTransactionSet",
                  [](S& s, const std::string& agency, const std::string& version, const std::string& setId) {
                    // A load failure is already a dispatch exception, so the guard lets it through
                    // with the owner's code and text intact.
                    return GuardedMember("CSefSetsTable::LoadTransactionSet",
                                         [&] { return s.LoadTransactionSet(agency, version, setId); });
                  })  // 3
          .Build();
  return map;
}

// ---------------------------------------------------------------- hand-out

ole::ComPtr<ole::Dispatch> HandOutCodeTable(CImpGuideObject* guide) {
  // The facade only fronts the table, so the table must stay alive for as long as the facade is
  // attached to it.
  return guide ? ole::HandOut<CSefCodeTable>(guide->CodesTable()) : nullptr;
}
ole::ComPtr<ole::Dispatch> HandOutElementTable(CImpGuideObject* guide) {
  return guide ? ole::HandOut<CSefElementTable>(guide->ElementsTable()) : nullptr;
}
ole::ComPtr<ole::Dispatch> HandOutCompElementTable(CImpGuideObject* guide) {
  return guide ? ole::HandOut<CSefCompElementTable>(guide->CompositesTable()) : nullptr;
}
ole::ComPtr<ole::Dispatch> HandOutSegmentTable(CImpGuideObject* guide) {
  return guide ? ole::HandOut<CSefSegmentTable>(guide->SegmentsTable()) : nullptr;
}
ole::ComPtr<ole::Dispatch> HandOutSetsTable(CInternalSetsTable* table, SetsTableOwner* owner) {
  // The object is built step by step because it needs an owner besides its table. A null owner is
  // accepted: Count and SegmentReferences still work, and LoadTransactionSet answers 0.
  if (!table) return nullptr;
  ole::ComPtr<CSefSetsTable> facade = ole::MakeObject<CSefSetsTable>();
  facade->Attach(table, 0);
  // Kept as a bare pointer, so the owner must live as long as this object can still load sets
  // through it.
  facade->SetOwner(owner);
  // Moving passes the local reference on to the returned pointer, which leaves the caller with the
  // one reference.
  return ole::ComPtr<ole::Dispatch>(std::move(facade));
}

}  // namespace tolvex::engine
