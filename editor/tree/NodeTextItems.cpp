/*
 * Fills a text directory with one entry per record and carries edits and removals back to the
 * model. Entry and record are tied only by the 1-based ordinal that Expand stores, so the ordinals
 * must follow the table whenever a record goes. An edit runs from the entry's Commit to its
 * owner's CommitText, which looks the record up again by that ordinal.
 */
#include "editor/tree/NodeTextItems.h"

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/SefCore_TEXTS/oText.h"
#include "editor/dialogs/TextDialogs.h"
#include "editor/tree/NodeDialogs.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

constexpr const char* kRemoveTextQuestion = "Are you sure you wish to remove Text?";

// The deepest part of the location decides: a record with both a position and a code gives
// kMarkerCode, not kMarkerElement. marker is left untouched when the result is false.
bool HasElementParts(const editor::CoTextObj& r, int32_t& marker) {
  if (!r.GetSubElementPosition().empty()) {
    marker = kMarkerComposite;
  } else if (!r.GetCode().empty() || !r.GetPartition().empty()) {
    marker = kMarkerCode;
  } else if (!r.GetPosition().empty()) {
    marker = kMarkerElement;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int32_t SegsTextMarker(const editor::CoTextObj& r) {
  int32_t marker = kMarkerNone;
  if (HasElementParts(r, marker)) return marker;
  return r.GetObjectId().empty() ? kMarkerNone : kMarkerSegment;
}

int32_t SetsTextMarker(const editor::CoTextObj& r) {
  int32_t marker = kMarkerNone;
  if (HasElementParts(r, marker)) return marker;
  if (!r.GetSegmentOrdinal().empty()) return kMarkerSegment;
  return r.GetObjectId().empty() ? kMarkerNone : kMarkerSet;
}

int32_t ComsTextMarker(const editor::CoTextObj& r) {
  if (!r.GetObjectId().empty()) return kMarkerComposite;
  if (!r.GetPosition().empty()) return kMarkerElement;
  return r.GetCode().empty() ? kMarkerNone : kMarkerCode;
}

int32_t ElmsTextMarker(const editor::CoTextObj& r) {
  if (!r.GetObjectId().empty()) return kMarkerElement;
  return r.GetCode().empty() ? kMarkerNone : kMarkerCode;
}

const std::string& CTypeSefTextItemNode::GetLabel() {
  // An entry without a location key shows an empty label, even if it has text.
  label_ = GetLocationKey().empty() ? std::string() : "<" + GetTextType() + "> " + GetText();
  return label_;
}

int32_t CTypeSefTextItemNode::ChangeText() { return EditInDialog<CDlgEditText>(this); }

int32_t CTypeSefTextItemNode::Commit() {
  SetModified();
  return owner_ ? owner_->CommitText(this) : kNodeNotFound;
}

// Stops at the first number without a record, and adds to the children already there without
// looking at them.
int32_t CTypeSefTextSectionNode::Expand() {
  editor::CTypeSection* table = GetTable();
  if (!table) return kNodeNotFound;
  for (int32_t i = 1; i <= table->GetCount(); ++i) {
    auto* record = static_cast<editor::CoTextObj*>(table->GetItemByNumNoError(i));
    if (!record) break;
    CTypeSefTextItemNode* node = MakeItem();
    node->SetTextType(record->GetTextType());
    node->SetText(record->GetText());
    node->SetLocationKey(record->GetPath());
    node->SetOrdinal(i);
    node->SetKindMarker(KindMarker(*record));
    node->UpdateHasChildren();
    InsertChild(node);
  }
  return 0;
}

int32_t CTypeSefTextSectionNode::CommitText(CTypeSefTextItemNode* node) {
  editor::CTypeSection* table = GetTable();
  auto* record = table ? static_cast<editor::CoTextObj*>(table->GetItemByNumNoError(node->GetOrdinal())) : nullptr;
  if (!record) return kNodeNotFound;
  record->SetText(node->GetText());
  SetModified();
  return 0;
}

// Answering No also returns 0, so the caller must read removed to learn whether the entry is gone.
int32_t CTypeSefTextSectionNode::RemoveText(CTypeSefTextItemNode* node, bool& removed) {
  removed = false;
  if (ui::AfxMessageBox(kRemoveTextQuestion, ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES) return 0;
  auto* table = dynamic_cast<editor::CoTextObjTable*>(GetTable());
  if (!table) return kNodeNotFound;
  const int32_t number = node->GetOrdinal();
  bool gone = false;
  // The record goes first; if that fails, the tree stays as it was.
  if (const int32_t result = table->RemoveTextByNum(number, gone); result < 0) return result;
  if (!gone) return kNodeNotFound;
  CTypeSefTreeView* view = GetView();
  const ui::TreeItem item = node->GetItem();
  // Renumbering starts from this entry's item, so it comes before the delete. With entry 3 of 5
  // removed, the old 4 and 5 become 3 and 4 and again match their records.
  view->RenumberSiblings(item, number);
  view->DeleteNode(item);
  SetModified();
  removed = true;
  return 0;
}

}  // namespace tolvex::korvantide
