#include "editor/SefCore_SETS/oSetsSegment.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oMask.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_SETS/oSets.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {

// The user-requirement words and their marks.
struct UserRequirement {
  const char* word;
  const char* mark;
};
constexpr UserRequirement kUserRequirements[] = {
    {"USED", ""},         {"MUST USE", "!"},        {"DEPENDENT", "&"},
    {"RECOMMENDED", "$"}, {"NOT RECOMMENDED", "-"}, {"NOT USED", "."},
};

bool AllDigits(const std::string& text, bool plusToo) {
  if (text.empty()) return false;
  for (char c : text)
    if (!(c >= '0' && c <= '9') && !(plusToo && c == '+')) return false;
  return true;
}

bool AllZeros(const std::string& text) { return !text.empty() && text.find_first_not_of('0') == std::string::npos; }

int64_t NumberOf(const std::string& text) {
  int64_t value = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  return value;
}

}  // namespace

CoSetsSegment::CoSetsSegment(CoSefEngine* engine, CSefDocumentLink* owner, CoSets* set)
    : CTypeSemRefHolder(engine, owner, ".SETS",
                        engine ? static_cast<CoTextObjTable*>(engine->GetTextSetsTable()) : nullptr),
      set_(set) {
  if (engine) agency_ = engine->GetAgency();
}

int32_t CoSetsSegment::GetOrdinal() const { return static_cast<int32_t>(NumberOf(parts_[1])); }

int32_t CoSetsSegment::FormatLine(std::string& out, int32_t flag) {
  std::string requirement = requirement_, maximumUse = maximumUse_;
  if (flag == 0) {
    out = mark_ + segmentId_;
    if (maskNumber_ > 0) out += "*" + std::to_string(maskNumber_);
    if (!ordinalText_.empty()) out += "@" + ordinalText_;
  } else {
    out = segmentId_;
    if (maximumUse == "1") maximumUse.clear();
    if (requirement == "O" || requirement == "C" || requirement == "X") requirement.clear();
  }
  if (!requirement.empty() || !maximumUse.empty()) {
    out += "," + requirement;
    if (!maximumUse.empty()) out += "," + maximumUse;
  }
  return 0;
}

std::string CoSetsSegment::GetTextKey(int32_t kind) const {
  static const struct {
    const char* name;
    const char* code;
  } kCodes[] = {{"set note", "0"},     {"segment note", "1"}, {"set comment", "2"}, {"name or title", "3"},
                {"level 1 note", "4"}, {"level 2 note", "5"}, {"purpose", "6"},     {"level 3 note", "7"}};
  const std::string name = ToLower(TextKindName(kind));
  for (const auto& row : kCodes)
    if (name == row.name) return GetSetId() + "~" + parts_[1] + "," + row.code;
  return std::string();
}

std::string CoSetsSegment::GetRequirement() const {
  if (!requirement_.empty()) return requirement_;
  return agency_ == "UN" ? "C" : "O";
}

std::string CoSetsSegment::GetUserRequirement() const {
  for (const auto& row : kUserRequirements)
    if (mark_ == row.mark) return row.word;
  return "<UNKNOWN>" + mark_ + "<UNKNOWN>";
}

std::string CoSetsSegment::GetName() const {
  const std::string own = GetTextOfKind(kKindNameOrTitle);
  if (!own.empty() || !GetOwner()) return own;
  return GetOwner()->GetSegmentDescription(segmentId_);
}

int32_t CoSetsSegment::SetName(const std::string& text) {
  const std::string description = GetOwner() ? GetOwner()->GetSegmentDescription(segmentId_) : std::string();
  if (text == description) return 0;
  return SetTextOfKind(kKindNameOrTitle, text);
}

namespace {
void Post(CSefDocumentLink* owner, const std::string& text) {
  if (owner) owner->PostMessageLine(text);
}
}  // namespace

