#pragma once
// The header directories .VER and .STD: the version text and the three
// standard flags (LS, RE, FX), given by the root when it makes them; the
// .STD node shows one child per enabled flag.
#include <cstdint>
#include <string>

#include "editor/dialogs/DialogLinks.h"
#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefTreeNode.h"

namespace tolvex::korvantide {

// The flags by index (a flag child's index).
enum StdFlagIndex : int32_t {
  kFlagLoopSequence = 0,
  kFlagRepeatingElements = 1,
  kFlagFixedLength = 2,
};
inline constexpr int32_t kStdFlagCount = 3;

class CNodeVersion : public CTypeSefTreeNode, public CVersionLink {
 public:
  explicit CNodeVersion(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindVersion, kMenuVersion) {}
  const std::string& GetLabel() override;
  void UpdateHasChildren() override { SetHasChildren(1); }
  int32_t Refresh() override { return RefreshContainer(); }
  const std::string& GetVersionText() const override { return version_; }
  void SetVersionText(const std::string& version) override { version_ = version; }

  // Command 32774: the version dialog, which commits on a change.
  int32_t ChangeVersion();
  // Writes the node's version into the model and marks the node; 0.
  int32_t Commit() override;

 private:
  std::string version_;
};

// One enabled flag under the .STD node.
class CNodeStdItem : public CTypeSefTreeNode {
 public:
  CNodeStdItem(CTypeSefTreeView* view, int32_t flagIndex)
      : CTypeSefTreeNode(view, kKindStdItem, kMenuStdItem), index_(flagIndex) {}
  // "LS: Enabled"; empty for an index outside 0 to 2.
  const std::string& GetLabel() override;
  // "LS", "RE" or "FX"; empty for another index.
  std::string GetShortName() const;
  int32_t GetFlagIndex() const { return index_; }

 private:
  int32_t index_;
};

class CNodeStds : public CTypeSefTreeNode {
 public:
  explicit CNodeStds(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindStds, kMenuStds) {}
  const std::string& GetLabel() override;
  int32_t Expand() override;
  void UpdateHasChildren() override { SetHasChildren(AnyFlag() ? 1 : 0); }
  int32_t Refresh() override { return 0; }
  // The loop-sequence, repeating-elements and fixed-length flags, in that order.
  void SetFlags(bool loopSequence, bool repeatingElements, bool fixedLength);
  bool GetLoopSequenceFlag() const { return loopSequence_; }
  bool GetRepeatingElementsFlag() const { return repeatingElements_; }
  bool GetFixedLengthFlag() const { return fixedLength_; }
  bool AnyFlag() const { return loopSequence_ || repeatingElements_ || fixedLength_; }

  // Copies the flags from the model.
  int32_t LoadFlags();
  // The flags on in the model (not the copy).
  int32_t CountEnabledFlags() const;
  // Makes the children match the copied flags; true when no flag is left
  // in the model and this node has deleted its own item (then nothing of
  // it may be used any more).
  bool SyncFlagItems();
  // Command 33006: the flags dialog; on OK the flags go into the model.
  int32_t ChangeFlags();
  // Command 33007 for a flag child: asks, switches the flag off in the
  // model and deletes the child's item.
  int32_t RemoveOption(CNodeStdItem* option, bool& removed);

 private:
  bool Flag(int32_t index) const;
  void SetFlag(int32_t index, bool on);
  // LS, RE, FX into the model, in this order.
  void WriteFlags();

  bool loopSequence_ = false;
  bool repeatingElements_ = false;
  bool fixedLength_ = false;
};

}  // namespace tolvex::korvantide
