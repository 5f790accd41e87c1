/*
 * Reads a composite definition line into references, relations and masks, unrolls its repeated
 * groups into a flat component list, supports edits on that list and writes the line back with
 * repeats folded. ParseLine runs a character-driven state machine that gathers each bracketed
 * reference in collected_ before storing it in references_. ExpandComponents has to run after it,
 * because lookup, insertion and FormatLine work on components_, not on references_. Relations name
 * components by sequence key, so the edits end by rebuilding the marks on the components. The body
 * section applies expansion and element matching to its bodies in turn.
 */
#include "editor/SefCore_SEGS/Composite.h"

#include <algorithm>
#include <cctype>

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::editor {

namespace {

constexpr uint32_t kMsgNoEquals = 0x40002F56u;  // line number, line
constexpr uint32_t kMsgEmptyId = 12216;
constexpr uint32_t kMsgUnknownState = 0x40002F79u;
constexpr uint32_t kMsgBadStart = 0x40002F7Au;
constexpr uint32_t kMsgBadGroup = 0x40002F7Bu;
constexpr uint32_t kMsgEndsAfterBracket = 0x40002F7Cu;
constexpr uint32_t kMsgEndsInId = 0x40002F7Du;
constexpr uint32_t kMsgBadRequirement = 0x40002F7Eu;
constexpr uint32_t kMsgAfterRequirement = 0x40002F7Fu;
constexpr uint32_t kMsgBadRepeat = 0x40002FB9u;
constexpr uint32_t kMsgEndsAfterAt = 0x40002F8Cu;
constexpr uint32_t kMsgEndsInNumber = 0x40002F8Du;
constexpr uint32_t kMsgUnbalancedClose = 0x40002F8Eu;
constexpr uint32_t kMsgEndsAfterPlus = 0x40002F80u;
constexpr uint32_t kMsgEndsAfterCode = 0x40002F81u;
constexpr uint32_t kMsgEndsInPosition = 0x40002F82u;
constexpr uint32_t kMsgNoKindWord = 0x40002F8Bu;
constexpr uint32_t kMsgNotDependency = 0x400030C3u;
constexpr uint32_t kMsgEndsAfterNote = 0x400030C4u;
constexpr uint32_t kMsgNoParenthesis = 0x400030C5u;
constexpr uint32_t kMsgBadNotePosition = 0x400030C6u;
constexpr uint32_t kMsgAfterNote = 0x400030C7u;
constexpr uint32_t kMsgEndsInCount = 0x40000000u | 12641u;        // line number, line
constexpr uint32_t kMsgTooManyComponents = 0x20000000u | 12640u;  // line number, cap, line
constexpr uint32_t kMsgElementUnknown = 0x80002FA4u;              // element id

// Parser states.
enum State : int32_t {
  // ParseBody and the two relation parsers share these numbers. The relation position, note, digit
  // and after-position values are steps inside a relation parser and are never stored in the state
  // that ParseBody switches on.
  kStart = 1,
  kGroupRepeat = 2,
  kElementId = 3,
  kRequirement = 6,
  kRepeatCount = 7,
  kReferenceDone = 9,
  kAfterGroup = 10,
  kRelations = 11,
  kMasks = 12,
  kDone = 13,
  kRelationPosition = 14,
  kNoteOpen = 19,
  kNotePosition = 20,
  kPositionDigits = 21,
  kAfterPosition = 22,
  kExplicitOrdinal = 31,
  kLengths = 33,
  kAfterNote = 37,
  kStop = 9999,
};

// Source lines of the reports.
enum SourceLine : int32_t {
  kAtNoEquals = 1430,
  kAtEmptyId = 1445,
  kAtBadStart = 1489,
  kAtUnbalanced = 1581,
  kAtUnknownState = 1672,
  kAtGroupFirst = 1856,
  kAtGroupNext = 1880,
  kAtX12End = 1950,
  kAtX12Word = 1958,
  kAtX12CodeEnd = 1974,
  kAtX12PositionEnd = 1988,
  kAtEdiEnd = 2108,
  kAtEdiNotD = 2121,
  kAtEdiCodeEnd = 2130,
  kAtEdiWord = 2148,
  kAtEdiBadCode = 2162,
  kAtEdiNoteEnd = 2171,
  kAtEdiNoParenthesis = 2180,
  kAtEdiPositionEnd = 2188,
  kAtEdiPositionStart = 2199,
  kAtEdiDigitsEnd = 2207,
  kAtEdiDigitBad = 2227,
  kAtEdiAfterPosition = 2247,
  kAtEdiAfterNote = 2271,
  kAtRequirementFirst = 2351,
  kAtRequirementNext = 2372,
  kAtRepeat = 2451,
  kAtIdStart = 2526,
  kAtIdMark = 2554,
  kAtIdEnd = 2568,
  kAtOrdinalStart = 2679,
  kAtOrdinalEnd = 2693,
  kAtLengthFirst = 2800,
  kAtLengthStart = 2815,
  kAtLengthMinimum = 2823,
  kAtLengthMaximum = 2880,
  kAtLengthEnd = 2910,
  kAtInsert = 3441,
};

// A position is complete as soon as it has this many digits. X12 positions can therefore follow
// each other without a separator, "0203" being 02 and 03.
constexpr int32_t kX12PositionDigits = 2;
constexpr int32_t kEdifactPositionDigits = 3;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsUserMark(char c) { return c == '!' || c == '$' || c == '&' || c == '-' || c == '.'; }
bool IsRequirementLetter(char c) { return c == 'C' || c == 'M' || c == 'O' || c == 'X'; }

// Decimal digits as a number, held at the int range.
int32_t DigitsValue(const std::string& digits) {
  // The clamp is applied after each digit, so the 64-bit value never exceeds ten times the int
  // maximum plus 9 and cannot overflow. "99999999999" gives 2147483647, and an empty string gives
  // 0.
  int64_t value = 0;
  for (char c : digits) value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  return static_cast<int32_t>(value);
}

// Numbers from 100 on simply get a third digit: 7 gives "07", 12 gives "12" and 100 gives "100".
// Sequence keys are built this way, and GetComponent relies on the same form.
std::string TwoDigits(int32_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

}  // namespace

// Text that is empty or holds anything but digits gives 0, so "07" is 7 and "7a" is 0.
int32_t OrdinalOf(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit) ? DigitsValue(text) : 0;
}

bool TakeCodeText(CTypeComponentElement& element, CoTextObj* record) {
  return TakeCodeText(element.GetCodeUse(), element, record);
}

// Searches the partitions of the implementation set if the use has one, otherwise the base
// partitions of the code list. The first partition with the record's code ends the search, so the
// record is offered to the holder at most once, and the result tells whether the holder took it.
bool TakeCodeText(CoCodeUse* use, CTypeTextHolder& holder, CoTextObj* record) {
  if (!use || !use->GetCodeList()) return false;
  const CoCodeImplement* set = use->GetImplementation();
  const int32_t parts = set ? set->GetPartitionCount() : use->GetCodeList()->GetBasePartitionCount();
  for (int32_t i = 1; i <= parts; ++i)
    if ((set ? set->GetCodePart(i) : use->GetCodeList()->GetCodePart(i))->HasCode(record->GetCode())) {
      bool attached = false;
      holder.AttachTextRecord(record, attached);
      return attached;
    }
  return false;
}

// The rest of the line, one character a step; at its end the last
// character stays and the end flag is set.
struct CComposite::Cursor {
  // This is a reference to the composite's line, so the line must not change while a cursor runs
  // over it. pos is already one past the current character, which is why FromHere starts at pos -
  // 1 and needs at least one Next before it.
  const std::string& text;
  size_t pos;
  char c = '\0';
  bool end = false;
  void Next() {
    if (pos < text.size())
      c = text[pos++];
    else
      end = true;
  }
  // The text from the current character on.
  std::string FromHere() const { return end ? std::string() : text.substr(pos - 1); }
};

CComposite::CComposite(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword, CoTextObjTable* texts)
    : CTypeTextHolder(engine, owner, std::move(keyword), texts),
      relations_(std::make_unique<CoSegRelations>(engine, owner)) {
  relations_->SetOwner(this);
}

CComposite::~CComposite() {
  components_.clear();
  references_.clear();
  masks_.clear();
}

bool CComposite::SetLine(CSefDocumentLink* owner, const std::string& line, int32_t lineNumber) {
  relations_->SetOwner(this);
  return CTypeParser::SetLine(owner, line, lineNumber);
}

// Returns 1 for success and 0 for failure, unlike the parsing and edit methods, where 0 is
// success. It sets key_ itself because no line is parsed here, and ParseBody would otherwise be
// the one to set it.
int32_t CComposite::InitNew(CSefDocumentLink* owner, const std::string& id) {
  const bool result = SetLine(owner, std::string(), 0);
  if (result) id_ = key_ = id;
  return result ? 1 : 0;
}

int32_t CComposite::ReportLine(uint32_t code, int32_t sourceLine) const {
  const std::vector<std::string> args = {std::to_string(lineNumber_), line_};
  return GetEngine() ? GetEngine()->ReportError(kSevError, "Composite", sourceLine, code, args) : FailureOfCode(code);
}

int32_t CComposite::ReportCap(int32_t sourceLine) const {
  const std::vector<std::string> args = {std::to_string(lineNumber_), std::to_string(kMaxComponents), line_};
  return GetEngine() ? GetEngine()->ReportError(kSevError, "Composite", sourceLine, kMsgTooManyComponents, args)
                     : FailureOfCode(kMsgTooManyComponents);
}

// References are counted from 1; a number outside 1 to the count gives null.
CTypeElement* CComposite::GetReference(int32_t n) const {
  return n >= 1 && n <= GetReferenceCount() ? references_[static_cast<size_t>(n) - 1].get() : nullptr;
}

// ---- reading ----

int32_t CComposite::ParseLine() {
  // A line without "=" or without an id is reported before anything is cleared, so the earlier
  // contents stay. Otherwise references, masks and relations are emptied first, which lets a line
  // be parsed again without adding to the old result. components_ keeps its old contents until
  // ExpandComponents runs.
  const size_t equals = line_.find('=');
  if (equals == std::string::npos) return ReportLine(kMsgNoEquals, kAtNoEquals);
  if (equals == 0) return ReportLine(kMsgEmptyId, kAtEmptyId);
  id_ = line_.substr(0, equals);
  references_.clear();
  masks_.clear();
  relations_->RemoveAll();
  collected_ = Collected();
  Cursor at{line_, equals + 1};
  return ParseBody(at);
}

// Each round moves one character on and lets the current state judge it. A state's method starts
// on a character already loaded and returns on the last one it used, never one ahead. For
// "[355,M]" the id method stops on ",", the requirement method on "]", and the reference is stored
// one round later, when the end or the next character is seen.
int32_t CComposite::ParseBody(Cursor& at) {
  int32_t state = kStart;
  int32_t depth = 0;  // groups open
  int32_t result = 0;
  while (result >= 0) {
    at.Next();
    switch (state) {
      case kStart:
        // Nothing behind "=" is accepted and gives a composite without references.
        if (at.end)
          state = kDone;
        else if (at.c == '[')
          state = kElementId;
        else if (at.c == '{')
          ++depth, state = kGroupRepeat;
        else
          result = ReportLine(kMsgBadStart, kAtBadStart);
        break;
      case kGroupRepeat: result = ParseGroupRepeat(at, state); break;
      case kElementId: result = ParseElementId(at, state); break;
      case kRequirement: result = ParseRequirement(at, state); break;
      case kRepeatCount: result = ParseRepeatCount(at, state); break;
      case kExplicitOrdinal: result = ParseExplicitOrdinal(at, state); break;
      case kLengths: result = ParseLengths(at, state); break;
      case kReferenceDone:
        // The reference is stored before the current character is looked at. A "}" lowers depth
        // only afterwards, so the last reference of a group is still recorded at the depth of that
        // group.
        result = AddReference(depth);
        if (result < 0) break;
        if (at.end) {
          state = kDone;
        } else if (at.c == '}') {
          if (depth == 0) {
            result = ReportLine(kMsgUnbalancedClose, kAtUnbalanced);
            break;
          }
          --depth;
          state = kAfterGroup;
        } else if (at.c == '[') {
          state = kElementId;
        } else if (at.c == '+') {
          state = kRelations;
        } else if (at.c == ',') {
          state = kMasks;
        } else if (at.c == '{') {
          ++depth;
          state = kGroupRepeat;
        }
        break;
      case kAfterGroup:
        if (at.end) {
          state = kDone;
        } else if (at.c == '}') {
          // A nested group closes with its own "}".
          if (depth == 0) {
            result = ReportLine(kMsgUnbalancedClose, kAtUnbalanced);
            break;
          }
          --depth;
        } else if (at.c == '{') {
          ++depth;
          state = kGroupRepeat;
        } else if (at.c == '[') {
          state = kElementId;
        } else if (at.c == '+') {
          state = kRelations;
        } else if (at.c == ',') {
          state = kMasks;
        }
        break;
      case kRelations:
        // Without an engine the X12 form is read.
        result =
            GetEngine() && GetEngine()->IsEdifact() ? ParseRelationsEdifact(at, state) : ParseRelationsX12(at, state);
        break;
      case kMasks:
        // The current character is the first one behind the comma. A line that ends with that
        // comma passes an empty text, which Parse turns into one mask.
        result = Parse(at.FromHere());
        state = kDone;
        at.pos = at.text.size();  // the masks took the rest
        break;
      case kDone: {
        // The key is set only when the whole line has been read, so a line that fails on the way
        // leaves the old key. The count is taken from the group tree without building components,
        // so an excessive repeat is reported before any memory is spent on it.
        key_ = id_;
        return UnrolledCount() > kMaxComponents ? ReportCap(kAtGroupNext) : 0;
      }
      default: result = ReportLine(kMsgUnknownState, kAtUnknownState); break;
    }
  }
  return result;
}

int32_t CComposite::AddReference(int32_t depth) {
  // The sequence text is the place among the references as written, such as "03" for the third,
  // not the place after unrolling.
  std::unique_ptr<CTypeElement> reference = NewElementRef();
  const Collected& c = collected_;
  reference->Init(c.id, TwoDigits(GetReferenceCount() + 1), c.requirement, c.mark, c.repeat, c.groupRepeat, depth,
                  c.explicitOrdinal, 0, c.minimum, c.maximum);
  references_.push_back(std::move(reference));
  // Resetting the collected fields gives the next reference its defaults. It also means that a
  // group's repeat count stays with the first reference of the group only, which is how
  // BuildGroups recognizes the start of a group.
  collected_ = Collected();
  return 0;
}

int32_t CComposite::ParseGroupRepeat(Cursor& at, int32_t& state) {
  // Digits must be followed directly by "[", so "{3[" sets a repeat of 3 and "{2{3[" is an error.
  // A nested group can therefore open only behind a reference or a closed group, and no reference
  // ever opens two groups at once.
  if (at.end) return ReportLine(kMsgEndsInCount, kAtGroupFirst);
  if (!IsDigit(at.c)) return ReportLine(kMsgBadGroup, kAtGroupFirst);
  std::string digits(1, at.c);
  for (;;) {
    at.Next();
    if (at.end) return ReportLine(kMsgEndsInCount, kAtGroupNext);
    if (IsDigit(at.c)) {
      digits += at.c;
    } else if (at.c == '[') {
      const int32_t count = DigitsValue(digits);
      // A group of no repeats would unroll to nothing and never end.
      if (count == 0) return ReportLine(kMsgBadGroup, kAtGroupNext);
      collected_.groupRepeat = count;
      state = kElementId;
      return 0;
    } else {
      return ReportLine(kMsgBadGroup, kAtGroupNext);
    }
  }
}

// Reads the optional mark and the id; the delimiter behind the id selects the next part. The parts
// come in a fixed order: "[$355@3;1:4,M,2]" gives mark "$", id "355", ordinal "3", lengths 1 and
// 4, requirement "M" and repeat 2.
int32_t CComposite::ParseElementId(Cursor& at, int32_t& state) {
  collected_.id.clear();
  collected_.mark.clear();
  if (at.end) return ReportLine(kMsgEndsAfterBracket, kAtIdStart);
  if (IsUserMark(at.c)) {
    collected_.mark = std::string(1, at.c);
    at.Next();
    if (at.end) return ReportLine(kMsgEndsInId, kAtIdMark);
  }
  collected_.id = std::string(1, at.c);
  for (;;) {
    at.Next();
    if (at.end) return ReportLine(kMsgEndsInId, kAtIdEnd);
    switch (at.c) {
      case ',': state = kRequirement; return 0;
      case '@': state = kExplicitOrdinal; return 0;
      case ';': state = kLengths; return 0;
      case ']': state = kReferenceDone; return 0;
      default: collected_.id += at.c;
    }
  }
}

int32_t CComposite::ParseRequirement(Cursor& at, int32_t& state) {
  // A second comma straight away means that the requirement is left out, as in "[355,,3]", which
  // has only a repeat count.
  if (at.c == ',') {
    state = kRepeatCount;
    return 0;
  }
  if (!IsRequirementLetter(at.c)) return ReportLine(kMsgBadRequirement, kAtRequirementFirst);
  collected_.requirement = std::string(1, at.c);
  // If the line ends here, the current character is still the requirement letter. That is neither
  // "," nor "]", so a line cut off at this point reaches the report at the end without a test of
  // its own.
  at.Next();
  if (at.c == ',') {
    state = kRepeatCount;
    return 0;
  }
  if (at.c == ']') {
    state = kReferenceDone;
    return 0;
  }
  return ReportLine(kMsgAfterRequirement, kAtRequirementNext);
}

int32_t CComposite::ParseRepeatCount(Cursor& at, int32_t& state) {
  std::string digits;
  for (;; at.Next()) {
    // At the end of the line the last digit stays current, so without this test the loop would
    // append it for ever. A count left empty, as in ",]", is read as 0.
    if (IsDigit(at.c) && at.end) return ReportLine(kMsgEndsInCount, kAtRepeat);
    if (IsDigit(at.c)) {
      digits += at.c;
    } else if (at.c == ']') {
      collected_.repeat = DigitsValue(digits);
      state = kReferenceDone;
      return 0;
    } else {
      return ReportLine(kMsgBadRepeat, kAtRepeat);
    }
  }
}

int32_t CComposite::ParseExplicitOrdinal(Cursor& at, int32_t& state) {
  collected_.explicitOrdinal.clear();
  // Characters before the first digit are passed over until a digit or the end of the line turns
  // up.
  for (; !IsDigit(at.c) || at.end; at.Next())
    if (at.end) return ReportLine(kMsgEndsAfterAt, kAtOrdinalStart);
  collected_.explicitOrdinal = std::string(1, at.c);
  for (;;) {
    at.Next();
    if (at.end) return ReportLine(kMsgEndsInNumber, kAtOrdinalEnd);
    if (IsDigit(at.c)) {
      // The ordinal is kept as text, leading zeros included, and turned into a number only by
      // Renumber.
      collected_.explicitOrdinal += at.c;
    } else if (at.c == ';') {
      state = kLengths;
      return 0;
    } else if (at.c == ',') {
      state = kRequirement;
      return 0;
    } else if (at.c == ']') {
      state = kReferenceDone;
      return 0;
    }
  }
}

int32_t CComposite::ParseLengths(Cursor& at, int32_t& state) {
  // A length of -1 means not given. ";3]" sets only the minimum, ";:4]" only the maximum and
  // ";1:]" leaves the maximum at -1.
  collected_.minimum = collected_.maximum = -1;
  if (at.end) return ReportLine(kMsgEndsInNumber, kAtLengthFirst);
  std::string digits;
  // A leading ":" skips the minimum, and the loop for the maximum then starts with the character
  // behind it.
  bool inMaximum = at.c == ':';
  if (!inMaximum) {
    if (!IsDigit(at.c)) return ReportLine(kMsgBadGroup, kAtLengthStart);
    digits = at.c;
    for (;;) {
      at.Next();
      if (at.end) return ReportLine(kMsgEndsInNumber, kAtLengthMinimum);
      if (IsDigit(at.c)) {
        digits += at.c;
      } else if (at.c == ':' || at.c == ']') {
        collected_.minimum = DigitsValue(digits);
        if (at.c == ']') {
          state = kReferenceDone;
          return 0;
        }
        break;
      }
    }
  }
  digits.clear();
  for (;;) {
    at.Next();
    if (at.end) return ReportLine(kMsgEndsInNumber, digits.empty() ? kAtLengthMaximum : kAtLengthEnd);
    if (IsDigit(at.c)) {
      digits += at.c;
    } else if (at.c == ',' || at.c == ']') {
      if (!digits.empty()) collected_.maximum = DigitsValue(digits);
      state = at.c == ',' ? kRequirement : kReferenceDone;
      return 0;
    }
  }
}

// Reads relations such as "P0203": the letter opens a relation, "02" and "03" become its items,
// and a further known letter opens the next one. AddItem names no relation, so AddRelation has to
// come before the items that belong to it. A comma leads on to the masks, and the end of the line
// is allowed only behind a complete position or one more unfinished relation is reported.
int32_t CComposite::ParseRelationsX12(Cursor& at, int32_t& state) {
  if (at.end) return ReportLine(kMsgEndsAfterPlus, kAtX12End);
  std::string word = GetRelationWord(std::string(1, at.c));
  if (word.empty()) return ReportLine(kMsgNoKindWord, kAtX12Word);
  relations_->AddRelation(std::string(1, at.c), word);
  int32_t step = kRelationPosition;
  std::string position;
  for (;;) {
    at.Next();
    switch (step) {
      case kRelationPosition:
        if (at.end) return ReportLine(kMsgEndsAfterCode, kAtX12CodeEnd);
        position = std::string(1, at.c);
        step = kPositionDigits;
        break;
      case kPositionDigits:
        if (at.end) return ReportLine(kMsgEndsInPosition, kAtX12PositionEnd);
        if (!IsDigit(at.c)) break;
        position += at.c;
        if (static_cast<int32_t>(position.size()) == kX12PositionDigits) {
          relations_->AddItem(position);
          step = kAfterPosition;
        }
        break;
      case kAfterPosition:
        if (at.end) {
          state = kDone;
          return 0;
        }
        if (IsDigit(at.c)) {
          position = std::string(1, at.c);
          step = kPositionDigits;
        } else if (at.c == ',') {
          state = kMasks;
          return 0;
        } else if (!(word = GetRelationWord(std::string(1, at.c))).empty()) {
          relations_->AddRelation(std::string(1, at.c), word);
          step = kRelationPosition;
        } else {
          // The digits that follow never complete a position.
          step = kPositionDigits;
        }
        break;
    }
  }
}

// Reads notes such as "D1(010,020)D3(030,040)", with the codes D1 to D7 and three digits to a
// position. A comma has two meanings here: inside the parentheses it separates positions, and
// behind ")" it starts the masks. That is why the steps after a position and after a note are kept
// apart.
int32_t CComposite::ParseRelationsEdifact(Cursor& at, int32_t& state) {
  if (at.end) return ReportLine(kMsgEndsAfterPlus, kAtEdiEnd);
  if (at.c != 'D') return ReportLine(kMsgNotDependency, kAtEdiNotD);
  int32_t step = kRelationPosition;
  std::string position;
  for (;;) {
    at.Next();
    switch (step) {
      case kRelationPosition: {
        if (at.end) return ReportLine(kMsgEndsAfterCode, kAtEdiCodeEnd);
        if (at.c < '1' || at.c > '7') return ReportLine(kMsgNotDependency, kAtEdiBadCode);
        const std::string code = std::string("D") + at.c;
        const std::string word = GetDependencyWord(code);
        if (word.empty()) return ReportLine(kMsgNoKindWord, kAtEdiWord);
        relations_->AddRelation(code, word);
        step = kNoteOpen;
        break;
      }
      case kNoteOpen:
        if (at.end) return ReportLine(kMsgEndsAfterNote, kAtEdiNoteEnd);
        if (at.c != '(') return ReportLine(kMsgNoParenthesis, kAtEdiNoParenthesis);
        step = kNotePosition;
        break;
      case kNotePosition:
        if (at.end) return ReportLine(kMsgEndsInPosition, kAtEdiPositionEnd);
        if (!IsDigit(at.c)) return ReportLine(kMsgBadNotePosition, kAtEdiPositionStart);
        position = std::string(1, at.c);
        step = kPositionDigits;
        break;
      case kPositionDigits:
        if (at.end) return ReportLine(kMsgEndsInPosition, kAtEdiDigitsEnd);
        if (!IsDigit(at.c)) return ReportLine(kMsgBadNotePosition, kAtEdiDigitBad);
        position += at.c;
        if (static_cast<int32_t>(position.size()) == kEdifactPositionDigits) {
          relations_->AddItem(position);
          step = kAfterPosition;
        }
        break;
      case kAfterPosition:
        if (at.end) {
          state = kDone;
          return 0;
        }
        if (at.c == ',')
          step = kNotePosition;
        else if (at.c == ')')
          step = kAfterNote;
        else
          return ReportLine(kMsgBadNotePosition, kAtEdiAfterPosition);
        break;
      case kAfterNote:
        if (at.end) {
          state = kDone;
          return 0;
        }
        if (at.c == ',') {
          state = kMasks;
          return 0;
        }
        if (at.c != 'D') return ReportLine(kMsgAfterNote, kAtEdiAfterNote);
        step = kRelationPosition;
        break;
    }
  }
}

int32_t CComposite::Parse(const std::string& text) {
  // An empty first piece (the text begins with "," or is empty) is a mask
  // of one "," entry; a later empty piece a mask without entries.
  std::vector<std::string> pieces;
  // "a,,b" is cut into "a", an empty piece and "b", which become masks 1, 2 and 3. The last piece
  // is the one without a comma behind it, so a text that ends with a comma yields a final empty
  // piece.
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (pieces.front().empty()) pieces.front() = ",";
  int32_t number = 0;
  for (const std::string& piece : pieces) {
    std::unique_ptr<CoMasks> mask;
    const int32_t result = ElementMaskParser(this, piece, mask);
    if (result < 0 || !mask) {
      LogMessage(kSevWarning, 0, "CComposite::Parse", __FILE__, __LINE__, "ElementMaskParser failed");
      return result < 0 ? result : FailureOfCode(kMsgUnknownState);
    }
    mask->SetSegmentId(id_);
    // The number has to be set before AddMask, which uses it as the key of the map. Numbering runs
    // from 1 without gaps, as FormatLine expects.
    mask->SetMaskNumber(++number);
    AddMask(std::move(mask));
  }
  return 0;
}

// ---- masks ----

int32_t CComposite::AddMask(std::unique_ptr<CoMasks> mask) {
  // The first mask of a number stays. A second one is logged, destroyed on return and still
  // answered with 0, so the result does not tell whether the mask was stored.
  if (!mask) return 0;
  const int32_t number = mask->GetMaskNumber();
  if (masks_.count(number)) {
    LogFormatString(kSevWarning, 0, "CComposite::AddMask", __FILE__, __LINE__,
                    "Duplicate key for SEF segment mask. Key = %s", std::to_string(number));
    return 0;
  }
  mask->SetKey(std::to_string(number));
  masks_.emplace(number, std::move(mask));
  return 0;
}

CoMasks* CComposite::GetMaskByNum(int32_t n) const {
  auto it = masks_.find(n);
  return it == masks_.end() ? nullptr : it->second.get();
}

int32_t CComposite::GetMaskByNum(int32_t n, CoMasks** mask) const {
  *mask = GetMaskByNum(n);
  return *mask ? 0 : -1;
}

// Finds or makes the stored mask with these contents and moves the caller's use to it; number 0
// means that the mask overrides nothing. An equal stored mask is preferred, then the caller's own
// entry if nobody else uses it, then an unused entry, and last a new one. With masks 1 and 2 both
// in use, and mask 1 by two users, a changed copy of mask 1 becomes mask 3.
int32_t CComposite::ShareMask(CoMasks& mask, int32_t& number) {
  number = 0;
  if (!mask.HasOverrides()) return 0;
  // Empty marks are filled in before the comparison, so that the mask is compared, and later
  // copied, in its filled form.
  mask.FillEmptyMarks();
  CoMasks* atGiven = GetMaskByNum(mask.GetMaskNumber());
  for (auto& [n, stored] : masks_)
    if (stored->IsEqual(mask)) {
      if (n != mask.GetMaskNumber()) {
        stored->AddUse();
        if (atGiven) atGiven->ReleaseUse();
      }
      number = n;
      return 0;
    }
  CoMasks* taken = nullptr;
  // Unused entries are overwritten in place and not erased. Erasing would leave a gap in the
  // numbers, and FormatLine stops at the first missing one.
  if (atGiven && atGiven->ReleaseUse() == 0) taken = atGiven;
  for (auto it = masks_.begin(); !taken && it != masks_.end(); ++it)
    if (it->second->GetUsageCount() == 0) taken = it->second.get();
  if (!taken) {
    // Numbers are 1 to the count; the next one is past the largest.
    const int32_t next = masks_.empty() ? 1 : masks_.rbegin()->first + 1;
    auto fresh = std::make_unique<CoMasks>(GetEngine(), GetOwner(), this);
    fresh->SetMaskNumber(next);
    // next lies past all stored numbers, so AddMask keeps this mask and the pointer stays valid.
    // With a number already present AddMask would drop the mask.
    taken = fresh.get();
    AddMask(std::move(fresh));
  }
  // The entry's own number is put back after the copy, because it must agree with its key in
  // masks_.
  const int32_t keep = taken->GetMaskNumber();
  taken->CopyFrom(mask);
  taken->SetMaskNumber(keep);
  taken->AddUse();
  number = keep;
  return 0;
}

// ---- unrolling ----

namespace {

// The references as a tree of groups.
struct GroupNode {
  // For "[A]{2[B][C]}[D]" the root holds A, nullptr and D, and its one child holds B and C with
  // repeat 2. Whoever walks items needs a child index that moves on at each nullptr.
  int32_t repeat = 1;
  std::vector<const CTypeElement*> items;  // nullptr: the next child group
  std::vector<std::unique_ptr<GroupNode>> children;
};

std::unique_ptr<GroupNode> BuildGroups(const std::vector<std::unique_ptr<CTypeElement>>& references) {
  auto root = std::make_unique<GroupNode>();
  // Holds the path from the root to the group now open, so a plain reference at depth d belongs to
  // entry d. The root is never popped. An opening reference pops one level more than a plain one:
  // in "{2[A]}{3[B]}" both are at depth 1, and B has to close A's group instead of nesting in it.
  std::vector<GroupNode*> open = {root.get()};
  for (const auto& reference : references) {
    const auto depth = static_cast<size_t>(std::max(reference->GetGroupDepth(), 0));
    // A reference that opens a group ends the group before it at its depth.
    const bool opens = reference->GetGroupRepeat() > 0 && depth >= 1;
    while (open.size() > (opens ? depth : depth + 1) && open.size() > 1) open.pop_back();
    if (opens) {
      auto group = std::make_unique<GroupNode>();
      group->repeat = reference->GetGroupRepeat();
      GroupNode* raw = group.get();
      open.back()->items.push_back(nullptr);
      open.back()->children.push_back(std::move(group));
      open.push_back(raw);
    }
    open.back()->items.push_back(reference.get());
  }
  return root;
}

// Counts the unrolled components without unrolling: "[A]{2[B][C]}[D]" gives 1 + 2 * 2 + 1 = 6. A
// total above the cap is returned as cap + 1 at every level, which still says "too many" and keeps
// the factors small before they are multiplied by a repeat as large as the int maximum.
int64_t CountOf(const GroupNode& node, int64_t cap) {
  int64_t one = 0;
  size_t child = 0;
  for (const CTypeElement* item : node.items) {
    one += item ? 1 : CountOf(*node.children[child++], cap);
    if (one > cap) return cap + 1;
  }
  return std::min(one * node.repeat, cap + 1);
}

// The child index starts again in each repeat, so nested groups are replayed as well; the example
// of GroupNode gives A B C B C D. There is no limit in here, so the caller has to check CountOf
// first.
void Unroll(const GroupNode& node, std::vector<const CTypeElement*>& out) {
  for (int32_t r = 0; r < node.repeat; ++r) {
    size_t child = 0;
    for (const CTypeElement* item : node.items)
      if (item)
        out.push_back(item);
      else
        Unroll(*node.children[child++], out);
  }
}

}  // namespace

int64_t CComposite::UnrolledCount() const { return CountOf(*BuildGroups(references_), kMaxComponents); }

void CComposite::ExpandComponents() {
  components_.clear();
  std::vector<const CTypeElement*> order;
  const auto root = BuildGroups(references_);
  // Above the cap nothing is unrolled, and the composite is left without components.
  if (CountOf(*root, kMaxComponents) <= kMaxComponents) Unroll(*root, order);
  for (const CTypeElement* reference : order) {
    std::unique_ptr<CTypeElement> component = NewExpandedComponent(*reference);
    components_.push_back(std::move(component));
  }
  // Renumber comes first because MarkRelationItems finds components by the sequence keys that it
  // sets.
  Renumber();
  MarkRelationItems();
}

// The sequence key follows the place in the list, while the ordinal comes from the explicit text
// or from a count of the components without one. Explicit ordinals "", "5" and "" give ordinals 1,
// 5 and 2 under the keys "01", "02" and "03".
void CComposite::Renumber() {
  int32_t counter = 0;
  for (size_t i = 0; i < components_.size(); ++i) {
    CTypeElement& component = *components_[i];
    const std::string& explicitOrdinal = component.GetExplicitOrdinal();
    const int32_t ordinal = explicitOrdinal.empty() ? ++counter : DigitsValue(explicitOrdinal);
    component.SetSequence(TwoDigits(static_cast<int32_t>(i) + 1), explicitOrdinal, ordinal);
  }
}

void CComposite::MarkRelationItems() {
  // Marks are appended, so the old ones have to go first or a second call would double them. A
  // relation "P" with items "02" and "03" gives component 02 the mark "P01" and component 03 the
  // mark "P02", the number being the place in the relation.
  for (const auto& component : components_) component->ClearRelationMarks();
  for (int32_t n = 1; const CoSegRelation* relation = relations_->GetRelation(n); ++n)
    for (int32_t i = 1; i <= relation->GetItemCount(); ++i)
      if (CTypeElement* component = GetComponent(relation->GetItem(i)))
        component->AppendRelationMark(relation->GetCode() + TwoDigits(i));
}

CTypeElement* CComposite::GetComponentAt(int32_t sequence) const {
  return sequence >= 1 && sequence <= GetElementCount() ? components_[static_cast<size_t>(sequence) - 1].get()
                                                        : nullptr;
}

CTypeElement* CComposite::GetComponent(const std::string& ordinal) const {
  // Keys are "01", "02", ...: the text padded to two digits names one.
  if (ordinal.empty() || !std::all_of(ordinal.begin(), ordinal.end(), IsDigit)) return nullptr;
  // "7" and "07" both find the seventh component, while "007" finds none, because a key of more
  // than two digits never starts with 0.
  const std::string key = ordinal.size() < 2 ? "0" + ordinal : ordinal;
  if (key.size() > 2 && key[0] == '0') return nullptr;
  const int32_t n = DigitsValue(key);
  CTypeElement* component = GetComponentAt(n);
  return component && component->GetSequenceKey() == key ? component : nullptr;
}

int32_t CComposite::GetNextOrdinalNumber(int32_t& next) const {
  // The result is one past the largest ordinal, not the count plus one, since explicit ordinals
  // may run ahead; an empty list gives 1.
  next = 1;
  for (const auto& component : components_) next = std::max(next, component->GetOrdinalNumber() + 1);
  return 0;
}

int32_t CComposite::GetNextOrdinalNumber() const {
  int32_t next = 1;
  GetNextOrdinalNumber(next);
  return next;
}

// ---- edits ----

int32_t CComposite::InsertComponent(uint32_t n, const std::string& elementId) {
  // n is a place counted from 1; 0 or a place outside the list appends. The cap and the element
  // are checked before anything changes, so a failed call leaves the components as they were.
  if (GetElementCount() >= kMaxComponents) return ReportCap(kAtInsert);
  CTypeSection* elements = GetEngine() ? GetEngine()->GetElementTable() : nullptr;
  auto* element = elements ? static_cast<CoElement*>(elements->Lookup(elementId)) : nullptr;
  if (!element)
    return GetEngine() ? GetEngine()->ReportError(kSevError, "Composite", kAtInsert, kMsgElementUnknown, {elementId})
                       : FailureOfCode(kMsgElementUnknown);
  const int32_t next = GetNextOrdinalNumber();
  const auto count = static_cast<uint32_t>(GetElementCount());
  int32_t sequence = 0;
  std::string explicitOrdinal;
  if (n > 0 && n < static_cast<uint32_t>(next) && n <= count) {
    sequence = static_cast<int32_t>(n);
    // An inserted component gets the next free ordinal as explicit text, which leaves the running
    // count of the others alone. Inserting at 2 into ordinals 1, 2, 3 gives 1, 4, 2, 3, and
    // Renumber would arrive at the same numbers.
    explicitOrdinal = std::to_string(next);
  } else {
    // Appended right after the last key; the line reads the ordinal back
    // from the running count unless explicit ordinals have raised it.
    sequence = static_cast<int32_t>(count) + 1;
    const auto running = std::count_if(components_.begin(), components_.end(),
                                       [](const auto& c) { return c->GetExplicitOrdinal().empty(); });
    // After that example three components have no explicit ordinal and next is 5. The running
    // count would give 4, so the appended component has to state "5".
    if (next != running + 1) explicitOrdinal = std::to_string(next);
  }
  std::unique_ptr<CTypeElement> component =
      NewComponentFromElement(*element, TwoDigits(sequence), explicitOrdinal, next);
  if (!component) return 0;
  components_.insert(components_.begin() + (sequence - 1), std::move(component));
  // The followers move one key up; their ordinals stay.
  for (size_t i = static_cast<size_t>(sequence); i < components_.size(); ++i)
    components_[i]->SetSequence(TwoDigits(static_cast<int32_t>(i) + 1), components_[i]->GetExplicitOrdinal(),
                                components_[i]->GetOrdinalNumber());
  changed_ = 1;
  // The insert shifted the sequence keys, so a relation item such as "02" may now name another
  // component.
  MarkRelationItems();
  return 0;
}

int32_t CComposite::RemoveComponent(int32_t sequence) {
  if (!GetComponentAt(sequence)) return 0;
  components_.erase(components_.begin() + (sequence - 1));
  // Unlike an insert, a removal counts again: taking the second of ordinals 1, 2, 3 leaves 1 and
  // 2. Explicit ordinals keep their value.
  Renumber();
  changed_ = 1;
  MarkRelationItems();
  return 0;
}

int32_t CComposite::AddRelation(const std::string& code, const std::vector<std::string>& items) {
  const bool edifact = GetEngine() && GetEngine()->IsEdifact();
  const std::string word = edifact ? GetDependencyWord(code) : GetRelationWord(code);
  if (word.empty() || items.empty()) return ReportLine(kMsgNoKindWord, kAtX12Word);
  const size_t digits = edifact ? kEdifactPositionDigits : kX12PositionDigits;
  // All items are checked before the relation is added, so a bad one leaves the relations
  // untouched. The width has to be exact, "02" for X12 and "020" for EDIFACT, as the parsers split
  // positions by width.
  for (const std::string& item : items)
    if (item.size() != digits || !std::all_of(item.begin(), item.end(), IsDigit))
      return ReportLine(edifact ? kMsgBadNotePosition : kMsgEndsInPosition, kAtX12PositionEnd);
  relations_->AddRelation(code, word);
  for (const std::string& item : items) relations_->AddItem(item);
  changed_ = 1;
  MarkRelationItems();
  return 0;
}

int32_t CComposite::RemoveRelation(int32_t n) {
  relations_->RemoveRelation(n);
  changed_ = 1;
  MarkRelationItems();
  return 0;
}

// ---- names ----

std::string CComposite::DictionaryName() const {
  return GetOwner() ? GetOwner()->GetElementDescription(id_) : std::string();
}

std::string CComposite::GetName() const {
  // A text of the composite's own goes before the description in the owner's dictionary, which is
  // empty when there is no owner.
  const std::string own = GetTextOfKind(kKindNameOrTitle);
  return own.empty() ? DictionaryName() : own;
}

int32_t CComposite::SetName(const std::string& text) {
  if (text == DictionaryName()) return 0;
  return SetTextOfKind(kKindNameOrTitle, text);
}

// ---- writing ----

namespace {

struct WriteItem {
  std::string text;
  std::string elementId;
  int32_t sequence = 0;
  int32_t repeat = 1;
  int32_t runLength = 0;
  std::string groupPath;
  int32_t Depth() const { return static_cast<int32_t>(std::count(groupPath.begin(), groupPath.end(), ';')) + 1; }
  // Element id, sequence and path are left out of the comparison. Two items are equal if they
  // would be written alike at the same depth, wherever they stand in the list.
  bool operator==(const WriteItem& o) const {
    return text == o.text && repeat == o.repeat && Depth() == o.Depth() && runLength == o.runLength;
  }
  bool InGroup() const { return !groupPath.empty(); }
};

// One round of folding: repeated runs at the tail of the new list become
// groups. A run that holds a group is never folded again, so groups are
// never nested and the line reads back to the same components.
bool FoldRound(std::vector<WriteItem>& items) {
  // For A B A B C the list takes A and B, finds that the pair comes once more, and marks A with
  // repeat 2 and both with the path ";A". C follows outside the group, and the line becomes
  // "{2[A][B]}[C]".
  std::vector<WriteItem> out;
  bool folded = false;
  size_t read = 0;
  while (read < items.size()) {
    bool taken = false;
    // Starting at the front tries the longest tail of the new list first, so a long repeated run
    // is preferred to a shorter one inside it.
    for (size_t start = 0; start < out.size() && !taken; ++start) {
      const size_t length = out.size() - start;
      if (std::any_of(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                      [](const WriteItem& i) { return i.InGroup(); }))
        continue;
      size_t occurrences = 0;
      size_t at = read;
      while (at + length <= items.size() && std::equal(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                                                       items.begin() + static_cast<std::ptrdiff_t>(at)))
        ++occurrences, at += length;
      if (occurrences == 0) continue;
      taken = folded = true;
      // The run already in the new list counts as well, hence the extra 1.
      out[start].repeat = static_cast<int32_t>(occurrences) + 1;
      out[start].runLength = static_cast<int32_t>(length) - 1;
      const std::string path = ";" + out[start].elementId;
      for (size_t i = start; i < out.size(); ++i) out[i].groupPath += path;
      read = at;
      if (read < items.size()) out.push_back(items[read++]);
    }
    if (!taken) out.push_back(items[read++]);
  }
  items = std::move(out);
  return folded;
}

}  // namespace

std::string CComposite::CollapseRepeats(int32_t compact) const {
  std::vector<WriteItem> items;
  std::string text;
  for (const auto& component : components_) {
    component->FormatLine(text, compact);
    WriteItem item;
    item.text = text;
    item.elementId = component->GetElementId();
    item.sequence = static_cast<int32_t>(items.size()) + 1;
    items.push_back(std::move(item));
  }
  // A round that folds drops at least one item, so the loop comes to an end.
  while (FoldRound(items)) {
  }
  std::string out;
  int32_t depth = 1;
  for (const WriteItem& item : items) {
    const int32_t itemDepth = item.Depth();
    // Only the first item of a group has a repeat of 2 or more, so it alone writes the opening
    // brace and the count. Other items close the group before them when they lie at a lower depth.
    if (item.repeat < 2) {
      for (; depth > itemDepth; --depth) out += "}";
    } else {
      if (itemDepth > depth)
        out.append(static_cast<size_t>(itemDepth - depth), '{');
      else
        out += "}{";
      out += std::to_string(item.repeat);
      depth = itemDepth;
    }
    out += "[" + item.text + "]";
  }
  // Groups are never nested here, so one brace closes whatever is still open at the end.
  if (depth > 1) out += "}";
  return out;
}

int32_t CComposite::FormatLine(std::string& out, int32_t compact) {
  // The body is written from components_, so a line that was parsed but not expanded would come
  // out without its references. A compact value other than 0 leaves out the masks.
  out = id_ + "=" + CollapseRepeats(compact);
  std::string text;
  relations_->FormatLine(text, compact);
  out += text;
  if (compact != 0) return 0;
  for (int32_t n = 1; const CoMasks* mask = GetMaskByNum(n); ++n) {
    mask->FormatLine(text, compact);
    out += "," + text;
  }
  return 0;
}

// ---- the section ----

void CBodySection::ExpandAll() {
  // Items are counted from 1 and the first null ends the walk, here as in the matching below.
  for (int32_t n = 1; auto* body = static_cast<CComposite*>(GetItem(n)); ++n) body->ExpandComponents();
}

int32_t CBodySection::MatchAllElements(const char* method, const char* countFormat) {
  LogFormat(kSevNotify, 0, method, __FILE__, __LINE__, countFormat, GetCount());
  int32_t result = 0;
  for (int32_t n = 1; auto* body = static_cast<CComposite*>(GetItem(n)); ++n) {
    const int32_t one = body->MatchElements();
    // A failure does not stop the walk, so the remaining bodies are matched too. With several
    // failures the last one is returned.
    if (one < 0) result = one;
  }
  return result;
}

}  // namespace tolvex::editor
