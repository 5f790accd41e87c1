#pragma once
// The automation facades of the SEF engine server: one class per kind of SEF
// record or section table, each over one model class. Their dispatch tables
// (member ids are the 1-based positions, a contract with the clients) are
// defined in sefAuto<area>.cpp and described in interface/sef_interface.txt.
#include <cstdint>
#include <string>

#include "Tolvex_SEF/automation/sefAutoBase.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

// An interface id of a facade's dispatch table, from its registry form.
constexpr ole::Guid Iid(const char* text) { return ole::MakeGuid(text); }

// The error record: a message code, its text and the section it belongs to.
// Nothing in this server fills one; CSefError describes its layout.
class CoError : public CInternalObject {
 public:
  explicit CoError(CsefEngine* engine) : CInternalObject(engine) {}
  int32_t code = 0;
  std::string message;
  std::string section;
};

#define TOLVEX_SEF_FACADE(Class, Model)           \
  class Model;                                    \
  class Class : public CSefFacade<Class, Model> { \
   public:                                        \
    static const ole::DispatchMap& Map();         \
  };

// Code lists (.CODES), also as seen from a segment or a transaction-set position.
TOLVEX_SEF_FACADE(CsefCodeTable, CoCodeTable)
TOLVEX_SEF_FACADE(CSefCode, CoCode)
TOLVEX_SEF_FACADE(CSefCodeImplement, CoCodeImplement)
TOLVEX_SEF_FACADE(CSefCodeImpUse, CoCodeImpUse)
TOLVEX_SEF_FACADE(CSefCodePart, CoCodePart)
TOLVEX_SEF_FACADE(CSefCodeValue, CoCodeValue)
TOLVEX_SEF_FACADE(CsefSegCode, CoSegCodeObj)
TOLVEX_SEF_FACADE(CsefSegCodeImplement, CoSegCodeImplementObj)
TOLVEX_SEF_FACADE(CsefSegCodePart, CoSegCodePartObj)
TOLVEX_SEF_FACADE(CsefSegCodeValue, CoSegCodeValueObj)
TOLVEX_SEF_FACADE(CsefSetsCode, CoSegCodeObj)
TOLVEX_SEF_FACADE(CsefSetsCodeImplement, CoSegCodeImplementObj)
TOLVEX_SEF_FACADE(CsefSetsCodePart, CoSegCodePartObj)
TOLVEX_SEF_FACADE(CsefSetsCodeValue, CoSegCodeValueObj)

// Elements (.ELMS) and composites (.COMS). A component facade fronts any
// element reference: a composite's own component or the component copy of a
// segment's composite position.
TOLVEX_SEF_FACADE(CsefElementTable, CoElementTable)
TOLVEX_SEF_FACADE(CSefElement, CoElement)
TOLVEX_SEF_FACADE(CsefCompositeTable, CoCompositeTable)
TOLVEX_SEF_FACADE(CsefComposite, CoComposite)
TOLVEX_SEF_FACADE(CsefComElement, CoSegEleObj)

// Segments (.SEGS), their positions (element references), masks and rules;
// semantic references.
TOLVEX_SEF_FACADE(CsefSegmentTable, CoSegmentTable)
TOLVEX_SEF_FACADE(CSefSegment, CoSegment)
TOLVEX_SEF_FACADE(CSefSegElement, CoSegEleObj)
TOLVEX_SEF_FACADE(CsefSegComposite, CoSegComposite)
TOLVEX_SEF_FACADE(CSefSegMasks, CoSegMasks)
TOLVEX_SEF_FACADE(CSefSegMask, CoSegMask)
TOLVEX_SEF_FACADE(CSefSegRelations, CoSegRelations)
TOLVEX_SEF_FACADE(CSefSegRelation, CoSegRelation)
TOLVEX_SEF_FACADE(CsefSemRefsTable, CoSemRefsTable)
TOLVEX_SEF_FACADE(CsefSemRef, CoSemRef)
TOLVEX_SEF_FACADE(CsefSemanticRule, CoSemanticRule)

// Transaction sets (.SETS).
TOLVEX_SEF_FACADE(CsefTransactionsetTable, CoTransactionsetTable)
TOLVEX_SEF_FACADE(CSefSets, CoSets)
TOLVEX_SEF_FACADE(CsefSetsSegment, CoSetsSegment)
TOLVEX_SEF_FACADE(CsefSetsSegElement, CoSetsSegElement)
TOLVEX_SEF_FACADE(CsefSetsComposite, CoSetsComposite)

// Texts, value lists, value references, object variables, private blocks and
// the .INI, .STD, .VER and error records. The four text record classes front
// records of one layout.
TOLVEX_SEF_FACADE(CsefTextSetsTable, CoTextSetsTable)
TOLVEX_SEF_FACADE(CsefTextSets, CoTextObj)
TOLVEX_SEF_FACADE(CsefTextSegsTable, CoTextSegsTable)
TOLVEX_SEF_FACADE(CsefTextSegs, CoTextObj)
TOLVEX_SEF_FACADE(CsefTextElmsTable, CoTextElmsTable)
TOLVEX_SEF_FACADE(CsefTextElms, CoTextObj)
TOLVEX_SEF_FACADE(CsefTextComsTable, CoTextComsTable)
TOLVEX_SEF_FACADE(CsefTextComs, CoTextObj)
TOLVEX_SEF_FACADE(CsefValListsTable, CoValListsTable)
TOLVEX_SEF_FACADE(CsefValList, CoValList)
TOLVEX_SEF_FACADE(CsefValRefsTable, CoValRefsTable)
TOLVEX_SEF_FACADE(CsefValRef, CoValRef)
TOLVEX_SEF_FACADE(CsefObjVarsTable, CoObjVarsTable)
TOLVEX_SEF_FACADE(CsefObjVar, CoObjVar)
TOLVEX_SEF_FACADE(CsefPrivate, CoPrivate)
TOLVEX_SEF_FACADE(CsefINI, CoINI)
TOLVEX_SEF_FACADE(CsefSTD, CoSTD)
TOLVEX_SEF_FACADE(CsefVER, CoVER)
TOLVEX_SEF_FACADE(CSefError, CoError)

#undef TOLVEX_SEF_FACADE

}  // namespace tolvex::sef
