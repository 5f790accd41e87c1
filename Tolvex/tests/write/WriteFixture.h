/*
 * Runs an interchange write without the real engine around it. The code under test asks
 * WriteTestHost for the context, streams and unit lists, and groupMaker or setMaker decides which
 * list it gets. CloseWrite on a list calls TestSet::Write, where CGenSetsTable walks the steps and
 * calls back into TestStore, which commits the assigned segments to a body stream placed between
 * header and trailer. Segments must therefore be assigned before CloseWrite. Lists and sets keep
 * references to the host, so it has to outlive them.
 */
#pragma once
// A generate session for the writers' tests: a WriteHost over a test
// context (options, delimiters, reports) whose guideline is either the
// context's own records or a real guideline; the session's output stream in
// a temporary storage; and small stand-ins for a group and its transaction
// sets (the set's body comes from the real set writer over a store that
// keeps assigned segments by step key and loop instance).
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalDataElement.h"
#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex/write/GenSetsTable.h"
#include "Tolvex/write/InterchangeWriter.h"
#include "Tolvex/write/PrepareSegment.h"

namespace tolvex::engine::testing {

inline ole::Variant V(const char* s) { return ole::Variant(s); }
inline ole::Variant V(int32_t n) { return ole::Variant(n); }
inline const ole::Variant kNone;

// 2026-12-17 03:04:05 UTC.
inline std::time_t FixedMoment() { return static_cast<std::time_t>(1797476645); }

struct WriteContext : TestContext {
  GuidelineLookup* real = nullptr;
  // Set real before sets or groups are created, because their headers and trailers are prepared
  // from this context in the constructors and in AddGroup.
  GuidelineLookup* Guideline() override { return real ? real : TestContext::Guideline(); }
};

class WriteTestHost : public WriteHost {
 public:
  WriteContext ctx;
  CControls controls;
  // Declared after ctx because it takes the address of ctx; members are built in this order and
  // destroyed in reverse.
  CTempStorage storage{&ctx};
  CTempStream* output = nullptr;
  int16_t operation = 1;
  // TestSet::Write joins version and release without a separator, so the defaults give "004010".
  std::string version = "004", release = "010", third;
  // 2 selects UNH and UNT with "UN"; other values select ST and SE with "X". TestSet reads it both
  // on construction and in Write, so it must not change in between.
  int32_t standard = 1;
  bool analysed = false;
  int prepareCalls = 0;
  std::string implementation;
  std::string controlNumber;
  std::vector<std::pair<int32_t, int32_t>> dependencies;
  // While a maker is empty, the matching Make call answers null instead of a list.
  std::function<std::unique_ptr<GroupUnits>()> groupMaker;
  std::function<std::unique_ptr<LooseSetUnits>()> setMaker;

  WriteTestHost() {
    storage.CreateStream("i", output);
    ctx.composite = ">";
  }

  InterchangeContext* Context() override { return &ctx; }
  CControls& Controls() override { return controls; }
  int16_t Operation() const override { return operation; }
  // The stream stays owned by storage. The result code is passed on, and out is assigned even when
  // creation fails.
  uint32_t CreateTempStream(const std::string& prefix, CTempStream** out) override {
    CTempStream* s = nullptr;
    const uint32_t r = storage.CreateStream(prefix, s);
    *out = s;
    return r;
  }
  void ReleaseTempStream(CTempStream* stream) override { storage.DeleteStream(stream); }
  CTempStream* InterchangeStream() override { return output; }
  bool GuideVersion(std::string* v, std::string* r, std::string* t) override {
    *v = version;
    *r = release;
    *t = third;
    return true;
  }
  uint32_t GuideStandard(int32_t* out) override {
    *out = standard;
    return 0;
  }
  bool ControlHeaderAnalysed() const override { return analysed; }
  // Sets analysed, so ControlHeaderAnalysed answers true from here on; prepareCalls lets a test
  // check how often preparation ran.
  uint32_t PrepareGuideForWrite() override {
    ++prepareCalls;
    analysed = true;
    return 0;
  }
  const std::string& StandardImplementation() const override { return implementation; }
  void SetControlNumber(const std::string& number) override { controlNumber = number; }
  // Only records the pair, in call order, for a test to compare.
  void ReplaceTaskDependency(int32_t task, int32_t prerequisite) override {
    dependencies.emplace_back(task, prerequisite);
  }
  std::unique_ptr<GroupUnits> MakeGroupList() override { return groupMaker ? groupMaker() : nullptr; }
  std::unique_ptr<LooseSetUnits> MakeLooseSetList() override { return setMaker ? setMaker() : nullptr; }

