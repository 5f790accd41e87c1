// Plugs the code model into the element table and the element positions of
// segments and composites.
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oDefinition.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegEleObj.h"
#include "Tolvex_SEF/model/oText.h"

namespace tolvex::sef {

namespace {

// Connects the code lists to the element table and to the positions that hold elements, by handing
// over function pointers during static initialisation. The functions receive base class pointers
// and find the concrete type with dynamic_cast, so a null or a record of another type does nothing
// or answers 0. A position's views are made on the first request, then kept by the position and
// used again.
bool IsCodeList(CoObject* record) { return dynamic_cast<CoCode*>(record) != nullptr; }

void LinkElement(CoObject* codeList, CoElement* element) {
  if (auto* code = dynamic_cast<CoCode*>(codeList)) code->SetElement(element);
}

int32_t MatchCodeText(CoObject* codeList, CoTextObj* text, int32_t* found) {
  auto* code = dynamic_cast<CoCode*>(codeList);
  return code ? code->MatchText(text, found) : 0;
}

// The kind of the owner picks the table: ".SEGS" gives the segment texts; another kind, or no
// owner, gives the composite texts.
CoTextTable* PositionTextTable(CoSegEleObj* position) {
  auto* doc = dynamic_cast<CSefDocument*>(position->GetDocument());
  if (!doc) return nullptr;
  CComposite* owner = position->GetOwner();
  if (owner && owner->GetKind() == ".SEGS") return doc->GetTextSegsTable();
  return doc->GetTextComsTable();
}

int32_t MakeCodeViews(CoSegEleObj* position, int32_t partition, const std::string& code, CInternalObject** partView,
                      CInternalObject** valueView) {
  // Cleared before the checks, so that an early return leaves null views behind its status 0.
  if (partView) *partView = nullptr;
  if (valueView) *valueView = nullptr;
  if (!position) return 0;
  CoElement* element = position->GetElement();
  CoCode* codeList = element ? dynamic_cast<CoCode*>(element->GetCode()) : nullptr;
  if (!codeList) return 0;
  auto* views = dynamic_cast<CoSegCodeObj*>(position->GetCodeViews());
  if (!views) {
    std::unique_ptr<CoSegCodeObj> made;
    CoSegCodeObj::ForPosition(made, position->GetEngine(), position->GetDocument(), position, false, codeList,
                              PositionTextTable(position));
    if (!made) return 0;
    // The raw pointer is taken before the move, after which made is empty and the position owns
    // the views.
    views = made.get();
    position->SetCodeViews(std::move(made));
  } else if (!views->GetCodeList()) {
    // The code list it showed is gone: show the element's present one.
    views->SetSegmentContext(position->GetDocument(), position, codeList, PositionTextTable(position));
  }
  // MakeValueView fills pointers of the concrete types, which cannot stand in for
  // CInternalObject**, hence the locals.
  CoSegCodePartObj* part = nullptr;
  CoSegCodeValueObj* value = nullptr;
  int32_t status = views->MakeValueView(partition, code, &part, &value);
  if (partView) *partView = part;
  if (valueView) *valueView = value;
  return status;
}

int32_t MatchViewText(CInternalObject* codeViews, CoTextObj* text, int32_t* found) {
  auto* views = dynamic_cast<CoSegCodeObj*>(codeViews);
  return views ? views->MatchText(text, found) : 0;
}

// Initialising this constant runs the lambda, which fills each hook table completely before
// handing it over.
const bool registered = [] {
  ElementCodeHooks elementHooks;
  elementHooks.isCodeList = &IsCodeList;
  elementHooks.linkElement = &LinkElement;
  elementHooks.matchText = &MatchCodeText;
  SetElementCodeHooks(elementHooks);
  CodeViewHooks viewHooks;
  viewHooks.makeCodeViews = &MakeCodeViews;
  viewHooks.matchText = &MatchViewText;
  SetCodeViewHooks(viewHooks);
  return true;
}();

}  // namespace

// Whether the hooks are in place (they are from static initialisation on).
bool CodeHooksRegistered() { return registered; }

}  // namespace tolvex::sef