int32_t CoSetsSegment::SetRequirement(const std::string& text) {
  const bool valid = text.empty() || (text.size() == 1 && std::string("MCOF").find(text[0]) != std::string::npos);
  if (!valid) {
    Post(GetOwner(), "Requirement set value '" + text + "' is invalid.  Requirement not changed.");
    return 0;
  }
  if (text == requirement_) return 0;
  if (requirement_ == "M") {
    Post(GetOwner(), "WARNING: Mandatory requirement should not be changed.");
  } else {
    const bool edifact = agency_ == "UN", x12 = agency_ == "X";
    if ((edifact && text == "O") || (x12 && text == "C")) return 0;
    if (requirement_.empty() && ((edifact && text == "C") || (x12 && text == "O"))) return 0;
  }
  Post(GetOwner(), "Requirement '" + requirement_ + "' changed to '" + text + "'.");
  requirement_ = text;
  return 0;
}

int32_t CoSetsSegment::SetMaximumUse(const std::string& text) {
  if (text == maximumUse_) return 0;
  if (maximumUse_.empty() && !(AllDigits(text, true) && NumberOf(text) > 1)) return 0;
  if (AllDigits(maximumUse_, true) && NumberOf(maximumUse_) == 1 && text.empty()) return 0;
  const bool valid = text.empty() || text == ">1" || (AllDigits(text, true) && NumberOf(text) > 0);
  if (!valid) {
    Post(GetOwner(), "Maximum Use set value '" + text + "' is not valid.  Maximum Use value not changed.");
    return 0;
  }
  Post(GetOwner(), "Maximum Use '" + maximumUse_ + "' changed to '" + text + "'.");
  maximumUse_ = text;
  return 0;
}

int32_t CoSetsSegment::SetLoopRepeat(const std::string& text) {
  if (text == repeatText_) return 0;
  const bool none = text.empty() || AllZeros(text);
  if (OpensLoop() && none) {
    Post(GetOwner(), "Cannot remove a Loop by setting a repeat value to zero.  Loop Repeat value not changed.");
    return 0;
  }
  if (!OpensLoop() && !none) {
    Post(GetOwner(),
         "Cannot add a Loop by setting a repeat value greater than zero.  Loop Repeat value not changed for this "
         "segment.");
    return 0;
  }
  if (!text.empty() && text != ">1" && !AllDigits(text, true)) {
    Post(GetOwner(), "Loop Repeat value '" + text + "' is invalid.  Loop Repeat value not changed .");
    return 0;
  }
  Post(GetOwner(), "Loop Repeat '" + repeatText_ + "' changed to '" + text + "'.");
  repeatText_ = text;
  // The count follows the text, so that the writer writes the change.
  if (OpensLoop())
    repeatCount_ = text == ">1" ? kUnboundedLoop : static_cast<int32_t>(std::max<int64_t>(1, NumberOf(text)));
  return 0;
}

int32_t CoSetsSegment::SetUserRequirement(const std::string& word) {
  const std::string current = GetUserRequirement();
  if (word == current) return 0;
  for (const auto& row : kUserRequirements)
    if (word == row.word) {
      mark_ = row.mark;
      Post(GetOwner(), "User Requirement '" + current + "' changed to '" + word + "'.");
      return 0;
    }
  Post(GetOwner(), "User Requirement set value '" + word + "' not valid.  User Requirement not changed.");
  return 0;
}

int32_t CoSetsSegment::SetSequence(int32_t n) {
  const int32_t old = index_;
  const int32_t result = set_ ? set_->MoveSegmentReference(this, n) : 0;
  if (index_ != old)
    Post(GetOwner(), "Sequence count '" + std::to_string(old) + "' changed to '" + std::to_string(index_) + "'.");
  return result;
}

int32_t CoSetsSegment::SetPosition(int32_t p) {
  const int32_t old = position_;
  const int32_t result = set_ ? set_->SetSegmentReferencePosition(this, p) : 0;
  if (position_ != old)
    Post(GetOwner(), "Position '" + std::to_string(old) + "' changed to '" + std::to_string(position_) + "'.");
  return result;
}

int32_t CoSetsSegment::Duplicate(CoSetsSegment** made) {
  if (made) *made = nullptr;
  return set_ ? set_->DuplicateSegmentReference(this, made) : 0;
}

