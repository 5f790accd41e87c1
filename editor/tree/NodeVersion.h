#pragma once
// The header directories .VER and .STD: the version text and the three
// standard flags (LS, RE, FX), given by the root when it makes them.
#include <string>

#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefTreeNode.h"

namespace tolvex::korvantide {

class CNodeVersion : public CTypeSefTreeNode {
 public:
  explicit CNodeVersion(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindVersion, kMenuVersion) {}
  const std::string& GetLabel() override;
  void UpdateHasChildren() override { SetHasChildren(1); }
  int32_t Refresh() override { return RefreshContainer(); }
  const std::string& GetVersionText() const { return version_; }
  void SetVersionText(const std::string& version) { version_ = version; }

 private:
  std::string version_;
};

class CNodeStds : public CTypeSefTreeNode {
 public:
  explicit CNodeStds(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindStds, kMenuStds) {}
  const std::string& GetLabel() override;
  void UpdateHasChildren() override { SetHasChildren(AnyFlag() ? 1 : 0); }
  int32_t Refresh() override { return RefreshContainer(); }
  // The loop-sequence, repeating-elements and fixed-length flags, in that order.
  void SetFlags(bool loopSequence, bool repeatingElements, bool fixedLength);
  bool GetLoopSequenceFlag() const { return loopSequence_; }
  bool GetRepeatingElementsFlag() const { return repeatingElements_; }
  bool GetFixedLengthFlag() const { return fixedLength_; }
  bool AnyFlag() const { return loopSequence_ || repeatingElements_ || fixedLength_; }

 private:
  bool loopSequence_ = false;
  bool repeatingElements_ = false;
  bool fixedLength_ = false;
};

}  // namespace tolvex::korvantide
