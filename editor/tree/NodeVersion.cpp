/*
 * Runs the .VER and .STD directories and their commands. The .STD node works on a copy of the
 * three flags: LoadFlags fills it from the engine, the dialog or a removal changes it, WriteFlags
 * stores it back, and SyncFlagItems then fits the child items to it. That order matters, because
 * SyncFlagItems decides from the engine, not from the copy, whether the whole directory has to go.
 */
#include "editor/tree/NodeVersion.h"

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/dialogs/InformationDialogs.h"
#include "editor/tree/NodeDialogs.h"
#include "platform/base/text.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {

const std::string& CNodeVersion::GetLabel() {
  label_ = "Version (.VER " + version_ + ")";
  return label_;
}

const std::string& CNodeStds::GetLabel() {
  label_ = "Standard Specific (.STD)";
  return label_;
}

void CNodeStds::SetFlags(bool loopSequence, bool repeatingElements, bool fixedLength) {
  loopSequence_ = loopSequence;
  repeatingElements_ = repeatingElements;
  fixedLength_ = fixedLength;
}

// ---- .STD and .VER commands ----

namespace {
// Indexed by StdFlagIndex, so the order must stay LS, RE, FX.
constexpr const char* kShortNames[kStdFlagCount] = {"LS", "RE", "FX"};
}  // namespace

const std::string& CNodeStdItem::GetLabel() {
  const std::string name = GetShortName();
  label_ = name.empty() ? std::string() : name + ": Enabled";
  return label_;
}

std::string CNodeStdItem::GetShortName() const {
  return index_ >= 0 && index_ < kStdFlagCount ? kShortNames[index_] : std::string();
}

int32_t CNodeStds::LoadFlags() {
  editor::CoSefEngine* engine = GetSefEngine();
  if (!engine) return kNodeNotFound;
  SetFlags(engine->GetLoopSequenceFlag(), engine->GetRepeatingElementsFlag(), engine->GetFixedLengthFlag());
  return 0;
}

int32_t CNodeStds::CountEnabledFlags() const {
  editor::CoSefEngine* engine = GetSefEngine();
  if (!engine) return 0;
  return int32_t{engine->GetLoopSequenceFlag()} + int32_t{engine->GetRepeatingElementsFlag()} +
         int32_t{engine->GetFixedLengthFlag()};
}

int32_t CNodeStds::Expand() {
  if (const int32_t result = LoadFlags(); result < 0) return result;
  // With no flag set the sync is skipped, so expanding never deletes the directory itself.
  if (AnyFlag()) SyncFlagItems();
  return 0;
}

bool CNodeStds::Flag(int32_t index) const {
  switch (index) {
    case kFlagLoopSequence: return loopSequence_;
    case kFlagRepeatingElements: return repeatingElements_;
    case kFlagFixedLength: return fixedLength_;
    default: return false;
  }
}

void CNodeStds::SetFlag(int32_t index, bool on) {
  switch (index) {
    case kFlagLoopSequence: loopSequence_ = on; break;
    case kFlagRepeatingElements: repeatingElements_ = on; break;
    case kFlagFixedLength: fixedLength_ = on; break;
    default: break;
  }
}

void CNodeStds::WriteFlags() {
  editor::CoSefEngine* engine = GetSefEngine();
  if (!engine) return;
  engine->SetLoopSequenceFlag(loopSequence_ ? 1 : 0);
  engine->SetRepeatingElementsFlag(repeatingElements_ ? 1 : 0);
  engine->SetFixedLengthFlag(fixedLength_ ? 1 : 0);
}

// With LS shown and a copy that has only FX on, the LS item is deleted and an FX item is inserted;
// a flag that already matches its item is left alone.
bool CNodeStds::SyncFlagItems() {
  CTypeSefTreeView* view = GetView();
  if (!view || GetItem() == ui::TVI_NULL) return false;
  ui::TreeCtrl& tree = view->GetTreeCtrl();
  // The present items are gathered first and deleted only in the second loop, so the walk over the
  // siblings does not lose its place.
  CTypeSefTreeNode* byIndex[kStdFlagCount] = {nullptr, nullptr, nullptr};
  for (ui::TreeItem i = tree.GetChildItem(GetItem()); i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i)) {
    CTypeSefTreeNode* child = nullptr;
    view->LookupNode(i, &child);
    auto* option = dynamic_cast<CNodeStdItem*>(child);
    if (option && option->GetFlagIndex() >= 0 && option->GetFlagIndex() < kStdFlagCount) {
      byIndex[option->GetFlagIndex()] = option;
    }
  }
  for (int32_t index = 0; index < kStdFlagCount; ++index) {
    if (Flag(index) && !byIndex[index]) {
      auto* option = new CNodeStdItem(view, index);
      option->UpdateHasChildren();
      InsertChild(option);
    } else if (!Flag(index) && byIndex[index]) {
      byIndex[index]->DeleteItem();
    }
  }
  // Reads the model, so a caller that changed the copy must have called WriteFlags before.
  if (CountEnabledFlags() != 0) return false;
  // No flag left: this directory leaves the tree; nothing of it is used after.
  DeleteItem();
  view->RefreshRootNode();
  return true;
}

int32_t CNodeStds::ChangeFlags() {
  // Starts the dialog from the model's flags, not from a copy that may be old.
  if (const int32_t result = LoadFlags(); result < 0) return result;
  CTypeSefTreeView* view = GetView();
  CDlgStandardFlags dialog(view, view ? view->widget() : nullptr);
  dialog.SetFlags(loopSequence_, repeatingElements_, fixedLength_);
  if (dialog.DoModal() != ui::IDOK) return 0;
  int32_t ls = 0, re = 0, fx = 0;
  dialog.GetFlags(ls, re, fx);
  SetFlags(ls != 0, re != 0, fx != 0);
  WriteFlags();
  // The root is fetched before the sync, because afterwards this node may no longer be usable; the
  // change is then marked on the root instead.
  CTypeSefTreeNode* root = nullptr;
  view->GetRootNode(&root);
  if (SyncFlagItems()) {
    if (root) root->SetModified();
  } else {
    SetModified();
  }
  return 0;
}

// Cancelling returns 0 with removed false, as does a null option.
int32_t CNodeStds::RemoveOption(CNodeStdItem* option, bool& removed) {
  removed = false;
  if (!option) return 0;
  const std::string question = Format("Are you sure you wish to disable Standard Flag '%s'?", option->GetShortName());
  if (ui::AfxMessageBox(question, ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES) return 0;
  SetFlag(option->GetFlagIndex(), false);
  // Stores all three flags, so the copies of the other two must match the model by now.
  WriteFlags();
  option->DeleteItem();
  SetModified();
  removed = true;
  return 0;
}

int32_t CNodeVersion::ChangeVersion() { return EditInDialog<CDlgSefVersion>(this); }

// Marks the node as modified and returns 0 even when there is no engine to take the version.
int32_t CNodeVersion::Commit() {
  if (editor::CoSefEngine* engine = GetSefEngine()) engine->SetVersion(version_);
  SetModified();
  return 0;
}

}  // namespace tolvex::korvantide
