/*
 * Carries one data element from an assigned value to the piece of segment text or XML it is
 * written as. AssignNewValue looks up the element's definition, checks and if need be pads the
 * value, and leaves the result in value_, status_, valueLength_ and textLength_, which Commit and
 * CommitXml read later. A status_ of 0 means a value was accepted; any other status makes the
 * commits treat the element as having none. value_ is kept without release characters, since
 * Commit escapes its own copy. An element needs its interchange, from Initialize or MakeFrom,
 * before a value can be assigned.
 */
#include "Tolvex/model/InternalDataElement.h"

#include <cstring>

#include <atomic>
#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalComposite.h"
#include "Tolvex/validation/ElementToken.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {

// Stands in for an empty dictionary description when CommitXml writes the element.
constexpr std::string_view kNoDescription = "*NO ELEMENT DESCRIPTION*";
// A named object with static lifetime, so it outlasts a checker that is handed it by reference.
const std::string kNoText;

// An empty text counts as blank too, since nothing but a space is searched for; a tab does not
// count as blank.
bool BlankOnly(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Whether the text holds the first character of a delimiter an escape pass
// looks for; without one no pass changes it.
bool MayNeedEscapes(std::string_view text, const DelimiterView& d) {
  // Only first characters are compared, so a yes may still be a false alarm for a delimiter of
  // several characters; EscapePass then searches for the whole delimiter. Empty delimiters are
  // skipped because they have no first character to read.
  const std::string_view targets[] = {d.release, d.segment, d.element, d.composite};
  for (const char c : text)
    for (const std::string_view target : targets)
      if (!target.empty() && target[0] == c) return true;
  return false;
}

// Whether text holds one of three characters, eight bytes at a time.
bool HoldsAnyOf(std::string_view text, char a, char b, char c) {
  // Subtracting 1 from a zero byte sets its high bit, and "& ~x" drops bytes whose high bit was
  // set before. A byte 0x00 gives 0xFF & 0xFF & 0x80 = 0x80, while 0x41 gives 0x40 & 0xBE & 0x80 =
  // 0. A borrow can mark further bytes, but only above a real zero byte, so the yes or no is
  // exact.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  // Repeats the character in all eight bytes: 0x2A becomes 0x2A2A2A2A2A2A2A2A. The cast to uint8_t
  // keeps a character above 0x7F from being sign-extended across the word.
  const uint64_t ma = kOnes * static_cast<uint8_t>(a), mb = kOnes * static_cast<uint8_t>(b),
                 mc = kOnes * static_cast<uint8_t>(c);
  // XOR with a repeated character turns each matching byte into zero, which is what this looks
  // for.
  auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
    uint64_t w = 0;
    // memcpy reads from any alignment. Byte order does not matter, as the answer does not say
    // where the match is.
    std::memcpy(&w, text.data() + i, sizeof w);
    if (zeroByte(w ^ ma) | zeroByte(w ^ mb) | zeroByte(w ^ mc)) return true;
  }
  // The last bytes, at most seven, do not fill a word and are compared singly.
  for (; i < text.size(); ++i)
    if (text[i] == a || text[i] == b || text[i] == c) return true;
  return false;
}

constexpr auto Attribute = &CInternalDataElement::AppendXmlAttribute;

// The checker of assigned values, kept with the room of its texts from one
// assignment to the next. An assignment that finds it taken (one nested in
// a report's event, or on another thread) checks with a checker of its own.
class CheckerSlot {
 public:
  // Never waits: exchange answers the earlier state, and true means someone else has the checker.
  // The acquire pairs with the release in Give, so a new holder sees all that the last one wrote
  // to token_.
  CElementToken* Take() { return busy_.exchange(true, std::memory_order_acquire) ? nullptr : &token_; }
  void Give() { busy_.store(false, std::memory_order_release); }

 private:
  // Guards token_, which may be touched only between a successful Take and its Give.
  std::atomic<bool> busy_{false};
  CElementToken token_{nullptr, nullptr};
};

// One slot for the whole process, built on the first call; the language makes that first
// construction safe between threads.
CheckerSlot& Checkers() {
  static CheckerSlot slot;
  return slot;
}

