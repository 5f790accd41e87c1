/*
 * Stores the syntax rules of one definition, checks them against the positions present, and
 * renders them as sentences or line text. A rule is built by AddRelation followed by one
 * AddPosition per position, which go to the rule created last. CheckRules runs each rule's Check,
 * and a violation finds the definition's id through the rule's owner chain. Check and
 * GetDescription go by the kind word, FormatLine by the code, so the two must agree when a rule is
 * added.
 */
#include "Tolvex_SEF/model/oSyntaxRule.h"

#include "Tolvex_SEF/model/oDefinition.h"
#include "Tolvex_SEF/model/oElementLink.h"

namespace tolvex::sef {

namespace {

std::string Join(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += list[i];
  }
  return out;
}

// Positions from..to-1 joined: "a, b conj c".
std::string JoinWith(const std::vector<std::string>& p, size_t from, const std::string& conjunction) {
  // from must not exceed the size, or the unsigned subtraction wraps. BuildList passes 0, and
  // BuildFirstAndRest passes 1 only when there are at least two positions. Positions 03, 04 and 05
  // from 0 with "or" give "03, 04 or 05".
  const size_t n = p.size() - from;
  if (n == 0) return "";
  if (n == 1) return p[from];
  std::string out;
  for (size_t i = from; i + 1 < p.size(); ++i) {
    if (i > from) out += ", ";
    out += p[i];
  }
  return out + " " + conjunction + " " + p.back();
}

}  // namespace

std::string RelationKindFromCode(const std::string& code) {
  if (code == "R") return "REQUIRED";
  if (code == "C") return "CONDITIONAL";
  if (code == "E") return "EXCLUSION";
  if (code == "L") return "LIST";
  if (code == "P") return "PAIRED";
  return "";
}

std::string EdifactRuleKindFromCode(const std::string& code) {
  static const char* const kWords[] = {"ONE_ONLY",          "ALL_OR_NONE",       "ONE_OR_MORE",       "ONE_OR_NONE",
                                       "IF_FIRST_THEN_ALL", "IF_FIRST_THEN_ONE", "IF_FIRST_THEN_NONE"};
  // The range test keeps the index within the seven words: "D5" gives index 4, IF_FIRST_THEN_ALL.
  if (code.size() == 2 && code[0] == 'D' && code[1] >= '1' && code[1] <= '7') return kWords[code[1] - '1'];
  return "";
}

// ---- CoSegRelation ----

CoSegRelation::CoSegRelation(CsefEngine* engine) : CoObject(engine, "") {}

void CoSegRelation::Init(CSefDocument* document, CoSegRelations* owner, const std::string& code,
                         const std::string& kind) {
  owner_ = owner;
  kindWord_ = kind;
  code_ = code;
  // A rule is part of its definition's line and has no line of its own, hence the empty text and
  // number 0.
  const int32_t zero = 0;
  SetLine(document, "", &zero);
}

int32_t CoSegRelation::FormatLine(std::string& out, int32_t /*flag*/) {
  out = code_;
  if (code_.size() == 2 && code_[0] == 'D') {
    out += "(";
    for (size_t i = 0; i < positions_.size(); ++i) {
      if (i) out += ",";
      out += positions_[i];
    }
    out += ")";
  } else {
    // X12 positions are written without a separator, so each must already be two digits: "03" and
    // "04" under "P" give "P0304".
    for (const std::string& p : positions_) out += p;
  }
  return 0;
}

void CoSegRelation::AddPosition(const std::string& position) { positions_.push_back(position); }

std::string CoSegRelation::GetRelationPosition(int32_t n) const {
  if (n < 1 || n > GetCount()) return "";
  return positions_[static_cast<size_t>(n) - 1];
}

void CoSegRelation::SetRelationPosition(int32_t n, const std::string& text) {
  if (n >= 1 && n <= GetCount())
    positions_[static_cast<size_t>(n) - 1] = text;
  else if (n == GetCount() + 1)
    positions_.push_back(text);
}

int32_t CoSegRelation::Violation(uint32_t code, const std::vector<std::string>& list, int32_t* violated) {
  // The owner or its definition may be unset; the report then carries an empty id.
  const CComposite* definition = owner_ ? owner_->GetOwner() : nullptr;
  const std::string id = definition ? definition->GetId() : std::string();
  if (violated) *violated = 1;
  return ReportFrom(document_, 2, code, {id, Join(list)});
}

