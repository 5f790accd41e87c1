/*
 * Handles one segment reference of a set: its line, its own values, and an override for each
 * element position of its segment. LinkSegment builds the overrides from the segment's body and
 * the mask the reference names, so it has to run before texts, semantic references, object
 * variables or value references are attached to elements, because each of these looks up an
 * override by position. The setters for requirement, maximum use, loop repeat and user requirement
 * refuse a bad value with a posted message and still return 0. Before a save, PrepareForSave turns
 * changed overrides into a mask and sets the mask number that FormatLine then writes.
 */
#include "editor/SefCore_SETS/oSetsSegment.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "editor/SefCore_ELMS/oElement.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oMask.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_SETS/oSets.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {

// Segment id, ordinal: the order of the message text the SEF engine shares.
constexpr uint32_t kMsgNoElementAtPosition = 0x400030FBu;
constexpr uint32_t kMsgElementUnknown = 0x80002FA4u;  // element id
constexpr uint32_t kMsgNoOverride = 0x40003103u;      // warning: text key, ordinal

// The user-requirement words and their marks.
struct UserRequirement {
  const char* word;
  // "USED" has the empty mark, so a reference without a mark reads as used and its line begins
  // directly with the segment id.
  const char* mark;
};
constexpr UserRequirement kUserRequirements[] = {
    {"USED", ""},         {"MUST USE", "!"},        {"DEPENDENT", "&"},
    {"RECOMMENDED", "$"}, {"NOT RECOMMENDED", "-"}, {"NOT USED", "."},
};

// An empty text is not a number here. With plusToo a '+' may stand at any place, even alone, so a
// caller that needs a value above zero also has to test NumberOf.
bool AllDigits(const std::string& text, bool plusToo) {
  if (text.empty()) return false;
  for (char c : text)
    if (!(c >= '0' && c <= '9') && !(plusToo && c == '+')) return false;
  return true;
}

// "00" counts as zero but an empty text does not; SetLoopRepeat tests for that one separately.
bool AllZeros(const std::string& text) { return !text.empty() && text.find_first_not_of('0') == std::string::npos; }

// Reads the digits and skips everything else: "12+" gives 12, ">1" gives 1 and a text without
// digits gives 0. Capping at INT32_MAX after each digit keeps the next multiplication within 64
// bits, however long the text, and lets callers cast the result to int32_t.
int64_t NumberOf(const std::string& text) {
  int64_t value = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  return value;
}

}  // namespace

// Without an engine the reference has no text table, and the agency is not taken from anywhere.
CoSetsSegment::CoSetsSegment(CoSefEngine* engine, CSefDocumentLink* owner, CoSets* set)
    : CTypeSemRefHolder(engine, owner, ".SETS",
                        engine ? static_cast<CoTextObjTable*>(engine->GetTextSetsTable()) : nullptr),
      set_(set) {
  if (engine) agency_ = engine->GetAgency();
}

CoSetsSegment::~CoSetsSegment() = default;

// The ordinal is kept as text in parts_[1]; a text without digits gives 0.
int32_t CoSetsSegment::GetOrdinal() const { return static_cast<int32_t>(NumberOf(parts_[1])); }

// Flag 0 gives the full form, any other flag a short one without mark, mask number and ordinal.
// With mark "!", segment N1, mask 2, ordinal text "7", requirement "M" and maximum use "1", the
// full form is "!N1*2@7,M,1" and the short one "N1,M". Only the local copies are cleared, so
// formatting never changes the reference.
int32_t CoSetsSegment::FormatLine(std::string& out, int32_t flag) {
  std::string requirement = requirement_, maximumUse = maximumUse_;
  if (flag == 0) {
    out = mark_ + segmentId_;
    if (maskNumber_ > 0) out += "*" + std::to_string(maskNumber_);
    if (!ordinalText_.empty()) out += "@" + ordinalText_;
  } else {
    out = segmentId_;
    // The short form leaves out the values that say nothing special: a single use, and the
    // requirements "O", "C" and "X".
    if (maximumUse == "1") maximumUse.clear();
    if (requirement == "O" || requirement == "C" || requirement == "X") requirement.clear();
  }
  if (!requirement.empty() || !maximumUse.empty()) {
    // The comma of the requirement is written even when only a maximum use follows, as in "N1,,5";
    // without it the 5 would stand in the requirement's place.
    out += "," + requirement;
    if (!maximumUse.empty()) out += "," + maximumUse;
  }
  return 0;
}