// A checker for one assignment, as a new one would be for value.
class CheckerLease {
 public:
  // Exactly one of kept_ and own_ is set afterwards. Refill has to replace what the last
  // assignment left in the kept checker, whereas a checker made here starts empty and needs only
  // the value.
  CheckerLease(InterchangeContext* context, std::string_view value) : kept_(Checkers().Take()) {
    if (kept_) {
      kept_->Refill(context, nullptr, {}, value, {});
    } else {
      own_ = std::make_unique<CElementToken>(context, nullptr);
      own_->SetValue(value);
    }
  }
  // Only the shared checker is given back; giving back after a failed Take would free the slot
  // under its real holder.
  ~CheckerLease() {
    if (kept_) Checkers().Give();
  }
  // A copy would give the slot back twice, the second time perhaps while another assignment uses
  // it.
  CheckerLease(const CheckerLease&) = delete;
  CheckerLease& operator=(const CheckerLease&) = delete;
  CElementToken& operator*() const { return kept_ ? *kept_ : *own_; }

 private:
  CElementToken* kept_;
  std::unique_ptr<CElementToken> own_;
};

// Trailing blanks off (TrimBlanksRight in place).
std::string_view WithoutTrailingBlanks(std::string_view s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

}  // namespace

// Writes name="value" and then after, so ID, 128 and a blank give ID="128" and a blank. Only the
// value is escaped: name and after must already be valid markup, as with the "/>" that closes the
// element.
void CInternalDataElement::AppendXmlAttribute(std::string* out, std::string_view name, std::string_view value,
                                              std::string_view after) {
  out->append(name);
  out->append("=\"");
  out->append(XmlEscape(value));
  out->append("\"");
  out->append(after);
}

// A new element has no value and is optional until Initialize or MakeFrom gives it another
// requirement.
CInternalDataElement::CInternalDataElement(InterchangeContext* engine)
    : status_(codes::kNoValueStatus), engine_(engine) {
  requirement_ = "O";
}

// Defined here because destroying composite_ needs the complete CInternalCompositeElement, which
// InternalComposite.h provides.
CInternalDataElement::~CInternalDataElement() = default;

// Puts the element back to the state of one made without an engine, so a container can hand it out
// again. A field added to the class has to be reset here as well, or its old content shows up in
// another segment.
void CInternalDataElement::Recycle() {
  binaryFile_.reset();
  composite_.reset();
  elementId_.Clear();
  value_.clear();
  dataType_.Clear();
  description_.clear();
  isComposite_ = 0;
  countText_.Clear();
  dictionaryDescription_.Clear();
  requirement_ = "O";
  maximumLength_ = minimumLength_ = valueLength_ = 0;
  status_ = codes::kNoValueStatus;
  textLength_ = 0;
  // The contexts and the owner may be gone before the element is used again, so no pointer to them
  // is kept.
  engine_ = interchange_ = nullptr;
  owner_ = nullptr;
  // Forgets the remembered definition, so the next assignment looks it up anew.
  KnowDefinition(nullptr, nullptr, 0);
}

// Answers 0 when there is no context to report to, just as when a report lets the caller go on. A
// caller that must stop in any case therefore cannot rely on this result and supplies a code of
// its own.
uint32_t CInternalDataElement::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                      std::string_view t1, std::string_view t2, std::string_view t3,
                                      std::string_view t4) {
  InterchangeContext* to = Reporter();
  if (!to) return 0;
  return to->ReportError(severity, method, __FILE__, line, code, t1, t2, t3, t4);
}

uint32_t CInternalDataElement::Initialize(CInternalComposite* owner, InterchangeContext* interchange,
                                          InterchangeContext* engine, std::string_view countText,
                                          std::string_view requirement) {
  owner_ = owner;
  interchange_ = interchange;
  engine_ = engine;
  countText_ = countText;
  requirement_ = requirement;
  // The new interchange may have another guideline, so a definition remembered from the old one
  // must not be used.
  known_ = nullptr;
  return 0;
}

// Does the work of Initialize and CopyFromDefinition in one step, but refers to the prototype's
// texts instead of copying them, so the prototype must outlive their use. The value, its text
// length, the composite and the binary file are not touched: the element must be new, recycled or
// cleared by MakeAnewFrom.
void CInternalDataElement::MakeFrom(CInternalComposite* owner, InterchangeContext* interchange,
                                    InterchangeContext* engine, const ElementPrototype& prototype) {
  owner_ = owner;
  interchange_ = interchange;
  engine_ = engine;
  countText_.Refer(prototype.countText);
  requirement_.Refer(prototype.requirement);
  const ElementDefinition& definition = prototype.definition;
  elementId_.Refer(definition.id);
  dictionaryDescription_.Refer(definition.description);
  dataType_.Refer(definition.dataType);
  // Negative limits become 0, since a cast of -1 would give 4294967295. A maximum of 0 means no
  // limit when the value is committed.
  minimumLength_ = static_cast<uint32_t>(definition.minLength > 0 ? definition.minLength : 0);
  maximumLength_ = static_cast<uint32_t>(definition.maxLength > 0 ? definition.maxLength : 0);
  valueLength_ = 0;
  status_ = codes::kNoValueStatus;
  known_ = nullptr;
}

