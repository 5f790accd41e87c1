#pragma once
// What a model object (element, composite, segment record, checker) needs of
// the interchange it belongs to: delimiters, options, standard, the current
// guideline's tables and error reporting. Model objects hold a pointer to
// this interface, never to the interchange class.
//
// GuidelineLookup is the table part (implemented over a loaded guideline);
// InterchangeContext is the rest (implemented by the interchange). Both are
// plain queries over plain records: pointers handed out stay valid while
// the guideline that gave them is loaded; callers keep them no longer than
// one operation.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Tolvex/codes/Severities.h"
#include "Tolvex/codes/Standards.h"

namespace tolvex::engine {

// An entry of the guideline's element table.
struct ElementDefinition {
  std::string id;        // "143", "0062"
  std::string dataType;  // "AN", "N2", "ID", "R", "DT", "TM", "B"; EDIFACT "AN", "N", "A"
  std::string description;
  int32_t minLength = 0;
  int32_t maxLength = 0;  // 0: no maximum
};

// An element (or component) as a segment or composite definition lists it.
struct ElementReference {
  std::string elementId;    // an element id, or a composite id ("C001", "S009")
  std::string position;     // "01", "02" ... as the definition gives it
  std::string requirement;  // "M" mandatory; anything else optional
  std::string countDesc;
  std::string description;
  std::string dataType;
  int32_t minLength = 0;
  int32_t maxLength = 0;
};

// One syntax rule (dependency note) of a segment or composite.
struct SyntaxRule {
  // "REQUIRED", "CONDITIONAL", "EXCLUSION", "LIST", "PAIRED", "ONE_ONLY",
  // "ALL_OR_NONE", "ONE_OR_MORE", "ONE_OR_NONE", "IF_FIRST_THEN_ALL",
  // "IF_FIRST_THEN_ONE", "IF_FIRST_THEN_NONE"; empty for a letter without a name.
  std::string name;
  std::vector<std::string> positions;  // element positions, in ordinal order
};

struct CompositeDefinition {
  std::string id;
  std::string description;
  std::vector<ElementReference> components;  // in position order, from 1
  std::vector<SyntaxRule> rules;
};

struct SegmentDefinition {
  std::string id;
  std::string description;
  std::vector<ElementReference> elements;  // in position order, from 1
  std::vector<SyntaxRule> rules;
};

// One partition of a code list: a code is one value of every partition,
// concatenated in partition order.
struct CodePartition {
  std::vector<std::string> values;
};

// Where a code subset applies.
struct CodeUse {
  std::string transactionSet;
  std::string segmentOrdinal;
  std::string elementOrdinal;
};

// A code subset for particular uses; partitions[n-1] stands for partition n.
struct CodeImplementation {
  std::vector<CodeUse> uses;
  std::vector<CodePartition> partitions;
};

// The key of a use in a code list's index of uses: each text after its
// length, written into a room of its own; empty for a text too long to be
// keyed or a key longer than the room.
class CodeUseKey {
 public:
  CodeUseKey() = default;  // empty
  CodeUseKey(std::string_view transactionSet, std::string_view segmentOrdinal, std::string_view elementOrdinal) {
    for (std::string_view text : {transactionSet, segmentOrdinal, elementOrdinal}) {
      if (text.size() > kLongestText || size_ + 1 + text.size() > sizeof room_) {
        size_ = 0;
        return;
      }
      room_[size_++] = static_cast<char>(text.size());
      text.copy(room_ + size_, text.size());
      size_ += text.size();
    }
  }
  std::string_view view() const { return {room_, size_}; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr size_t kLongestText = 255;
  char room_[64];
  size_t size_ = 0;
};

struct CodeUseKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// The code list of one element.
struct CodeList {
  std::string elementId;
  std::vector<CodePartition> partitions;
  std::vector<CodeImplementation> implementations;
  // Optional, made by IndexUses: for each use's key (CodeUseKey), the
  // implementations with that use, by index, in order. Not made: the
  // checker walks every use.
  bool usesIndexed = false;
  std::unordered_map<std::string, std::vector<uint32_t>, CodeUseKeyHash, std::equal_to<>> byUse;
  // Makes byUse from the implementations (unless a use cannot be keyed:
  // then it stays not made).
  void IndexUses() {
    byUse.clear();
    usesIndexed = false;
    for (size_t i = 0; i < implementations.size(); ++i) {
      for (const CodeUse& use : implementations[i].uses) {
        const CodeUseKey key(use.transactionSet, use.segmentOrdinal, use.elementOrdinal);
        if (key.empty()) {
          byUse.clear();
          return;
        }
        std::vector<uint32_t>& at = byUse[std::string(key.view())];
        if (at.empty() || at.back() != i) at.push_back(static_cast<uint32_t>(i));
      }
    }
    usesIndexed = true;
  }
};

// The table part of a loaded guideline. Each lookup answers 0 with the
// record, or 0 with nullptr when the guideline does not define the key,
// or a message code when the lookup itself failed (for example 12367: the
// guideline has no table of that kind).
class GuidelineLookup {
 public:
  virtual ~GuidelineLookup() = default;
  virtual uint32_t LookupElement(std::string_view elementId, const ElementDefinition*& out) = 0;
  virtual uint32_t LookupCodes(std::string_view elementId, const CodeList*& out) = 0;
  virtual uint32_t LookupComposite(std::string_view compositeId, const CompositeDefinition*& out) = 0;
  virtual uint32_t LookupSegment(std::string_view segmentId, const SegmentDefinition*& out) = 0;
  // Optional: whether value is a code of the list's own partitions (a list
  // LookupCodes gave), answered from an index the guideline keeps: 1 yes,
  // 0 no, -1 not known (the checker then matches the partitions itself).
  virtual int32_t IsListCode(const CodeList& list, std::string_view value) {
    (void)list;
    (void)value;
    return -1;
  }
  // Optional: a number that stays the same while every definition the
  // lookups handed out stays where it is, unchanged, and still answers its
  // id; 0: not known (a caller that kept a definition compares it again).
  virtual uint64_t Generation() const { return 0; }
};

// The five delimiters of the interchange, as views valid until they change.
struct DelimiterView {
  std::string_view element;
  std::string_view segment;
  std::string_view composite;
  std::string_view decimal;
  std::string_view release;
};

// UN/EDIFACT's default service characters: those of an interchange without UNA.
inline constexpr DelimiterView kEdifactServiceCharacters{"+", "'", ":", ".", "?"};

class SegmentRulesKeep;

// What a session does with its interchange (the operation of
// CreateInterchange).
enum SessionOperation : int16_t {
  kOperationTranslate = 0,   // reads its file
  kOperationGenerate = 1,    // writes one
  kOperationTablesOnly = 2,  // the guideline's tables, without a file
};

// The interchange options by index (GetOption/SetOption, value 0 or 1).
enum InterchangeOption : int32_t {
  kOptLineFeed = 0,             // reading: carriage returns and line feeds stripped
  kOptNoDescriptions = 1,       // stored and reported only
  kOptIsaDelimiter = 2,         // stored and reported only
  kOptBlankIsAbsent = 3,        // writing: an optional value of blanks only is absent
  kOptStopAtUndefinedSet = 4,   // reading: segments outside a usable step table
  kOptServiceStringAdvice = 5,  // writing EDIFACT: the service string advice first
  kOptNoControlDefaults = 6,    // writing: control segments hold only what was assigned
  kOptX12Delimiters = 7,        // reading: the core detects X12 delimiters
  kOptNotUsedLookAhead = 8,     // step table: look past "NOT USED" references
  kOptSkipSyntaxRules = 9,      // segments and composites not checked against their rules
  kOptVerifyCodes = 10,         // element values checked against the code lists
  kOptStrictVersion = 11,       // a dictionary guideline instead of the nearest loaded one
  kOptOnDemandGuides = 12,      // a guideline's SEF engine closed as soon as unused
  kOptNextVersion = 13,         // the following version taken from the dictionary
  kOptLoopAwareSteps = 14,      // a segment matches a step only where its loop (re)starts
};

class InterchangeContext {
 public:
  virtual ~InterchangeContext() = default;

