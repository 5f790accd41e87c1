/*
 * Keeps the ordered element tokens of one segment, or the components of one composite, and turns
 * errors found in them into acknowledgement entries and reports. Items are appended in reading
 * order, and FindItem then reaches them by index, because a token's position text always equals
 * its index plus one. Memory is recycled: Reuse only sets the item count back, and later additions
 * refill the tokens behind it, while component records let go by refilled tokens wait for
 * NewComponents. A component record points to its owner, and that pointer decides how
 * ReportElementError describes an error's place.
 */
#include "Tolvex/model/SegmentControl.h"

#include <charconv>
#include <string>

#include "Tolvex/frame/General.h"
#include "platform/fs/file.h"

namespace tolvex::engine {

namespace {
// Pending reader errors after which the segment is not processed further.
constexpr uint32_t kSegmentNotProcessed1 = 12377;
constexpr uint32_t kSegmentNotProcessed2 = 12418;
// Component records kept per record for its next composites.
constexpr size_t kSpareComponents = 8;

// The position whose key NormalizeKey makes of positionKey ("01" to "09",
// then "10" on without leading zeros), or 0 for a key no position has.
size_t KeyPosition(std::string_view key) {
  // The padding is counted before trailing spaces go, so a space counts towards the two
  // characters: "1" gives 1, but "1 " is trimmed to a single character and gives 0.
  const size_t zeros = key.size() < 2 ? 2 - key.size() : 0;
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  if (zeros == 2 || (zeros == 1 && key.empty()) || (zeros == 0 && key.size() < 2)) return 0;
  if (zeros == 1) return key[0] >= '1' && key[0] <= '9' ? static_cast<size_t>(key[0] - '0') : 0;
  // A leading zero is valid only in a two-character key: "07" gives 7, while "00" and "007" give
  // 0.
  if (key[0] == '0') return key.size() == 2 && key[1] >= '1' && key[1] <= '9' ? static_cast<size_t>(key[1] - '0') : 0;
  size_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
    // Stopping here also keeps n from overflowing on a long run of digits.
    if (n > 0xFFFFFFu) return 0;  // more than any record holds
  }
  return n;
}
// The decimal digits of position in digits; the usual one or two are written
// in line (compiled into every element added).
[[gnu::always_inline]] inline std::string_view PositionText(int32_t position, char (&digits)[12]) {
  if (position >= 1 && position <= 9) {
    digits[0] = static_cast<char>('0' + position);
    return {digits, 1};
  }
  if (position >= 10 && position <= 99) {
    digits[0] = static_cast<char>('0' + position / 10);
    digits[1] = static_cast<char>('0' + position % 10);
    return {digits, 2};
  }
  // Twelve characters hold any int32_t, sign included, so to_chars cannot run out of room. The
  // returned view points into the caller's buffer and lives no longer than it.
  const auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
  return {digits, static_cast<size_t>(end - digits)};
}
}  // namespace

SegmentControl::SegmentControl(std::string_view segmentId, InterchangeContext* context)
    : context_(context), segmentId_(segmentId) {}

SegmentControl::~SegmentControl() = default;

// A new field needs its reset here, or a recycled record carries the last segment's value into the
// next one. The tokens stay in items_ beyond the count, and definitions_ stays held as well.
void SegmentControl::Reuse(std::string_view segmentId, InterchangeContext* context, bool keepDelimiters) {
  context_ = context;
  AssignChanged(segmentId_, segmentId);
  owner_ = nullptr;
  nextPosition_ = 1;
  text.clear();
  loopId.clear();
  text4.clear();
  if (!keepDelimiters) {
    text2.clear();
    text3.clear();
  }
  handle = ordinal = segmentPosition = runningCount = ownerPosition = counter = loopPosition = counter2 = 0;
  pendingError = 0;
  count_ = 0;
  // Letting go of the last reference deletes the captured file, so it must have been consumed
  // before the record is reused.
  if (captured_) captured_.reset();
}

