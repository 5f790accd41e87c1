/*
 * Reads, merges, edits and writes the semantic rules that belong to places in transaction sets.
 * The table hands a line to a fresh CoSemRef, which parses the path and then the bracketed rules
 * one by one; the result becomes the entry of its path or gives its rules to the entry already
 * there. Rules are told apart by a key rebuilt from their four parsed fields. A reference and its
 * holder point at one another without ownership, so Unlink and the holder's destructor clear the
 * opposite pointer. Reading a line does not link it to a model object; AddSemRef does that through
 * AttachToSet.
 */
#include "editor/SefCore_SEMREF/oSemRef.h"

#include <memory>

#include "Tolvex_SEF/shared/OrdinalPath.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SetPlaces.h"

namespace tolvex::editor {

namespace {
// Reader reports: line number, line.
constexpr uint32_t kMsgUnexpected = 0x400030ECu;
constexpr uint32_t kMsgNoCondition = 0x400030EDu;
constexpr uint32_t kMsgEndsInCondition = 0x400030EEu;
constexpr uint32_t kMsgEndsInType = 0x400030EFu;
constexpr uint32_t kMsgEndsInSetting = 0x400030F0u;
constexpr uint32_t kMsgEndsBeforeRule = 0x400030F1u;
constexpr uint32_t kMsgEndsBeforeClose = 0x400030F2u;
constexpr uint32_t kMsgEndsAfterPath = 0x400030F3u;
// Condition reports: condition text, line number.
constexpr uint32_t kMsgEndsInOperand = 0x400030FDu;
constexpr uint32_t kMsgEndsInValue = 0x400030FEu;
constexpr uint32_t kMsgRuleExists = 0x80003131u;        // rule text
constexpr uint32_t kMsgNeedsPathAndRule = 0x8000313Du;  // path
constexpr uint32_t kMsgPathMerged = 0x80003146u;        // warning: path

CoSemRefsTable* TableOf(CoSefEngine* engine) {
  return engine ? static_cast<CoSemRefsTable*>(engine->GetSemRefsTable()) : nullptr;
}
}  // namespace

// ---- references ----

int32_t CoSemRef::Fail(uint32_t code) {
  // Parsing stops on a negative result, so without an engine the failure is derived from the code
  // itself.
  return GetEngine() ? GetEngine()->ReportError(kSevError, "oSemRef", 0, code, {std::to_string(lineNumber_), line_})
                     : FailureOfCode(code);
}

// Rules are added while the line is still being read, so a failure can leave some of them in this
// object. ProcessLine and AddSemRef therefore parse a fresh reference and drop it on a negative
// result.
int32_t CoSemRef::ParseLine() {
  for (auto& part : parts_) part.clear();
  sef::COrdinalPath path(lineNumber_, GetEngine());
  size_t pos = 0;
  int32_t result = path.Parse(line_, pos);
  if (result < 0) return result;
  const size_t n = line_.size();
  if (path.AtEnd() || pos >= n) return Fail(kMsgEndsAfterPath);
  if (line_[pos] != '=') return Fail(kMsgUnexpected);
  if (++pos >= n) return Fail(kMsgEndsBeforeRule);
  if (line_[pos] != '[') return Fail(kMsgUnexpected);
  while (true) {
    ++pos;
    CoSemanticRule* rule = nullptr;
    result = ReadRule(line_, pos, &rule);
    if (result < 0) return result;
    bool added = false;
    Add(rule, added);  // a rule of a text already here is deleted
    // ReadRule stops on the "]" or at the end of the text, so running out here means the bracket
    // was not closed.
    if (pos >= n) return Fail(kMsgEndsBeforeClose);
    if (line_[pos] != ']') return Fail(kMsgUnexpected);
    // The end of the line directly after a "]" is the one successful way out of the loop.
    if (++pos >= n) break;
    if (line_[pos] != '[') return Fail(kMsgUnexpected);
  }
  // Path and key are set after the last rule has been read. AddOrMerge looks for an existing entry
  // by this text.
  pathText_ = key_ = path.GetPathText();
  // The set id comes first; AttachToSet does nothing when that part is empty.
  parts_ = {path.GetSetId(),         path.GetSegmentOrdinal(), path.GetSegmentId(),
            path.GetCompositePart(), path.GetElementOrdinal(), path.GetDictionaryElementId()};
  return 0;
}

// Reads "A'Y'EQ:USAGE:1:P" as condition "A'Y'EQ", type "USAGE", setting "1" and parameter "P". The
// rule object is made after the last check, so *made stays null on failure.
int32_t CoSemRef::ReadRule(const std::string& text, size_t& pos, CoSemanticRule** made) {
  *made = nullptr;
  const size_t n = text.size();
  std::string condition, type, setting, parameter;
  // Condition, type and setting: the first character starts each, whatever
  // it is; each ends at ":".
  struct Field {
    std::string* value;
    uint32_t atStart, inside;
  };
  // The first code is for text that ends before the field has a character, the second for text
  // that ends before its ":". "A'Y'EQ:" gives kMsgEndsInCondition, "A'Y'EQ:US" gives
  // kMsgEndsInType.
  const Field fields[] = {{&condition, kMsgNoCondition, kMsgEndsInCondition},
                          {&type, kMsgEndsInCondition, kMsgEndsInType},
                          {&setting, kMsgEndsInType, kMsgEndsInSetting}};
  auto conditions = std::make_unique<CoObjectTable>(GetEngine(), GetOwner());
  for (const Field& field : fields) {
    if (pos >= n) return Fail(field.atStart);
    *field.value = text[pos++];
    while (pos < n && text[pos] != ':') *field.value += text[pos++];
    if (pos >= n) return Fail(field.inside);
    ++pos;  // the ":"
    if (field.value == &condition) {
      // The condition is split as soon as its ":" is passed, so a malformed one is reported before
      // a missing type or setting.
      const int32_t result = SplitConditions(condition, *conditions);
      if (result < 0) return result;
    }
  }
  // The parameter runs to the "]" that closes the rule; a ":" in it starts
  // it anew (the form the writer gives reads back unchanged).
  while (pos < n && text[pos] != ']') {
    if (text[pos] == ':') {
      ++pos;
      // "P:Q" leaves "Q", while a ":" right before the closing "]" or the end keeps what was read:
      // "P:" leaves "P".
      if (pos < n && text[pos] != ']') parameter.clear();
      continue;
    }
    parameter += text[pos++];
  }
  auto rule = std::make_unique<CoSemanticRule>(GetEngine(), GetOwner(), this);
  rule->SetCondition(condition);
  rule->SetType(type);
  rule->SetSetting(setting);
  rule->SetParameter(parameter);
  // The key is built from the fields as read, not from the source text, so "A'Y'EQ:USAGE:1:P:Q"
  // gets the key "A'Y'EQ:USAGE:1:Q".
  rule->SetKey(condition + ":" + type + ":" + setting + ":" + parameter);
  rule->AdoptConditions(*conditions);
  *made = rule.release();
  return 0;
}

// Cuts a condition text into operand, value, comparison and connector. "A'Y'EQ&B'N'NE" gives (A,
// Y, EQ, &) and (B, N, NE, empty). Both quotes are required, whereas the part after the second one
// may be empty.
int32_t CoSemRef::SplitConditions(const std::string& text, CoObjectTable& conditions) {
  size_t pos = 0;
  const size_t n = text.size();
  for (int32_t number = 1; pos < n; ++number) {
    std::array<std::string, 4> parts;
    while (pos < n && text[pos] != '\'') parts[0] += text[pos++];
    if (pos >= n)
      return GetEngine() ? GetEngine()->ReportError(kSevError, "oSemRef", 0, kMsgEndsInOperand,
                                                    {text, std::to_string(lineNumber_)})
                         : FailureOfCode(kMsgEndsInOperand);
    ++pos;
    while (pos < n && text[pos] != '\'') parts[1] += text[pos++];
    if (pos >= n)
      return GetEngine() ? GetEngine()->ReportError(kSevError, "oSemRef", 0, kMsgEndsInValue,
                                                    {text, std::to_string(lineNumber_)})
                         : FailureOfCode(kMsgEndsInValue);
    ++pos;
    while (pos < n && text[pos] != '&' && text[pos] != '|') parts[2] += text[pos++];
    // The "&" or "|" is kept with the condition before it, and the next pass starts behind it.
    if (pos < n) parts[3] = text[pos++];
    auto* condition = new CoSemanticRuleCondition(GetEngine(), GetOwner());
    condition->texts = parts;
    // Conditions are keyed by their running number, so two with equal texts still have different
    // keys.
    condition->SetKey(std::to_string(number));
    bool added = false;
    conditions.Add(condition, added);
  }
  return 0;
}

int32_t CoSemRef::FormatLine(std::string& out, int32_t) {
  out = GetOrdinalPath() + "=";
  std::string rule;
  for (int32_t n = 1; auto* r = static_cast<CoSemanticRule*>(GetItem(n)); ++n) {
    r->FormatText(rule);
    out += "[" + rule + "]";
  }
  return 0;
}

int32_t CoSemRef::GetSemanticRuleByNum(int32_t n, CoSemanticRule** rule) const {
  if (rule) *rule = static_cast<CoSemanticRule*>(GetItem(n));
  return 0;
}

// Empty text is a no-op. The first check compares the text as given with the keys; a text that
// differs but parses to an existing key gets past it, and then Add reports nothing added and *rule
// stays null with result 0.
int32_t CoSemRef::AddSemanticRule(const std::string& text, CoSemanticRule** rule) {
  if (rule) *rule = nullptr;
  if (text.empty()) return 0;
  if (Contains(text))
    return GetEngine() ? GetEngine()->ReportError(kSevError, "oSemRef", 0, kMsgRuleExists, {text})
                       : FailureOfCode(kMsgRuleExists);
  size_t pos = 0;
  CoSemanticRule* made = nullptr;
  const int32_t result = ReadRule(text, pos, &made);
  if (result < 0) return result;
  bool added = false;
  Add(made, added);
  if (added && rule) *rule = made;
  return 0;
}

// The other reference keeps its rules, so copies with this object as parent are added. That lets
// AddOrMerge delete the other one afterwards.
int32_t CoSemRef::MergeRules(const CoSemRef& other) {
  for (int32_t n = 1; auto* r = static_cast<CoSemanticRule*>(other.GetItem(n)); ++n) {
    if (Contains(r->GetKey())) continue;
    auto* copy = new CoSemanticRule(GetEngine(), GetOwner(), this);
    copy->CopyFrom(*r);
    bool added = false;
    Add(copy, added);
  }
  return 0;
}

// Returns 0 without linking when there is no set id, no engine, or a transaction set table that is
// not a CSetPlaces.
int32_t CoSemRef::AttachToSet() {
  if (parts_[0].empty() || !GetEngine()) return 0;
  auto* sets = dynamic_cast<CSetPlaces*>(GetEngine()->GetTransactionsetTable());
  return sets ? sets->AttachSemanticReference(*this) : 0;
}

void CoSemRef::Unlink() {
  // The holder may have been given another reference in the meantime; its pointer is cleared only
  // while it still points here.
  if (holder_ && holder_->GetSemRef() == this) holder_->ClearSemRef();
  holder_ = nullptr;
}

// ---- table ----

int32_t CoSemRefsTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) {
  if (made) *made = nullptr;
  try {
    auto reference = std::make_unique<CoSemRef>(GetEngine(), GetOwner());
    reference->SetLine(GetOwner(), line, lineNumber);
    int32_t result = reference->ParseLine();
    if (result < 0) return result;
    // AddOrMerge takes ownership and may delete the object, so the unique_ptr has to let go first.
    CoSemRef* raw = reference.release();
    bool added = false;
    result = AddOrMerge(raw, added);
    // After a merge the new object is gone, so *made stays null even though the line was accepted.
    if (result >= 0 && added && made) *made = raw;
    if (result >= 0 && GetOwner()) result = GetOwner()->RegisterSection(this);
    return result;
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, "oSemRefsTable", 0) : FailureOfCode(kMsgException);
  }
}

