/*
 * Keeps the syntax relations of a line, writes them back in EDIFACT or run-together form, and
 * words each one as an English sentence. CoSegRelations owns the relations, numbers them from 1
 * and passes each added item to the relation added last, so AddRelation has to come before its
 * AddItem calls. The sentence is chosen by a relation's kind word, the written line by its code.
 * The semantic rules at the end are separate: they format their main fields and copy or take over
 * condition objects.
 */
#include "editor/SefCore_SEGS/oSegRelation.h"

#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::editor {

namespace {

// clang-format off
struct CodeWord {
  const char* code;
  const char* word;
};
constexpr CodeWord kRelationWords[] = {
    {"R", "REQUIRED"}, {"C", "CONDITIONAL"}, {"E", "EXCLUSION"}, {"L", "LIST"}, {"P", "PAIRED"},
};
constexpr CodeWord kDependencyWords[] = {
    {"D1", "ONE_ONLY"},          {"D2", "ALL_OR_NONE"},       {"D3", "ONE_OR_MORE"},
    {"D4", "ONE_OR_NONE"},       {"D5", "IF_FIRST_THEN_ALL"}, {"D6", "IF_FIRST_THEN_ONE"},
    {"D7", "IF_FIRST_THEN_NONE"},
};
// clang-format on

template <size_t N>
std::string WordOf(const CodeWord (&table)[N], const std::string& code) {
  // The match is exact, including case; an unknown code gives an empty word.
  for (const CodeWord& row : table)
    if (code == row.code) return row.word;
  return std::string();
}

// items[from..] joined by ", " with the conjunction before the last.
std::string JoinList(const std::vector<std::string>& items, size_t from, const char* conjunction) {
  // For 02, 03, 04 with "and", from 0 gives "02, 03 and 04" and from 1 gives "03 and 04". A single
  // item stands without the conjunction, and a start past the end gives an empty text.
  std::string out;
  for (size_t i = from; i < items.size(); ++i) {
    if (i > from) out += i + 1 == items.size() ? std::string(" ") + conjunction + " " : std::string(", ");
    out += items[i];
  }
  return out;
}

}  // namespace

std::string RelationWordOf(const std::string& code) { return WordOf(kRelationWords, code); }
std::string DependencyWordOf(const std::string& code) { return WordOf(kDependencyWords, code); }

// ---- one relation ----

void CoSegRelation::Set(CoSegRelations* relations, std::string code, std::string word, int32_t number) {
  // The key always follows the number, so renumbering goes through here too. code and word are
  // taken by value, which lets RemoveRelation pass a relation its own texts back.
  relations_ = relations;
  code_ = std::move(code);
  word_ = std::move(word);
  number_ = number;
  key_ = std::to_string(number);
}

int32_t CoSegRelation::AddItem(const std::string& position) {
  items_.push_back(position);
  return 1;
}

std::string CoSegRelation::GetItem(int32_t i) const {
  return i >= 1 && i <= GetItemCount() ? items_[static_cast<size_t>(i) - 1] : std::string();
}

int32_t CoSegRelation::FormatLine(std::string& out, int32_t) const {
  out.clear();
  // A relation without items writes nothing, not even its code.
  if (items_.empty()) return 0;
  out = code_;
  // The parent list decides the syntax; a relation without one asks its engine, and with no engine
  // either it is not EDIFACT. Code R with items 02 and 03 gives "R0203", while D1 with the same
  // items gives "D1(02,03)" in EDIFACT.
  const bool edifact = relations_ ? relations_->IsEdifact() : GetEngine() && GetEngine()->IsEdifact();
  if (!edifact) {
    for (const std::string& item : items_) out += item;
    return 0;
  }
  out += "(";
  for (size_t i = 0; i < items_.size(); ++i) out += (i ? "," : "") + items_[i];
  out += ")";
  return 0;
}