// The key is set id, ordinal and a digit for the kind of text, such as "850~12,3" for the name or
// title at ordinal 12. Kinds are matched by their lower-case name, and one outside the table gives
// an empty key.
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

// The default is worked out on reading and not stored, so FormatLine still sees an empty
// requirement and writes none.
std::string CoSetsSegment::GetRequirement() const {
  if (!requirement_.empty()) return requirement_;
  return agency_ == "UN" ? "C" : "O";
}

// A mark outside the table stays visible in the answer: "?" gives "<UNKNOWN>?<UNKNOWN>".
std::string CoSetsSegment::GetUserRequirement() const {
  for (const auto& row : kUserRequirements)
    if (mark_ == row.mark) return row.word;
  return "<UNKNOWN>" + mark_ + "<UNKNOWN>";
}

// A text of this place wins over the segment's description; without an owner there is no
// description to fall back on.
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
  // The length is tested before text[0] is looked up, so that a longer text beginning with a valid
  // letter is refused.
  const bool valid = text.empty() || (text.size() == 1 && std::string("MCOF").find(text[0]) != std::string::npos);
  if (!valid) {
    Post(GetOwner(), "Requirement set value '" + text + "' is invalid.  Requirement not changed.");
    return 0;
  }
  if (text == requirement_) return 0;
  if (requirement_ == "M") {
    Post(GetOwner(), "WARNING: Mandatory requirement should not be changed.");
  } else {
    // "O" under agency "UN" and "C" under "X" are ignored without a message. Setting the agency's
    // default on an empty requirement is no change either, since GetRequirement already answers
    // with it, and the field stays empty.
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
  // A stored "1" and an empty text both mean one use, so clearing a "1" leaves the field as it is.
  if (AllDigits(maximumUse_, true) && NumberOf(maximumUse_) == 1 && text.empty()) return 0;
  // Zero is refused: the digits must come to more than 0, unless the text is empty or ">1".
  const bool valid = text.empty() || text == ">1" || (AllDigits(text, true) && NumberOf(text) > 0);
  if (!valid) {
    Post(GetOwner(), "Maximum Use set value '" + text + "' is not valid.  Maximum Use value not changed.");
    return 0;
  }
  Post(GetOwner(), "Maximum Use '" + maximumUse_ + "' changed to '" + text + "'.");
  maximumUse_ = text;
  return 0;
}

// Changes the repeat of an existing loop but can neither create nor remove one, so whether the
// reference opens a loop is the same before and after the call.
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
  // For a loop, the zero and empty texts have been turned away above. "25" then gives the count 25
  // and ">1" gives kUnboundedLoop; a lone "+" has no digits, and the lower bound of 1 keeps its
  // count from falling to zero.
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

// The word must match the table exactly, in upper case. Only the mark is stored, and
// GetUserRequirement turns it back into the word.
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

// The set does the move, as it holds the order of the references. The message is posted only if
// index_ changed, and it gives the index reached, which need not be n.
int32_t CoSetsSegment::SetSequence(int32_t n) {
  const int32_t old = index_;
  const int32_t result = set_ ? set_->MoveSegmentReference(this, n) : 0;
  if (index_ != old)
    Post(GetOwner(), "Sequence count '" + std::to_string(old) + "' changed to '" + std::to_string(index_) + "'.");
  return result;
}

// As with SetSequence, the set decides and the message tells the position that resulted.
int32_t CoSetsSegment::SetPosition(int32_t p) {
  const int32_t old = position_;
  const int32_t result = set_ ? set_->SetSegmentReferencePosition(this, p) : 0;
  if (position_ != old)
    Post(GetOwner(), "Position '" + std::to_string(old) + "' changed to '" + std::to_string(position_) + "'.");
  return result;
}

