/*
 * Ties the name of each listed facade class to its dispatch map and to two makers, one for an
 * empty facade and one for a facade over a model object. The rows live in one constant array;
 * lookups by name search it and return pointers into it, which stay valid for the life of the
 * program. The class factory rows come from joining the server's class list with this array by
 * name.
 */
#include "Tolvex_SEF/automation/sefAutoTable.h"

#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/engine/sefClasses.h"

namespace tolvex::sef {

namespace {

// Backs the class factories: the facade it makes has no model object behind it yet.
template <class F>
ole::ComPtr<ole::Dispatch> CreateEmpty() {
  return ole::ComPtr<ole::Dispatch>(ole::MakeObject<F>());
}

// The engine argument is unused but must stay, since the signature has to match FacadeMaker. The
// caller must choose the row whose class fits the model object.
template <class F>
ole::ComPtr<ole::Dispatch> MakeOver(CsefEngine* /*engine*/, CInternalObject* model) {
  return HandOut<F>(model);
}

// The name string and the three function pointers come from one token, so they cannot drift apart.
#define TOLVEX_SEF_FACADE_ROW(Class) \
  { #Class, &Class::Map, &CreateEmpty < Class>, &MakeOver < Class> }

const SefFacadeClass kFacades[] = {
    TOLVEX_SEF_FACADE_ROW(CsefCodeTable),
    TOLVEX_SEF_FACADE_ROW(CSefCode),
    TOLVEX_SEF_FACADE_ROW(CSefCodeImplement),
    TOLVEX_SEF_FACADE_ROW(CSefCodeImpUse),
    TOLVEX_SEF_FACADE_ROW(CSefCodePart),
    TOLVEX_SEF_FACADE_ROW(CSefCodeValue),
    TOLVEX_SEF_FACADE_ROW(CsefSegCode),
    TOLVEX_SEF_FACADE_ROW(CsefSegCodeImplement),
    TOLVEX_SEF_FACADE_ROW(CsefSegCodePart),
    TOLVEX_SEF_FACADE_ROW(CsefSegCodeValue),
    TOLVEX_SEF_FACADE_ROW(CsefSetsCode),
    TOLVEX_SEF_FACADE_ROW(CsefSetsCodeImplement),
    TOLVEX_SEF_FACADE_ROW(CsefSetsCodePart),
    TOLVEX_SEF_FACADE_ROW(CsefSetsCodeValue),
    TOLVEX_SEF_FACADE_ROW(CsefElementTable),
    TOLVEX_SEF_FACADE_ROW(CSefElement),
    TOLVEX_SEF_FACADE_ROW(CsefCompositeTable),
    TOLVEX_SEF_FACADE_ROW(CsefComposite),
    TOLVEX_SEF_FACADE_ROW(CsefComElement),
    TOLVEX_SEF_FACADE_ROW(CsefSegmentTable),
    TOLVEX_SEF_FACADE_ROW(CSefSegment),
    TOLVEX_SEF_FACADE_ROW(CSefSegElement),
    TOLVEX_SEF_FACADE_ROW(CsefSegComposite),
    TOLVEX_SEF_FACADE_ROW(CSefSegMasks),
    TOLVEX_SEF_FACADE_ROW(CSefSegMask),
    TOLVEX_SEF_FACADE_ROW(CSefSegRelations),
    TOLVEX_SEF_FACADE_ROW(CSefSegRelation),
    TOLVEX_SEF_FACADE_ROW(CsefSemRefsTable),
    TOLVEX_SEF_FACADE_ROW(CsefSemRef),
    TOLVEX_SEF_FACADE_ROW(CsefSemanticRule),
    TOLVEX_SEF_FACADE_ROW(CsefTransactionsetTable),
    TOLVEX_SEF_FACADE_ROW(CSefSets),
    TOLVEX_SEF_FACADE_ROW(CsefSetsSegment),
    TOLVEX_SEF_FACADE_ROW(CsefSetsSegElement),
    TOLVEX_SEF_FACADE_ROW(CsefSetsComposite),
    TOLVEX_SEF_FACADE_ROW(CsefTextSetsTable),
    TOLVEX_SEF_FACADE_ROW(CsefTextSets),
    TOLVEX_SEF_FACADE_ROW(CsefTextSegsTable),
    TOLVEX_SEF_FACADE_ROW(CsefTextSegs),
    TOLVEX_SEF_FACADE_ROW(CsefTextElmsTable),
    TOLVEX_SEF_FACADE_ROW(CsefTextElms),
    TOLVEX_SEF_FACADE_ROW(CsefTextComsTable),
    TOLVEX_SEF_FACADE_ROW(CsefTextComs),
    TOLVEX_SEF_FACADE_ROW(CsefValListsTable),
    TOLVEX_SEF_FACADE_ROW(CsefValList),
    TOLVEX_SEF_FACADE_ROW(CsefValRefsTable),
    TOLVEX_SEF_FACADE_ROW(CsefValRef),
    TOLVEX_SEF_FACADE_ROW(CsefObjVarsTable),
    TOLVEX_SEF_FACADE_ROW(CsefObjVar),
    TOLVEX_SEF_FACADE_ROW(CsefPrivate),
    TOLVEX_SEF_FACADE_ROW(CsefINI),
    TOLVEX_SEF_FACADE_ROW(CsefSTD),
    TOLVEX_SEF_FACADE_ROW(CsefVER),
    TOLVEX_SEF_FACADE_ROW(CSefError),
};

#undef TOLVEX_SEF_FACADE_ROW

}  // namespace

std::span<const SefFacadeClass> SefFacadeClasses() { return kFacades; }

// Compares text exactly, including case, and returns null for an unlisted name.
const SefFacadeClass* FindSefFacadeClass(const std::string& className) {
  for (const SefFacadeClass& c : kFacades)
    if (className == c.className) return &c;
  return nullptr;
}

std::vector<ole::ClassObjectRow> SefFacadeClassRows() {
  return ole::ServerClassRows(SefClasses(), [](const SefClassInfo& info) -> ole::CreateFunction {
    const SefFacadeClass* facade = FindSefFacadeClass(info.className);
    if (!facade) return nullptr;  // the engine: registered by the module itself
    // Copies the function pointer so that the returned closure holds no reference to locals of
    // this lambda, which are gone when a client asks for an object.
    auto create = facade->create;
    return [create] { return ole::ComPtr<ole::Unknown>(create()); };
  });
}

}  // namespace tolvex::sef
