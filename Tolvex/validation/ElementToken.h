#pragma once
// CElementToken: one element value with its guideline definition, and the
// checks of that value: length, data type by the rules of the standard, code
// list. A token is also the item of a segment record; its findings are then
// reported on the record as element acknowledgement errors.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "Tolvex/frame/InterchangeContext.h"

namespace tolvex::engine {

class CElementToken;

// The record of a segment as read (or of a composite's components), as the
// checks see it. The model's segment record implements it.
class ElementRecord {
 public:
  virtual ~ElementRecord() = default;
  // The element acknowledgement error of an element of this record; the
  // reference is the element's id (the checks pass it), the component
  // position comes from the record itself.
  virtual void ReportElementError(std::string_view elementPosition, std::string_view reference, std::string_view value,
                                  uint32_t code) = 0;
  // The segment's ordinal in its guideline (set by verification).
  virtual int32_t Ordinal() const = 0;
  // The record's id: the segment tag, or for a component record the composite id.
  virtual const std::string& RecordId() const = 0;
  // The item under a position key ("1" or "01"), nullptr when missing.
  virtual CElementToken* FindItem(std::string_view positionKey) const = 0;
  // A deep copy.
  virtual std::unique_ptr<ElementRecord> Clone() const = 0;
};

// True when text holds exactly view (short texts: no library call).
[[gnu::always_inline]] inline bool TextHolds(const std::string& text, std::string_view view) {
  if (text.size() != view.size()) return false;
  for (size_t i = 0; i < view.size(); ++i)
    if (text[i] != view[i]) return false;
  return true;
}

// text becomes value; a text that holds it already is not copied again.
// Compiled into every caller: it runs for every element and loop record.
[[gnu::always_inline]] inline void AssignChanged(std::string& text, std::string_view value) {
  if (!TextHolds(text, value)) text.assign(value);
}

// text becomes value. A short value no longer than the text it replaces is
// copied in line (no library call): the room is there already.
[[gnu::always_inline]] inline void AssignInRoom(std::string& text, std::string_view value) {
  constexpr size_t kCopiedInLine = 16;
  const size_t n = value.size();
  if (n > text.size() || n > kCopiedInLine) {
    text.assign(value);
    return;
  }
  char* to = text.data();
  for (size_t i = 0; i < n; ++i) to[i] = value[i];
  text.erase(n);
}

// A definition text of a token: a copy of its own, or the definition's text
// it refers to. A referred text must outlive the token's reads until the next
// assignment, Refer or Clear (the segment verifier's definitions are kept
// alive by the token's record). A copy of a token text holds its own copy.
class TokenText {
 public:
  TokenText() = default;
  TokenText(const TokenText& other) : own_(other.str()) {}
  TokenText& operator=(const TokenText& other) {
    if (this != &other) Assign(other.str());
    return *this;
  }
  TokenText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  void Assign(std::string_view text) {
    own_.assign(text);
    ref_ = nullptr;
  }
  void Refer(const std::string& text) { ref_ = &text; }
  // A referred text becomes a copy of its own.
  void Own() {
    if (!ref_) return;
    own_ = *ref_;
    ref_ = nullptr;
  }
  void Clear() {
    ref_ = nullptr;
    if (!own_.empty()) own_.clear();
  }
  const std::string& str() const { return ref_ ? *ref_ : own_; }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  bool empty() const { return str().empty(); }
  size_t size() const { return str().size(); }
  bool starts_with(std::string_view prefix) const { return std::string_view(str()).starts_with(prefix); }
  friend bool operator==(const TokenText& a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend std::ostream& operator<<(std::ostream& out, const TokenText& text) { return out << text.str(); }

 private:
  std::string own_;
  const std::string* ref_ = nullptr;
};

// The rule a value of a data type is checked by (see CElementToken::Verify).
enum class TypeRule : uint8_t {
  kNone,          // no check
  kNumeric,       // digits, a sign
  kDecimal,       // the decimal form
  kIdentifier,    // letters and digits, inner blanks
  kCharacterSet,  // the basic character set
  kDate,
  kTime,
  kWithoutRule,  // a type the standard has no rule for: fails
};

// What the checks make of a data type (its trailing blanks dropped) under
// each standard: found once per definition instead of per value.
struct TypeChecks {
  TypeRule x12 = TypeRule::kWithoutRule;
  TypeRule edifact = TypeRule::kNone;
  bool codedX12 = false;      // values looked up in a code list
  bool codedEdifact = false;

  static TypeChecks Of(std::string_view type);
  bool Coded(int32_t standard) const {
    return standard == kStandardX12 ? codedX12 : standard == kStandardEdifact && codedEdifact;
  }
};

// Status word of a token that no check has set.
inline constexpr int32_t kTokenStatusInitial = 6071;

class CElementToken {
 public:
  CElementToken(InterchangeContext* context, ElementRecord* record);
  virtual ~CElementToken();
  CElementToken(const CElementToken&) = delete;
  CElementToken& operator=(const CElementToken&) = delete;