void SegmentControl::HoldCapturedFile(const std::string& path) {
  // The deleter removes the file from disk. Copies made by CopyFrom share the pointer, so the file
  // outlives this record while one of them still holds it.
  captured_ = std::shared_ptr<const std::string>(new std::string(path), [](const std::string* p) {
    RemoveFile(*p);
    delete p;
  });
}

std::string SegmentControl::NormalizeKey(std::string_view key) { return PadLeftZeros2(key); }

void SegmentControl::SetPosition(CElementToken& token) {
  char digits[12];
  token.position.assign(PositionText(nextPosition_, digits));
  ++nextPosition_;
}

CElementToken* SegmentControl::AddNewItem(std::string_view value) {
  char digits[12];
  const std::string_view position = PositionText(nextPosition_, digits);
  if (count_ == items_.size()) items_.push_back(std::make_unique<CElementToken>(context_, this));
  // A kept token takes only the texts that changed; its component record
  // is kept for a later composite.
  CElementToken* token = items_[count_].get();
  // The component record must be taken out before the refill, so that it can serve a later
  // composite.
  if (token->GetComponents()) KeepComponents(token->TakeComponents());
  token->RefillItem(context_, this, segmentId_, value, position);
  ++nextPosition_;
  ++count_;
  return token;
}

void SegmentControl::Hold(std::shared_ptr<const void> definitions) { definitions_ = std::move(definitions); }

void SegmentControl::KeepComponents(std::unique_ptr<ElementRecord> record) {
  // With the spare list full, the record is simply destroyed on return.
  if (spareComponents_.size() >= kSpareComponents) return;
  if (auto* components = dynamic_cast<SegmentControl*>(record.get())) {
    // Ownership is given up only once the cast has succeeded; a record of another type stays with
    // the unique_ptr and is destroyed.
    record.release();
    spareComponents_.emplace_back(components);
  }
}

std::unique_ptr<SegmentControl> SegmentControl::NewComponents(std::string_view segmentId, InterchangeContext* context) {
  if (spareComponents_.empty()) return std::make_unique<SegmentControl>(segmentId, context);
  std::unique_ptr<SegmentControl> record = std::move(spareComponents_.back());
  spareComponents_.pop_back();
  record->Reuse(segmentId, context);
  return record;
}

// Takes ownership and gives the token the next position, whatever position it had before. The
// returned pointer survives growth of items_, since the vector moves only the owning pointers.
CElementToken* SegmentControl::AddItem(std::unique_ptr<CElementToken> token) {
  token->SetRecord(this);
  SetPosition(*token);
  CElementToken* raw = token.get();
  if (count_ < items_.size()) {
    // The kept token in its place moves behind the items.
    std::unique_ptr<CElementToken> kept = std::move(items_[count_]);
    // With three stored tokens and a count of 1, the new token takes index 1, the one kept there
    // goes to index 3, and the count becomes 2. The items thus stay contiguous and no kept token
    // is lost.
    items_[count_] = std::move(token);
    items_.push_back(std::move(kept));
  } else {
    items_.push_back(std::move(token));
  }
  ++count_;
  return raw;
}

// Works out the index from the key instead of searching: "3" and "03" both reach items_[2]. Kept
// tokens beyond count_ are never returned.
CElementToken* SegmentControl::FindItem(std::string_view positionKey) const {
  const size_t n = KeyPosition(positionKey);
  return n >= 1 && n <= count_ ? items_[n - 1].get() : nullptr;
}

// The segment id is ignored. A missing item gives an empty string, just as an item with an empty
// value does.
std::string SegmentControl::GetItemValue(std::string_view /*segmentId*/, std::string_view positionKey) const {
  const CElementToken* item = FindItem(positionKey);
  return item ? item->GetValue() : std::string();
}

