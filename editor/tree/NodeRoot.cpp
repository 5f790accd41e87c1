/*
 * Keeps the root's child directories in step with the SEF model and builds the root's printable
 * children. Refresh makes .VER and .INI once, then walks kSections in order: each row asks the
 * engine whether its section shows, and the root's slot tells whether its item exists. From these
 * two answers the directory is made, kept or deleted. The slots in items_ are the only record of
 * what is in the tree, so they must change together with it. BuildPrintChildren works apart from
 * the slots.
 */
#include "editor/tree/NodeRoot.h"

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/tree/NodeIni.h"
#include "editor/tree/NodeSets.h"
#include "editor/tree/NodeTexts.h"
#include "editor/tree/NodeVersion.h"
#include "editor/tree/SectionNodes.h"

namespace tolvex::korvantide {
namespace {

using Engine = editor::CoSefEngine;

bool HasItems(editor::CTypeSection* table) { return TableCount(table) >= 1; }

// A section directory after .INI: when it shows and how it is made.
struct SectionRow {
  SectionSlot slot;
  // Asked again on each Refresh, so it has to read the model's present state.
  bool (*shown)(const Engine& engine);
  CTypeSefTreeNode* (*make)(CTypeSefTreeView* view, CTypeSefViewer* viewer, const Engine& engine);
  // Its Refresh runs also when it exists (an expanded directory shows an
  // item added from the root).
  bool refreshes;
};

// Fits nodes that need only the view; the viewer and engine parameters are there to match
// SectionRow::make.
template <class Node>
CTypeSefTreeNode* MakeSection(CTypeSefTreeView* view, CTypeSefViewer*, const Engine&) {
  return new Node(view);
}

CTypeSefTreeNode* MakeStds(CTypeSefTreeView* view, CTypeSefViewer*, const Engine& engine) {
  auto* node = new CNodeStds(view);
  // The flags must be in the node before Refresh calls UpdateHasChildren, which for .STD looks at
  // the node's copied flags and not at the model.
  node->SetFlags(engine.GetLoopSequenceFlag(), engine.GetRepeatingElementsFlag(), engine.GetFixedLengthFlag());
  return node;
}

CTypeSefTreeNode* MakeSets(CTypeSefTreeView* view, CTypeSefViewer* viewer, const Engine&) {
  return new CNodeSets(view, viewer);
}

bool StdShown(const Engine& e) {
  return e.GetLoopSequenceFlag() || e.GetRepeatingElementsFlag() || e.GetFixedLengthFlag();
}

// clang-format off
const SectionRow kSections[] = {
    {SectionSlot::kPrivate,  [](const Engine& e) { return HasItems(e.GetPrivatesTable()); },       &MakeSection<CNodePrivates>, false},
    {SectionSlot::kStd,      &StdShown,                                                              &MakeStds,                   false},
    {SectionSlot::kSets,     [](const Engine& e) { return HasItems(e.GetTransactionsetTable()); }, &MakeSets,                   false},
    {SectionSlot::kSegs,     [](const Engine& e) { return HasItems(e.GetSegmentTable()); },        &MakeSection<CNodeSegs>,     true},
    {SectionSlot::kComs,     [](const Engine& e) { return HasItems(e.GetCompositeTable()); },      &MakeSection<CNodeComs>,     false},
    {SectionSlot::kElms,     [](const Engine& e) { return HasItems(e.GetElementTable()); },        &MakeSection<CNodeElms>,     true},
    {SectionSlot::kCodes,    [](const Engine& e) { return HasItems(e.GetCodeTable()); },           &MakeSection<CNodeCodes>,    false},
    {SectionSlot::kValRefs,  [](const Engine& e) { return HasItems(e.GetValRefsTable()); },        &MakeSection<CNodeValRefs>,  false},
    {SectionSlot::kValLists, [](const Engine& e) { return HasItems(e.GetValListsTable()); },       &MakeSection<CNodeValList>,  false},
    {SectionSlot::kSemRefs,  [](const Engine& e) { return HasItems(e.GetSemRefsTable()); },        &MakeSection<CNodeSemRefs>,  false},
    {SectionSlot::kObjVars,  [](const Engine& e) { return HasItems(e.GetObjVarsTable()); },        &MakeSection<CNodeObjVars>,  false},
    {SectionSlot::kTextSets, [](const Engine& e) { return HasItems(e.GetTextSetsTable()); },       &MakeSection<CNodeTextSets>, false},
    {SectionSlot::kTextSegs, [](const Engine& e) { return HasItems(e.GetTextSegsTable()); },       &MakeSection<CNodeTextSegs>, false},
    {SectionSlot::kTextComs, [](const Engine& e) { return HasItems(e.GetTextComsTable()); },       &MakeSection<CNodeTextComs>, false},
    {SectionSlot::kTextElms, [](const Engine& e) { return HasItems(e.GetTextElmsTable()); },       &MakeSection<CNodeTextElms>, false},
};
// clang-format on

}  // namespace

CNodeRoot::CNodeRoot(CTypeSefTreeView* view, CTypeSefViewer* viewer)
    : CTypeSefLayoutNode(view, viewer, kKindRoot, kMenuRoot) {}

int32_t CNodeRoot::Expand() {
  RefreshRoot();
  return 0;
}

// Clears the slots without deleting any tree item. The next Refresh takes each section as missing
// and makes it anew, so the old items must be gone by then.
int32_t CNodeRoot::ResetChildren() {
  items_.fill(ui::TVI_NULL);
  return 0;
}

int32_t CNodeRoot::Refresh() {
  CTypeSefTreeView* view = GetView();
  Engine* engine = GetSefEngine();
  // Children hang under the root's own item, so before the root is in the tree this does nothing
  // and reports 0.
  if (!view || !engine || GetItem() == ui::TVI_NULL) return 0;
  if (Slot(SectionSlot::kVer) == ui::TVI_NULL) {
    auto* version = new CNodeVersion(view);
    version->SetVersionText(engine->GetVersion());
    version->UpdateHasChildren();
    view->InsertNode(GetItem(), version, true);
    Slot(SectionSlot::kVer) = version->GetItem();
  }
  if (Slot(SectionSlot::kIni) == ui::TVI_NULL) {
    auto* ini = new CNodeIni(view, GetViewer());
    ini->UpdateHasChildren();
    view->InsertNode(GetItem(), ini, true);
    Slot(SectionSlot::kIni) = ini->GetItem();
  }
  // The cursor is the last section known to be in the tree; a new one goes right after it. With
  // .SETS and .ELMS present and a first segment added, the cursor stands on .SETS when the segment
  // row comes, so .SEGS lands between them.
  ui::TreeItem cursor = Slot(SectionSlot::kIni);
  int32_t result = 0;
  for (const SectionRow& row : kSections) {
    const bool shown = row.shown(*engine);
    // A reference into items_, so the assignments below update the slot itself.
    ui::TreeItem& item = Slot(row.slot);
    if (shown && item == ui::TVI_NULL) {
      CTypeSefTreeNode* node = row.make(view, GetViewer(), *engine);
      node->UpdateHasChildren();
      view->InsertSiblingNode(node, cursor, false);
      item = node->GetItem();
      // Without an item the cursor stays on the previous section and the slot stays empty, so the
      // next Refresh tries again.
      if (item == ui::TVI_NULL) continue;
      cursor = item;
      if (row.refreshes) result = node->Refresh();
    } else if (shown) {
      cursor = item;
      CTypeSefTreeNode* node = nullptr;
      if (row.refreshes && view->LookupNode(item, &node) == 0 && node) result = node->Refresh();
    } else if (item != ui::TVI_NULL) {
      // The slot is emptied before the delete, so it no longer names the item while DeleteNode
      // runs.
      const ui::TreeItem gone = item;
      item = ui::TVI_NULL;
      result = view->DeleteNode(gone);
    }
  }
  // The result of the last Refresh or DeleteNode in the loop; a later row overwrites an earlier
  // one's.
  return result;
}

// The node is handed out before its children are built, so the caller has it even when the result
// is negative. It is not added to this root.
int32_t CNodeRoot::CreateIniNode(CNodeIni** out) {
  auto* ini = new CNodeIni(GetView(), GetViewer());
  *out = ini;
  return ini->BuildPrintChildren();
}

// Each child is added to the root before its own children are built. The results of those builds
// are not passed on; the return is 0 in both modes.
int32_t CNodeRoot::BuildPrintChildren(bool layout) {
  auto* ini = new CNodeIni(GetView(), GetViewer());
  AddChildItem(ini);
  if (layout) {
    ini->BuildLayoutChildren();
  } else {
    ini->BuildPrintChildren();
  }
  auto* sets = new CNodeSets(GetView(), GetViewer());
  AddChildItem(sets);
  if (layout) {
    AddLayoutChild(sets);
    sets->BuildLayoutChildren();
  } else {
    sets->BuildPrintChildren();
  }
  return 0;
}

}  // namespace tolvex::korvantide