  std::string Output() { return output->Contents(); }
};

// Segments assigned to a set, kept by step key and loop instance; the walk
// commits them into the set's body stream.
class TestStore : public AssignedStepStore {
 public:
  // Both pointers are borrowed and must outlive the store.
  TestStore(InterchangeContext* context, SetStepSource* steps) : context_(context), steps_(steps) {}
  CTempStream* body = nullptr;
  int32_t writes = 0;
  std::vector<std::string> walkedKeys;  // keys asked for, in order
  int resets = 0, flushAll = 0, flushFinished = 0;
  bool alwaysWrites = false;  // a store that answers "written" for every step

  // The first step (from 1) with that id in the given area (0: any).
  const SetStep* FindStep(const std::string& segmentId, int32_t area = 0) {
    // The scan has no upper bound of its own: it ends when StepAt returns a nonzero code or leaves
    // the step null.
    for (int32_t s = 1;; ++s) {
      const SetStep* step = nullptr;
      if (steps_->StepAt(s, &step) || !step) return nullptr;
      if (step->segmentId == segmentId && (area == 0 || step->area == area)) return step;
    }
  }
  const SetStep* StepOfKey(const std::string& key) {
    for (int32_t n = 1;; ++n) {
      const SetStep* step = nullptr;
      if (steps_->StepAt(n, &step) || !step) return nullptr;
      // The key is rebuilt just as Assign builds it, area before position. The two must stay the
      // same, or the held-data answers below would no longer find the steps of assigned segments.
      if (PadLeftZeros(std::to_string(step->area)) + PadLeftZeros(std::to_string(step->position)) == key) return step;
    }
  }
  // A new segment of the guideline at that step and instance.
  CInternalDataSegment* Assign(const std::string& segmentId, int32_t instance, int32_t area = 0) {
    // An unknown id, or a segment that cannot be prepared, fails the test and returns null, so
    // callers should check before using the result.
    const SetStep* step = FindStep(segmentId, area);
    EXPECT_NE(step, nullptr) << segmentId;
    if (!step) return nullptr;
    std::unique_ptr<CInternalDataSegment> segment;
    EXPECT_EQ(PrepareSegment(context_, segmentId, &segment), 0u);
    if (!segment) return nullptr;
    CInternalDataSegment* raw = segment.get();
    raw->Step().requirement = step->requirement;
    const std::string key = PadLeftZeros(std::to_string(step->area)) + PadLeftZeros(std::to_string(step->position));
    // Segments sharing a step and instance are kept in a list and written in the order they were
    // assigned.
    assigned_[{key, instance}].push_back(std::move(segment));
    // Feeds the segment count in the set's trailer.
    ++created;
    if (!step->loopSection.empty()) {
      int32_t& n = instances_[step->loopSection];
      // Keeps the highest instance plus one, not the number of assignments: assigning only
      // instance 2 gives 3, and a later instance 1 leaves it at 3.
      if (instance + 1 > n) n = instance + 1;
    }
    // The store keeps ownership. The pointer stays valid as more segments are added, because the
    // containers move only the unique_ptr.
    return raw;
  }
  int32_t created = 0;

