/*
 * Reads lines of the form path=[condition:type:setting:parameter][...] into a reference that owns
 * one rule for each bracket pair, ties it to the record its path names, and runs the rules.
 * ParseLine fills the path parts and the rules, Link then hands the reference to a set, segment,
 * composite or element, and ApplySemanticRule tests the conditions against the current variable
 * values and carries out the rules that hold. Both parsers move one shared position along the
 * line.
 */
#include "Tolvex_SEF/model/sets/oSemRef.h"

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "platform/base/text.h"

namespace tolvex::sef {

// ---- CoSemanticRule ----

int32_t CoSemanticRule::Fail(uint32_t code, const std::vector<std::string>& args) {
  int32_t r = SetsReport(document_, GetEngine(), 3, code, args);
  // The top bit makes the result negative even when the report itself went through, so callers can
  // test for < 0.
  return r < 0 ? r : static_cast<int32_t>(0x80000000u | MessageNumber(code));
}

// pos comes in at the character after "[" and goes out at the closing "]", or at the end of the
// text when none came. The key is set only on success.
int32_t CoSemanticRule::ParseRule(const std::string& key, const std::string& text, size_t& pos) {
  Condition.clear();
  Type.clear();
  Setting.clear();
  Parameter.clear();
  const std::vector<std::string> args = {std::to_string(lineNumber_), text};
  enum { kConditionFirst, kCondition, kTypeFirst, kType, kSettingFirst, kSetting, kParameterFirst, kParameter };
  int state = kConditionFirst;
  const size_t n = text.size();
  for (;; ++pos) {
    if (pos >= n) {
      pos = n;
      switch (state) {
        case kConditionFirst: return Fail(kSemRuleNoCondition, args);
        case kCondition:
        case kTypeFirst: return Fail(kSemRuleEndsInCondition, args);
        case kType:
        case kSettingFirst: return Fail(kSemRuleEndsInType, args);
        case kSetting:
        case kParameterFirst: return Fail(kSemRuleEndsInSetting, args);
        // Running out of text inside the parameter counts as success here; the caller sees pos at
        // the end and reports the missing bracket.
        default: key_ = key; return 0;
      }
    }
    const char c = text[pos];
    switch (state) {
      case kConditionFirst:
        Condition.assign(1, c);
        state = kCondition;
        break;
      case kCondition:
        if (c == ':')
          state = kTypeFirst;
        else
          Condition += c;
        break;
      case kTypeFirst:
        Type.assign(1, c);
        state = kType;
        break;
      case kType:
        if (c == ':')
          state = kSettingFirst;
        else
          Type += c;
        break;
      case kSettingFirst:
        Setting.assign(1, c);
        state = kSetting;
        break;
      case kSetting:
        if (c == ':')
          state = kParameterFirst;
        else
          Setting += c;
        break;
      case kParameterFirst:
        // "]" ends a rule only from here on; in the condition, type or setting it is ordinary
        // text, so a rule needs its third ":" even without a parameter.
        if (c == ']') {
          key_ = key;
          return 0;
        }
        Parameter.assign(1, c);
        state = kParameter;
        break;
      case kParameter:
        if (c == ']') {
          key_ = key;
          return 0;
        }
        if (c == ':')
          state = kParameterFirst;
        else
          Parameter += c;
        break;
    }
  }
}

int32_t CoSemanticRule::FormatLine(std::string& out, int32_t /*flag*/) {
  // The third ":" is written even before an empty parameter, because ParseRule would otherwise
  // read "]" as part of the setting.
  out = Condition + ":" + Type + ":" + Setting + ":" + Parameter;
  return 0;
}

// A condition is a chain of operand'value'operator joined by & or |, worked from left to right
// with no precedence: true | true & false is (true | true) & false, so 0. Comparisons run even
// when the outcome is settled, so an unknown operator late in the chain still fails the whole. An
// error leaves *result at 0.
int32_t CoSemanticRule::EvaluateCondition(int32_t* result) {
  int32_t dummy = 0;
  if (!result) result = &dummy;
  *result = 0;
  if (Condition.empty()) {
    *result = 1;
    return 0;
  }
  enum { kOperandFirst, kOperand, kValue, kOperator } state = kOperandFirst;
  std::string operand, value, op;
  bool haveResult = false;
  char join = 0;
  int32_t combined = 0;
  auto combine = [&](int32_t comparison) {
    if (!haveResult)
      combined = comparison;
    else if (join == '&')
      combined = combined && comparison ? 1 : 0;
    else
      combined = combined || comparison ? 1 : 0;
    haveResult = true;
  };
  const std::vector<std::string> args = {Condition, std::to_string(lineNumber_)};
  for (size_t i = 0;; ++i) {
    if (i >= Condition.size()) {
      if (state == kOperandFirst || state == kOperand) return Fail(kSemRuleEndsInOperand, args);
      if (state == kValue) return Fail(kSemRuleEndsInValue, args);
      int32_t comparison = 0;
      int32_t status = Compare(operand, value, op, &comparison);
      if (status < 0) return status;
      combine(comparison);
      *result = combined;
      return 0;
    }
    const char c = Condition[i];
    switch (state) {
      case kOperandFirst:
        operand.assign(1, c);
        state = kOperand;
        break;
      case kOperand:
        if (c == '\'')
          state = kValue;
        else
          operand += c;
        break;
      case kValue:
        // Inside the quotes & and | are plain text, and '' gives an empty value, as in
        // PONumber''EXISTS.
        if (c == '\'')
          state = kOperator;
        else
          value += c;
        break;
      case kOperator:
        if (c == '&' || c == '|') {
          // The comparison so far is complete; the next one starts.
          int32_t comparison = 0;
          int32_t status = Compare(operand, value, op, &comparison);
          if (status < 0) return status;
          combine(comparison);
          // Set after combine, which needs the sign before the comparison just done, not the one
          // after it.
          join = c;
          operand.clear();
          value.clear();
          op.clear();
          state = kOperandFirst;
        } else {
          op += c;
        }
        break;
    }
  }
}

int32_t CoSemanticRule::Compare(const std::string& operand, const std::string& value, const std::string& op,
                                int32_t* result) {
  int32_t dummy = 0;
  if (!result) result = &dummy;
  *result = 0;
  auto* doc = dynamic_cast<CSefDocument*>(document_);
  auto* variables = doc ? dynamic_cast<CoObjVarsTable*>(doc->GetObjVarsTable()) : nullptr;
  CoObjVar* variable = nullptr;
  int32_t status = variables ? variables->GetObjectVariable(operand, &variable) : 0;
  if (status < 0) return status;
  // A variable that is not there compares as an empty value.
  const std::string current = variable ? variable->GetValue() : std::string();
  // Texts are compared by character, not as numbers: "9" is greater than "10". An empty value
  // sorts before a non-empty one, so LT '5' holds for a missing variable.
  const int order = current.compare(value);
  bool holds = false;
  if (op == "EQ")
    holds = order == 0;
  else if (op == "NE")
    holds = order != 0;
  else if (op == "GT")
    holds = order > 0;
  else if (op == "GE")
    holds = order >= 0;
  else if (op == "LT")
    holds = order < 0;
  else if (op == "LE")
    holds = order <= 0;
  else if (op == "EXISTS")
    holds = !current.empty();
  else if (op == "NEXISTS")
    holds = current.empty();
  else
    return Fail(kSemRuleUnknownOperator, {op});
  *result = holds ? 1 : 0;
  return 0;
}

// Called once the condition has held. USAGE changes a segment reference; the other types only set
// fields of this rule, and a type not known here is taken as an exit name rather than refused.
int32_t CoSemanticRule::Apply() {
  if (Type == "USAGE") {
    // The word goes to a segment reference inside a transaction set, so both the set ID and the
    // ordinal are needed to find it.
    if (!owner_ || owner_->GetSetId().empty() || owner_->GetSegmentOrdinal().empty())
      return Fail(kSemRuleUsageWithoutPlace, {});
    CoTransactionsetTable* sets = TransactionsetTableOf(document_);
    CoSetsSegment* reference = nullptr;
    int32_t status = sets ? sets->FindSegmentReference(owner_->GetSetId(), owner_->GetSegmentOrdinal(), &reference) : 0;
    if (status < 0) return status;
    if (!reference) return Fail(kSemRuleNoReference, {owner_->GetSetId(), owner_->GetSegmentOrdinal()});
    static const char* const kWords[] = {"USED", "NOT USED", "MUST USE", "RECOMMENDED", "NOT RECOMMENDED"};
    // One digit from 0 to 4 picks the word: "2" gives MUST USE, while "02" is refused for its
    // length.
    if (Setting.size() != 1 || Setting[0] < '0' || Setting[0] > '4') return Fail(kSemRuleBadUsageSetting, {});
    reference->SetUserRequirement(kWords[Setting[0] - '0']);
    return 0;
  }
  if (Type == "LOCALCODE") {
    CodeSet = Setting;
    return 0;
  }
  if (Type == "APPVALUE") {
    ValueList = Setting;
    return 0;
  }
  ExitName = Type;
  // The split is at the first dot: "A.B.C" gives program A and function B.C. Without a dot the
  // function is cleared, so none is left from an earlier call.
  const size_t dot = Setting.find('.');
  if (dot != std::string::npos) {
    Program = Setting.substr(0, dot);
    Function = Setting.substr(dot + 1);
  } else {
    Program = Setting;
    Function.clear();
  }
  return 0;
}

// ---- CoSemRef ----

CoSemRef::~CoSemRef() { rules_.clear(); }

int32_t CoSemRef::Fail(uint32_t code) {
  int32_t r = SetsReport(document_, GetEngine(), 3, code, {std::to_string(lineNumber_), line_});
  return r < 0 ? r : static_cast<int32_t>(0x80000000u | MessageNumber(code));
}

// A failure clears rules_, and key_ is filled only at the end, so a record that failed to parse
// has neither.
int32_t CoSemRef::ParseLine() {
  parts_ = COrdinalParts();
  rules_.clear();
  key_.clear();
  const std::string& s = line_;
  const size_t n = s.size();
  CSetsReporter reporter(GetEngine(), document_);
  COrdinalPath path(lineNumber_, &reporter);
  size_t pos = 0;
  int32_t status = path.Parse(s, pos);
  if (status < 0) return status;
  parts_.From(path);
  if (path.AtEnd()) return Fail(kSemRefEndsAfterPath);
  if (s[pos] != '=') return Fail(kSemRefUnexpected);
  ++pos;
  if (pos >= n) return Fail(kSemRefEndsAfterEqualSign);
  if (s[pos] != '[') return Fail(kSemRefUnexpected);
  for (;;) {
    ++pos;
    auto rule = std::make_unique<CoSemanticRule>(GetEngine());
    rule->SetOwner(this);
    rule->SetLine(document_, line_, &lineNumber_);
    // The rule's key is its index from 0, so rule number 1 has the key "0".
    status = rule->ParseRule(std::to_string(rules_.size()), s, pos);
    if (status < 0) {
      rules_.clear();
      return status;
    }
    rules_.push_back(std::move(rule));
    if (pos >= n) {
      rules_.clear();
      return Fail(kSemRefEndsBeforeBracket);
    }
    // s[pos] is the "]" that ended the rule.
    ++pos;
    if (pos >= n) break;
    if (s[pos] != '[') {
      rules_.clear();
      return Fail(kSemRefUnexpected);
    }
  }
  // Empty parts keep their comma, so equal texts in different places give different keys: 850 and
  // 010 alone give "850,010,,,,".
  key_ = parts_.setId + "," + parts_.segmentOrdinal + "," + parts_.segmentId + "," + parts_.compositePart + "," +
         parts_.elementOrdinal + "," + parts_.dictionaryElementId;
  return 0;
}

int32_t CoSemRef::FormatLine(std::string& out, int32_t flag) {
  out = parts_.Path() + "=";
  std::string text;
  for (const auto& rule : rules_) {
    rule->FormatLine(text, flag);
    out += "[" + text + "]";
  }
  return 0;
}

CoSemanticRule* CoSemRef::GetSemanticRuleByNum(int32_t n) const {
  if (n < 1 || static_cast<size_t>(n) > rules_.size()) return nullptr;
  return rules_[static_cast<size_t>(n - 1)].get();
}

CoSemanticRule* CoSemRef::GetSemanticRuleByKey(const std::string& key) const {
  for (const auto& rule : rules_)
    if (rule->GetKey() == key) return rule.get();
  return nullptr;
}

// Rules run in order, and a failed one does not stop the rest; the result is the status of the
// last rule. A condition that does not hold leaves in place what an earlier call applied.
int32_t CoSemRef::ApplySemanticRule() {
  int32_t status = 0;
  for (const auto& rule : rules_) {
    int32_t holds = 0;
    status = rule->EvaluateCondition(&holds);
    if (status >= 0 && holds == 1) status = rule->Apply();
  }
  return status;
}

std::string CoSemRef::GetOrdinalPath() const { return parts_.Description(); }

// Changes the parts but not the key, which stays as ParseLine built it.
int32_t CoSemRef::SetOrdinalPath(const std::string& text) { return SetPathParts(*this, text, parts_); }

// The first part present decides, from the widest to the narrowest. A path with a set ID may carry
// a segment or element part too, so testing those first would attach it outside its set.
int32_t CoSemRef::Link() {
  auto* doc = dynamic_cast<CSefDocument*>(document_);
  if (!doc) return 0;
  if (!parts_.setId.empty()) {
    CoTransactionsetTable* sets = TransactionsetTableOf(doc);
    return sets ? sets->AttachSemanticReference(this) : 0;
  }
  if (!parts_.segmentId.empty()) {
    CoSegmentTable* segments = SegmentTableOf(doc);
    return segments
               ? segments->LinkSemanticReference(this, parts_.segmentId, parts_.compositePart, parts_.elementOrdinal)
               : 0;
  }
  if (!parts_.compositePart.empty()) {
    CoCompositeTable* composites = CompositeTableOf(doc);
    return composites ? composites->LinkSemanticReference(this, parts_.compositePart, parts_.elementOrdinal) : 0;
  }
  if (!parts_.dictionaryElementId.empty()) {
    CoElementTable* elements = ElementTableOf(doc);
    CoObject* record = nullptr;
    int32_t status = elements ? elements->Lookup(parts_.dictionaryElementId, &record) : 0;
    if (status < 0) return status;
    auto* element = dynamic_cast<CoElement*>(record);
    if (!element) return SetsReport(document_, GetEngine(), 3, kSemRefElementMissing, {parts_.dictionaryElementId});
    if (!element->IsComposite()) {
      element->SetSemanticReference(this);
      return 0;
    }
    // A composite found among the elements has a record of its own, and that one takes the
    // reference; if it is not there, nothing is reported.
    CoCompositeTable* composites = CompositeTableOf(doc);
    if (CoComposite* composite = composites ? composites->GetComposite(parts_.dictionaryElementId) : nullptr)
      composite->SetSemanticReference(this);
    return 0;
  }
  return 0;
}

// ---- CoSemRefsTable ----

int32_t CoSemRefsTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return ProcessRecordLine(std::make_unique<CoSemRef>(GetEngine()), line, lineNumber,
                           doc ? doc->GetAgencyCode() : std::string());
}

// Run this after the tables that Link searches are filled, since an element not found there is
// reported. The result is the status of the last link.
int32_t CoSemRefsTable::MatchSemRefs() {
  SetsLog(Document(), "CoSemRefsTable::MatchSemRefs", __FILE__, __LINE__,
          Format("Number of Semantic References in table = %d", Count()));
  int32_t status = 0;
  ForEach([&](CoObject* record) { status = static_cast<CoSemRef*>(record)->Link(); });
  return status;
}

// key is the comma-joined form from ParseLine, not the path text.
CoSemRef* CoSemRefsTable::GetSemanticReference(const std::string& key) const {
  CoObject* record = nullptr;
  Lookup(key, &record);
  return static_cast<CoSemRef*>(record);
}

CoSemRef* CoSemRefsTable::GetSemanticReferenceByNum(int32_t n) const {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  return static_cast<CoSemRef*>(record);
}

}  // namespace tolvex::sef