// A lookup that fails returns its own code; one that succeeds without finding the id is reported,
// and the report's answer is returned. The element changes only when a definition was found.
uint32_t CInternalDataElement::CopyFromDefElement(const ElementReference& reference) {
  return Guarded("CInternalDataElement::CopyFromDefElement", [&]() -> uint32_t {
    GuidelineLookup* guide = interchange_ ? interchange_->Guideline() : nullptr;
    if (!guide) return codes::kGuideNoTable;
    const ElementDefinition* def = nullptr;
    if (uint32_t rc = guide->LookupElement(reference.elementId, def)) return rc;
    if (!def)
      return Report(kSeverityError, "CInternalDataElement::CopyFromDefElement", __LINE__, codes::kElementNotInTable,
                    reference.elementId);
    return CopyFromDefinition(*def);
  });
}

// Takes copies of the definition's texts, so the element does not depend on the definition
// afterwards. The status goes back to "no value", so an earlier value is no longer taken for an
// accepted one.
uint32_t CInternalDataElement::CopyFromDefinition(const ElementDefinition& definition) {
  return Guarded("CInternalDataElement::CopyFromDefElement", [&]() -> uint32_t {
    elementId_ = definition.id;
    dictionaryDescription_ = definition.description;
    dataType_ = definition.dataType;
    minimumLength_ = static_cast<uint32_t>(definition.minLength > 0 ? definition.minLength : 0);
    maximumLength_ = static_cast<uint32_t>(definition.maxLength > 0 ? definition.maxLength : 0);
    valueLength_ = 0;
    status_ = codes::kNoValueStatus;
    return 0;
  });
}

// Answers 1 for success and 0 after an exception, the reverse of the methods here that return 0
// for success. Initialize hands on this element's owner and contexts, so those must be set before
// the call.
int32_t CInternalDataElement::SetComposite(const ElementRecord* components, std::string_view requirement,
                                           std::string_view description) {
  try {
    composite_ = std::make_unique<CInternalCompositeElement>(engine_);
    composite_->Initialize(owner_, interchange_, engine_, countText_, requirement);
    if (components) composite_->SetCompositeId(components->RecordId());
    composite_->SetDescription(description);
    composite_->SetRequirement(requirement);
    isComposite_ = 1;
    if (components) {
      for (int32_t n = 1;; ++n) {
        // Components are keyed "1", "2" and so on without padding, and the first gap ends the
        // list: items 1, 2 and 4 give two components.
        const CElementToken* item = components->FindItem(std::to_string(n));
        if (!item) break;
        composite_->AddDataElement(item->GetElementId(), item->description, item->GetValue(), item->GetDataType(),
                                   static_cast<uint32_t>(item->minLength > 0 ? item->minLength : 0),
                                   static_cast<uint32_t>(item->maxLength > 0 ? item->maxLength : 0), item->requirement,
                                   nullptr);
      }
    }
    return 1;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalDataElement::SetComposite");
    return 0;
  }
}

bool CInternalDataElement::IsBinary() const {
  // "B" or "b" (the type compared without regard to case), before the standard.
  const std::string& type = dataType_.str();
  // Only X12 has binary elements here, so without an interchange the answer is no, whatever the
  // type.
  return type.size() == 1 && (type[0] == 'B' || type[0] == 'b') && interchange_ &&
         interchange_->Standard() == kStandardX12;
}

