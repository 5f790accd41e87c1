#pragma once
// One segment reference of a transaction set: one bracketed item of a .SETS
// line. Its owning set (oSets.h) creates, places and removes it; it keeps the
// reference's own fields, writes its bracket text and makes the change
// messages of the edits the tree offers.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_SETS/oSetsElementObj.h"

namespace tolvex::editor {

class CoSegment;
class CoSets;

// The loop repeat count of ">1".
inline constexpr int32_t kUnboundedLoop = 99999999;

class CoSetsSegment : public CTypeSemRefHolder {
 public:
  CoSetsSegment(CoSefEngine* engine, CSefDocumentLink* owner, CoSets* set);
  ~CoSetsSegment() override;

  // The changed overrides become a mask of the segment (and of its
  // composites); a reference whose overrides are as read keeps its mask.
  int32_t PrepareForSave() override;
  // The text between "[" and "]"; flag not 0: the compact form.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override { return ReturnZero(); }
  // "set note" ... "level 3 note": set "~" ordinal "," code.
  std::string GetTextKey(int32_t kind) const override;

  const std::string& GetSegmentId() const { return segmentId_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetArea() const { return area_ < 0 ? 0 : area_; }
  int32_t GetIndex() const { return index_; }
  int32_t GetSequenceNumber() const { return index_; }
  int32_t GetTableNumber() const { return GetArea(); }
  int32_t GetOrdinal() const;
  // The ordinal, under the name the set tree reads it by.
  int32_t GetMaximumUse() const { return GetOrdinal(); }
  int32_t GetLoopLevel() const { return depth_; }
  int32_t GetMaximumLoop() const { return repeatCount_; }
  bool OpensLoop() const { return repeatCount_ >= 1; }
  const std::string& GetLoopRepeatText() const { return repeatText_; }
  const std::string& GetLoopIdText() const { return loopId_; }
  // The Change Loop command writes the loop id as it is.
  void SetLoopIdText(const std::string& id) { loopId_ = id; }
  std::string GetLoopId() const { return loopId_.empty() ? segmentId_ : loopId_; }
  int32_t GetLoopOrdinalNumber() const { return loopOrdinal_; }
  int32_t GetLoopPosition() const { return loopPosition_; }
  const std::string& GetLoopPath() const { return loopPath_; }
  const std::string& GetLoopSegmentId() const { return loopSegmentId_; }
  std::string GetMaximumUseText() const { return maximumUse_.empty() ? "1" : maximumUse_; }
  const std::string& GetStoredMaximumUse() const { return maximumUse_; }
  std::string GetRequirement() const;
  const std::string& GetStoredRequirement() const { return requirement_; }
  const std::string& GetUserRequirementMark() const { return mark_; }
  std::string GetUserRequirement() const;
  int32_t GetMaskNumber() const { return maskNumber_; }
  const std::string& GetAreaMarks() const { return areaMarks_; }
  const std::string& GetOrdinalText() const { return ordinalText_; }
  std::string GetName() const;
  CoSets* GetSet() const { return set_; }
  // The .SEGS segment after linking, and its number of element positions.
  CoSegment* GetSegment() const { return segment_; }
  int32_t GetElementPositionCount() const;
  // Links the segment; a mask number the segment lacks becomes 0, a found
  // mask counts one use more. Makes an override per element position.
  int32_t LinkSegment(CoSegment* segment);
  int32_t LinkSegmentById();
  // The override at an element position: exactly one out set, or none.
  int32_t GetElementByOrdinal(int32_t ordinal, CoSetsSegElement** element, CoSetsComposite** composite) const;
  bool IsCompositeElement(int32_t ordinal) const;
  CoSetsElementObj* GetOverride(int32_t ordinal) const;
  int32_t GetOverrideCount() const { return static_cast<int32_t>(overrides_.size()); }
  // The other's override values (a duplicate).
  void CopyOverridesFrom(const CoSetsSegment& other);
  const std::string& GetSetId() const { return parts_[0]; }

  // The edits of the tree and dialogs; each reports its change in the
  // document's message list.
  int32_t SetRequirement(const std::string& text);
  int32_t SetMaximumUse(const std::string& text);
  int32_t SetLoopRepeat(const std::string& text);
  int32_t SetUserRequirement(const std::string& word);
  int32_t SetSequence(int32_t n);
  int32_t SetPosition(int32_t p);
  int32_t SetName(const std::string& text);
  int32_t Duplicate(CoSetsSegment** made);
  int32_t InsertSegmentReference(const std::string& segmentId, bool before, CoSetsSegment** made);
  int32_t InsertLoop(const std::string& loopId, CoSetsSegment** made);
  int32_t InsertLoopAtLoop(const std::string& loopId, CoSetsSegment** made);
  int32_t InsertSegmentReferenceAfterLoop(const std::string& segmentId, CoSetsSegment** made);

  // What the set uses for its structure.
  void SetSegmentId(const std::string& id);
  void CopyContext(const CoSetsSegment& other);
  void CopyContextAndPlace(const CoSetsSegment& other);
  // Every field but index, ordinal, area marks and ordinal text.
  void CopyFields(const CoSetsSegment& other);
  void SetIndex(int32_t n) { index_ = n; }
  void SetOrdinal(int32_t n) { parts_[1] = std::to_string(n); }
  // Empty text when the ordinal is the expected one; gives ordinal + 1.
  int32_t SetOrdinalText(int32_t expected);
  void SetSetId(const std::string& id) { parts_[0] = id; }

  // A .TEXT,SETS record of the reference or of an element place.
  int32_t AttachText(CoTextObj* record);
  // Objects of the reference's place: a semantic reference goes by its
  // path to the reference, an override or a component; object variables
  // and value references only to a simple element or a component.
  int32_t AttachObjectVariable(CTypeParser& group);
  int32_t AttachValueReference(CTypeParser& group);
  int32_t AttachSemanticReference(CTypeParser& reference);

 private:
  friend class CoSets;

  CoSets* set_;
  CoSegment* segment_ = nullptr;
  int32_t area_ = 1;
  int32_t position_ = 0;
  std::string segmentId_;
  std::string maximumUse_;
  std::string requirement_;
  int32_t maskNumber_ = 0;
  std::string mark_;
  std::string areaMarks_;
  int32_t repeatCount_ = 0;
  std::string repeatText_;
  int32_t depth_ = 0;
  std::string loopId_;
  int32_t index_ = 0;
  std::string loopPath_;
  std::string loopSegmentId_;
  int32_t loopOrdinal_ = 0;
  int32_t loopPosition_ = 0;
  int32_t contextValue_ = 0;
  std::string ordinalText_;
  std::map<std::string, std::unique_ptr<CoSetsElementObj>> overrides_;  // by ordinal key

  int32_t Report(int32_t severity, uint32_t code, const std::vector<std::string>& args) const;
  // The simple element or component that a group's path names.
  CoSetsSegElement* ElementOfPath(const CTypeParser& object) const;
};

}  // namespace tolvex::editor