  // An EdiStandard: X12, EDIFACT, or not known yet.
  virtual int32_t Standard() const = 0;
  // Interchange option 0..14: 1 set, 0 clear (0 for another index).
  virtual int32_t Option(int32_t index) const = 0;
  virtual DelimiterView Delimiters() const = 0;
  // The current guideline's tables; nullptr when the interchange has none.
  virtual GuidelineLookup* Guideline() = 0;
  // Optional: where the segment rules made ready for the commit's check are
  // kept (one interchange's, used on one thread at a time); nullptr: none.
  virtual SegmentRulesKeep* RulesKeep() { return nullptr; }

  // The engine's error report: files the error, fires the events and answers
  // the message number when the engine stops on this severity, else 0.
  virtual uint32_t ReportError(int32_t severity, const char* method, const char* file, int32_t line, uint32_t code,
                               std::string_view text1 = {}, std::string_view text2 = {}, std::string_view text3 = {},
                               std::string_view text4 = {}) = 0;
  // Code and text of the last error the engine filed.
  virtual void LastError(uint32_t& code, std::string& text) = 0;

  // Acknowledgement errors (events only; they do not enter the error list).
  virtual void AckGroupError(std::string_view groupKey, uint32_t messageNumber) = 0;
  virtual void AckTransactionSetError(std::string_view setKey, uint32_t messageNumber) = 0;
  virtual void AckSegmentError(std::string_view segmentId, int32_t position, std::string_view runningCount,
                               std::string_view loopId, int32_t loopPosition, uint32_t messageNumber) = 0;
  virtual void AckElementError(std::string_view segmentId, std::string_view position, std::string_view runningCount,
                               std::string_view elementPosition, std::string_view componentPosition,
                               std::string_view reference, std::string_view value, uint32_t messageNumber) = 0;
};

}  // namespace tolvex::engine