// Positions are compared as strings, so the caller must spell them as the rule does: "3" does not
// match "03". A rule that holds returns 0 and leaves *violated as it was.
int32_t CoSegRelation::Check(const std::set<std::string>& present, int32_t* violated) {
  const std::vector<std::string>& p = positions_;
  auto has = [&](const std::string& position) { return present.count(position) != 0; };
  size_t presentCount = 0;
  for (const std::string& position : p) presentCount += has(position);
  // The emptiness test guards p[0]; a rule without positions counts as having its first one
  // absent.
  const bool firstPresent = !p.empty() && has(p[0]);
  const std::string& kind = kindWord_;

  if (kind == "REQUIRED" || kind == "ONE_OR_MORE") {
    if (presentCount == 0) return Violation(kViolatedRequired, p, violated);
    return 0;
  }
  if (kind == "CONDITIONAL") {
    if (p.empty()) return Violation(kViolatedConditional, {}, violated);
    if (!firstPresent) return 0;
    std::vector<std::string> found;
    for (size_t i = 1; i < p.size(); ++i) {
      if (!has(p[i])) return Violation(kViolatedConditional, found, violated);
      found.push_back(p[i]);
    }
    return 0;
  }
  if (kind == "EXCLUSION") {
    if (presentCount <= 1) return 0;
    // Lists the present positions except the first of them, that is, the surplus. With positions
    // 03, 04 and 05, of which 03 and 05 are present, the report names 05.
    std::vector<std::string> after;
    bool seen = false;
    for (const std::string& position : p) {
      if (!has(position)) continue;
      if (seen) after.push_back(position);
      seen = true;
    }
    return Violation(kViolatedExclusion, after, violated);
  }
  if (kind == "LIST" || kind == "IF_FIRST_THEN_ONE") {
    // The size test avoids stepping past the end of an empty rule. For positions 03, 04 and 05
    // with only 03 present, the report lists "04, 05"; either of them would satisfy the rule.
    std::vector<std::string> later(p.size() > 1 ? p.begin() + 1 : p.end(), p.end());
    if (p.empty()) return Violation(kViolatedList, {}, violated);
    if (!firstPresent) return 0;
    for (const std::string& position : later)
      if (has(position)) return 0;
    return Violation(kViolatedList, later, violated);
  }
  if (kind == "PAIRED") {
    // None or all present satisfies the pair. For "P0304" with only 03 present, 04 is reported as
    // missing.
    if (presentCount == 0 || presentCount == p.size()) return 0;
    std::vector<std::string> missing;
    for (const std::string& position : p)
      if (!has(position)) missing.push_back(position);
    return Violation(kViolatedPaired, missing, violated);
  }
  if (kind == "ONE_ONLY") {
    // Having none present is a violation too, unlike EXCLUSION and ONE_OR_NONE, which only object
    // to more than one.
    if (presentCount != 1) return Violation(kViolatedOneOnly, p, violated);
    return 0;
  }
  if (kind == "ALL_OR_NONE") {
    if (presentCount > 0 && presentCount < p.size()) return Violation(kViolatedAllOrNone, p, violated);
    return 0;
  }
  if (kind == "ONE_OR_NONE") {
    if (presentCount > 1) return Violation(kViolatedOneOrNone, p, violated);
    return 0;
  }
  if (kind == "IF_FIRST_THEN_ALL") {
    if (!firstPresent) return 0;
    for (size_t i = 1; i < p.size(); ++i)
      if (!has(p[i])) return Violation(kViolatedIfFirstThenAll, {p[i]}, violated);
    return 0;
  }
  if (kind == "IF_FIRST_THEN_NONE") {
    if (!firstPresent) return 0;
    for (size_t i = 1; i < p.size(); ++i)
      if (has(p[i])) return Violation(kViolatedIfFirstThenNone, {p[i]}, violated);
    return 0;
  }
  // Also reached with the empty kind word that the two code lookups give for an unknown code.
  // *violated is not set here, so CheckRules stops only if the report's result is negative.
  return ReportFrom(document_, 2, kRuleKindUnknown, {kind});
}

std::string CoSegRelation::BuildList(const std::string& conjunction, int32_t* count) const {
  if (count) *count = GetCount();
  return JoinWith(positions_, 0, conjunction);
}

