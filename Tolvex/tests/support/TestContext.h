/*
 * Stands in for an interchange and its guideline: the code under test reads options, delimiters
 * and definitions from plain public members, and its findings end up in vectors. TestContext hands
 * out its own TestGuideline through Guideline(), so what a test puts in that object's maps is what
 * a lookup finds. The value ReportError returns steers the caller: zero means carry on, another
 * number is the error to stop with, and the break flags or forceResult choose between them.
 * Records pile up until Clear() is called.
 */
#pragma once
// An InterchangeContext and GuidelineLookup that tests fill directly: options,
// standard, delimiters, guideline records, the break settings; every report
// and acknowledgement error is recorded for the test to look at.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"

namespace tolvex::engine::testing {

// One ReportError call. code is kept as passed, high bits included, unlike the number the call
// returns.
struct Report {
  int32_t severity = 0;
  uint32_t code = 0;
  std::vector<std::string> texts;  // the four insertion texts
  std::string method;
};

// The error number goes to code and not into fields, so a group or set has one field, a segment
// five and an element seven.
struct AckReport {
  std::string kind;  // "group", "set", "segment", "element"
  uint32_t code = 0;
  std::vector<std::string> fields;  // the arguments as texts, in signature order
};

class TestGuideline : public GuidelineLookup {
 public:
  std::map<std::string, ElementDefinition> elements;
  std::map<std::string, CodeList> codes;
  std::map<std::string, CompositeDefinition> composites;
  std::map<std::string, SegmentDefinition> segments;
  uint32_t failCode = 0;        // when set, every lookup fails with it
  int32_t listCodeAnswer = -1;  // what IsListCode answers (-1: no index)
  uint64_t generation = 0;      // what Generation answers (0: not known)
  int32_t elementLookups = 0;   // LookupElement calls

  // Creates the element, or overwrites these five fields of the one already stored under the id.
  // The reference points into the map, so a test can set further fields through it.
  ElementDefinition& AddElement(const std::string& id, const std::string& type, int32_t min, int32_t max,
                                const std::string& description = "") {
    ElementDefinition& d = elements[id];
    d.id = id;
    d.dataType = type;
    d.minLength = min;
    d.maxLength = max;
    d.description = description;
    return d;
  }

  // Counted before the search, so misses and forced failures count too.
  uint32_t LookupElement(std::string_view id, const ElementDefinition*& out) override {
    ++elementLookups;
    return Find(elements, id, out);
  }
  uint32_t LookupCodes(std::string_view id, const CodeList*& out) override { return Find(codes, id, out); }
  uint32_t LookupComposite(std::string_view id, const CompositeDefinition*& out) override {
    return Find(composites, id, out);
  }
  uint32_t LookupSegment(std::string_view id, const SegmentDefinition*& out) override {
    return Find(segments, id, out);
  }
  int32_t IsListCode(const CodeList&, std::string_view) override { return listCodeAnswer; }
  uint64_t Generation() const override { return generation; }

 private:
  // An id that is not in the map is no error: the answer is 0 with out null, so a caller must test
  // the pointer as well as the code. failCode wins even over an id that is present. The pointer
  // goes into the map itself and survives later insertions, since std::map does not move its
  // nodes.
  template <class M, class T>
  uint32_t Find(const M& m, std::string_view id, const T*& out) {
    out = nullptr;
    if (failCode) return failCode;
    auto it = m.find(std::string(id));
    if (it != m.end()) out = &it->second;
    return 0;
  }
};

class TestContext : public InterchangeContext {
 public:
  int32_t standard = 1;
  // Defaults of the fifteen interchange options.
  std::array<int32_t, 15> options{0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::string element = "*", segment = "~", composite = ":", decimal = ".", release = "";
  TestGuideline guideline;
  bool hasGuideline = true;
  bool breakOnErrors = true;
  bool breakOnWarnings = false;
  // When set, every report answers this instead of the break rule.
  bool forceResult = false;
  uint32_t forcedResult = 0;
  std::vector<Report> reports;
  std::vector<AckReport> acks;

  int32_t Standard() const override { return standard; }
  int32_t Option(int32_t index) const override {
    // Non-zero settings read as 1 and an index outside 0 to 14 reads as 0, so with the defaults
    // Option(1) is 1 and Option(15) is 0.
    return index >= 0 && index < 15 ? (options[static_cast<size_t>(index)] ? 1 : 0) : 0;
  }
  DelimiterView Delimiters() const override { return {element, segment, composite, decimal, release}; }
  GuidelineLookup* Guideline() override { return hasGuideline ? &guideline : nullptr; }

  uint32_t ReportError(int32_t severity, const char* method, const char*, int32_t, uint32_t code, std::string_view t1,
                       std::string_view t2, std::string_view t3, std::string_view t4) override {
    // Recorded before the answer is chosen, so a test sees the report even when the caller is told
    // to go on.
    reports.push_back(
        {severity, code, {std::string(t1), std::string(t2), std::string(t3), std::string(t4)}, method ? method : ""});
    // Comes before the severity rules and is returned unmasked, so it holds for severity 1 as
    // well.
    if (forceResult) return forcedResult;
    // The top four bits are cut from the answer: 0x80001798 comes back as 0x1798, which is 6040.
    uint32_t number = code & 0x0FFFFFFFu;
    if (severity == 1) return 0;
    if (severity == 3) return breakOnErrors ? number : 0;
    if (severity == 2) return breakOnWarnings ? number : 0;
    // Severities other than 1, 2 and 3 give the number whatever the break flags say.
    return number;
  }
  // Derived from the newest report, so after Clear() it gives 0 and an empty text. The text is
  // built from the masked code, which must therefore be set first.
  void LastError(uint32_t& code, std::string& text) override {
    code = reports.empty() ? 0 : reports.back().code & 0x0FFFFFFFu;
    text = reports.empty() ? "" : "error " + std::to_string(code);
  }
  void AckGroupError(std::string_view key, uint32_t n) override { acks.push_back({"group", n, {std::string(key)}}); }
  void AckTransactionSetError(std::string_view key, uint32_t n) override {
    acks.push_back({"set", n, {std::string(key)}});
  }
  void AckSegmentError(std::string_view id, int32_t pos, std::string_view count, std::string_view loop, int32_t loopPos,
                       uint32_t n) override {
    acks.push_back(
        {"segment",
         n,
         {std::string(id), std::to_string(pos), std::string(count), std::string(loop), std::to_string(loopPos)}});
  }
  void AckElementError(std::string_view id, std::string_view pos, std::string_view count, std::string_view elementPos,
                       std::string_view componentPos, std::string_view reference, std::string_view value,
                       uint32_t n) override {
    acks.push_back({"element",
                    n,
                    {std::string(id), std::string(pos), std::string(count), std::string(elementPos),
                     std::string(componentPos), std::string(reference), std::string(value)}});
  }

  // Empties the two records only; elementLookups, the flags and the guideline's maps run on.
  void Clear() {
    reports.clear();
    acks.clear();
  }
  // Codes in order of arrival and unmasked, to be compared with the full value.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> c;
    for (const Report& r : reports) c.push_back(r.code);
    return c;
  }
  std::vector<uint32_t> AckCodes() const {
    std::vector<uint32_t> c;
    for (const AckReport& a : acks) c.push_back(a.code);
    return c;
  }
};

}  // namespace tolvex::engine::testing
