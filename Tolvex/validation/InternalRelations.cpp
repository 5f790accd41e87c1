#include "Tolvex/validation/InternalRelations.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "platform/base/text.h"

namespace tolvex::engine {

namespace {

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

}  // namespace

uint32_t CInternalRelations::CheckSegmentRelations(const SegmentDefinition* segment, const RelationValues& values,
                                                   int32_t* violated) {
  if (!segment) return 0;
  name_ = segment->id;
  int32_t combined = 0;
  uint32_t rc = CheckRelations(segment->rules, values, &combined);
  if (rc == 0 && !*violated) *violated = combined;
  return rc;
}

uint32_t CInternalRelations::CheckCompositeRelations(const CompositeDefinition* composite, const RelationValues& values,
                                                     int32_t* violated) {
  if (!composite) return 0;
  name_ = composite->id;
  int32_t combined = 0;
  uint32_t rc = CheckRelations(composite->rules, values, &combined);
  if (rc == 0 && !*violated) *violated = combined;
  return rc;
}

uint32_t CInternalRelations::CheckRelations(const std::vector<SyntaxRule>& rules, const RelationValues& values,
                                            int32_t* violated) {
  for (const SyntaxRule& rule : rules) {
    bool broken = false;
    uint32_t rc = CheckRule(rule, values, &broken);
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
  const RuleEntry* entry = nullptr;
  for (const RuleEntry& e : kRules)
    if (e.name == rule.name) {
      entry = &e;
      break;
    }
  if (!entry) {
    *violated = true;  // a rule without a check
    if (!context_) return 0;
    return context_->ReportError(2, "CInternalRelations::CheckRule", __FILE__, __LINE__, codes::kRuleUnknown,
                                 rule.name);
  }

  const std::vector<std::string>& positions = rule.positions;
  auto present = [&](const std::string& p) {
    if (p.empty()) return false;
    auto it = values.find(p);
    if (it == values.end() && p.size() == 3) it = values.find(PadLeftZeros2(std::to_string(ElementNumber(p))));
    return it != values.end() && !it->second.empty();
  };
  const bool firstPresent = !positions.empty() && present(positions[0]);
  PositionList listed;
  int count = 0;
  switch (entry->kind) {
    case Kind::Required:
      for (const std::string& p : positions) {
        if (p.empty()) continue;
        if (present(p)) return 0;
        listed.push_back(&p);
      }
      *violated = true;
      break;
    case Kind::Conditional:
    case Kind::IfFirstThenAll:
      if (!firstPresent) break;
      for (size_t i = 1; i < positions.size(); ++i) {
        if (positions[i].empty()) continue;
        if (!present(positions[i])) {
          listed.push_back(&positions[i]);
          *violated = true;
          break;
        }
      }
      break;
    case Kind::IfFirstThenNone:
      if (!firstPresent) break;
      for (size_t i = 1; i < positions.size(); ++i) {
        if (present(positions[i])) {
          listed.push_back(&positions[i]);
          *violated = true;
          break;
        }
      }
      break;
    case Kind::Exclusion:
      for (const std::string& p : positions) {
        if (!present(p)) continue;
        if (++count > 1) listed.push_back(&p);
      }
      *violated = count > 1;
      break;
    case Kind::List: {
      if (!firstPresent) break;
      bool any = false;
      for (size_t i = 1; i < positions.size(); ++i) {
        if (positions[i].empty()) continue;
        if (present(positions[i]))
          any = true;
        else
          listed.push_back(&positions[i]);
      }
      *violated = !any;
      break;
    }
    case Kind::Paired:
      for (const std::string& p : positions) {
        if (p.empty()) continue;
        if (present(p))
          ++count;
        else
          listed.push_back(&p);
      }
      *violated = count > 0 && !listed.empty();
      break;
    case Kind::OneOnly:
    case Kind::AllOrNone:
    case Kind::OneOrNone:
      for (const std::string& p : positions) {
        if (p.empty()) continue;
        if (present(p)) ++count;
        listed.push_back(&p);
      }
      if (entry->kind == Kind::OneOnly)
        *violated = count != 1;
      else if (entry->kind == Kind::AllOrNone)
        *violated = count >= 1 && static_cast<size_t>(count) < positions.size();
      else
        *violated = count > 1;
      break;
  }
  if (!*violated) return 0;

  if (entry->ackCode)
    for (size_t i = 0; i < listed.size(); ++i) ReportRelationElement(listed[i], entry->ackCode);
  std::string joined;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (!joined.empty()) joined += ", ";
    joined += listed[i];
  }
  if (!context_) return 0;
  return context_->ReportError(2, "CInternalRelations::CheckRule", __FILE__, __LINE__, entry->warning, name_, joined);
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

}  // namespace tolvex::engine