// With length -1 the trailing blanks are dropped and the text's own size counts; with any other
// length the text stays whole and the caller's figure is recorded. Returns 0 when the caller may
// go on, which does not prove the value was accepted: status_ tells that.
uint32_t CInternalDataElement::AssignNewValue(const ole::Variant& value, int32_t length, Terminators terminators) {
  static constexpr const char* kMethod = "CInternalDataElement::AssignNewValue";
  return Guarded(kMethod, [&]() -> uint32_t {
    status_ = 0;
    uint32_t rc = 0;
    // A failure keeps its code in the status even when its report lets the
    // caller go on, so the old value is never taken for an accepted one.
    uint32_t failure = 0;
    // The loop runs once; it lets each failure break out to the single place below that sets the
    // status.
    do {
      if (!interchange_) {
        failure = codes::kAssignWithoutInterchange;
        rc = Report(kSeverityError, kMethod, __LINE__, codes::kAssignWithoutInterchange);
        break;
      }
      GuidelineLookup* guide = interchange_->Guideline();
      if (!guide) {
        rc = failure = codes::kGuideNoTable;
        break;
      }
      // Reuses the definition found by the last assignment as long as the guideline has not
      // changed, which saves the lookup.
      const ElementDefinition* def = KnownDefinition(guide);
      if (!def) {
        if ((rc = guide->LookupElement(elementId_, def)) != 0) break;
        if (!def) {
          failure = codes::MessageNumber(codes::kElementNotDefined);
          rc = Report(kSeverityError, kMethod, __LINE__, codes::kElementNotDefined, elementId_);
          break;
        }
        KnowDefinition(def, guide, guide->Generation());
      }
      // Must come before IsBinary below, which decides by dataType_.
      if (!TextHolds(dataType_, def->dataType)) dataType_ = def->dataType;
      // A text value is read in place; another kind is converted first.
      std::string converted;
      // Views either the variant's own string or converted, which is why converted is declared
      // outside the branches: it has to live as long as this view.
      std::string_view text;
      if (value.vt() == ole::VT_BSTR) {
        const std::string_view held = value.bstr();
        // "AB" followed by two blanks becomes "AB" with length -1, and stays four characters with
        // length 4.
        text = length == -1 ? WithoutTrailingBlanks(held) : held;
      } else if (uint32_t conversion = VariantToString(value, &converted)) {
        failure = conversion;
        rc = Report(kSeverityError, kMethod, __LINE__, conversion);
        break;
      } else {
        text = length == -1 ? WithoutTrailingBlanks(converted) : std::string_view(converted);
      }
      // Comes before any change to the lengths or the value, so a refusal leaves both as they
      // were.
      if (const char* held = terminators == Terminators::kRefuseUnescapable ? UnescapableTerminator(text) : nullptr) {
        failure = codes::MessageNumber(codes::kValueHoldsTerminator);
        rc = Report(kSeverityError, kMethod, __LINE__, codes::kValueHoldsTerminator, text, elementId_, held);
        // Refused even if the report lets the caller go on, because the commit could not write
        // this text unambiguously.
        if (!rc) rc = failure;
        break;
      }
      if (length == -1) {
        valueLength_ = textLength_ = static_cast<uint32_t>(text.size());
      } else {
        // The caller's length is recorded without being compared with the text; a negative one
        // counts as 0.
        valueLength_ = textLength_ = static_cast<uint32_t>(length < 0 ? 0 : length);
      }
      // For a binary element the text is a file name. It is not put in value_; the file itself is
      // opened and held.
      if (IsBinary()) {
        if (valueLength_ != 0) {
          const std::string fileName(text);
          if (!binaryFile_) binaryFile_ = std::make_unique<CTextFile>(nullptr);
          // The object may still hold the file of an earlier assignment, which has to be closed
          // before another is opened.
          if (binaryFile_->IsOpen()) binaryFile_->Close();
          uint32_t open = binaryFile_->Open(fileName, 0);
          if (open == 0) {
            // The value's length is the size of the file, but none of its content goes into
            // value_, so the text length is 0.
            valueLength_ = static_cast<uint32_t>(binaryFile_->GetLength());
            textLength_ = 0;
            TOLVEX_LOG3(kLogInfo, 0, "CInternalDataElement::SetValue", "Data element %s value set to binary file %s",
                        elementId_, fileName);
          } else {
            valueLength_ = textLength_ = 0;
            failure = open;
            rc = Report(kSeverityError, kMethod, __LINE__, open | codes::kOneArgument, fileName);
            // An unopened file stops the assignment even when the report would let it go on.
            if (!rc) rc = open;
          }
        } else {
          // An empty file name takes the value away: the element is again without one, which is no
          // error.
          binaryFile_.reset();
          valueLength_ = textLength_ = 0;
          status_ = codes::kNoValueStatus;
          return 0;
        }
        break;
      }
      const int32_t standard = interchange_->Standard();
      // Uses valueLength_, so it has to follow the lines that set it.
      const bool needsZeros = MissingZeros(standard, def->dataType, def->minLength) != 0;
      if (!needsZeros && PassesQuietly(standard, def->dataType, def->id, text)) {
        // Nothing the checks would report, nothing to pad: no checker. The
        // text is the client's or a conversion's, never part of value_.
        value_.clear();
        value_.append(text);
      } else {
        // The checks read neither the description nor the position.
        CheckerLease lease(Reporter(), text);
        CElementToken& checker = *lease;
        checker.ReferDefinition(def->id, def->dataType, kNoText);
        checker.minLength = def->minLength;
        checker.maxLength = def->maxLength;
        checker.valueLength = static_cast<int32_t>(valueLength_);
        // A failed check leaves the old text in value_, and its code becomes the status below.
        if ((rc = checker.Verify(standard, true)) != 0) break;
        if (!needsZeros) {
          value_.assign(text);
        } else {
          // The old value stays when the padding's report stops the assignment.
          std::string padded(text);
          // textLength_ grows with the zeros while valueLength_ keeps the unpadded length: "12"
          // with a minimum of 4 becomes "0012", with a text length of 4 and a value length of 2.
          if ((rc = ConvertToEdiType(&padded, &textLength_, checker)) != 0) break;
          value_ = std::move(padded);
        }
      }
      TOLVEX_LOG3(kLogInfo, 0, "CInternalDataElement::SetValue", "Data element %s value set to %s", elementId_, value_);
    } while (false);
    // rc wins over failure. If the definition is missing and its report answers 0, the caller gets
    // 0, yet status_ is nonzero, and an optional element is then committed as absent.
    if (rc)
      status_ = static_cast<int32_t>(rc);
    else if (failure)
      status_ = static_cast<int32_t>(failure);
    return rc;
  });
}