void SegmentControl::SetSegment(SegmentControl* owner, std::string_view segmentId, int32_t position) {
  owner_ = owner;
  // The items keep the id they were added under.
  if (!segmentId_.empty() && segmentId_ != segmentId)
    for (size_t i = 0; i < count_; ++i) items_[i]->KeepSegmentId();
  // Must follow the loop above, which lets the items secure their old id before it is overwritten.
  segmentId_.assign(segmentId);
  ownerPosition = position;
}

uint32_t SegmentControl::SetText(std::string_view value) {
  text.assign(value);
  return 0;
}

// The source must be another record: resetting count_ below would empty it before its items were
// read. Surplus tokens of this record remain as spares.
uint32_t SegmentControl::CopyFrom(const SegmentControl& source) {
  nextPosition_ = source.nextPosition_;
  context_ = source.context_;
  text = source.text;
  handle = source.handle;
  ordinal = source.ordinal;
  segmentId_ = source.segmentId_;
  segmentPosition = source.segmentPosition;
  text2 = source.text2;
  text3 = source.text3;
  runningCount = source.runningCount;
  ownerPosition = source.ownerPosition;
  counter = source.counter;
  owner_ = source.owner_;
  loopId = source.loopId;
  loopPosition = source.loopPosition;
  pendingError = source.pendingError;
  text4 = source.text4;
  counter2 = source.counter2;
  captured_ = source.captured_;
  // Kept tokens take the copies (a token's copy sets every field).
  count_ = 0;
  for (size_t i = 0; i < source.count_; ++i) {
    CElementToken* copy = nullptr;
    if (count_ < items_.size()) {
      copy = items_[count_].get();
    } else {
      items_.push_back(std::make_unique<CElementToken>(context_, this));
      copy = items_.back().get();
    }
    copy->CopyFrom(*source.items_[i]);
    // Set after the copy, because the token's copy overwrites every field, its record included.
    copy->SetRecord(this);
    // The copied component record belongs to this record, not the source.
    if (auto* components = dynamic_cast<SegmentControl*>(copy->GetComponents()))
      if (components->owner_ == &source) components->owner_ = this;
    ++count_;
  }
  return 0;
}

std::unique_ptr<ElementRecord> SegmentControl::Clone() const {
  auto copy = std::make_unique<SegmentControl>(segmentId_, context_);
  copy->CopyFrom(*this);
  return copy;
}

// The error is not cleared, so a second call reports it again. The continue flag is decided before
// the context is looked at and is valid even without one.
uint32_t SegmentControl::ReportPendingError(int32_t* continueFlag) {
  *continueFlag = 1;
  if (pendingError == 0) return 0;
  if (pendingError == kSegmentNotProcessed1 || pendingError == kSegmentNotProcessed2) *continueFlag = 0;
  ReportSegmentError(pendingError);
  if (!context_) return 0;
  // The same code goes out twice: plain in the acknowledgement, and here with the top bit set, so
  // 12377 (0x3059) is reported as 0x80003059.
  return context_->ReportError(kSeverityWarning, "SegmentControl::ReportPendingError", __FILE__, __LINE__,
                               pendingError | 0x80000000u, text);
}

void SegmentControl::ReportSegmentError(uint32_t code) {
  if (!context_) return;
  context_->AckSegmentError(segmentId_, segmentPosition, std::to_string(runningCount), loopId, loopPosition, code);
}

void SegmentControl::ReportElementError(std::string_view elementPosition, std::string_view reference,
                                        std::string_view value, uint32_t code) {
  if (!context_) return;
  // owner_ is a plain pointer, so the owning record must still exist when a component's error is
  // reported.
  if (!owner_) {
    context_->AckElementError(segmentId_, std::to_string(segmentPosition), std::to_string(runningCount),
                              elementPosition, {}, reference, value, code);
  } else {
    context_->AckElementError(owner_->segmentId_, std::to_string(owner_->ownerPosition),
                              std::to_string(owner_->runningCount), elementPosition, std::to_string(segmentPosition),
                              reference, value, code);
  }
}

}  // namespace tolvex::engine