  // Copies every field; a component record is copied into a new record.
  void CopyFrom(const CElementToken& other);
  // Back to the state of a token just made for record (the texts keep their
  // room; a component record is let go), then the segment id, value (and its
  // length) and position set; a text already holding what it is given is not
  // copied again.
  void Refill(InterchangeContext* context, ElementRecord* record, std::string_view segment, std::string_view value,
              std::string_view positionKey) {
    Renew(context, record, value, positionKey);
    segmentId.Assign(segment);
  }
  // Refill for an item of record whose segment id is segment: a non-empty
  // id is referred to, not copied (the record keeps it while the token is
  // its item; see KeepSegmentId).
  void RefillItem(InterchangeContext* context, ElementRecord* record, const std::string& segment,
                  std::string_view value, std::string_view positionKey) {
    Renew(context, record, value, positionKey);
    if (segment.empty())
      segmentId.Clear();
    else
      segmentId.Refer(segment);
  }
  // The segment id referred to becomes a copy of its own (before the
  // record's id changes under its items).
  void KeepSegmentId() { segmentId.Own(); }

  void SetValue(std::string_view value) { value_.assign(value); }
  void SetDataType(std::string_view type) { dataType_.Assign(type); }
  void SetElementId(std::string_view id) { elementId_.Assign(id); }
  // The element id, data type and description of a definition, referred to
  // (see TokenText): the definition outlives the token's reads.
  void ReferDefinition(const std::string& id, const std::string& type, const std::string& text) {
    elementId_.Refer(id);
    dataType_.Refer(type);
    description.Refer(text);
  }
  void SetComponents(std::unique_ptr<ElementRecord> record) { components_ = std::move(record); }
  // The component record leaves the token (null when it has none).
  std::unique_ptr<ElementRecord> TakeComponents() { return std::move(components_); }
  const std::string& GetValue() const { return value_; }
  const std::string& GetDataType() const { return dataType_.str(); }
  const std::string& GetElementId() const { return elementId_.str(); }
  const std::string& GetPosition() const { return position; }
  ElementRecord* GetComponents() const { return components_.get(); }
  ElementRecord* GetRecord() const { return record_; }
  void SetRecord(ElementRecord* record) { record_ = record; }

  // -1 below the minimum, 1 above a maximum (0: none), else 0.
  int32_t CheckLength() const {
    if (valueLength < minLength) return -1;
    if (maxLength > 0 && valueLength > maxLength) return 1;
    return 0;
  }
  // 0 when the value fits its data type, else a code (see the definition).
  uint32_t Verify(int32_t standard, bool report) { return Verify(standard, TypeChecks::Of(dataType_), report); }
  // Verify with the checks of the token's data type found before.
  uint32_t Verify(int32_t standard, const TypeChecks& checks, bool report);
  // True when the data type is one whose values VerifyCode looks up.
  bool HasCodedType(int32_t standard) const;
  // 0 when the value is in the guideline's code list or none applies, else the
  // report's result. setId: the current transaction set's id, empty for none.
  // *reported (when given) is set when the value was reported.
  uint32_t VerifyCode(InterchangeContext* context, int32_t standard, std::string_view setId, int32_t loopCount = 0,
                      std::string_view loopId = {}, bool* reported = nullptr);

  // Fields the segment verification and the segment record set directly.
  std::string position;
  TokenText requirement;
  int32_t valueLength = 0;
  int32_t minLength = 0;
  int32_t maxLength = 0;
  TokenText segmentId;
  TokenText description;
  int32_t status = kTokenStatusInitial;
  int32_t passed = 0;

 private:
  // Renew: Refill without the segment id.
  void Renew(InterchangeContext* context, ElementRecord* record, std::string_view value, std::string_view positionKey);
  uint32_t Report(int32_t severity, int32_t line, uint32_t code, std::string_view t1, std::string_view t2 = {},
                  std::string_view t3 = {});
  void RecordAck(uint32_t code);
  uint32_t VerifyX12(TypeRule rule, bool report);
  uint32_t VerifyEdifact(TypeRule rule, bool report);
  // The data type as the reports name it (no trailing blanks).
  std::string_view ReportedType() const;
  // The rules; each returns true when the value passes and may leave a
  // nonzero warning result in *warning (their reports name ReportedType).
  bool NumericRule(uint32_t* warning);
  bool DecimalRule(uint32_t* warning);
  bool CharacterSetRule(uint32_t* warning);
  uint32_t Failed(uint32_t code, bool report, bool ackOnRecord, std::string_view type);

  InterchangeContext* context_;
  std::string value_;
  TokenText dataType_;
  TokenText elementId_;
  ElementRecord* record_;
  std::unique_ptr<ElementRecord> components_;
};

// Inline: it runs for every element read.
inline void CElementToken::Renew(InterchangeContext* context, ElementRecord* record, std::string_view value,
                                 std::string_view positionKey) {
  context_ = context;
  record_ = record;
  if (components_) components_.reset();
  dataType_.Clear();
  elementId_.Clear();
  requirement.Clear();
  description.Clear();
  AssignChanged(position, positionKey);
  AssignInRoom(value_, value);
  valueLength = static_cast<int32_t>(value.size());
  minLength = maxLength = passed = 0;
  status = kTokenStatusInitial;
}

// Inline: the segment verifier asks it for every element.
inline uint32_t CElementToken::Verify(int32_t standard, const TypeChecks& checks, bool report) {
  if (standard == kStandardX12) return VerifyX12(checks.x12, report);
  if (standard == kStandardEdifact) return VerifyEdifact(checks.edifact, report);
  return 0;
}

// True when value is one value of each partition, concatenated in order.
// Matches partition by partition (never enumerates the product).
bool MatchesPartitions(std::string_view value, const CodePartition* partitions, size_t count);

// True when Verify(standard, ...) of a token holding value, elementId and
// type passes without a report or an acknowledgement; false when it does
// not (it fails, warns or reports).
bool PassesQuietly(int32_t standard, std::string_view type, std::string_view elementId, std::string_view value);

}  // namespace tolvex::engine