  void ResetLoopSections() override { ++resets; }
  uint32_t WriteStep(const std::string& requirement, const std::string& loopSection, int32_t, const std::string& key,
                     int32_t instance, int32_t* written, int32_t xml) override {
    (void)loopSection;
    // Recorded before the lookup, so steps with nothing assigned appear in the list too.
    walkedKeys.push_back(key);
    *written = alwaysWrites ? 1 : 0;
    auto it = assigned_.find({key, instance});
    if (it == assigned_.end()) return 0;
    for (auto& segment : it->second) {
      // The requirement comes from the walk, not from the segment's own step. The first failing
      // commit ends the step, with earlier segments already in the body. Segments stay in the map,
      // so another walk would write them again.
      if (const uint32_t r = segment->CommitTo(body, requirement, xml)) return r;
      ++writes;
    }
    *written = 1;
    return 0;
  }
  uint32_t FlushAll() override {
    ++flushAll;
    return 0;
  }
  uint32_t FlushFinished() override {
    ++flushFinished;
    return 0;
  }
  // Answers what a loop pass, or the steps after a step, hold (so that the
  // walk may pass over steps); otherwise the walk visits every step.
  bool tellsHeld = false;
  // With tellsHeld set, data in the loop itself or in a loop nested below it counts, but only at
  // the same instance. The added ";" keeps similar names apart: for "N1", "N1;N2" matches and
  // "N10" does not.
  bool HoldsLoopPass(const SetStep& start, const std::vector<std::string_view>&, int32_t instance) override {
    if (!tellsHeld) return true;
    for (const auto& [at, segments] : assigned_) {
      const SetStep* s = StepOfKey(at.first);
      if (s && at.second == instance &&
          (s->loopSection == start.loopSection || s->loopSection.starts_with(start.loopSection + ";")))
        return true;
    }
    return false;
  }
  // False means no answer is given. True with both outputs at INT32_MAX means that nothing more is
  // held in this loop at this instance. Nested loops do not count, since the section must be
  // equal.
  bool NextHeldPlace(const SetStep& step, const std::vector<std::string_view>&, int32_t instance, int32_t* area,
                     int32_t* position) override {
    if (!tellsHeld) return false;
    *area = *position = INT32_MAX;
    for (const auto& [at, segments] : assigned_) {
      const SetStep* s = StepOfKey(at.first);
      if (!s || at.second != instance || s->loopSection != step.loopSection) continue;
      const std::pair<int32_t, int32_t> place{s->area, s->position};
      // Pairs compare by area first, then position. From (1, 310), with (2, 10) and (1, 350) held,
      // the result is (1, 350).
      if (place > std::pair(step.area, step.position) && place < std::pair(*area, *position))
        std::tie(*area, *position) = place;
    }
    return true;
  }
  // Answers whether a loop pass holds nothing after a step (so that the walk
  // may go to the loop's last step); a nested loop with data anywhere holds.
  bool tellsNothingAfter = false;
  bool HoldsNothingAfter(const SetStep& step, const std::vector<std::string_view>&, int32_t instance) override {
    if (!tellsNothingAfter) return false;
    for (const auto& [at, segments] : assigned_) {
      const SetStep* s = StepOfKey(at.first);
      if (!s) continue;
      // Tested before instance and position, so nested data counts whichever pass it belongs to
      // and even if it lies before the step.
      if (s->loopSection.starts_with(step.loopSection + ";")) return false;
      if (at.second == instance && s->loopSection == step.loopSection &&
          std::pair(s->area, s->position) > std::pair(step.area, step.position))
        return false;
    }
    return true;
  }
  int32_t AssignedInstances(const std::string& loopSection) override {
    // alwaysWrites comes first, so the answer is -1 even for loops with assigned segments;
    // otherwise a loop without any gives 0.
    if (alwaysWrites) return -1;
    auto it = instances_.find(loopSection);
    return it == instances_.end() ? 0 : it->second;
  }