inline const ElementDefinition* CInternalDataElement::KnownDefinition(const GuidelineLookup* guide) const {
  // The guideline and its generation are compared before known_ is read through, since a changed
  // guideline may have dropped the definition it points to. Generation 0 marks a definition that
  // must not be reused.
  if (!known_ || knownGuide_ != guide || knownGeneration_ == 0 || guide->Generation() != knownGeneration_)
    return nullptr;
  // The id can change without known_ being cleared, as in CopyFromDefinition, so it is compared
  // each time.
  return SameShortText(known_->id, elementId_) ? known_ : nullptr;
}

// The form for automation callers: trailing blanks are dropped and a failure becomes a
// DispatchException. Its code and text come from the context's last error, so they are 0 and empty
// when there is no context.
void CInternalDataElement::SetValue(const ole::Variant& value) {
  try {
    if (AssignNewValue(value, -1) != 0) {
      uint32_t code = 0;
      std::string text;
      if (InterchangeContext* to = Reporter()) to->LastError(code, text);
      TOLVEX_LOG(kLogError, 0, "CInternalDataElement::SetValue", "Assign failed.");
      // Only the low 16 bits go to the caller: 0x00014E20 would arrive as 0x4E20.
      throw ole::DispatchException(code & 0xFFFFu, text);
    }
  } catch (const ole::DispatchException&) {
    // Caught ahead of std::exception so that the error thrown above keeps its code and text
    // instead of turning into kAssignException.
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalDataElement::SetValue");
    throw ole::DispatchException(codes::kAssignException, "");
  }
}

// Says how many zeros a numeric value lacks to its minimum length, 0 when none are due. In X12 a
// type starting with N or R is numeric, such as "N2"; in EDIFACT only "N" itself is, so "AN" is
// not.
inline int64_t CInternalDataElement::MissingZeros(int32_t standard, std::string_view type, int32_t minLength) const {
  bool numeric = false;
  if (standard == kStandardX12)
    numeric = !type.empty() && (type[0] == 'N' || type[0] == 'R');
  else if (standard == kStandardEdifact)
    numeric = type == "N";
  // Signed 64-bit arithmetic lets a value longer than the minimum come out negative: 1 - 5 is -4,
  // not a huge unsigned count.
  const int64_t missing = static_cast<int64_t>(minLength) - static_cast<int64_t>(valueLength_);
  // An optional element without text stays empty, but a mandatory one counts all its zeros as
  // missing: a minimum of 3 gives 3.
  if (!numeric || missing <= 0 || (requirement_ != "M" && valueLength_ == 0)) return 0;
  return missing;
}

