#pragma once
// The intermediate bases that several node families share, and the two small
// kinds of the base: a fixed label and the layout's page break.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/dialogs/DialogLinks.h"
#include "editor/tree/TypeSefPrintItem.h"
#include "editor/tree/TypeSefTreeNode.h"

namespace tolvex::editor {
class CoSemanticRule;
class CoObject;
class CoObjectTable;
class CoPrivate;
class CoValList;
}  // namespace tolvex::editor

namespace tolvex::korvantide {

class CTypeSefTextOwner;

// A place in a transaction set or message, as the model writes it.
class CTypeSefItemNode : public CTypeSefTreeNode {
 public:
  using CTypeSefTreeNode::CTypeSefTreeNode;
  void CopyFrom(const CTypeSefItemNode& source);

  const std::string& GetSetId() const { return setId_; }
  void SetSetId(const std::string& id) { setId_ = id; }
  int32_t GetSegmentRefPosition() const { return segmentRefPosition_; }
  void SetSegmentRefPosition(int32_t n) { segmentRefPosition_ = n; }
  int32_t GetCompositePosition() const { return compositePosition_; }
  void SetCompositePosition(int32_t n) { compositePosition_ = n; }
  int32_t GetElementPosition() const { return elementPosition_; }
  void SetElementPosition(int32_t n) { elementPosition_ = n; }
  const std::string& GetPathText() const { return pathText_; }
  void SetPathText(const std::string& path) { pathText_ = path; }
  // The texts that follow the set id, the segment reference and the composite.
  const std::string& GetSetText() const { return setText_; }
  void SetSetText(const std::string& text) { setText_ = text; }
  const std::string& GetSegmentText() const { return segmentText_; }
  void SetSegmentText(const std::string& text) { segmentText_ = text; }
  const std::string& GetCompositeText() const { return compositeText_; }
  void SetCompositeText(const std::string& text) { compositeText_ = text; }

 private:
  std::string setId_;
  std::string setText_;
  int32_t segmentRefPosition_ = 0;
  std::string segmentText_;
  int32_t compositePosition_ = 0;
  std::string compositeText_;
  int32_t elementPosition_ = 0;
  std::string pathText_;
};

// The fourteen note kinds, in the order the nodes keep them.
enum class NoteKind : int32_t {
  kFunctionalGroup,
  kLevel1Note,
  kLevel2Note,
  kLevel3Note,
  kNameOrTitle,
  kPurpose,
  kDescription,
  kDefinition,
  kExplanation,
  kSemanticNote,
  kComment,
  kSetNote,
  kSegmentNote,
  kSetComment,
};
inline constexpr size_t kNoteKindCount = 14;

class CTypeSefNotesNode : public CTypeSefItemNode {
 public:
  using CTypeSefItemNode::CTypeSefItemNode;
  void CopyFrom(const CTypeSefNotesNode& source);
  const std::string& GetNote(NoteKind kind) const { return notes_[static_cast<size_t>(kind)]; }
  void SetNote(NoteKind kind, const std::string& text) { notes_[static_cast<size_t>(kind)] = text; }

 private:
  std::array<std::string, kNoteKindCount> notes_;
};

class CTypeSefRefNode : public CTypeSefNotesNode {
 public:
  using CTypeSefNotesNode::CTypeSefNotesNode;
  void CopyFrom(const CTypeSefRefNode& source);
  // The id of the referenced dictionary item.
  const std::string& GetReferenceId() const { return referenceId_; }
  void SetReferenceId(const std::string& id) { referenceId_ = id; }
  const std::string& GetRefText(size_t n) const { return refTexts_.at(n); }
  void SetRefText(size_t n, const std::string& text) { refTexts_.at(n) = text; }

 private:
  std::string referenceId_;
  std::array<std::string, 2> refTexts_;
};

class CTypeSefDictNode : public CTypeSefRefNode {
 public:
  using CTypeSefRefNode::CTypeSefRefNode;
  void CopyFrom(const CTypeSefDictNode& source);
  const std::string& GetDictText() const { return dictText_; }
  void SetDictText(const std::string& text) { dictText_ = text; }
  int32_t GetDictNumber() const { return dictNumber_; }
  void SetDictNumber(int32_t n) { dictNumber_ = n; }