 private:
  InterchangeContext* context_;
  SetStepSource* steps_;
  std::map<std::pair<std::string, int32_t>, std::vector<std::unique_ptr<CInternalDataSegment>>> assigned_;
  std::map<std::string, int32_t> instances_;
};

// One transaction set: header and trailer from the guideline around the
// body the set writer produces.
struct TestSet {
  // The steps must outlive the set, since the store and the writer are both built on them.
  TestSet(WriteTestHost& h, SetStepSource* steps, const std::string& setId, int32_t number)
      : host(h), store(&h.ctx, steps), writer(&h.ctx, steps) {
    writer.Initialize(setId);
    PrepareSegment(&h.ctx, h.standard == 2 ? "UNH" : "ST", &header);
    PrepareSegment(&h.ctx, h.standard == 2 ? "UNT" : "SE", &trailer);
    // Number counts from 0 and is padded to four digits: 0 gives "0001" and 41 gives "0042". The
    // subtraction is unsigned, so number + 1 must not exceed 9999.
    controlNumber = std::string(4 - std::to_string(number + 1).size(), '0') + std::to_string(number + 1);
    // For standard 2 the header's values are left for the test to assign.
    if (h.standard != 2) {
      header->SetElementValue(ole::Variant("143"), ole::Variant(setId), ole::Variant(), -1);
      header->SetElementValue(ole::Variant("329"), ole::Variant(controlNumber), ole::Variant(), -1);
    }
  }
  uint32_t Write(CTempStream* into, int32_t xml) {
    const char* tag = host.standard == 2 ? "Message-Control" : "Transaction-Set-Control";
    CTempStream* body = nullptr;
    host.CreateTempStream("c", &body);
    // Must be set before Generate, because WriteStep commits into this stream during the walk.
    store.body = body;
    uint32_t r = writer.Generate(0, host.standard == 2 ? "UN" : "X", host.version + host.release, xml, store);
    if (r) return r;
    // Header and trailer count as well, so three assigned segments give 5. The base is what was
    // assigned, not what the walk wrote.
    const int32_t count = store.created + 2;
    if (host.standard != 2) {
      trailer->SetElementValue(ole::Variant("96"), ole::Variant(count), ole::Variant(), -1);
      trailer->SetElementValue(ole::Variant("329"), ole::Variant(controlNumber), ole::Variant(), -1);
    } else {
      trailer->SetElementValue(ole::Variant("0074"), ole::Variant(count), ole::Variant(), -1);
      trailer->SetElementValue(ole::Variant("0062"), ole::Variant(controlNumber), ole::Variant(), -1);
    }
    if (xml) into->WriteString(std::string("<") + tag + ">");
    if ((r = header->CommitTo(into, "M", xml))) return r;
    // The body was generated into its own stream, so it is copied in here to land between header
    // and trailer.
    into->AppendFile(*body);
    if ((r = trailer->CommitTo(into, "M", xml))) return r;
    if (xml) into->WriteString(std::string("</") + tag + ">");
    host.ReleaseTempStream(body);
    return 0;
  }
  WriteTestHost& host;
  TestStore store;
  CGenSetsTable writer;
  std::unique_ptr<CInternalDataSegment> header, trailer;
  std::string controlNumber;
};

// Functional groups with their header and trailer from the guideline; the
// test assigns the header's values.
class TestGroups : public GroupUnits {
 public:
  // Derives from CInternalObject so that AddGroup can hand it out through its CInternalObject
  // pointer.
  struct Group : CInternalObject {
    std::unique_ptr<CInternalDataSegment> header, trailer;
    std::vector<std::unique_ptr<TestSet>> sets;
    std::string key;
  };
  TestGroups(WriteTestHost& h, SetStepSource* s) : host(h), steps(s) { host.CreateTempStream("g", &stream); }
  WriteTestHost& host;
  SetStepSource* steps;
  CTempStream* stream = nullptr;
  std::vector<std::unique_ptr<Group>> groups;
  std::vector<int32_t> xmlSwitches;
  int commits = 0;
  bool closed = false;