// Changes text and length first and reports afterwards, so a nonzero result comes back with the
// text already padded. AssignNewValue passes a copy for that reason.
uint32_t CInternalDataElement::ConvertToEdiType(std::string* text, uint32_t* length, const CElementToken& checker) {
  return Guarded("CInternalDataElement::ConvertToEdiType", [&]() -> uint32_t {
    const int64_t missing =
        MissingZeros(interchange_ ? interchange_->Standard() : 0, checker.GetDataType(), checker.minLength);
    if (missing == 0) return 0;
    // The zeros go after a sign, so "-12" becomes "-0012", not "00-12".
    size_t at = (!text->empty() && ((*text)[0] == '-' || (*text)[0] == '+')) ? 1 : 0;
    text->insert(at, static_cast<size_t>(missing), '0');
    *length += static_cast<uint32_t>(missing);
    return Report(kSeverityWarning, "CInternalDataElement::ConvertToEdiType", __LINE__, codes::kNumericPadded, *text,
                  elementId_, std::to_string(missing), std::to_string(checker.minLength));
  });
}

// EscapePass calls this only once it has found something to escape, so an unusable release
// indicator does not disturb values that need none. The first conflict found gives the code.
uint32_t CInternalDataElement::VerifyReleaseIndicator() {
  return Guarded("CInternalDataElement::VerifyReleaseIndicator", [&]() -> uint32_t {
    // Without an interchange all delimiters are empty, which ends in kReleaseEmpty.
    DelimiterView d = interchange_ ? interchange_->Delimiters() : DelimiterView{};
    uint32_t code = 0;
    if (d.release.empty())
      code = codes::kReleaseEmpty;
    else if (d.release == d.segment)
      code = codes::kReleaseIsSegmentTerminator;
    else if (d.release == d.element)
      code = codes::kReleaseIsElementTerminator;
    else if (d.release == d.composite)
      code = codes::kReleaseIsCompositeTerminator;
    if (!code) return 0;
    // A release indicator that cannot escape always stops the value: its text
    // would otherwise be written with bare terminators.
    uint32_t rc = Report(kSeverityError, "CInternalDataElement::VerifyReleaseIndicator", __LINE__, code);
    return rc ? rc : code;
  });
}

// Finds at assignment what VerifyReleaseIndicator would stop at commit: a terminator in the text
// that the release indicator cannot escape. Answers the terminator's name for the report, or null
// when the text can be written.
const char* CInternalDataElement::UnescapableTerminator(std::string_view text) const {
  if (text.empty() || IsBinary() || !interchange_) return nullptr;
  const DelimiterView d = interchange_->Delimiters();
  // Most values hold no terminator: one pass over the first characters.
  const char segment = d.segment.empty() ? '\0' : d.segment[0];
  const char element = d.element.empty() ? '\0' : d.element[0];
  const char composite = d.composite.empty() ? '\0' : d.composite[0];
  // An empty delimiter is searched for as '\0'. A text that holds that character merely goes on to
  // the full test, where holds ignores empty delimiters.
  if (!HoldsAnyOf(text, segment, element, composite)) return nullptr;
  // What the commit escapes, where the release indicator cannot.
  const bool escapes = !d.release.empty() && d.release != d.segment && d.release != d.element &&
                       d.release != d.composite;
  if (escapes) return nullptr;
  auto holds = [&](std::string_view t) { return !t.empty() && text.find(t) != std::string_view::npos; };
  if (holds(d.segment)) return "segment terminator";
  if (holds(d.element)) return "element terminator";
  // The same condition as in ApplyReleaseIndicator, and the two must stay alike: a simple element
  // outside EDIFACT may hold the composite terminator unescaped.
  if (((owner_ && owner_->IsCompositeElement()) || interchange_->Standard() == kStandardEdifact) && holds(d.composite))
    return "composite terminator";
  return nullptr;
}

