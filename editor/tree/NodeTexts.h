/*
 * Declares the four text directories as thin variants of one shared base. The base does the
 * expanding, committing and removing, and calls back into the variant for the table, the marker of
 * a record and a new entry node. The three must belong to the same section, since the base does
 * not check that they match.
 */
#pragma once
// The four text section directories (.TEXT,SETS, .TEXT,SEGS, .TEXT,COMS,
// .TEXT,ELMS), one text entry per record.
#include "editor/tree/NodeKinds.h"
#include "editor/tree/NodeTextItems.h"

namespace tolvex::korvantide {

class CNodeTextSets : public CTypeSefTextSectionNode {
 public:
  explicit CNodeTextSets(CTypeSefTreeView* view) : CTypeSefTextSectionNode(view, kKindTextSets, kNoMenu) {}
  int32_t KindMarker(const editor::CoTextObj& record) const override { return SetsTextMarker(record); }
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;

 protected:
  // The entry gets this directory as its owner and calls it on Commit, so the directory must
  // outlive its entries.
  CTypeSefTextItemNode* MakeItem() override { return new CNodeTextSetsItem(GetView(), this); }
};

class CNodeTextSegs : public CTypeSefTextSectionNode {
 public:
  explicit CNodeTextSegs(CTypeSefTreeView* view) : CTypeSefTextSectionNode(view, kKindTextSegs, kNoMenu) {}
  // Segment texts have their own marker test because an object id alone means a segment here, but
  // a set in .TEXT,SETS.
  int32_t KindMarker(const editor::CoTextObj& record) const override { return SegsTextMarker(record); }
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;

 protected:
  CTypeSefTextItemNode* MakeItem() override { return new CNodeTextSegsItem(GetView(), this); }
};

class CNodeTextComs : public CTypeSefTextSectionNode {
 public:
  explicit CNodeTextComs(CTypeSefTreeView* view) : CTypeSefTextSectionNode(view, kKindTextComs, kNoMenu) {}
  int32_t KindMarker(const editor::CoTextObj& record) const override { return ComsTextMarker(record); }
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;

 protected:
  CTypeSefTextItemNode* MakeItem() override { return new CNodeTextComsItem(GetView(), this); }
};

// The constructor takes just the view, as the root's MakeSection requires of the nodes it makes.
class CNodeTextElms : public CTypeSefTextSectionNode {
 public:
  explicit CNodeTextElms(CTypeSefTreeView* view) : CTypeSefTextSectionNode(view, kKindTextElms, kNoMenu) {}
  int32_t KindMarker(const editor::CoTextObj& record) const override { return ElmsTextMarker(record); }
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;

 protected:
  CTypeSefTextItemNode* MakeItem() override { return new CNodeTextElmsItem(GetView(), this); }
};

}  // namespace tolvex::korvantide