void CoSegRelation::BuildFirstAndRest(const std::string& conjunction, std::string* first, std::string* rest,
                                      int32_t* count) const {
  if (first) *first = positions_.empty() ? std::string() : positions_[0];
  // With a single position rest is empty and the count 0, which GetDescription takes as a rule it
  // cannot put into a sentence.
  if (rest) *rest = positions_.size() > 1 ? JoinWith(positions_, 1, conjunction) : std::string();
  if (count) *count = positions_.size() > 1 ? GetCount() - 1 : 0;
}

std::string CoSegRelation::GetDescription() const {
  int32_t count = 0;
  std::string first, rest;
  if (kindWord_ == "REQUIRED") return "At least one of " + BuildList("and", &count) + " is required.";
  if (kindWord_ == "EXCLUSION") return "Only one of " + BuildList("or", &count) + " may be present.";
  if (kindWord_ == "PAIRED") return "If any of " + BuildList("or", &count) + " are present, then all are required.";
  if (kindWord_ == "CONDITIONAL") {
    BuildFirstAndRest("and", &first, &rest, &count);
    if (rest.empty()) return "";
    // The count picks the verb: 03 and 04 give "If 03 is present, then 04 is required.", and
    // adding 05 gives "04 and 05 are required."
    return "If " + first + " is present, then " + rest + (count == 1 ? " is required." : " are required.");
  }
  if (kindWord_ == "LIST") {
    BuildFirstAndRest("or", &first, &rest, &count);
    if (rest.empty()) return "";
    return "If " + first + " is present, then at least " + (count == 1 ? " one of " : "") + rest + " is required.";
  }
  return "";
}

// ---- CoSegRelations ----

CoSegRelations::CoSegRelations(CsefEngine* engine) : CoObject(engine, "") {}

CoSegRelations::~CoSegRelations() = default;

int32_t CoSegRelations::AddRelation(const std::string& code, const std::string& kindWord) {
  auto rule = std::make_unique<CoSegRelation>(GetEngine());
  rule->Init(document_, this, code, kindWord);
  // Numbered before the rule is appended, so its reference equals its place in rules_ counted from
  // 1.
  rule->SetReference(GetCount() + 1);
  // The pointer survives growth of the vector, which moves the unique_ptrs and not the rules
  // themselves.
  last_ = rule.get();
  rules_.push_back(std::move(rule));
  return 1;
}

int32_t CoSegRelations::AddPosition(const std::string& position, const std::string& /*kindWord*/) {
  // A position that arrives before any rule exists is dropped, and the result is still 1.
  if (last_) last_->AddPosition(position);
  return 1;
}

// *violated is not cleared here. The caller must start it at 0, or the loop ends after the first
// rule. With a null pointer only a negative result stops the loop.
int32_t CoSegRelations::CheckRules(const std::set<std::string>& present, int32_t* violated) {
  int32_t result = 0;
  for (const auto& rule : rules_) {
    result = rule->Check(present, violated);
    if (result < 0 || (violated && *violated)) return result;
  }
  return result;
}

void CoSegRelations::GetRelation(int32_t n, CoSegRelation** out) const {
  if (CoSegRelation* rule = GetRelation(n)) *out = rule;
}

CoSegRelation* CoSegRelations::GetRelation(int32_t n) const {
  if (n < 1 || n > GetCount()) return nullptr;
  return rules_[static_cast<size_t>(n) - 1].get();
}

std::string CoSegRelations::GetFriendlyDescription(int32_t n) const {
  CoSegRelation* rule = GetRelation(n);
  return rule ? rule->GetDescription() : std::string();
}

int32_t CoSegRelations::FormatLine(std::string& out, int32_t flag) {
  out.clear();
  if (rules_.empty()) return 0;
  // One plus sign introduces the whole set: rules P0304 and C0506 give "+P0304C0506".
  out = "+";
  std::string text;
  for (const auto& rule : rules_) {
    text.clear();
    rule->FormatLine(text, flag);
    out += text;
  }
  return 0;
}

void CoSegRelations::RemoveAll() {
  // The rule it points to is about to be destroyed; until the next AddRelation, AddPosition then
  // does nothing.
  last_ = nullptr;
  rules_.clear();
}

}  // namespace tolvex::sef
