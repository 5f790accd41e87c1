/*
 * Checks the syntax rules of a segment or composite, which say what elements must or must not
 * occur together, against the values present. A rule is first judged on a bit mask of filled
 * positions where it can be; one that is violated or cannot be judged so goes to CheckRule, which
 * judges it on the values, records element errors and reports a warning. SegmentRulesHold offers
 * an earlier answer from rules kept per segment definition and masks already found to hold. The
 * mask tests and Violated must agree for each kind, since a rule the mask passes is not reported.
 */
#include "Tolvex/validation/InternalRelations.h"

#include <unordered_map>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "platform/base/text.h"

namespace tolvex::engine {

namespace {

// PrepareRules stores a kind as an integer that is cast back later. The values must stay at 0 or
// above, because a negative one marks a rule that was not prepared.
enum class Kind {
  Required,
  Conditional,
  Exclusion,
  List,
  Paired,
  OneOnly,
  AllOrNone,
  OneOrNone,
  IfFirstThenAll,
  IfFirstThenNone
};

struct RuleEntry {
  std::string_view name;
  Kind kind;
  uint32_t warning;
  uint32_t ackCode;  // 0: the elements are not reported on the record
};

// REQUIRED and ONE_OR_MORE share a kind, so either holds as soon as one of its positions is
// present.
constexpr RuleEntry kRules[] = {
    {"REQUIRED", Kind::Required, codes::kRuleRequired, codes::kAckElementMissing},
    {"ONE_OR_MORE", Kind::Required, codes::kRuleRequired, codes::kAckElementMissing},
    {"CONDITIONAL", Kind::Conditional, codes::kRuleConditional, codes::kAckElementMissing},
    {"EXCLUSION", Kind::Exclusion, codes::kRuleExclusion, codes::kAckElementExcluded},
    {"LIST", Kind::List, codes::kRuleList, codes::kAckElementMissing},
    {"IF_FIRST_THEN_ONE", Kind::List, codes::kRuleList, codes::kAckElementMissing},
    {"PAIRED", Kind::Paired, codes::kRulePaired, codes::kAckElementMissing},
    {"ONE_ONLY", Kind::OneOnly, codes::kRuleOneOnly, 0},
    {"ALL_OR_NONE", Kind::AllOrNone, codes::kRuleAllOrNone, 0},
    {"ONE_OR_NONE", Kind::OneOrNone, codes::kRuleOneOrNone, 0},
    {"IF_FIRST_THEN_ALL", Kind::IfFirstThenAll, codes::kRuleIfFirstThenAll, 0},
    {"IF_FIRST_THEN_NONE", Kind::IfFirstThenNone, codes::kRuleIfFirstThenNone, 0},
};

const RuleEntry* FindRule(std::string_view name) {
  for (const RuleEntry& e : kRules)
    if (e.name == name) return &e;
  return nullptr;
}

bool IsEmpty(const std::string& p) { return p.empty(); }

bool TwoDigitPositions(const std::vector<std::string>& positions) {
  for (const std::string& p : positions)
    if (!p.empty() && RelationValues::Slot(p) < 0) return false;
  return true;
}

// Whether a rule of kind is violated by what present says of its positions;
// list takes the positions the report names.
// positions: texts or prepared slots; empty tells an empty position.
template <class Positions, class Empty, class Present, class List>
bool Violated(Kind kind, const Positions& positions, Empty empty, Present present, List list) {
  // list may be called before the verdict is known, so what it gathered counts only when the
  // result is true. With positions 01, 02 and 03 and only 02 filled, Required lists 01 and then
  // returns false.
  const bool firstPresent = !positions.empty() && present(positions[0]);
  int count = 0;
  switch (kind) {
    case Kind::Required:
      for (const auto& p : positions) {
        if (empty(p)) continue;
        if (present(p)) return false;
        list(&p);
      }
      return true;
    case Kind::Conditional:
    case Kind::IfFirstThenAll:
      // IF_FIRST_THEN_ALL is judged like CONDITIONAL and differs only in its warning code and in
      // reporting no element. The first gap ends the loop, so one position is listed even when
      // several are missing.
      if (!firstPresent) return false;
      for (size_t i = 1; i < positions.size(); ++i) {
        if (empty(positions[i])) continue;
        if (!present(positions[i])) {
          list(&positions[i]);
          return true;
        }
      }
      return false;
    case Kind::IfFirstThenNone:
      if (!firstPresent) return false;
      for (size_t i = 1; i < positions.size(); ++i) {
        if (present(positions[i])) {
          list(&positions[i]);
          return true;
        }
      }
      return false;
    case Kind::Exclusion:
      for (const auto& p : positions) {
        if (!present(p)) continue;
        // The first present position is accepted and the later ones are listed: with 01, 02 and 03
        // filled, 02 and 03 are reported.
        if (++count > 1) list(&p);
      }
      return count > 1;
    case Kind::List: {
      if (!firstPresent) return false;
      bool any = false;
      for (size_t i = 1; i < positions.size(); ++i) {
        if (empty(positions[i])) continue;
        if (present(positions[i]))
          any = true;
        else
          list(&positions[i]);
      }
      // With 01 first and 02 and 03 after it, filling 01 and 03 satisfies the rule although 02 was
      // listed; filling 01 alone violates it, with 02 and 03 listed.
      return !any;
    }
    case Kind::Paired: {
      bool absent = false;
      for (const auto& p : positions) {
        if (empty(p)) continue;
        if (present(p)) {
          ++count;
        } else {
          list(&p);
          absent = true;
        }
      }
      return count > 0 && absent;
    }
    case Kind::OneOnly:
    case Kind::AllOrNone:
    case Kind::OneOrNone:
      for (const auto& p : positions) {
        if (empty(p)) continue;
        if (present(p)) ++count;
        // These three kinds name all their non-empty positions, present or not, since the
        // violation lies in the count and not in one element.
        list(&p);
      }
      if (kind == Kind::OneOnly) return count != 1;
      if (kind == Kind::AllOrNone) return count >= 1 && static_cast<size_t>(count) < positions.size();
      return count > 1;
  }
  return false;
}

}  // namespace

void RelationValues::SetNumbered(int32_t position, std::string_view value) {
  (*this)[std::to_string(position)].assign(value);
}

std::vector<PreparedRule> PrepareRules(const std::vector<SyntaxRule>& rules) {
  // One entry per rule in the same order, because CheckRelations pairs the two lists by index. A
  // rule skipped below stays unprepared in its place.
  std::vector<PreparedRule> out(rules.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    const RuleEntry* entry = FindRule(rules[i].name);
    if (!entry || !TwoDigitPositions(rules[i].positions)) continue;
    PreparedRule& ready = out[i];
    ready.kind = static_cast<int32_t>(entry->kind);
    ready.distinct = true;
    for (const std::string& p : rules[i].positions) {
      const int slot = p.empty() ? -1 : RelationValues::Slot(p);
      // A mask cannot count a position twice. An EXCLUSION over 02 and 02 counts two when 02 is
      // filled, but its mask holds one bit, so such a rule is left to Violated on the slots.
      if (slot >= 0 && ready.all.Has(slot)) ready.distinct = false;
      if (slot >= 0) ready.all.Add(slot);
      // slots holds an entry once the first position is past, even if that was an empty one stored
      // as -1, so rest leaves out just the first position.
      if (slot >= 0 && !ready.slots.empty()) ready.rest.Add(slot);
      ready.slots.push_back(static_cast<int8_t>(slot));
    }
    ready.first = ready.slots.empty() ? -1 : ready.slots[0];
  }
  return out;
}

namespace {

// Violated for a prepared rule with no position twice, on the filled bits.
bool ViolatedOnMask(const PreparedRule& rule, const PositionMask& filled) {
  const bool firstPresent = rule.first >= 0 && filled.Has(rule.first);
  const PositionMask present = filled & rule.all;
  switch (static_cast<Kind>(rule.kind)) {
    case Kind::Required: return present.None();
    case Kind::Conditional:
    // Violated when a bit of rest is missing from filled. With first 01 and rest 02 and 03,
    // filling 01 and 02 leaves 03 out, so the masks differ and the rule is broken.
    case Kind::IfFirstThenAll: return firstPresent && !((filled & rule.rest) == rule.rest);
    case Kind::IfFirstThenNone: return firstPresent && !(filled & rule.rest).None();
    case Kind::Exclusion: return present.Count() > 1;
    case Kind::List: return firstPresent && (filled & rule.rest).None();
    case Kind::Paired: return !present.None() && !(present == rule.all);
    case Kind::OneOnly: return present.Count() != 1;
    case Kind::AllOrNone: return present.Count() >= 1 && static_cast<size_t>(present.Count()) < rule.slots.size();
    case Kind::OneOrNone: return present.Count() > 1;
  }
  return true;
}

}  // namespace

uint32_t CInternalRelations::CheckSegmentRelations(const SegmentDefinition* segment, const RelationValues& values,
                                                   int32_t* violated, const std::vector<PreparedRule>* prepared) {
  if (!segment) return 0;
  name_ = segment->id;
  int32_t combined = 0;
  uint32_t rc = CheckRelations(segment->rules, values, &combined, prepared);
  // The caller's flag is only raised, not cleared, so it can gather several checks and must be
  // initialised before the first. It stays as it was when rc is nonzero.
  if (rc == 0 && !*violated) *violated = combined;
  return rc;
}

uint32_t CInternalRelations::CheckCompositeRelations(const CompositeDefinition* composite, const RelationValues& values,
                                                     int32_t* violated, const std::vector<PreparedRule>* prepared) {
  if (!composite) return 0;
  name_ = composite->id;
  int32_t combined = 0;
  uint32_t rc = CheckRelations(composite->rules, values, &combined, prepared);
  if (rc == 0 && !*violated) *violated = combined;
  return rc;
}

uint32_t CInternalRelations::CheckRelations(const std::vector<SyntaxRule>& rules, const RelationValues& values,
                                            int32_t* violated, const std::vector<PreparedRule>* prepared) {
  if (rules.empty()) return 0;
  // Entries are matched by index, so a list of another length cannot belong to these rules; they
  // are then found by name.
  if (prepared && prepared->size() != rules.size()) prepared = nullptr;
  const PositionMask filled = values.FilledMask();
  for (size_t i = 0; i < rules.size(); ++i) {
    const SyntaxRule& rule = rules[i];
    // A rule over two-digit positions that holds is judged on the present
    // positions alone; the full check reports one that does not.
    if (prepared) {
      const PreparedRule& ready = (*prepared)[i];
      // An entry with a negative kind fails both tests here and goes straight to CheckRule.
      if (ready.kind >= 0 && ready.distinct) {
        if (!ViolatedOnMask(ready, filled)) continue;
      } else if (ready.kind >= 0 &&
                 !Violated(
                     static_cast<Kind>(ready.kind), ready.slots, [](int8_t slot) { return slot < 0; },
                     [&](int8_t slot) { return slot >= 0 && filled.Has(slot); }, [](const int8_t*) {}))
        continue;
    } else if (const RuleEntry* entry = FindRule(rule.name); entry && TwoDigitPositions(rule.positions)) {
      auto present = [&](const std::string& p) { return !p.empty() && filled.Has(RelationValues::Slot(p)); };
      if (!Violated(entry->kind, rule.positions, IsEmpty, present, [](const std::string*) {})) continue;
    }
    bool broken = false;
    uint32_t rc = CheckRule(rule, values, &broken);
    // A nonzero result ends the check, and the rules after this one are not judged.
    if (rc) return rc;
    if (broken) *violated = 1;
  }
  return 0;
}

namespace {

// The positions a rule's check lists: held in place for the usual few, so
// that checking a rule allocates nothing.
class PositionList {
 public:
  // Stores pointers to the rule's own strings, so the rule must outlive the list. The 17th entry
  // goes to more_[0], and operator[] applies the same offset.
  void push_back(const std::string* p) {
    if (size_ < kInline)
      inline_[size_] = p;
    else
      more_.push_back(p);
    ++size_;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const std::string& operator[](size_t i) const { return i < kInline ? *inline_[i] : *more_[i - kInline]; }

 private:
  static constexpr size_t kInline = 16;
  const std::string* inline_[kInline] = {};
  std::vector<const std::string*> more_;
  size_t size_ = 0;
};

}  // namespace

// The element number a rule's position names: EDIFACT writes three digits,
// the element's number times ten ("020" is the second element).
static long ElementNumber(std::string_view position) {
  const long number = Atol(position);
  return position.size() == 3 ? number / 10 : number;
}

uint32_t CInternalRelations::CheckRule(const SyntaxRule& rule, const RelationValues& values, bool* violated) {
  *violated = false;
  const RuleEntry* entry = FindRule(rule.name);
  if (!entry) {
    *violated = true;  // a rule without a check
    if (!context_) return 0;
    return context_->ReportError(kSeverityWarning, "CInternalRelations::CheckRule", __FILE__, __LINE__,
                                 codes::kRuleUnknown, rule.name);
  }

  auto present = [&](const std::string& p) {
    if (p.empty()) return false;
    if (RelationValues::Slot(p) >= 0) return values.Present(p);
    // Values may be keyed by the three-digit form itself. Only when that key is absent is the
    // position turned into its element number, "020" becoming 2, and looked up by that.
    if (values.find(p) == values.end() && p.size() == 3)
      return values.Present(PadLeftZeros2(std::to_string(ElementNumber(p))));
    return values.Present(p);
  };
  PositionList listed;
  *violated =
      Violated(entry->kind, rule.positions, IsEmpty, present, [&](const std::string* p) { listed.push_back(p); });
  if (!*violated) return 0;

  if (entry->ackCode)
    for (size_t i = 0; i < listed.size(); ++i) ReportRelationElement(listed[i], entry->ackCode);
  std::string joined;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (!joined.empty()) joined += ", ";
    joined += listed[i];
  }
  if (!context_) return 0;
  return context_->ReportError(kSeverityWarning, "CInternalRelations::CheckRule", __FILE__, __LINE__, entry->warning,
                               name_, joined);
}

void CInternalRelations::ReportRelationElement(std::string_view position, uint32_t code) {
  if (!record_ || !context_) return;
  GuidelineLookup* guide = context_->Guideline();
  if (!guide) return;
  const SegmentDefinition* segment = nullptr;
  if (guide->LookupSegment(name_, segment) || !segment) return;  // a composite finds no segment
  const long number = ElementNumber(position);
  std::string elementId;
  if (number >= 1 && static_cast<size_t>(number) <= segment->elements.size())
    elementId = segment->elements[static_cast<size_t>(number - 1)].elementId;
  record_->ReportElementError(std::to_string(number), elementId, {}, code);
}

// The rules of one segment definition made ready.
struct SegmentRulesKeep::Kept {
  const GuidelineLookup* guide = nullptr;
  uint64_t generation = 0;
  std::vector<PreparedRule> rules;
  bool maskOnly = false;  // every rule is judged on the bits
  // Present positions the rules were found to hold on, the latest first.
  static constexpr uint8_t kHeld = 4;
  PositionMask held[kHeld];
  uint8_t heldCount = 0;
};

SegmentRulesKeep::SegmentRulesKeep() : kept_(std::make_unique<std::unordered_map<const SegmentDefinition*, Kept>>()) {}
SegmentRulesKeep::~SegmentRulesKeep() = default;

// False means not settled here, which covers more than a violation: the caller then needs
// CheckSegmentRelations for the verdict and the reports.
bool SegmentRulesHold(InterchangeContext* context, const SegmentDefinition* segment, const PositionMask& filled,
                      const GuidelineLookup* guide, uint64_t generation) {
  using KeptRules = SegmentRulesKeep::Kept;
  if (!segment || generation == 0) return false;
  if (segment->rules.empty()) return true;
  SegmentRulesKeep* keep = context ? context->RulesKeep() : nullptr;
  if (!keep) return false;
  auto& kept = *keep->kept_;
  constexpr size_t kMostKept = 1024;
  auto it = kept.find(segment);
  // The address alone does not identify a definition, since a new one may take the place of a
  // freed one; guide, generation and rule count must match too.
  if (it == kept.end() || it->second.guide != guide || it->second.generation != generation ||
      it->second.rules.size() != segment->rules.size()) {
    if (it == kept.end()) {
      // At 1024 definitions the whole map is emptied, and rules are prepared again as they are
      // asked for.
      if (kept.size() >= kMostKept) kept.clear();
      it = kept.try_emplace(segment).first;
    }
    KeptRules& ready = it->second;
    ready.guide = guide;
    ready.generation = generation;
    ready.rules = PrepareRules(segment->rules);
    ready.maskOnly =
        std::all_of(ready.rules.begin(), ready.rules.end(), [](const PreparedRule& r) { return r.kind >= 0; });
    // The held masks were proved against the former rules and must go with them.
    ready.heldCount = 0;
  }
  KeptRules& ready = it->second;
  if (!ready.maskOnly) return false;
  for (uint8_t i = 0; i < ready.heldCount; ++i)
    if (ready.held[i] == filled) return true;
  // As CheckRelations judges a prepared rule before its full check.
  for (const PreparedRule& rule : ready.rules) {
    if (rule.distinct) {
      if (ViolatedOnMask(rule, filled)) return false;
    } else if (Violated(
                   static_cast<Kind>(rule.kind), rule.slots, [](int8_t slot) { return slot < 0; },
                   [&](int8_t slot) { return slot >= 0 && filled.Has(slot); }, [](const int8_t*) {})) {
      return false;
    }
  }
  if (ready.heldCount < KeptRules::kHeld) ++ready.heldCount;
  // Moves the held masks one place back to free the front. heldCount is already raised, so once it
  // stands at 4 the oldest falls off: A, B, C, D with a new E becomes E, A, B, C.
  std::move_backward(ready.held, ready.held + ready.heldCount - 1, ready.held + ready.heldCount);
  ready.held[0] = filled;
  return true;
}

}  // namespace tolvex::engine