int32_t CoSetsSegment::Duplicate(CoSetsSegment** made) {
  // Cleared first, so that the caller gets nullptr when the reference belongs to no set; the
  // insert methods below do the same.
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

// Drops the values that applied to the former segment; a mask number in particular counts only
// among the masks of one segment. The link and the overrides still belong to the former segment
// until LinkSegment or LinkSegmentById runs.
void CoSetsSegment::SetSegmentId(const std::string& id) {
  segmentId_ = id;
  maximumUse_.clear();
  requirement_.clear();
  maskNumber_ = 0;
  repeatCount_ = 0;
}

// Takes over where the other stands in the loops, but not its ordinal in parts_[1], so the two
// keep separate ordinals and text keys.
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

// Copies the reference's own values, not its link or overrides. For those, LinkSegment has to run
// next, which also counts the use of the copied mask number, and then CopyOverridesFrom.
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

// The ordinal is written only where it breaks the count. With 4 expected, ordinal 4 leaves the
// text empty and returns 5; if the next reference has ordinal 9, its text becomes "9" and 10 is
// expected after it. At INT32_MAX the count stops instead of overflowing.
int32_t CoSetsSegment::SetOrdinalText(int32_t expected) {
  const int32_t ordinal = GetOrdinal();
  ordinalText_ = ordinal == expected ? std::string() : std::to_string(ordinal);
  return ordinal < INT32_MAX ? ordinal + 1 : ordinal;
}

int32_t CoSetsSegment::GetElementPositionCount() const { return segment_ ? segment_->GetElementCount() : 0; }

// Linking starts afresh: the former overrides go, with any changes not yet saved and whatever was
// attached to them. The segment is not owned, and nullptr just leaves the reference unlinked.
int32_t CoSetsSegment::LinkSegment(CoSegment* segment) {
  segment_ = segment;
  overrides_.clear();
  if (!segment) return 0;
  CoMasks* mask = nullptr;
  if (maskNumber_ > 0) {
    // A mask that is found gets one more use. A number without a mask falls back to 0, so the
    // elements take the body's plain values and FormatLine writes no mask number.
    mask = segment->GetMaskByNum(maskNumber_);
    if (mask)
      mask->AddUse();
    else
      maskNumber_ = 0;
  }
  CTypeSection* elements = GetEngine() ? GetEngine()->GetElementTable() : nullptr;
  int32_t result = 0;
  // The index i counts places in the body and also picks the mask entry, while the override is
  // filed under the position it took from its definition. A place that cannot be resolved is
  // reported and skipped, and the others are still linked.
  for (int32_t i = 1; i <= segment->GetElementCount(); ++i) {
    CTypeElement* definition = segment->GetComponentAt(i);
    if (!definition) {
      result = Report(kSevError, kMsgNoElementAtPosition, {segment->GetId(), std::to_string(i)});
      continue;
    }
    // The element the definition already points to comes first; the element table is searched by
    // id only without one.
    CoElement* element = definition->GetElement();
    if (!element && elements) element = static_cast<CoElement*>(elements->Lookup(definition->GetElementId()));
    if (!element) {
      result = Report(kSevError, kMsgElementUnknown, {definition->GetElementId()});
      continue;
    }
    const CoMask* entry = mask ? mask->GetEntry(i) : nullptr;
    std::unique_ptr<CoSetsElementObj> made;
    if (element->IsCompositeElement()) {
      auto composite = std::make_unique<CoSetsComposite>(GetEngine(), GetOwner(), this);
      composite->InitFromDefinition(*definition, entry);
      // The composite is kept even if its components could not all be built, so its position still
      // has an override.
      result = composite->BuildComponents();
      made = std::move(composite);
    } else {
      auto simple = std::make_unique<CoSetsSegElement>(GetEngine(), GetOwner(), this, nullptr);
      simple->InitFromDefinition(*definition, entry);
      simple->CreateCodeUse();
      made = std::move(simple);
      result = 0;
    }
    // A second definition of one ordinal is left out.
    overrides_.try_emplace(OrdinalKey(made->GetPosition()), std::move(made));
  }
  return result;
}

// An id the segment table does not know, or a missing engine, unlinks the reference, because
// LinkSegment then receives nullptr.
int32_t CoSetsSegment::LinkSegmentById() {
  auto* segments = GetEngine() ? static_cast<CoSegmentTable*>(GetEngine()->GetSegmentTable()) : nullptr;
  return LinkSegment(segments ? segments->FindSegment(segmentId_) : nullptr);
}

// Without an engine nothing can be reported, but an error still comes back as a failure while a
// warning gives 0.
int32_t CoSetsSegment::Report(int32_t severity, uint32_t code, const std::vector<std::string>& args) const {
  if (GetEngine()) return GetEngine()->ReportError(severity, "oSetsSegment", 0, code, args);
  return severity >= kSevError ? FailureOfCode(code) : 0;
}

CoSetsElementObj* CoSetsSegment::GetOverride(int32_t ordinal) const {
  auto it = overrides_.find(OrdinalKey(ordinal));
  return it == overrides_.end() ? nullptr : it->second.get();
}

// At most one of the two results is set, and either pointer may be null. A position without an
// override is no failure: both stay nullptr and 0 is returned.
int32_t CoSetsSegment::GetElementByOrdinal(int32_t ordinal, CoSetsSegElement** element,
                                           CoSetsComposite** composite) const {
  if (element) *element = nullptr;
  if (composite) *composite = nullptr;
  CoSetsElementObj* found = GetOverride(ordinal);
  if (!found) return 0;
  if (found->IsComposite()) {
    if (composite) *composite = static_cast<CoSetsComposite*>(found);
  } else if (element) {
    *element = static_cast<CoSetsSegElement*>(found);
  }
  return 0;
}

bool CoSetsSegment::IsCompositeElement(int32_t ordinal) const {
  const CoSetsElementObj* found = GetOverride(ordinal);
  return found && found->IsComposite();
}

// Both references must be linked first, since only positions present in both, and of the same
// kind, are copied. Each override keeps the values it was linked with, so a copied difference
// counts as a change at the next save.
void CoSetsSegment::CopyOverridesFrom(const CoSetsSegment& other) {
  for (auto& [key, mine] : overrides_) {
    auto it = other.overrides_.find(key);
    if (it != other.overrides_.end() && it->second->IsComposite() == mine->IsComposite()) mine->CopyFrom(*it->second);
  }
}

// Has to run before the line is formatted, as it may give the reference another mask number.
int32_t CoSetsSegment::PrepareForSave() {
  if (!segment_ || overrides_.empty()) return 0;
  int32_t result = 0;
  bool changed = false;
  // Composites are prepared first, because their changed components become a composite mask that
  // the entry of this segment's mask may have to name. The change is asked for only after that.
  for (auto& [key, override] : overrides_) {
    if (override->IsComposite()) {
      auto& composite = static_cast<CoSetsComposite&>(*override);
      result = composite.PrepareForSave();
      if (result < 0) return result;
      changed = changed || composite.HasChanges();
    } else {
      changed = changed || override->IsChanged();
    }
  }
  // With no change the mask number stays as it is and no mask is made.
  if (!changed) return 0;
  // The mask as it is, with the changed values put in: what did not change
  // stays as the file had it.
  CoMasks fresh(GetEngine(), GetOwner(), segment_);
  fresh.SetSegmentId(segment_->GetId());
  fresh.SetMaskNumber(maskNumber_);
  const CoMasks* current = maskNumber_ > 0 ? segment_->GetMaskByNum(maskNumber_) : nullptr;
  // The longer of body and mask counts, so that entries past the end of the body survive: with 5
  // elements and a mask of 7 entries, entries 6 and 7 are copied as they were.
  const int32_t count = std::max(segment_->GetElementCount(), current ? current->GetCount() : 0);
  for (int32_t i = 1; i <= count; ++i) {
    CoMask* entry = fresh.AddMask2(i, std::string());
    // The old entry is copied before the changes are applied; the other way round it would
    // overwrite them.
    if (const CoMask* was = current ? current->GetEntry(i) : nullptr) entry->CopyFrom(*was);
    const CTypeElement* definition = segment_->GetComponentAt(i);
    // Only an override still made from this position's definition (the body
    // may have changed since).
    CoSetsElementObj* override = definition ? GetOverride(definition->GetOrdinalNumber()) : nullptr;
    if (override && override->GetDefinition() == definition) override->ApplyChanges(*entry);
  }
  int32_t number = 0;
  result = segment_->ShareMask(fresh, number);
  if (result < 0) return result;
  maskNumber_ = number;
  // Only now do the present values become the base for later changes. A failure above returns
  // earlier, so the changes still count as unsaved and the next save tries them again.
  for (auto& [key, override] : overrides_) {
    if (override->IsComposite())
      static_cast<CoSetsComposite&>(*override).MarkSaved();
    else
      override->MarkSaved();
  }
  return 0;
}

// A record for the segment stays with the reference itself; the others go to the override at their
// position. A position without one gives a warning with the record's key.
int32_t CoSetsSegment::AttachText(CoTextObj* record) {
  bool attached = false;
  if (record->GetRecordKind() == TextRecordKind::kSegment) return AttachTextRecord(record, attached);
  const int32_t ordinal = OrdinalOf(record->GetPosition());
  CoSetsElementObj* override = GetOverride(ordinal);
  if (!override) return Report(kSevWarning, kMsgNoOverride, {record->GetKey(), record->GetPosition()});
  if (override->IsComposite()) return static_cast<CoSetsComposite&>(*override).AttachText(record);
  // A component of a simple element does not exist: the text stays unattached.
  if (!record->GetSubElementPosition().empty()) return 0;
  static_cast<CoSetsSegElement&>(*override).AttachText(record);
  return 0;
}

// A composite position in the path decides first, and the component is then sought inside that
// composite. Otherwise the element position must hold a simple element, so a path that names a
// composite alone finds nothing.
CoSetsSegElement* CoSetsSegment::ElementOfPath(const CTypeParser& object) const {
  const std::string composite = object.GetPathPart(kPathComposite);
  if (OrdinalOf(composite) > 0) {
    CoSetsElementObj* found = GetOverride(OrdinalOf(composite));
    // A simple element at a composite's place is not a composite.
    return found && found->IsComposite() ? static_cast<CoSetsComposite&>(*found).ComponentOfPath(object) : nullptr;
  }
  CoSetsElementObj* found = GetOverride(OrdinalOf(object.GetPathPart(kPathElementOrdinal)));
  return found && !found->IsComposite() ? static_cast<CoSetsSegElement*>(found) : nullptr;
}

// The group must be a CoObjVars, as the cast does not check it. A path that leads to no element
// leaves the group unattached and returns 0.
int32_t CoSetsSegment::AttachObjectVariable(CTypeParser& group) {
  if (CoSetsSegElement* element = ElementOfPath(group)) return element->SetObjVars(static_cast<CoObjVars*>(&group));
  return 0;
}

int32_t CoSetsSegment::AttachValueReference(CTypeParser& group) {
  if (CoSetsSegElement* element = ElementOfPath(group)) return element->SetValRefs(static_cast<CoValRefs*>(&group));
  return 0;
}

// Unlike object variables, a semantic reference may belong to a composite as a whole or to the
// segment reference itself. The second is the case when the path gives neither a composite nor an
// element position.
int32_t CoSetsSegment::AttachSemanticReference(CTypeParser& object) {
  auto& reference = static_cast<CoSemRef&>(object);
  const int32_t composite = OrdinalOf(reference.GetPathPart(kPathComposite));
  const int32_t element = OrdinalOf(reference.GetPathPart(kPathElementOrdinal));
  if (composite > 0) {
    CoSetsElementObj* found = GetOverride(composite);
    // A simple element at a composite's place is not a composite.
    return found && found->IsComposite() ? static_cast<CoSetsComposite&>(*found).AttachSemanticReference(reference) : 0;
  }
  if (element > 0) {
    CoSetsElementObj* found = GetOverride(element);
    return found ? found->SetSemRef(&reference) : 0;
  }
  return SetSemRef(&reference);
}

}  // namespace tolvex::editor