 private:
  std::string dictText_;
  int32_t dictNumber_ = 0;
};

class CTypeSefPrintNode : public CTypeSefDictNode {
 public:
  using CTypeSefDictNode::CTypeSefDictNode;
  void CopyFrom(const CTypeSefPrintNode& source);
  const std::string& GetPrintText(size_t n) const { return printTexts_.at(n); }
  void SetPrintText(size_t n, const std::string& text) { printTexts_.at(n) = text; }

 private:
  std::array<std::string, 3> printTexts_;
};

// A node that is also a printable item; it owns its layout children, which
// enter the tree only on request (InsertChildren).
class CTypeSefLayoutNode : public CTypeSefPrintNode, public CTypeSefPrintItem {
 public:
  CTypeSefLayoutNode(CTypeSefTreeView* view, CTypeSefViewer* viewer, int32_t kind, int32_t menu);
  ~CTypeSefLayoutNode() override;

  // Slot 11: the printable children of the layout window.
  virtual int32_t BuildLayoutChildren() { return 0; }
  void AddLayoutChild(CTypeSefLayoutNode* child);
  const std::vector<CTypeSefLayoutNode*>& GetLayoutChildren() const { return layoutChildren_; }
  void InsertChildren();
  void ExpandAll();

 private:
  std::vector<CTypeSefLayoutNode*> layoutChildren_;
};

class CTypeSefMemberNode : public CTypeSefDictNode {
 public:
  using CTypeSefDictNode::CTypeSefDictNode;
  // The composite or segment in which the element is used.
  const std::string& GetOwnerId() const { return ownerId_; }
  void SetOwnerId(const std::string& id) { ownerId_ = id; }

 private:
  std::string ownerId_;
};

class CTypeSefElementUseNode : public CTypeSefMemberNode {
 public:
  using CTypeSefMemberNode::CTypeSefMemberNode;
  // "07.  id, name  [req, type, min, max]  ".
  std::string GetUseLabel() const;
  // The id as element id and as the referenced item.
  void SetElementId(const std::string& id);

  std::string position;
  std::string elementId;
  std::string dataType;
  std::string requirement;
  int32_t minimumLength = 0;
  int32_t maximumLength = 0;
  std::string repeatCount;
  int32_t ordinal = 0;
  std::string userRequirement;
};

class CTypeSefObjVarNode : public CTypeSefItemNode {
 public:
  using CTypeSefItemNode::CTypeSefItemNode;
  void CopyFrom(const CTypeSefObjVarNode& source);
  // The holder at the variable number of .OBJVARS.
  int32_t ResolveObjVar(editor::CoObject** out) const;
  int32_t GetVariableNumber() const { return variableNumber_; }
  void SetVariableNumber(int32_t n) { variableNumber_ = n; }
  int32_t GetItemNumber() const { return itemNumber_; }
  void SetItemNumber(int32_t n) { itemNumber_ = n; }

 private:
  int32_t variableNumber_ = 0;
  int32_t itemNumber_ = 0;
};

class CTypeSefSemRefNode : public CTypeSefItemNode {
 public:
  using CTypeSefItemNode::CTypeSefItemNode;
  void CopyFrom(const CTypeSefSemRefNode& source);
  // The reference at the reference number of .SEMREFS.
  int32_t ResolveSemRef(editor::CoObject** out) const;
  // That reference's rule at the rule number.
  int32_t ResolveSemanticRule(editor::CoSemanticRule** out) const;
  int32_t GetReferenceNumber() const { return referenceNumber_; }
  void SetReferenceNumber(int32_t n) { referenceNumber_ = n; }
  int32_t GetRuleNumber() const { return ruleNumber_; }
  void SetRuleNumber(int32_t n) { ruleNumber_ = n; }

