#pragma once
// SegmentControl: the record of one segment as read (id, position, element
// tokens by position key) with what an acknowledgement error about it needs.
// A composite element's components are a second record below its token.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/ElementToken.h"

namespace tolvex::engine {

class SegmentControl : public ElementRecord {
 public:
  SegmentControl(std::string_view segmentId, InterchangeContext* context);
  ~SegmentControl() override;
  SegmentControl(const SegmentControl&) = delete;
  SegmentControl& operator=(const SegmentControl&) = delete;

  // Back to the state of a record just made for segmentId; its tokens are
  // kept for the next items added. (A new field must be reset here too.)
  // keepDelimiters: text2 and text3 are left for the caller to set.
  void Reuse(std::string_view segmentId, InterchangeContext* context, bool keepDelimiters = false);

  // "1" → "01", "02 " → "02"; "002" stays "002".
  static std::string NormalizeKey(std::string_view key);

  CElementToken* AddNewItem(std::string_view value);
  CElementToken* AddItem(std::unique_ptr<CElementToken> token);
  CElementToken* FindItem(std::string_view positionKey) const override;
  // The item at position (from 1), or null.
  CElementToken* ItemAt(int32_t position) const {
    return position >= 1 && static_cast<size_t>(position) <= count_ ? items_[static_cast<size_t>(position - 1)].get()
                                                                    : nullptr;
  }
  std::string GetItemValue(std::string_view segmentId, std::string_view positionKey) const;
  const std::string& GetSegmentId() const { return segmentId_; }
  void SetSegment(SegmentControl* owner, std::string_view segmentId, int32_t ownerPosition);
  uint32_t SetText(std::string_view text);
  uint32_t CopyFrom(const SegmentControl& source);
  size_t ItemCount() const { return count_; }

  // Reports the error the reader attached; *continueFlag 0 stops the segment.
  uint32_t ReportPendingError(int32_t* continueFlag);
  void ReportSegmentError(uint32_t code);
  // A segment record reports its own id, position and running count with no
  // component position; a component record reports its owner's, with its
  // own position (the composite's) as the component position.
  void ReportElementError(std::string_view elementPosition, std::string_view reference, std::string_view value,
                          uint32_t code) override;

  int32_t Ordinal() const override { return ordinal; }
  const std::string& RecordId() const override { return segmentId_; }
  std::unique_ptr<ElementRecord> Clone() const override;

  // Fields the reader and the verification fill directly.
  std::string text;
  int32_t handle = 0;   // set by the segment reader
  int32_t ordinal = 0;  // set by the segment verification
  int32_t segmentPosition = 0;
  std::string text2, text3;
  int32_t runningCount = 0;
  int32_t ownerPosition = 0;
  int32_t counter = 0;
  std::string loopId;
  int32_t loopPosition = 0;
  uint32_t pendingError = 0;
  std::string text4;
  int32_t counter2 = 0;

  SegmentControl* Owner() const { return owner_; }

  // The file the core captured a binary element into: removed when the last
  // record (or copy) holding it goes, or is reused.
  void HoldCapturedFile(const std::string& path);
  bool HoldsCapturedFile() const { return captured_ != nullptr; }

  // The definitions whose texts the items refer to (see TokenText): kept
  // alive with the record until other ones are held.
  template <class Definitions>
  void HoldDefinitions(const std::shared_ptr<Definitions>& definitions) {
    if (definitions_.get() != definitions.get()) Hold(definitions);
  }

  // A component record for a composite item of this record: one its items
  // let go, made like new for segmentId and context, or a new one.
  std::unique_ptr<SegmentControl> NewComponents(std::string_view segmentId, InterchangeContext* context);

 private:
  void Hold(std::shared_ptr<const void> definitions);
  void SetPosition(CElementToken& token);
  void KeepComponents(std::unique_ptr<ElementRecord> record);

  int32_t nextPosition_ = 1;
  InterchangeContext* context_;
  std::string segmentId_;
  SegmentControl* owner_ = nullptr;
  // items_[n - 1] is filed under the key NormalizeKey of n; the first
  // count_ are the record's items, the rest are kept for the next ones.
  std::vector<std::unique_ptr<CElementToken>> items_;
  size_t count_ = 0;
  // Component records let go by items (a few), made anew by NewComponents.
  std::vector<std::unique_ptr<SegmentControl>> spareComponents_;
  std::shared_ptr<const void> definitions_;
  std::shared_ptr<const std::string> captured_;
};

}  // namespace tolvex::engine
