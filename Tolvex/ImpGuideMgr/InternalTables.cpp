/*
 * Reads definitions from the guide's server tables by key, in two ways. The Lookup and Get methods
 * hand out the server's own object, while the Find methods copy an entry into a plain record on
 * first request and keep it for later calls. Both ways go through the bound CImpGuideObject, which
 * supplies the table and the entry. Lookup and Find report trouble by return code, whereas the Get
 * methods that take a key return null or throw a dispatch exception. Code lists also get an index,
 * against which values made of several partitions are matched.
 */
#include "Tolvex/ImpGuideMgr/InternalTables.h"

#include <algorithm>

#include "Tolvex/ImpGuideMgr/GuideHost.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"

namespace tolvex::engine {

namespace {

// Tests whether value splits into one value from each partition from i on. The last partition must
// match all that is left; earlier ones try each of their lengths and go on to the next choice when
// the rest fails. With partitions {A, AB} and {C}, "ABC" first takes "A", fails on "BC", then
// takes "AB" and matches "C". The index must not be empty.
bool MatchFrom(const std::vector<CodeListEntry::PartitionIndex>& index, size_t i, std::string_view value) {
  const CodeListEntry::PartitionIndex& part = index[i];
  if (i + 1 == index.size()) return part.values.find(value) != part.values.end();
  for (size_t length : part.lengths) {
    // Lengths are in ascending order, so the first one that is too long ends the search.
    if (length > value.size()) break;
    if (part.values.find(value.substr(0, length)) != part.values.end() && MatchFrom(index, i + 1, value.substr(length)))
      return true;
  }
  return false;
}

CodePartition ReadPartition(SefObject object) {
  CodePartition partition;
  SefCodePartDriver part(object);
  const int32_t count = part.Count();
  // The server's collections count from 1, here and in the other readers.
  for (int32_t i = 1; i <= count; ++i) {
    SefCodeValueDriver value(part.Values(i));
    partition.values.push_back(value.Value());
  }
  return partition;
}

std::vector<SyntaxRule> ReadRules(SefObject object) {
  std::vector<SyntaxRule> rules;
  SefRelationsDriver relations(object);
  const int32_t count = relations.Count();
  for (int32_t i = 1; i <= count; ++i) {
    SefRelationDriver relation(relations.Relation(i));
    // A relation the server does not give is left out, so a rule's index in the result can be
    // lower than its number on the server.
    if (!relation) continue;
    SyntaxRule rule;
    rule.name = relation.RelationId();
    const int32_t n = relation.Count();
    for (int32_t j = 1; j <= n; ++j) rule.positions.push_back(relation.RelationPosition(j));
    rules.push_back(std::move(rule));
  }
  return rules;
}

// An element or composite entry of a segment or composite definition.
ElementReference ReadReference(SefObject object, bool composite) {
  SefDefinitionElementDriver element(object);
  ElementReference ref;
  ref.elementId = element.ElementId();  // CompositeId on a composite entry
  ref.position = element.ElementPosition();
  ref.requirement = element.Requirement();
  ref.countDesc = element.CountDesc();
  ref.description = element.Description();
  ref.minLength = element.MinimumLength();
  ref.maxLength = element.MaximumLength();
  // The data type is asked for only on simple elements; a composite entry keeps the field's
  // default.
  if (!composite) ref.dataType = element.DataType();
  return ref;
}

}  // namespace

// Rebuilds the index from list.partitions, so it must run again after the partitions change. A
// partition without values makes the whole list match nothing, as MatchFrom needs a value from
// each one.
void CodeListEntry::BuildIndex() {
  index.clear();
  for (const CodePartition& p : list.partitions) {
    PartitionIndex pi;
    for (const std::string& v : p.values) {
      pi.values.insert(v);
      pi.lengths.push_back(v.size());
    }
    std::sort(pi.lengths.begin(), pi.lengths.end());
    // unique drops only neighbouring duplicates, so the sort has to come first. Values "1", "3"
    // and "12" give lengths 1, 1, 2 and then 1, 2, which spares MatchFrom from trying the same
    // prefix twice.
    pi.lengths.erase(std::unique(pi.lengths.begin(), pi.lengths.end()), pi.lengths.end());
    index.push_back(std::move(pi));
  }
}

// A list without partitions contains no value; the test also keeps MatchFrom from reading index[0]
// of an empty index.
bool CodeListEntry::Contains(std::string_view value) const { return !index.empty() && MatchFrom(index, 0, value); }

// Turns a key into the text used for lookups. Integers become plain decimal without leading zeros,
// so 98 gives "98" and not "098". For other types it returns false and leaves text untouched.
bool GuideKeyToText(const ole::Variant& key, std::string* text) {
  const ole::Variant& v = key.IsByRef() ? key.Deref() : key;
  switch (v.vt()) {
    case ole::VT_I2: *text = std::to_string(v.i2()); return true;
    case ole::VT_I4: *text = std::to_string(v.i4()); return true;
    case ole::VT_BSTR: *text = v.bstr(); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- common

void CInternalGuideTable::Bind(GuideHost* engine, CImpGuideObject* guide) {
  engine_ = engine;
  guide_ = guide;
  // Records kept so far were read through the previous guide and must not answer for the new one.
  ClearCache();
}

std::string CInternalGuideTable::KeyText(const ole::Variant& key) {
  std::string text;
  if (GuideKeyToText(key, &text)) return text;
  // The error is reported first because the exception below takes its text from the engine's last
  // guide error.
  if (engine_) engine_->ReportGuideError(codes::kGuideKeyType, kSeverityError, {});
  throw ole::DispatchException(codes::kGuideKeyType, engine_ ? engine_->LastGuideErrorText() : std::string());
}

// Does not return: it throws in every case, which is why callers have no return statement after
// it.
void CInternalGuideTable::GeneralException(const char* where, const std::exception& e) {
  if (engine_) engine_->GuideException(where, e.what());
  throw ole::DispatchException(codes::kGeneralException, std::string("General exception in ") + where);
}

// A result of 0 can mean no guide, no table or an empty table; callers cannot tell these apart.
int32_t CInternalGuideTable::CountOf(uint32_t (CImpGuideObject::*getter)(SefObject*)) {
  if (!guide_) return 0;
  SefObject table;
  if ((guide_->*getter)(&table) != 0) return 0;
  return SefTableDriver(table).Count();
}

// The return code tells whether the lookup worked, and found whether the key exists: an unknown
// key gives 0 with found 0. Both driver and found may be null when the caller does not need them.
uint32_t CInternalGuideTable::LookupIn(uint32_t (CImpGuideObject::*getter)(SefObject*), const char* where,
                                       const ole::Variant& key, ole::DispatchDriver* driver, int32_t* found) {
  if (found) *found = 0;
  if (!guide_) return codes::kGuideNoTable;
  try {
    SefObject table;
    if (uint32_t r = (guide_->*getter)(&table)) return r;
    SefTableDriver driverOfTable(table);
    SefObject definition = guide_->TableEntry(driverOfTable, key);
    if (!definition) return 0;
    if (found) *found = 1;
    // Detach gives up the reference held here, so the driver takes it over without a further
    // count.
    if (driver) driver->AttachDispatch(definition.Detach(), true);
    return 0;
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException(where, e.what());
    return codes::kFrameworkException;
  }
}

SefObject CInternalGuideTable::DefinitionOf(TableGetter getter, const char* lookupName, const char* memberName,
                                            const ole::Variant& key) {
  // Converted outside the try block, so a bad key type leaves with its own error code and is not
  // reported again as a general exception.
  std::string text = KeyText(key);
  try {
    ole::DispatchDriver driver;
    int32_t found = 0;
    // The return code is dropped on purpose of the interface: a failed lookup leaves found at 0
    // and gives null, just like an unknown key.
    LookupIn(getter, lookupName, ole::Variant(text), &driver, &found);
    return found ? ole::ComPtr<ole::Dispatch>::Adopt(driver.DetachDispatch()) : nullptr;
  } catch (const ole::DispatchException&) {
    // Passed on unchanged, so the caller sees the original code; the handler below would replace
    // it with kGeneralException.
    throw;
  } catch (const std::exception& e) {
    GeneralException(memberName, e);
  }
}

// Shared path of the Find methods: a kept record is returned at once, otherwise the entry is
// fetched and read turns it into a Record. A null *out with a return of 0 means the server has no
// such entry. The record belongs to the table, so callers must not delete it.
template <class Record, class Map, class Read>
uint32_t CInternalGuideTable::FindKept(Map& kept, TableGetter getter, const char* where, std::string_view key,
                                       const Record** out, Read read) {
  *out = nullptr;
  if (kept.Find(key, out)) return 0;
  if (!guide_) return codes::kGuideNoTable;
  try {
    SefObject table;
    // Errors leave before Keep is reached, so a later call for the same key asks the server again.
    if (uint32_t r = (guide_->*getter)(&table)) return r;
    SefTableDriver tableDriver(table);
    std::unique_ptr<Record> record = read(guide_->TableEntry(tableDriver, ole::Variant(std::string(key))));
    *out = record.get();
    // *out was set beforehand because record is empty after the move. A null record for an unknown
    // key is passed to Keep as well.
    kept.Keep(key, std::move(record));
    return 0;
  } catch (const std::exception& e) {
    if (engine_) engine_->GuideException(where, e.what());
    return codes::kFrameworkException;
  }
}

// ---------------------------------------------------------------- codes

uint32_t CInternalCodesTable::LookupCodes(const std::string& key, SefObject* out) {
  *out = nullptr;
  ole::DispatchDriver driver;
  int32_t found = 0;
  uint32_t r =
      LookupIn(&CImpGuideObject::GetDispCodes, "CInternalCodesTable::LookupCodes", ole::Variant(key), &driver, &found);
  // Adopt takes over the reference that DetachDispatch releases from the driver, so the count
  // stays balanced.
  if (found) *out = ole::ComPtr<ole::Dispatch>::Adopt(driver.DetachDispatch());
  return r;
}

SefObject CInternalCodesTable::GetCodes(const ole::Variant& key) {
  std::string text = KeyText(key);
  try {
    SefObject out;
    // The return code is not looked at: a failed lookup leaves out null, the same answer as for an
    // unknown key.
    LookupCodes(text, &out);
    return out;
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    GeneralException("CInternalCodesTable::GetCodes", e);
  }
}

int32_t CInternalCodesTable::GetCount() { return CountOf(&CImpGuideObject::GetDispCodes); }

uint32_t CInternalCodesTable::FindCodeList(std::string_view elementId, const CodeListEntry** out) {
  return FindKept(lists_, &CImpGuideObject::GetDispCodes, "CInternalCodesTable::FindCodeList", elementId, out,
                  [&](SefObject entry) {
                    std::unique_ptr<CodeListEntry> kept;
                    SefCodeDriver code(entry);
                    // Returns the still empty pointer, which FindKept treats as a null record.
                    if (!code) return kept;
                    kept = std::make_unique<CodeListEntry>();
                    // The id is the key that was asked for, not one read back from the server.
                    kept->list.elementId = std::string(elementId);
                    const int32_t partitions = code.PartitionCount();
                    for (int32_t p = 1; p <= partitions; ++p)
                      kept->list.partitions.push_back(ReadPartition(code.Partitions(static_cast<int16_t>(p))));
                    const int32_t implementations = code.ImplementationCount();
                    for (int32_t k = 1; k <= implementations; ++k) {
                      SefCodeImplementDriver implement(code.Implements(k));
                      CodeImplementation impl;
                      // An implementation the server does not give is still added, empty, so that
                      // server number k stays at index k - 1.
                      if (implement) {
                        const int32_t uses = implement.UsesCount();
                        for (int32_t j = 1; j <= uses; ++j) {
                          SefCodeImpUseDriver use(implement.Uses(j));
                          if (use)
                            impl.uses.push_back({use.Transactionset(), use.SegmentOrdinal(), use.ElementOrdinal()});
                        }
                        // The number of partitions comes from the code list itself, so each
                        // implementation read has as many as the list, in the same order.
                        for (int32_t p = 1; p <= partitions; ++p)
                          impl.partitions.push_back(ReadPartition(implement.Partitions(p)));
                      }
                      kept->list.implementations.push_back(std::move(impl));
                    }
                    // Both indexes are built from the finished list, so they come after the uses
                    // and partitions have been read.
                    kept->list.IndexUses();
                    kept->BuildIndex();
                    return kept;
                  });
}

// Gives 1 for a listed value, 0 for an unlisted one and -1 when there is no list to judge by,
// either because the lookup failed or because the element has none. Callers must not take -1 for
// true.
int32_t CInternalCodesTable::IsCode(const std::string& elementId, std::string_view value) {
  const CodeListEntry* entry = nullptr;
  if (FindCodeList(elementId, &entry) != 0 || !entry) return -1;
  return entry->Contains(value) ? 1 : 0;
}

// ---------------------------------------------------------------- elements

uint32_t CInternalElementsTable::LookupElement(const std::string& key, ole::DispatchDriver* driver, int32_t* found) {
  return LookupIn(&CImpGuideObject::GetDispElements, "CInternalElementsTable::LookupElement", ole::Variant(key), driver,
                  found);
}

SefObject CInternalElementsTable::GetElements(const ole::Variant& key) {
  return DefinitionOf(&CImpGuideObject::GetDispElements, "CInternalElementsTable::LookupElement",
                      "CInternalElementsTable::GetElements", key);
}

int32_t CInternalElementsTable::GetCount() { return CountOf(&CImpGuideObject::GetDispElements); }

// Copies the fields out of the server's entry, so later calls for the same id need no server
// object.
uint32_t CInternalElementsTable::FindElement(std::string_view elementId, const ElementDefinition** out) {
  return FindKept(elements_, &CImpGuideObject::GetDispElements, "CInternalElementsTable::FindElement", elementId, out,
                  [](SefObject entry) {
                    std::unique_ptr<ElementDefinition> def;
                    SefElementDriver element(entry);
                    if (!element) return def;
                    def = std::make_unique<ElementDefinition>();
                    def->id = element.ElementId();
                    def->dataType = element.DataType();
                    def->minLength = element.MinimumLength();
                    def->maxLength = element.MaximumLength();
                    def->description = element.Description();
                    return def;
                  });
}

// ---------------------------------------------------------------- composites

uint32_t CInternalCompositesTable::LookupComposite(const std::string& key, ole::DispatchDriver* driver,
                                                   int32_t* found) {
  return LookupIn(&CImpGuideObject::GetDispCompElements, "CInternalCompositesTable::LookupComposite", ole::Variant(key),
                  driver, found);
}

SefObject CInternalCompositesTable::GetCompositeElements(const ole::Variant& key) {
  return DefinitionOf(&CImpGuideObject::GetDispCompElements, "CInternalCompositesTable::LookupComposite",
                      "CInternalCompositesTable::GetCompositeElements", key);
}

int32_t CInternalCompositesTable::GetCount() { return CountOf(&CImpGuideObject::GetDispCompElements); }

uint32_t CInternalCompositesTable::FindComposite(std::string_view compositeId, const CompositeDefinition** out) {
  return FindKept(composites_, &CImpGuideObject::GetDispCompElements, "CInternalCompositesTable::FindComposite",
                  compositeId, out, [](SefObject entry) {
                    std::unique_ptr<CompositeDefinition> def;
                    SefCompositeDriver composite(entry);
                    if (!composite) return def;
                    def = std::make_unique<CompositeDefinition>();
                    def->id = composite.CompositeId();
                    def->description = composite.Description();
                    const int32_t count = composite.Count();
                    // Missing components are skipped, so the index in components can differ from
                    // pos - 1; use the position stored in each reference. Components are read as
                    // simple elements, data type included.
                    for (int32_t pos = 1; pos <= count; ++pos)
                      if (SefObject component = composite.GetElements(pos))
                        def->components.push_back(ReadReference(component, false));
                    def->rules = ReadRules(composite.GetDependencies());
                    return def;
                  });
}

// ---------------------------------------------------------------- segments

uint32_t CInternalSegmentsTable::LookupSegment(const std::string& segmentId, ole::DispatchDriver* driver,
                                               int32_t* found) {
  return LookupIn(&CImpGuideObject::GetDispSegments, "CInternalSegmentsTable::LookupSegment", ole::Variant(segmentId),
                  driver, found);
}

// Asks through FindSegment, so a check also keeps the definition for later use. When exists is 0,
// the return code separates an unknown segment (0) from a failed lookup.
uint32_t CInternalSegmentsTable::SegmentExists(const std::string& segmentId, int32_t* exists) {
  *exists = 0;
  const SegmentDefinition* def = nullptr;
  uint32_t r = FindSegment(segmentId, &def);
  if (def) *exists = 1;
  return r;
}

SefObject CInternalSegmentsTable::GetSegments(const std::string& segmentId) {
  return DefinitionOf(&CImpGuideObject::GetDispSegments, "CInternalSegmentsTable::LookupSegment",
                      "CInternalSegmentsTable::GetSegments", ole::Variant(segmentId));
}

int32_t CInternalSegmentsTable::GetCount() { return CountOf(&CImpGuideObject::GetDispSegments); }

uint32_t CInternalSegmentsTable::FindSegment(std::string_view segmentId, const SegmentDefinition** out) {
  return FindKept(segments_, &CImpGuideObject::GetDispSegments, "CInternalSegmentsTable::FindSegment", segmentId, out,
                  [](SefObject entry) {
                    std::unique_ptr<SegmentDefinition> def;
                    SefSegmentDriver segment(entry);
                    if (!segment) return def;
                    def = std::make_unique<SegmentDefinition>();
                    def->id = segment.SegmentId();
                    def->description = segment.Description();
                    const int32_t count = segment.Count();
                    for (int32_t pos = 1; pos <= count; ++pos) {
                      // Asked for each position because a segment can mix both kinds, and
                      // ReadReference reads the data type only for simple elements.
                      const bool composite = segment.IsCompositeElement(pos) != 0;
                      if (SefObject element = segment.GetElements(pos))
                        def->elements.push_back(ReadReference(element, composite));
                    }
                    // Rules refer to elements by position number, so match them against each
                    // reference's position rather than its index, which shifts when an element is
                    // skipped above.
                    def->rules = ReadRules(segment.GetDependencies());
                    return def;
                  });
}

}  // namespace tolvex::engine