 private:
  int32_t referenceNumber_ = 0;
  int32_t ruleNumber_ = 0;
};

class CTypeSefPrivateNode : public CTypeSefTreeNode {
 public:
  using CTypeSefTreeNode::CTypeSefTreeNode;
  // The block at the node's block number of .PRIVATE.
  int32_t ResolvePrivate(editor::CoPrivate** out) const;
  virtual int32_t GetBlockNumber() const = 0;
};

// A text entry: type, text and location key of its record, the kind
// marker, the record's number (its ordinal).
class CTypeSefTextItemNode : public CTypeSefTreeNode, public CTextItemLink {
 public:
  CTypeSefTextItemNode(CTypeSefTreeView* view, CTypeSefTextOwner* owner, int32_t kind, int32_t menu)
      : CTypeSefTreeNode(view, kind, menu), owner_(owner) {}
  CTypeSefTextOwner* GetOwner() const { return owner_; }
  int32_t GetEntryNumber() const { return entryNumber_; }
  void SetEntryNumber(int32_t n) { entryNumber_ = n; }
  void SetOrdinal(int32_t n) override { entryNumber_ = n; }
  int32_t GetOrdinal() const override { return entryNumber_; }

  // Empty without a location key, else "<type> text".
  const std::string& GetLabel() override;
  const std::string& GetTextType() const override { return leadTexts[kTypeText]; }
  void SetTextType(const std::string& type) { leadTexts[kTypeText] = type; }
  const std::string& GetText() const override { return leadTexts[kTextText]; }
  void SetText(const std::string& text) override { leadTexts[kTextText] = text; }
  const std::string& GetLocationKey() const { return leadTexts[kLocationText]; }
  void SetLocationKey(const std::string& key) { leadTexts[kLocationText] = key; }
  int32_t GetKindMarker() const { return number; }
  void SetKindMarker(int32_t marker) { number = marker; }

  // Command 32879: the text dialog, which commits on a change.
  int32_t ChangeText();
  // Marks the node, then the owner writes the text; the owner's status.
  int32_t Commit() override;

  enum LeadText : size_t { kTypeText = 0, kTextText = 1, kLocationText = 2 };
  std::array<std::string, 3> leadTexts;
  int32_t number = 0;
  std::string midText;
  std::array<std::string, 3> tailTexts;

 private:
  CTypeSefTextOwner* owner_;
  int32_t entryNumber_ = 0;
};

class CTypeSefValueNode : public CTypeSefTreeNode {
 public:
  using CTypeSefTreeNode::CTypeSefTreeNode;
  void CopyFrom(const CTypeSefValueNode& source);
  // The list at the list number of .VALLISTS.
  int32_t ResolveValList(editor::CoValList** out) const;
  int32_t GetValueNumber() const { return valueNumber_; }
  void SetValueNumber(int32_t n) { valueNumber_ = n; }
  int32_t GetListNumber() const { return listNumber_; }
  void SetListNumber(int32_t n) { listNumber_ = n; }
  std::array<std::string, 2> texts;

 private:
  int32_t valueNumber_ = 0;
  int32_t listNumber_ = 0;
};

// A line whose text its creator sets.
class CNodeLabel : public CTypeSefTreeNode {
 public:
  explicit CNodeLabel(CTypeSefTreeView* view, std::string text = {});
  const std::string& GetLabel() override;
  void SetText(const std::string& text) { text_ = text; }

 private:
  std::string text_;
};

// A page break of the printed layout; never shown in the tree.
class CNodeLayoutItem : public CTypeSefLayoutNode {
 public:
  CNodeLayoutItem(CTypeSefTreeView* view, CTypeSefViewer* viewer);
  const std::string& GetLabel() override { return label_; }
  std::string GetPageSetId() override { return {}; }
  int32_t BuildPrintChildren() override { return 0; }
  int32_t Paint(ui::DC& dc, const ui::Rect& page, int32_t pageNumber, int32_t& y, int32_t& more) override;
  void PaintPageTop(ui::DC& /*dc*/, const ui::Rect& /*page*/, int32_t& /*y*/) override {}
};

// The model's table item at a 1-based number: 0 and the object, or
// kNodeNotFound (also when the table is missing or the slot empty).
int32_t ResolveTableItem(const editor::CoObjectTable* table, int32_t number, editor::CoObject** out);

}  // namespace tolvex::korvantide