int32_t CoSetsSegment::InsertSegmentReference(const std::string& segmentId, bool before, CoSetsSegment** made) {
  if (made) *made = nullptr;
  return set_ ? set_->InsertSegmentReference(this, segmentId, before, made) : 0;
}

int32_t CoSetsSegment::InsertLoop(const std::string& loopId, CoSetsSegment** made) {
  if (made) *made = nullptr;
  return set_ ? set_->InsertLoop(this, loopId, made) : 0;
}

int32_t CoSetsSegment::InsertLoopAtLoop(const std::string& loopId, CoSetsSegment** made) {
  if (made) *made = nullptr;
  return set_ ? set_->InsertLoopAtLoop(this, loopId, made) : 0;
}

int32_t CoSetsSegment::InsertSegmentReferenceAfterLoop(const std::string& segmentId, CoSetsSegment** made) {
  if (made) *made = nullptr;
  return set_ ? set_->InsertSegmentReferenceAfterLoop(this, segmentId, made) : 0;
}

void CoSetsSegment::SetSegmentId(const std::string& id) {
  segmentId_ = id;
  maximumUse_.clear();
  requirement_.clear();
  maskNumber_ = 0;
  repeatCount_ = 0;
}

void CoSetsSegment::CopyContext(const CoSetsSegment& other) {
  parts_[0] = other.parts_[0];
  area_ = other.area_;
  depth_ = other.depth_;
  loopId_ = other.loopId_;
  loopPath_ = other.loopPath_;
  loopSegmentId_ = other.loopSegmentId_;
  agency_ = other.agency_;
}

void CoSetsSegment::CopyContextAndPlace(const CoSetsSegment& other) {
  CopyContext(other);
  position_ = other.position_;
  contextValue_ = other.contextValue_;
}

void CoSetsSegment::CopyFields(const CoSetsSegment& other) {
  CopyContextAndPlace(other);
  segmentId_ = other.segmentId_;
  maximumUse_ = other.maximumUse_;
  requirement_ = other.requirement_;
  maskNumber_ = other.maskNumber_;
  mark_ = other.mark_;
  repeatCount_ = other.repeatCount_;
  repeatText_ = other.repeatText_;
  loopOrdinal_ = other.loopOrdinal_;
  loopPosition_ = other.loopPosition_;
}

int32_t CoSetsSegment::SetOrdinalText(int32_t expected) {
  const int32_t ordinal = GetOrdinal();
  ordinalText_ = ordinal == expected ? std::string() : std::to_string(ordinal);
  return ordinal < INT32_MAX ? ordinal + 1 : ordinal;
}

int32_t CoSetsSegment::GetElementPositionCount() const { return segment_ ? segment_->GetElementCount() : 0; }

int32_t CoSetsSegment::LinkSegment(CoSegment* segment) {
  segment_ = segment;
  if (!segment || maskNumber_ <= 0) return 0;
  if (CoMasks* mask = segment->GetMaskByNum(maskNumber_))
    mask->AddUse();
  else
    maskNumber_ = 0;
  return 0;
}

int32_t CoSetsSegment::LinkSegmentById() {
  auto* segments = GetEngine() ? static_cast<CoSegmentTable*>(GetEngine()->GetSegmentTable()) : nullptr;
  return LinkSegment(segments ? segments->FindSegment(segmentId_) : nullptr);
}

int32_t CoSetsSegment::AttachObjectVariable(CTypeParser&) {
  // Element overrides come with the segment definitions: until then the
  // group stays unattached and is written back as read.
  return 0;
}

int32_t CoSetsSegment::AttachSemanticReference(CTypeParser& reference) {
  // A place inside the segment belongs to an element override.
  auto above0 = [](const std::string& part) { return !part.empty() && std::atoi(part.c_str()) > 0; };
  if (above0(reference.GetPathPart(4)) || above0(reference.GetPathPart(5))) return 0;
  return SetSemRef(static_cast<CoSemRef*>(&reference));
}

}  // namespace tolvex::editor
