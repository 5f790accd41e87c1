#pragma once
// Dispatch drivers of the guideline servers (the SEF engine and the standard
// dictionary) and of the objects they hand out. Every member calls one fixed
// dispatch id; the ids are the servers' contract (the SEF engine's interface
// description lists them). Object results are new references the driver of
// the caller takes over; BOOL results read as 1 or 0.
//
//   SefEngineDriver sef;                      // created by ProgID
//   SefTableDriver codes(sef.GetCodeTable());
//   SefCodeDriver list(codes.GetByKey(ole::Variant("128")));
//
// A driver without an object answers empty results and calls nothing; a
// failed call throws (ole::DispatchException or ole::OleException).
#include <cstdint>
#include <string>

#include "platform/ole/driver.h"

namespace tolvex::engine {

using SefObject = ole::ComPtr<ole::Dispatch>;

#define TOLVEX_SEF_GET(name, R, id) \
  R name() { return Get<R>(id); }

// The SEF engine's Option and Property indexes the engine sets.
enum SefEngineOption : int16_t {
  kSefOptEngineClient = 3,  // set to 1 on every SEF engine the engine creates
};
enum SefEngineProperty : int16_t {
  kSefPropPromotion = 1,    // the engine's first code filter
  kSefPropSuppression = 2,  // and its second
};

class SefEngineDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(GetSegmentTable, SefObject, 5)
  TOLVEX_SEF_GET(GetElementTable, SefObject, 6)
  TOLVEX_SEF_GET(GetCompositeTable, SefObject, 7)
  TOLVEX_SEF_GET(GetTransactionsetTable, SefObject, 8)
  TOLVEX_SEF_GET(GetCodeTable, SefObject, 9)
  TOLVEX_SEF_GET(AgencyCode, std::string, 10)
  TOLVEX_SEF_GET(FunctionalGroupVersion, std::string, 11)
  int32_t Import(const std::string& file) { return Call<int32_t>(12, file); }
  void SetOption(int16_t id, int16_t value) { Put(13, id, value); }
  void SetProperty(int16_t id, const std::string& value) { Put(14, id, ole::Variant(value)); }
  TOLVEX_SEF_GET(StandardImplementation, std::string, 15)
  int32_t Close() { return Call<int32_t>(17); }
  int32_t LoadSet(const std::string& agency, const std::string& version, const std::string& set) {
    return Call<int32_t>(22, agency, version, set);
  }
  int32_t LoadControl(const std::string& agency, const std::string& version) {
    return Call<int32_t>(23, agency, version);
  }
  int32_t LoadVersion(const std::string& agency, const std::string& version) {
    return Call<int32_t>(24, agency, version);
  }
  std::string QueryLastVersion(const std::string& agency) { return Call<std::string>(38, agency); }
};

// The five table objects: CsefCodeTable, CsefElementTable, CsefCompositeTable,
// CsefSegmentTable, CsefTransactionsetTable.
class SefTableDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(Count, int32_t, 1)
  // GetCodes, GetElements, GetCompositeElements (VARIANT key), GetSegments,
  // GetTransactionset (text key).
  SefObject GetByKey(const ole::Variant& key) { return Call<SefObject>(2, key); }
  SefObject GetByKey(const std::string& key) { return Call<SefObject>(2, key); }
  SefObject GetTransactionsetByNum(int32_t n) { return Call<SefObject>(3, n); }
};

// CSefSets: one transaction set.
class SefSetsDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(Count, int32_t, 1)
  TOLVEX_SEF_GET(TransactionsetId, std::string, 2)
  SefObject GetSegmentReferences(const ole::Variant& sequence) { return Get<SefObject>(3, sequence); }
  int32_t IsLoopValid(const std::string& loop) { return Call<bool>(6, loop) ? 1 : 0; }
  std::string GetLoopKey(const std::string& loop) { return Call<std::string>(7, loop); }
  int32_t GetLoopArea(const std::string& loop) { return Call<int32_t>(11, loop); }
};

// CsefSetsSegment: one segment reference (a step) of a transaction set.
class SefSetsSegmentDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(Area, int32_t, 1)
  TOLVEX_SEF_GET(LoopLevel, int32_t, 3)
  TOLVEX_SEF_GET(Mask, std::string, 4)
  TOLVEX_SEF_GET(MaximumLoop, int32_t, 5)
  TOLVEX_SEF_GET(MaximumUse, int32_t, 6)
  TOLVEX_SEF_GET(Ordinal, int32_t, 7)
  TOLVEX_SEF_GET(Reference, std::string, 8)
  TOLVEX_SEF_GET(Requirement, std::string, 9)
  TOLVEX_SEF_GET(SegmentID, std::string, 10)
  TOLVEX_SEF_GET(Tag, std::string, 11)
  TOLVEX_SEF_GET(UserRequirement, std::string, 13)
  TOLVEX_SEF_GET(LoopSection, std::string, 14)
  TOLVEX_SEF_GET(Position, int32_t, 15)
  TOLVEX_SEF_GET(MaxUseCount, int32_t, 16)
  void SetMaxUseCount(int32_t v) { Put(16, v); }
  TOLVEX_SEF_GET(Sequence, int32_t, 17)
  TOLVEX_SEF_GET(MaximumUseDesc, std::string, 18)
  TOLVEX_SEF_GET(LoopRepeat, int32_t, 20)
  TOLVEX_SEF_GET(LoopRepeatDesc, std::string, 21)
  TOLVEX_SEF_GET(OrdinalNumberInStep, std::string, 22)
  TOLVEX_SEF_GET(CurrentLoop, std::string, 26)
  SefObject GetElementByPosition(int32_t position) { return Call<SefObject>(30, position); }
  int32_t IsCompositeElement(int32_t position) { return Call<bool>(31, position) ? 1 : 0; }
  TOLVEX_SEF_GET(LoopPosition, int32_t, 35)
};

