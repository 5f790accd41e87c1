/*
 * Declares nine section directories that differ only in kind, menu, table and label; the rest
 * comes from CTypeSefSectionNode. The root makes them through MakeSection, which passes just the
 * view, so each needs a constructor with that one parameter. A new directory also needs a
 * SectionSlot, a larger slot count and a row in kSections at its place in the SEF order.
 */
#pragma once
// The section directories whose children come with their sections' own
// nodes: private blocks, segments, composites, elements, code lists, value
// references and lists, semantic rules and object variables.
#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefSectionNode.h"

namespace tolvex::korvantide {

class CNodePrivates : public CTypeSefSectionNode {
 public:
  explicit CNodePrivates(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindPrivates, kMenuPrivates) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

// The root also calls Refresh on this node, both when it makes the node and when it finds it
// already there; its row in kSections asks for that.
class CNodeSegs : public CTypeSefSectionNode {
 public:
  explicit CNodeSegs(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindSegs, kMenuSegs) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeComs : public CTypeSefSectionNode {
 public:
  explicit CNodeComs(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindComs, kMenuComs) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

// Like the segments directory, refreshed by the root on each pass while its table has items.
class CNodeElms : public CTypeSefSectionNode {
 public:
  explicit CNodeElms(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindElms, kMenuElms) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeCodes : public CTypeSefSectionNode {
 public:
  explicit CNodeCodes(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindCodes, kMenuCodes) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

// Has no menu of its own, as is the case for the semantic rules and object variables directories
// below.
class CNodeValRefs : public CTypeSefSectionNode {
 public:
  explicit CNodeValRefs(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindValRefs, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeValList : public CTypeSefSectionNode {
 public:
  explicit CNodeValList(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindValLists, kMenuValLists) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

class CNodeSemRefs : public CTypeSefSectionNode {
 public:
  explicit CNodeSemRefs(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindSemRefs, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

// Comes last of this group in the tree; the text directories follow it.
class CNodeObjVars : public CTypeSefSectionNode {
 public:
  explicit CNodeObjVars(CTypeSefTreeView* view) : CTypeSefSectionNode(view, kKindObjVars, kNoMenu) {}
  editor::CTypeSection* GetTable() const override;
  std::string LabelText() const override;
};

}  // namespace tolvex::korvantide
