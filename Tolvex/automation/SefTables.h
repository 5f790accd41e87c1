#pragma once
// The guideline table objects a client gets from an interchange:
// Tolvex.sefCodeTable, sefElementTable, sefCompElementTable, sefSegmentTable
// (over the current guideline's tables) and sefSetsTable (over the
// interchange's step table). Each member forwards to the table it fronts and
// answers 0 or no object once detached; the objects it returns are the SEF
// engine's own.
#include <cstdint>
#include <string>

#include "Tolvex/frame/CmdTargetStub.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class CImpGuideObject;
class CInternalCodesTable;
class CInternalElementsTable;
class CInternalCompositesTable;
class CInternalSegmentsTable;
class CInternalSetsTable;

// What sefSetsTable's LoadTransactionSet needs of the interchange that owns
// the step table: load the set (selecting the previous guideline again on
// failure) and the engine's last error text.
class SetsTableOwner {
 public:
  virtual uint32_t LoadTransactionSet(const std::string& agency, const std::string& version,
                                      const std::string& setId) = 0;
  virtual std::string LastErrorText() = 0;

 protected:
  ~SetsTableOwner() = default;
};

class CSefCodeTable : public CCmdTargetStub {
 public:
  CSefCodeTable();
  static const ole::DispatchMap& Map();
  CInternalCodesTable* M() const;
};

class CSefElementTable : public CCmdTargetStub {
 public:
  CSefElementTable();
  static const ole::DispatchMap& Map();
  CInternalElementsTable* M() const;
};

class CSefCompElementTable : public CCmdTargetStub {
 public:
  CSefCompElementTable();
  static const ole::DispatchMap& Map();
  CInternalCompositesTable* M() const;
};

class CSefSegmentTable : public CCmdTargetStub {
 public:
  CSefSegmentTable();
  static const ole::DispatchMap& Map();
  CInternalSegmentsTable* M() const;
};

class CSefSetsTable : public CCmdTargetStub {
 public:
  CSefSetsTable();
  static const ole::DispatchMap& Map();
  CInternalSetsTable* M() const;
  void SetOwner(SetsTableOwner* owner) { owner_ = owner; }
  int32_t LoadTransactionSet(const std::string& agency, const std::string& version, const std::string& setId);

 private:
  SetsTableOwner* owner_ = nullptr;
};

// New objects over the guide object's tables (none without a guide object),
// the caller's one reference each, never owning the table.
ole::ComPtr<ole::Dispatch> HandOutCodeTable(CImpGuideObject* guide);
ole::ComPtr<ole::Dispatch> HandOutElementTable(CImpGuideObject* guide);
ole::ComPtr<ole::Dispatch> HandOutCompElementTable(CImpGuideObject* guide);
ole::ComPtr<ole::Dispatch> HandOutSegmentTable(CImpGuideObject* guide);
ole::ComPtr<ole::Dispatch> HandOutSetsTable(CInternalSetsTable* table, SetsTableOwner* owner);

}  // namespace tolvex::engine