// Puts the release indicator before each occurrence of target: with "?" and "*", "A*B" becomes
// "A?*B" and the length goes from 3 to 4. The text is replaced even when the notice's report
// returns a code.
uint32_t CInternalDataElement::EscapePass(std::string* text, uint32_t* length, std::string_view target,
                                          uint32_t notice) {
  if (target.empty() || text->find(target) == std::string::npos) return 0;
  if (uint32_t rc = VerifyReleaseIndicator()) return rc;
  const std::string_view release = interchange_->Delimiters().release;
  std::string result;
  // Leaves room for a few escapes without growing the string again.
  result.reserve(text->size() + 8);
  size_t start = 0;
  for (size_t pos = text->find(target); pos != std::string::npos; pos = text->find(target, start)) {
    result.append(*text, start, pos - start);
    result.append(release);
    // Copies just the target's first character; the rest of a longer target follows with the next
    // stretch, because start moves on by one.
    result.push_back((*text)[pos]);
    *length += static_cast<uint32_t>(release.size());
    start = pos + 1;
  }
  result.append(*text, start, std::string::npos);
  uint32_t rc = 0;
  // Reported before the text is replaced, so the notice shows the value without its escapes.
  if (notice)
    rc = Report(kSeverityNotify, "CInternalDataElement::ApplyReleaseIndicator", __LINE__, notice, release, *text);
  *text = std::move(result);
  return rc;
}

uint32_t CInternalDataElement::ApplyReleaseIndicator(std::string* text, uint32_t* length) {
  return Guarded("CInternalDataElement::ApplyReleaseIndicator", [&]() -> uint32_t {
    if (!interchange_) return 0;
    DelimiterView d = interchange_->Delimiters();
    // Most values leave here, after one pass and without a copy.
    if (!MayNeedEscapes(*text, d)) return 0;
    // The release character itself first, so "a?b" becomes "a??b" and the
    // escapes added below are not escaped again.
    if (uint32_t rc = EscapePass(text, length, d.release, 0)) return rc;
    if (uint32_t rc = EscapePass(text, length, d.segment, codes::kReleaseBeforeSegment)) return rc;
    if (uint32_t rc = EscapePass(text, length, d.element, codes::kReleaseBeforeElement)) return rc;
    // In EDIFACT a simple element escapes the composite terminator too:
    // unescaped, a reader would split its value into components.
    if ((owner_ && owner_->IsCompositeElement()) || interchange_->Standard() == kStandardEdifact)
      if (uint32_t rc = EscapePass(text, length, d.composite, codes::kReleaseBeforeComposite)) return rc;
    return 0;
  });
}

std::string CInternalDataElement::OwnerId() const { return owner_ ? owner_->ContainerId() : std::string(); }

// The step Commit and CommitXml share. When *done comes back true there is no piece to write and
// the result is final; otherwise text and length are ready, and a nonzero result is a report's
// answer that goes along with the piece.
uint32_t CInternalDataElement::RequirementAndLength(std::string* text, uint32_t* length,
                                                    std::string_view ownerRequirement, bool* done, const char* method) {
  *done = false;
  // A mandatory element without a value is reported only if its owner is mandatory too. If the
  // report lets it pass, the element goes on and is filled with blanks below.
  if (requirement_ == "M") {
    if (status_ != 0 && ownerRequirement == "M") {
      if (uint32_t rc =
              Report(kSeverityWarning, method, __LINE__, codes::kMandatoryWithoutValue, elementId_, OwnerId())) {
        *done = true;
        return rc;
      }
    } else if (status_ == 0) {
      // A binary element keeps no text, so having its file is what counts as not blank.
      const bool blank = IsBinary() ? !binaryFile_ : BlankOnly(*text);
      if (blank)
        if (uint32_t rc = Report(kSeverityWarning, method, __LINE__, codes::kMandatoryBlank, elementId_, OwnerId())) {
          *done = true;
          return rc;
        }
    }
  } else {
    if (status_ != 0) {
      *done = true;
      return codes::kNoValue;
    }
    if (interchange_ && interchange_->Option(kOptBlankIsAbsent) && BlankOnly(*text)) {
      text->clear();
      // Changes the element itself, not just this piece: later commits find it without a value
      // too.
      status_ = codes::kNoValueStatus;
      *length = 0;
      *done = true;
      return codes::kNoValue;
    }
  }
  uint32_t rc = 0;
  // Only mandatory elements are filled: "AB" with a minimum of 4 goes out with two blanks after
  // it.
  if (valueLength_ < minimumLength_ && requirement_ == "M") {
    text->resize(minimumLength_, ' ');
    *length = minimumLength_;
  }
  if (maximumLength_ > 0 && valueLength_ > maximumLength_) {
    // Cut after maximumLength value characters; a release indicator and the
    // character it escapes stay together, so a cut never leaves a dangling
    // escape in front of the next terminator.
    const std::string_view release = interchange_ ? interchange_->Delimiters().release : std::string_view();
    size_t at = 0;
    for (uint32_t kept = 0; kept < maximumLength_ && at < text->size(); ++kept) {
      // An indicator at the very end has no character to escape and counts as a character itself,
      // which keeps at within the text.
      if (!release.empty() && text->compare(at, release.size(), release) == 0 && at + release.size() < text->size())
        at += release.size();
      ++at;
    }
    text->resize(at);
    *length = static_cast<uint32_t>(at);
    rc = Report(kSeverityWarning, method, __LINE__, codes::kValueCut, elementId_, *text);
  }
  return rc;
}

