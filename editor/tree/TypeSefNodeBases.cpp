/*
 * Holds the data that families of tree nodes have in common and turns the numbers they store into
 * model objects. Nodes that refer to the model work with table numbers; their Resolve methods
 * fetch the engine's table at the moment of the call and look the number up through
 * ResolveTableItem, with a type check where a particular class is wanted. Along the chain from
 * item to print node, CopyFrom copies the level's own fields and then calls its base. Layout nodes
 * keep a second list of children beside the printable ones, and both lists together decide who
 * deletes a child.
 */
#include "editor/tree/TypeSefNodeBases.h"

#include <algorithm>

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/SefCore_Global/ModelBases.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "editor/SefCore_SEMREF/oSemRef.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "editor/tree/NodeKinds.h"

namespace tolvex::korvantide {
namespace {
// An element use's position is padded to two characters.
constexpr size_t kPositionWidth = 2;

// An object of another class counts as not found. out is written on success alone, so a caller's
// pointer keeps its former value on failure.
template <class T>
int32_t ResolveAs(const editor::CoObjectTable* table, int32_t number, T** out) {
  editor::CoObject* found = nullptr;
  const int32_t result = ResolveTableItem(table, number, &found);
  if (result < 0) return result;
  auto* typed = dynamic_cast<T*>(found);
  if (!typed) return kNodeNotFound;
  *out = typed;
  return 0;
}
}  // namespace

// A null table is an ordinary input: the Resolve methods pass nullptr when the node has no engine.
int32_t ResolveTableItem(const editor::CoObjectTable* table, int32_t number, editor::CoObject** out) {
  if (!table) return kNodeNotFound;
  editor::CoObject* found = table->GetItemByNumNoError(number);
  if (!found) return kNodeNotFound;
  *out = found;
  return 0;
}

void CTypeSefItemNode::CopyFrom(const CTypeSefItemNode& source) {
  setId_ = source.setId_;
  setText_ = source.setText_;
  segmentRefPosition_ = source.segmentRefPosition_;
  segmentText_ = source.segmentText_;
  compositePosition_ = source.compositePosition_;
  compositeText_ = source.compositeText_;
  elementPosition_ = source.elementPosition_;
  pathText_ = source.pathText_;
}

// CopyFrom is not virtual and hides the one of the base, so the static type at the call decides
// how much is copied: through a CTypeSefItemNode the notes stay as they are.
void CTypeSefNotesNode::CopyFrom(const CTypeSefNotesNode& source) {
  notes_ = source.notes_;
  CTypeSefItemNode::CopyFrom(source);
}

void CTypeSefRefNode::CopyFrom(const CTypeSefRefNode& source) {
  referenceId_ = source.referenceId_;
  refTexts_ = source.refTexts_;
  CTypeSefNotesNode::CopyFrom(source);
}

void CTypeSefDictNode::CopyFrom(const CTypeSefDictNode& source) {
  dictText_ = source.dictText_;
  dictNumber_ = source.dictNumber_;
  CTypeSefRefNode::CopyFrom(source);
}

void CTypeSefPrintNode::CopyFrom(const CTypeSefPrintNode& source) {
  printTexts_ = source.printTexts_;
  CTypeSefDictNode::CopyFrom(source);
}

CTypeSefLayoutNode::CTypeSefLayoutNode(CTypeSefTreeView* view, CTypeSefViewer* viewer, int32_t kind, int32_t menu)
    : CTypeSefPrintNode(view, kind, menu), CTypeSefPrintItem(viewer) {}

// Runs before the destructor of CTypeSefPrintItem, which deletes the printable children, so the
// pointers in both lists are still valid here. Deleting a child found in both would free it twice.
CTypeSefLayoutNode::~CTypeSefLayoutNode() {
  // A layout child that is also a printable child goes with those.
  const std::vector<CTypeSefPrintItem*>& printed = GetChildItems();
  for (CTypeSefLayoutNode* child : layoutChildren_) {
    // The view is told while the item handle can still be read, also for a child that the base
    // destructor deletes later.
    if (GetView() && child->GetItem() != ui::TVI_NULL) GetView()->ForgetNode(child->GetItem());
    // The printable list holds CTypeSefPrintItem addresses; as a second base, that part may lie at
    // another address than the node itself.
    const CTypeSefPrintItem* asItem = child;
    if (std::find(printed.begin(), printed.end(), asItem) == printed.end()) delete child;
  }
}

// Hands the child over to this node, whose destructor frees it. Add a child once only: a second
// entry would be deleted again.
void CTypeSefLayoutNode::AddLayoutChild(CTypeSefLayoutNode* child) {
  child->SetLayoutHeld(true);
  layoutChildren_.push_back(child);
}

// Needs this node's own tree item first, as the children hang below it. It can be called again
// after more children were added, since those with an item are not inserted twice.
void CTypeSefLayoutNode::InsertChildren() {
  if (!GetView() || GetItem() == ui::TVI_NULL) return;
  for (CTypeSefLayoutNode* child : layoutChildren_) {
    // Set before the insertion and from the child's present list, so a child must have its own
    // layout children by then to be marked as expandable.
    child->SetHasChildren(child->GetLayoutChildren().empty() ? 0 : 1);
    if (child->GetItem() == ui::TVI_NULL) GetView()->InsertNode(GetItem(), child, true);
  }
}

void CTypeSefLayoutNode::ExpandAll() {
  ExpandItem();
  for (CTypeSefLayoutNode* child : layoutChildren_) child->ExpandAll();
}

// Pads with leading zeros: "7" becomes "07", an empty position "00", and "12" or "123" stay as
// they are.
std::string CTypeSefElementUseNode::GetUseLabel() const {
  std::string padded = position;
  if (padded.size() < kPositionWidth) padded.insert(0, kPositionWidth - padded.size(), '0');
  return padded + ".  " + elementId + ", " + GetNote(NoteKind::kNameOrTitle) + "  [" + requirement + ", " + dataType +
         ", " + std::to_string(minimumLength) + ", " + std::to_string(maximumLength) + "]  ";
}

// Use this instead of assigning the public elementId, which would leave GetReferenceId at the
// earlier id.
void CTypeSefElementUseNode::SetElementId(const std::string& id) {
  elementId = id;
  SetReferenceId(id);
}

void CTypeSefObjVarNode::CopyFrom(const CTypeSefObjVarNode& source) {
  variableNumber_ = source.variableNumber_;
  itemNumber_ = source.itemNumber_;
  CTypeSefItemNode::CopyFrom(source);
}

int32_t CTypeSefObjVarNode::ResolveObjVar(editor::CoObject** out) const {
  editor::CoSefEngine* engine = GetSefEngine();
  return ResolveTableItem(engine ? engine->GetObjVarsTable() : nullptr, variableNumber_, out);
}

void CTypeSefSemRefNode::CopyFrom(const CTypeSefSemRefNode& source) {
  referenceNumber_ = source.referenceNumber_;
  ruleNumber_ = source.ruleNumber_;
  CTypeSefItemNode::CopyFrom(source);
}

int32_t CTypeSefSemRefNode::ResolveSemRef(editor::CoObject** out) const {
  editor::CoSefEngine* engine = GetSefEngine();
  return ResolveTableItem(engine ? engine->GetSemRefsTable() : nullptr, referenceNumber_, out);
}

// Takes two lookups, the reference by its number and then the rule within it. Only a negative
// status stops before the reference is used, so kNodeNotFound has to stay negative.
int32_t CTypeSefSemRefNode::ResolveSemanticRule(editor::CoSemanticRule** out) const {
  editor::CoSemRef* reference = nullptr;
  editor::CoSefEngine* engine = GetSefEngine();
  if (const int32_t r = ResolveAs(engine ? engine->GetSemRefsTable() : nullptr, referenceNumber_, &reference); r < 0)
    return r;
  editor::CoSemanticRule* rule = nullptr;
  // A success status with a null rule is treated as not found as well, so a result of 0 means that
  // out holds a rule.
  if (reference->GetSemanticRuleByNum(ruleNumber_, &rule) < 0 || !rule) return kNodeNotFound;
  *out = rule;
  return 0;
}

int32_t CTypeSefPrivateNode::ResolvePrivate(editor::CoPrivate** out) const {
  editor::CoSefEngine* engine = GetSefEngine();
  return ResolveAs(engine ? engine->GetPrivatesTable() : nullptr, GetBlockNumber(), out);
}

void CTypeSefValueNode::CopyFrom(const CTypeSefValueNode& source) {
  valueNumber_ = source.valueNumber_;
  listNumber_ = source.listNumber_;
}

int32_t CTypeSefValueNode::ResolveValList(editor::CoValList** out) const {
  editor::CoSefEngine* engine = GetSefEngine();
  return ResolveAs(engine ? engine->GetValListsTable() : nullptr, listNumber_, out);
}

CNodeLabel::CNodeLabel(CTypeSefTreeView* view, std::string text)
    : CTypeSefTreeNode(view, kKindLabel, kNoMenu), text_(std::move(text)) {}

// The returned reference is to label_, so a text given to SetText shows up in it only after the
// next call.
const std::string& CNodeLabel::GetLabel() {
  label_ = text_;
  return label_;
}

CNodeLayoutItem::CNodeLayoutItem(CTypeSefTreeView* view, CTypeSefViewer* viewer)
    : CTypeSefLayoutNode(view, viewer, kKindLayoutItem, kNoMenu) {}

// Draws nothing and moves y just past the page, from any height to 1001 for a bottom of 1000, so
// that no further line fits. It has no rest to carry over, hence more is 0.
int32_t CNodeLayoutItem::Paint(ui::DC&, const ui::Rect& page, int32_t, int32_t& y, int32_t& more) {
  y = page.bottom + 1;
  more = 0;
  return 0;
}

}  // namespace tolvex::korvantide