  void SetXmlOutput(int32_t on) override { xmlSwitches.push_back(on); }
  // Only counts the call; the groups' text is produced in CloseWrite.
  uint32_t WriteToFile(int32_t, int32_t) override {
    ++commits;
    return 0;
  }
  uint32_t CloseWrite(int32_t xml) override {
    // A second call returns 0 and writes nothing. The flag is set before the writing starts, so a
    // failed call is not repeated either.
    if (closed) return 0;
    closed = true;
    for (auto& g : groups) {
      if (xml) stream->WriteString("<Functional-Group-Control>");
      if (const uint32_t r = g->header->CommitTo(stream, "M", xml)) return r;
      for (auto& s : g->sets)
        if (const uint32_t r = s->Write(stream, xml)) return r;
      // Two sets give 2. The trailer's other element, 28, is not touched here and keeps whatever
      // the test assigned.
      g->trailer->SetElementValue(ole::Variant("97"), ole::Variant(static_cast<int32_t>(g->sets.size())),
                                  ole::Variant(), -1);
      if (const uint32_t r = g->trailer->CommitTo(stream, "M", xml)) return r;
      if (xml) stream->WriteString("</Functional-Group-Control>");
    }
    return 0;
  }
  CTempStream* Stream() override { return stream; }
  void ReleaseStream() override {
    if (stream) host.ReleaseTempStream(stream);
    // Cleared so that a repeated release does nothing; Stream answers null afterwards.
    stream = nullptr;
  }
  int32_t Count() const override { return static_cast<int32_t>(groups.size()); }
  bool ContainsKey(const std::string& key) const override {
    for (auto& g : groups)
      if (g->key == key) return true;
    return false;
  }
  std::vector<std::string> keysAdded;
  uint32_t AddGroup(int32_t index, int32_t, int32_t, const TransactionSetOptions&, int32_t,
                    CInternalObject** out) override {
    auto g = std::make_unique<Group>();
    PrepareSegment(&host.ctx, "GS", &g->header);
    PrepareSegment(&host.ctx, "GE", &g->trailer);
    // If the guideline yields no GS or GE segment, the call fails before anything is added, and
    // out is left untouched.
    if (!g->header || !g->trailer) return codes::kWriteSegmentUndefined;
    // Keys are the index plus one as text, so index 0 is found by ContainsKey as "1".
    g->key = std::to_string(index + 1);
    *out = g.get();
    groups.push_back(std::move(g));
    return 0;
  }
  TestSet& AddSet(Group& g, const std::string& id) {
    // The size is taken before the new set is added, so the first set of each group gets number 0
    // and control number "0001". The returned reference survives later additions, because the
    // vector holds pointers.
    g.sets.push_back(std::make_unique<TestSet>(host, steps, id, static_cast<int32_t>(g.sets.size())));
    return *g.sets.back();
  }
};

// Loose sets (directly in the interchange).
class TestLooseSets : public LooseSetUnits {
 public:
  TestLooseSets(WriteTestHost& h, SetStepSource* s) : host(h), steps(s) { host.CreateTempStream("u", &stream); }
  WriteTestHost& host;
  SetStepSource* steps;
  CTempStream* stream = nullptr;
  std::vector<std::unique_ptr<TestSet>> sets;
  int32_t standard = 0;

  uint32_t Initialize(int32_t s) override {
    standard = s;
    return 0;
  }
  void SetXmlOutput(int32_t) override {}
  uint32_t WriteToFile(int32_t, int32_t) override { return 0; }
  // There is no closed flag as in TestGroups, so each call writes all the sets again.
  uint32_t CloseWrite(int32_t xml) override {
    for (auto& s : sets)
      if (const uint32_t r = s->Write(stream, xml)) return r;
    return 0;
  }
  CTempStream* Stream() override { return stream; }
  void ReleaseStream() override {
    if (stream) host.ReleaseTempStream(stream);
    stream = nullptr;
  }
  int32_t Count() const override { return static_cast<int32_t>(sets.size()); }
  uint32_t AddSet(const std::string& id, int32_t index, int32_t, const TransactionSetOptions&, int32_t,
                  CInternalObject** out, int32_t* count) override {
    // The index becomes the set's number, so index 0 gives control number "0001".
    sets.push_back(std::make_unique<TestSet>(host, steps, id, index));
    *out = &marker;
    *count = Count();
    return 0;
  }
  // Handed out for every added set, so the pointer from AddSet does not tell sets apart; a test
  // reaches them through sets.
  CInternalObject marker;
};

}  // namespace tolvex::engine::testing