std::string CoSegRelation::GetRelationText() const {
  const size_t n = items_.size();
  if (n == 0) return std::string();
  // Whole list: every item; first and rest: item 1, then the others.
  const std::string andList = JoinList(items_, 0, "and"), orList = JoinList(items_, 0, "or");
  const std::string& first = items_.front();
  const std::string andRest = JoinList(items_, 1, "and"), orRest = JoinList(items_, 1, "or");
  const size_t restCount = n - 1;
  // The kinds down to ONE_OR_NONE speak of the whole list and so also work with a single item.
  if (word_ == "REQUIRED") return "At least one of " + andList + " is required.";
  if (word_ == "EXCLUSION") return "Only one of " + orList + " may be present.";
  if (word_ == "PAIRED") return "If any of " + orList + " are present, then all are required.";
  if (word_ == "ONE_ONLY")
    return n == 1 ? "The item at position " + andList + " must be present."
                  : "Exactly one of the items at position " + andList + " must be present.";
  if (word_ == "ALL_OR_NONE")
    return n >= 2 ? "Either all items at " + andList + " are included or all are excluded."
                  : "The item at position " + andList + " is optional.";
  if (word_ == "ONE_OR_MORE")
    return n == 1 ? "The item at position " + andList + " must be included."
                  : "At least one of the items at " + andList + " must be included.";
  if (word_ == "ONE_OR_NONE")
    return n >= 2 ? "At most, one of the items at " + andList + " can be included, or all may be excluded."
                  : "The item at position " + andList + " is optional.";
  // The kinds below set the first item against the rest, so a single item gives no sentence.
  // CONDITIONAL with 02, 03, 04 reads "If 02 is present, then 03 and 04 are required."
  if (restCount == 0) return std::string();
  if (word_ == "CONDITIONAL")
    return "If " + first + " is present, then " + andRest + (restCount == 1 ? " is required." : " are required.");
  if (word_ == "LIST")
    return "If " + first + " is present, then at least " + (restCount == 1 ? " one of " : "") + orRest +
           " is required.";
  const std::string opening = "If the first item " + first + " is present, ";
  if (word_ == "IF_FIRST_THEN_ALL" || word_ == "IF_FIRST_THEN_ONE") {
    // The two kinds differ in the joining word: the rest 02, 03 becomes "02 and 03" for ALL and
    // "02 or 03" for ONE. With one item left both texts are the same, so they share the first
    // sentence.
    const std::string& rest = word_ == "IF_FIRST_THEN_ALL" ? andRest : orRest;
    if (restCount == 1)
      return opening + " then " + rest + " must be present.  " + "However, if " + rest +
             " is present, the first need not be present.";
    if (word_ == "IF_FIRST_THEN_ALL")
      return opening + " then all of " + rest + " must be present.  " + "However, if items at " + rest +
             " are present, the first need not be present.";
    return opening + " then at least one of " + rest + " must be present.  " + "However, if items " + rest +
           " are present, the first need not be present.";
  }
  if (word_ == "IF_FIRST_THEN_NONE")
    return opening + (restCount == 1 ? " then " : " then the items at ") + orRest + " cannot be included.";
  return std::string();
}

// ---- the relations of a line ----

bool CoSegRelations::IsEdifact() const { return GetEngine() && GetEngine()->IsEdifact(); }

int32_t CoSegRelations::AddRelation(const std::string& code, const std::string& word) {
  auto relation = std::make_unique<CoSegRelation>(GetEngine(), GetOwner());
  // The number is taken before the relation joins the list, so the first one gets 1.
  relation->Set(this, code, word, GetCount() + 1);
  // last_ does not own the relation. It stays valid when the vector grows, because only the owning
  // pointers move.
  last_ = relation.get();
  relations_.push_back(std::move(relation));
  return 1;
}

// Without a relation the position is dropped, and the result is still 1.
int32_t CoSegRelations::AddItem(const std::string& position) { return last_ ? last_->AddItem(position) : 1; }