// Takes ownership of the reference. When its path is already present the object is deleted and
// added is false, so the caller must not use its pointer again.
int32_t CoSemRefsTable::AddOrMerge(CoSemRef* reference, bool& added) {
  added = false;
  if (auto* present = static_cast<CoSemRef*>(Lookup(reference->GetPathText()))) {
    present->MergeRules(*reference);
    // GetPathText returns a reference into the object deleted next, so the text is copied for the
    // warning.
    const std::string path = reference->GetPathText();
    delete reference;
    // The merge joins two lines into one: it is told.
    return GetEngine() ? GetEngine()->ReportError(kSevWarning, "oSemRefsTable", 0, kMsgPathMerged, {path}) : 0;
  }
  return Add(reference, added);
}

int32_t CoSemRefsTable::AddSemRef(const std::string& path, const std::string& rule, CoSemRef** reference) {
  if (reference) *reference = nullptr;
  if (path.empty() || rule.empty())
    return GetEngine() ? GetEngine()->ReportError(kSevError, "oSemRefsTable", 0, kMsgNeedsPathAndRule, {path})
                       : FailureOfCode(kMsgNeedsPathAndRule);
  auto fresh = std::make_unique<CoSemRef>(GetEngine(), GetOwner());
  // The line is put together as it would stand in the section, "850/2=[A'Y'EQ:USAGE:1:P]", and
  // goes through the same parser with line number 0.
  fresh->SetLine(GetOwner(), path + "=[" + rule + "]", 0);
  int32_t result = fresh->ParseLine();
  if (result < 0) return result;
  if (GetOwner()) GetOwner()->RegisterSection(this);
  CoSemRef* raw = fresh.release();
  bool added = false;
  result = AddOrMerge(raw, added);
  // When the rule went into an existing reference there is no new object to link, and *reference
  // stays null.
  if (result < 0 || !added) return result;
  result = raw->AttachToSet();
  if (result >= 0 && reference) *reference = raw;
  return result;
}

