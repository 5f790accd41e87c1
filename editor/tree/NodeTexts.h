#pragma once
// The four text section directories (.TEXT,SETS, .TEXT,SEGS, .TEXT,COMS,
// .TEXT,ELMS); their entries come with the text nodes.
#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefSectionNode.h"

namespace tolvex::korvantide {

class CNodeTextSets : public CTypeSefSectionNode {
 public:
  explicit CNodeTextSets(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindTextSets, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeTextSegs : public CTypeSefSectionNode {
 public:
  explicit CNodeTextSegs(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindTextSegs, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeTextComs : public CTypeSefSectionNode {
 public:
  explicit CNodeTextComs(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindTextComs, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeTextElms : public CTypeSefSectionNode {
 public:
  explicit CNodeTextElms(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindTextElms, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

}  // namespace tolvex::korvantide