CoSegRelation* CoSegRelations::GetRelation(int32_t n) const {
  return n >= 1 && n <= GetCount() ? relations_[static_cast<size_t>(n) - 1].get() : nullptr;
}

int32_t CoSegRelations::RemoveRelation(int32_t n) {
  // A number out of range changes nothing and returns 0, the same as a removal.
  if (n < 1 || n > GetCount()) return 0;
  // Compared before the erase, which destroys the relation and would leave last_ dangling.
  if (last_ == relations_[static_cast<size_t>(n) - 1].get()) last_ = nullptr;
  relations_.erase(relations_.begin() + (n - 1));
  // Numbers and keys have to match the places in the list again: after removing 1 of 3, the former
  // 2 and 3 become 1 and 2.
  for (size_t i = 0; i < relations_.size(); ++i)
    relations_[i]->Set(this, relations_[i]->GetCode(), relations_[i]->GetKindWord(), static_cast<int32_t>(i) + 1);
  // When the last relation was removed, later items go to the one that is now at the end.
  if (!last_ && !relations_.empty()) last_ = relations_.back().get();
  return 0;
}

void CoSegRelations::RemoveAll() {
  relations_.clear();
  last_ = nullptr;
}

int32_t CoSegRelations::FormatLine(std::string& out, int32_t compact) const {
  out.clear();
  if (relations_.empty()) return 0;
  // One plus sign opens the whole group and nothing separates the relations, as in "+R0203C0405".
  out = "+";
  std::string text;
  for (const auto& relation : relations_) {
    relation->FormatLine(text, compact);
    out += text;
  }
  return 0;
}

std::string CoSegRelations::GetRelationText(int32_t n) const {
  const CoSegRelation* relation = GetRelation(n);
  return relation ? relation->GetRelationText() : std::string();
}

// ---- semantic rules ----

int32_t CoSemanticRule::FormatText(std::string& out) const {
  // Empty fields keep their colons, so a rule with only the type T gives ":T::". The conditions
  // and the remaining fields are not part of the text.
  out = condition_ + ":" + type_ + ":" + setting_ + ":" + parameter_;
  return 0;
}

void CoSemanticRule::CopyFrom(const CoSemanticRule& other) {
  key_ = other.key_;
  condition_ = other.condition_;
  type_ = other.type_;
  setting_ = other.setting_;
  parameter_ = other.parameter_;
  codeSet_ = other.codeSet_;
  valueList_ = other.valueList_;
  exitName_ = other.exitName_;
  program_ = other.program_;
  function_ = other.function_;
  // The old conditions go first, since one left behind could hold a key that a copied condition
  // needs. other must be a different rule, or its conditions would be gone before the loop reads
  // them.
  conditions_.RemoveAll();
  for (int32_t n = 1; CoSemanticRuleCondition* condition = other.GetConditionByNum(n); ++n) {
    // Each condition is duplicated with this rule's engine and owner, so the two rules share no
    // condition objects. The key is set before Add, and copy must not be used after it.
    auto* copy = new CoSemanticRuleCondition(GetEngine(), GetOwner());
    copy->CopyFrom(*condition);
    copy->SetKey(condition->GetKey());
    bool added = false;
    conditions_.Add(copy, added);  // a taken key deletes copy
  }
}

void CoSemanticRule::AdoptConditions(CoObjectTable& conditions) {
  // Detaching moves the next condition up to place 1, so the loop keeps asking for item 1 until
  // the source table is empty.
  while (CoObject* condition = conditions.GetItem(1)) {
    // The key is copied out first, and the condition leaves its old table before it enters this
    // one, so two tables never own it at once.
    const std::string key = condition->GetKey();
    conditions.Detach(key, 1);
    bool added = false;
    conditions_.Add(condition, added);  // a taken key deletes it
  }
}

}  // namespace tolvex::editor
