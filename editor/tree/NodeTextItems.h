#pragma once
// The text entries of the four .TEXT directories and what those directories
// share: building one node per record, writing a changed text back, removing
// a record (the text-owner side).
#include <cstdint>
#include <string>

#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefNodeBases.h"
#include "editor/tree/TypeSefSectionNode.h"

namespace tolvex::editor {
class CoTextObj;
}

namespace tolvex::korvantide {

// What a node that shows text entries does for them.
class CTypeSefTextOwner {
 public:
  virtual ~CTypeSefTextOwner() = default;
  // Writes the entry's text into its record; negative on failure.
  virtual int32_t CommitText(CTypeSefTextItemNode* node) = 0;
  // Asks, removes the record, renumbers the following entries and deletes
  // the entry's item; removed tells whether it is gone.
  virtual int32_t RemoveText(CTypeSefTextItemNode* node, bool& removed) = 0;
};

// Which sort of item a text describes.
enum TextKindMarker : int32_t {
  kMarkerNone = 0,
  kMarkerSet = 22,
  kMarkerSegment = 42,
  kMarkerElement = 65,
  kMarkerCode = 80,
  kMarkerComposite = 90,
};

template <int32_t Kind>
class CNodeTextItem : public CTypeSefTextItemNode {
 public:
  CNodeTextItem(CTypeSefTreeView* view, CTypeSefTextOwner* owner)
      : CTypeSefTextItemNode(view, owner, Kind, kMenuText) {}
};
using CNodeTextSetsItem = CNodeTextItem<kKindTextSetsItem>;
using CNodeTextSegsItem = CNodeTextItem<kKindTextSegsItem>;
using CNodeTextComsItem = CNodeTextItem<kKindTextComsItem>;
using CNodeTextElmsItem = CNodeTextItem<kKindTextElmsItem>;

// The shared side of the four directories.
class CTypeSefTextSectionNode : public CTypeSefSectionNode, public CTypeSefTextOwner {
 public:
  using CTypeSefSectionNode::CTypeSefSectionNode;
  int32_t Expand() override;
  int32_t Refresh() override { return 0; }
  int32_t CommitText(CTypeSefTextItemNode* node) override;
  int32_t RemoveText(CTypeSefTextItemNode* node, bool& removed) override;

  // The marker of a record of this section.
  virtual int32_t KindMarker(const editor::CoTextObj& record) const = 0;

 protected:
  virtual CTypeSefTextItemNode* MakeItem() = 0;
};

// Markers by the parts a record's location has (first test wins).
int32_t SetsTextMarker(const editor::CoTextObj& record);
int32_t SegsTextMarker(const editor::CoTextObj& record);
int32_t ComsTextMarker(const editor::CoTextObj& record);
int32_t ElmsTextMarker(const editor::CoTextObj& record);

}  // namespace tolvex::korvantide