uint32_t CInternalDataElement::Commit(std::string* out, uint32_t* outLength, std::string_view ownerRequirement) {
  try {
    // The piece is made in out itself (the caller's room serves from one
    // element to the next); a piece that does not come out leaves it empty.
    *outLength = 0;
    // Works on a copy, so value_ stays unescaped and the element can be committed again with the
    // same result.
    out->assign(value_);
    uint32_t length = textLength_;
    // Escapes come before the length step, whose cut counts an escaped character as one.
    if (uint32_t rc = ApplyReleaseIndicator(out, &length)) {
      out->clear();
      return rc;
    }
    bool done = false;
    uint32_t rc = RequirementAndLength(out, &length, ownerRequirement, &done, "CInternalDataElement::Commit");
    if (done) {
      out->clear();
      return rc;
    }
    *outLength = length;
    // The owner is not mandatory, so nothing was reported; kNoValue tells it that the blanks in
    // out stand for no value.
    if (requirement_ == "M" && status_ != 0 && ownerRequirement != "M") return codes::kNoValue;
    return rc;
  } catch (const std::exception& e) {
    out->clear();
    ErrorHandler(e, "CInternalDataElement::Commit");
    return codes::kFrameworkException;
  }
}

// Follows Commit but adds no release characters, as XmlEscape protects the value here. The length
// it gives is that of the whole tag, not of the value.
uint32_t CInternalDataElement::CommitXml(std::string_view position, std::string* out, uint32_t* outLength,
                                         std::string_view ownerRequirement) {
  return Guarded("CInternalDataElement::Commit", [&]() -> uint32_t {
    out->clear();
    *outLength = 0;
    std::string text = value_;
    uint32_t length = textLength_;
    bool done = false;
    uint32_t rc = RequirementAndLength(&text, &length, ownerRequirement, &done, "CInternalDataElement::Commit");
    if (done) return rc;
    // The placeholder is stored in the element, so it stays there after this commit.
    if (dictionaryDescription_.empty()) dictionaryDescription_ = kNoDescription;
    std::string xml = "<Element ";
    Attribute(&xml, "Pos", PadLeftZeros2(position), " ");
    Attribute(&xml, "ID", elementId_, " ");
    Attribute(&xml, "Description", dictionaryDescription_, " ");
    Attribute(&xml, "Type", dataType_, " ");
    Attribute(&xml, "MinLength", std::to_string(minimumLength_), " ");
    Attribute(&xml, "MaxLength", std::to_string(maximumLength_), " ");
    Attribute(&xml, "Value", text, "/>");
    *out = std::move(xml);
    *outLength = static_cast<uint32_t>(out->size());
    if (requirement_ == "M" && status_ != 0 && ownerRequirement != "M") return codes::kNoValue;
    return rc;
  });
}

std::string CInternalDataElement::GetBinaryFileName() const {
  return binaryFile_ ? binaryFile_->GetFileName() : std::string();
}

uint32_t CInternalDataElement::CloseBinaryFile() {
  // The file object is kept, so a mandatory binary element still counts as having its value after
  // the file is closed.
  if (binaryFile_ && binaryFile_->IsOpen()) binaryFile_->Close();
  return 0;
}

// Makes a used element anew in place, without the detour through a container's spares. It clears
// just what MakeFrom leaves alone and lets MakeFrom set the rest, so a field added to the class
// must be handled in one of the two.
void CInternalDataElement::MakeAnewFrom(CInternalComposite* owner, InterchangeContext* interchange,
                                        InterchangeContext* engine, const ElementPrototype& prototype) {
  if (binaryFile_) binaryFile_.reset();
  if (composite_) composite_.reset();
  value_.clear();
  description_.clear();
  isComposite_ = 0;
  // MakeFrom refers each of these to the prototype's texts.
  for (TokenText* text : {&elementId_, &dataType_, &countText_, &dictionaryDescription_, &requirement_}) text->Clear();
  textLength_ = 0;
  MakeFrom(owner, interchange, engine, prototype);
}

}  // namespace tolvex::engine