int32_t CoSemRefsTable::RemoveSemRef(CoSemRef* reference) {
  if (!reference) return 0;
  // The holder's pointer is cleared before the table gives the reference up.
  reference->Unlink();
  bool removed = false;
  return Remove(reference->GetKey(), removed);
}

int32_t CoSemRefsTable::RemoveSemRefByNum(int32_t n) {
  return n < 1 ? 0 : RemoveSemRef(static_cast<CoSemRef*>(GetItemByNumNoError(n)));
}

// ---- holder ----

CTypeSemRefHolder::~CTypeSemRefHolder() {
  // The reference may be linked to another holder by now, and that link must stay.
  if (semRef_ && semRef_->GetHolder() == this) semRef_->SetLinkedElement(nullptr);
}

int32_t CTypeSemRefHolder::SetSemRef(CoSemRef* reference) {
  semRef_ = reference;
  if (reference) reference->SetLinkedElement(this);
  return 0;
}

// A holder that already has a reference gets the rule directly, even if the rule is refused as a
// duplicate. Otherwise the table makes one at the holder's path, and the out value is read back
// from the holder, so it is null if no link to this holder came about.
int32_t AddSemanticRuleToObject(CTypeSemRefHolder& holder, const std::string& rule, CoSemRef** reference) {
  if (reference) *reference = nullptr;
  if (CoSemRef* present = holder.GetSemRef()) {
    const int32_t result = present->AddSemanticRule(rule, nullptr);
    if (reference) *reference = present;
    return result;
  }
  CoSemRefsTable* table = TableOf(holder.GetEngine());
  if (!table) return 0;
  const int32_t result = table->AddSemRef(holder.GetOrdinalPath(), rule, nullptr);
  if (reference) *reference = holder.GetSemRef();
  return result;
}

}  // namespace tolvex::editor