// CsefSetsSegElement and CsefSetsComposite: an element or composite of a
// segment reference.
class SefSetsElementDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(ElementId, std::string, 1)
  TOLVEX_SEF_GET(Requirement, std::string, 2)
  TOLVEX_SEF_GET(MinimumLength, int32_t, 3)
  TOLVEX_SEF_GET(MaximumLength, int32_t, 4)
  TOLVEX_SEF_GET(DataType, std::string, 5)
  TOLVEX_SEF_GET(ElementPosition, std::string, 6)
  TOLVEX_SEF_GET(ElementDescription, std::string, 11)                                         // CsefSetsSegElement
  TOLVEX_SEF_GET(CompositeDescription, std::string, 10)                                       // CsefSetsComposite
  SefObject GetElementByPosition(int32_t position) { return Call<SefObject>(11, position); }  // composite
};

// CSefElement: an entry of the element table.
class SefElementDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(ElementId, std::string, 1)
  TOLVEX_SEF_GET(DataType, std::string, 2)
  TOLVEX_SEF_GET(MinimumLength, int32_t, 3)
  TOLVEX_SEF_GET(MaximumLength, int32_t, 4)
  TOLVEX_SEF_GET(Description, std::string, 5)
};

// CSefSegment: a segment definition.
class SefSegmentDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(SegmentId, std::string, 1)
  // position: a 4-byte integer from 1.
  SefObject GetElements(int32_t position) { return Call<SefObject>(6, position); }
  TOLVEX_SEF_GET(Description, std::string, 8)
  // Negative when the segment's syntax rules reject the present elements
  // ("[01][03]").
  int32_t CheckSyntaxRules(const std::string& present) { return Call<ole::SCode>(9, present).value; }
  TOLVEX_SEF_GET(Count, int32_t, 14)
  int32_t IsCompositeElement(int32_t position) { return Call<bool>(15, position) ? 1 : 0; }
  TOLVEX_SEF_GET(GetDependencies, SefObject, 18)
};

// CsefComposite: a composite definition.
class SefCompositeDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(CompositeId, std::string, 1)
  SefObject GetElements(int32_t position) { return Call<SefObject>(4, position); }
  TOLVEX_SEF_GET(Description, std::string, 6)
  TOLVEX_SEF_GET(Count, int32_t, 11)
  TOLVEX_SEF_GET(GetDependencies, SefObject, 14)
};

// CSefSegElement and CsefComElement: an element of a segment or composite
// definition.
class SefDefinitionElementDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(ElementId, std::string, 1)
  TOLVEX_SEF_GET(ElementPosition, std::string, 2)
  TOLVEX_SEF_GET(Requirement, std::string, 3)
  TOLVEX_SEF_GET(CountDesc, std::string, 8)
  TOLVEX_SEF_GET(Description, std::string, 9)
  TOLVEX_SEF_GET(MinimumLength, int32_t, 10)
  TOLVEX_SEF_GET(MaximumLength, int32_t, 11)
  TOLVEX_SEF_GET(GetSemanticReference, SefObject, 17)  // CsefComElement
  TOLVEX_SEF_GET(DataType, std::string, 18)
};

// CSefSegRelations and CSefSegRelation: syntax rules.
class SefRelationsDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(Count, int32_t, 1)
  SefObject Relation(int32_t n) { return Get<SefObject>(2, n); }
};
class SefRelationDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(RelationId, std::string, 1)
  TOLVEX_SEF_GET(Count, int32_t, 4)
  std::string RelationPosition(int32_t n) { return Get<std::string>(5, n); }
};

// CSefCode (the code list of one element), its implementations, their uses,
// partitions and values.
class SefCodeDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  SefObject Implements(int32_t n) { return Call<SefObject>(2, n); }
  SefObject Partitions(int16_t n) { return Call<SefObject>(3, n); }
  TOLVEX_SEF_GET(PartitionCount, int32_t, 5)
  TOLVEX_SEF_GET(ImplementationCount, int32_t, 6)
};
class SefCodeImplementDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  SefObject Uses(int32_t n) { return Get<SefObject>(4, n); }
  SefObject Partitions(int32_t n) { return Get<SefObject>(5, n); }
  TOLVEX_SEF_GET(UsesCount, int32_t, 6)
};
class SefCodeImpUseDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(Transactionset, std::string, 2)
  TOLVEX_SEF_GET(SegmentOrdinal, std::string, 3)
  TOLVEX_SEF_GET(ElementOrdinal, std::string, 4)
};
class SefCodePartDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  // 1-based; throws when the lookup fails.
  SefObject Values(int32_t n) { return Get<SefObject>(3, n); }
  TOLVEX_SEF_GET(Count, int32_t, 4)
};
class SefCodeValueDriver : public ole::DispatchDriver {
 public:
  using ole::DispatchDriver::DispatchDriver;
  TOLVEX_SEF_GET(Value, std::string, 4)
};

#undef TOLVEX_SEF_GET

}  // namespace tolvex::engine
