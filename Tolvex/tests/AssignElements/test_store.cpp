// The assigned element store: lists filed by step, loop and loop instance,
// written in guideline order whatever order they were assigned in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <vector>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/fs/file.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;
using ole::Variant;

namespace {

SetStep Step(const char* id, int32_t area, int32_t position, const char* loops, int32_t maximumLoop = 0) {
  SetStep s;
  s.segmentId = id;
  s.area = area;
  s.position = position;
  s.loopSection = loops;
  s.maximumUse = 1;
  s.maximumLoop = maximumLoop;
  s.requirement = "O";
  return s;
}

// A transaction set as the store sees it: steps, loops, streams, reports.
class Owner : public AssignedSetOwner {
 public:
  TestContext ctx;
  CTempStorage storage{&ctx};
  std::vector<SetStep> steps;
  int32_t omitted = 0;

  InterchangeContext* StoreContext() override { return &ctx; }
  uint32_t StepAt(int32_t index, const SetStep** out) override {
    *out = index >= 1 && static_cast<size_t>(index) <= steps.size() ? &steps[static_cast<size_t>(index) - 1] : nullptr;
    return 0;
  }
  uint32_t LookupLoop(std::string_view loopId, int32_t* area, std::string* key) override {
    for (const SetStep& s : steps) {
      for (const std::string& part : CAssignedElementsCenter::SplitPath(s.loopSection))
        if (part == loopId) {
          *area = s.area;
          *key = StepKey{s.area, s.position}.Text();
          return 0;
        }
    }
    return 0x400030ADu;
  }
  uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) override {
    return storage.CreateStream(std::string(prefix), *out);
  }
  void ReleaseTempStream(CTempStream* stream) override { storage.DeleteStream(stream); }
  void CountOmittedSegment() override { ++omitted; }
};

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    TestGuideline& g = owner.ctx.guideline;
    for (const char* id : {"143", "329", "353", "98", "93", "166", "350", "354", "96"}) g.AddElement(id, "AN", 1, 30);
    auto segment = [&](const char* id, std::vector<const char*> elements) {
      SegmentDefinition& d = g.segments[id];
      d.id = id;
      int n = 1;
      for (const char* e : elements) {
        ElementReference r;
        r.elementId = e;
        r.position = (n < 10 ? "0" : "") + std::to_string(n);
        r.requirement = "O";
        r.minLength = 1;
        r.maxLength = 30;
        r.dataType = "AN";
        d.elements.push_back(r);
        ++n;
      }
    };
    segment("ST", {"143", "329"});
    segment("BEG", {"353"});
    segment("N1", {"98", "93"});
    segment("N3", {"166"});
    segment("PO1", {"350"});
    segment("CTT", {"354"});
    segment("SE", {"96", "329"});
    // Area 215 and up: a 14-digit key no longer fits a 32-bit number.
    owner.steps = {Step("ST", 1, 10, ""),
                   Step("BEG", 1, 20, ""),
                   Step("N1", 1, 310, "N1", 200),
                   Step("N3", 1, 330, "N1"),
                   Step("PO1", 2, 10, "PO1", 100000),
                   Step("CTT", 215, 10, ""),
                   Step("SE", 216, 30, "")};
  }

  // Assigns one value to the step at index (current loop instances).
  void Assign(CAssignedElementsCenter& store, int32_t index, const char* element, const char* value) {
    CInternalDataSegments* list = nullptr;
    int32_t created = 0;
    ASSERT_EQ(store.GetSegmentReference(index, 1, &list, -1, &created), 0u);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCurrentSegment()->SetElementValue(Variant(element), Variant(value), Variant(""), -1), 0u);
    ASSERT_EQ(store.Store(list, -1), 0u);
  }

  // The writer's walk: every step in order, a loop's steps once per
  // instance; then the flush the mode asks for and the body.
  std::string Write(CAssignedElementsCenter& store, int flush, int32_t xml, int32_t instances = 3) {
    store.ResetSeek();
    auto seek = [&](const SetStep& s, int32_t instance) {
      int32_t found = 0;
      EXPECT_EQ(store.Seek(s.loopSection, s.area, {s.area, s.position}, instance, &found, xml), 0u);
    };
    for (size_t i = 0; i < owner.steps.size();) {
      const SetStep& s = owner.steps[i];
      if (s.loopSection.empty()) {
        seek(s, 0);
        ++i;
        continue;
      }
      size_t end = i;
      while (end < owner.steps.size() && owner.steps[end].loopSection == s.loopSection) ++end;
      for (int32_t n = 0; n < instances; ++n)
        for (size_t j = i; j < end; ++j) seek(owner.steps[j], n);
      i = end;
    }
    if (flush == 1) store.FlushAll();
    if (flush == 2) store.FlushFinished();
    EXPECT_EQ(store.WriteBody(), 0u);
    std::string body = store.BodyStream()->Contents();
    EXPECT_EQ(store.Clear(), 0u);
    return body;
  }

  // Out of order and across the loop instances 0, 1 and 2.
  void Fill(CAssignedElementsCenter& store) {
    Assign(store, 7, "96", "9");
    Assign(store, 6, "354", "3");
    CAssignedLoopInstance* in = nullptr;
    for (int32_t n = 0; n < 3; ++n) {
      ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(in->Number(), n);
    }
    Assign(store, 4, "166", "STREET 3");  // instance 2, its second step first
    Assign(store, 3, "98", "C");
    ASSERT_EQ(store.SetCurrentLoopInstance("N1", 0, &in), 0u);
    Assign(store, 3, "98", "A");
    Assign(store, 2, "353", "00");
    ASSERT_EQ(store.SetCurrentLoopInstance("N1", 1, &in), 0u);
    Assign(store, 4, "166", "STREET 1");
    Assign(store, 3, "98", "B");
    Assign(store, 5, "350", "1");
    Assign(store, 1, "143", "850");
  }

  Owner owner;
};

const char* const kBody = "ST*850~BEG*00~N1*A~N1*B~N3*STREET 1~N1*C~N3*STREET 3~PO1*1~CTT*3~SE*9~";

}  // namespace

TEST_F(Store, OutOfOrderAssignmentsComeOutInGuidelineOrder) {
  for (int flush : {0, 1, 2}) {
    SCOPED_TRACE(flush);
    CAssignedElementsCenter store(&owner);
    store.Initialize("850", 1);
    Fill(store);
    EXPECT_EQ(Write(store, flush, 0), kBody);
  }
  EXPECT_TRUE(owner.ctx.reports.empty());
}

TEST_F(Store, AreasFrom215OnSortAfterTheFirstAreas) {
  CAssignedElementsCenter store(&owner);
  // Only the high areas and the first step: the entries must not sort the
  // area-215 steps first.
  Assign(store, 7, "96", "2");
  Assign(store, 6, "354", "0");
  Assign(store, 1, "143", "850");
  EXPECT_EQ(Write(store, 0, 0), "ST*850~CTT*0~SE*2~");
  EXPECT_LT((StepKey{2, 9999999}), (StepKey{215, 1}));
  EXPECT_EQ((StepKey{215, 10}).Text(), "00002150000010");
  EXPECT_EQ(StepKey::FromText("00002150000010"), (StepKey{215, 10}));
}

TEST_F(Store, SameStepTwiceFindsTheSameList) {
  CAssignedElementsCenter store(&owner);
  CInternalDataSegments* first = nullptr;
  CInternalDataSegments* again = nullptr;
  int32_t created = 0;
  ASSERT_EQ(store.GetSegmentReference(2, 1, &first, -1, &created), 0u);
  EXPECT_EQ(created, 1);
  ASSERT_EQ(store.Store(first, -1), 0u);
  ASSERT_EQ(store.GetSegmentReference(2, 1, &again, -1, &created), 0u);
  EXPECT_EQ(again, first);
  EXPECT_EQ(created, 0);
  // A second occurrence is a new segment of the same list.
  ASSERT_EQ(store.GetSegmentReference(2, 2, &again, -1, &created), 0u);
  EXPECT_EQ(again, first);
  EXPECT_EQ(created, 1);
  // Values outside loops live in instance 0 of the section without loop id.
  ASSERT_EQ(store.Sections().size(), 1u);
  EXPECT_EQ(store.Sections()[0]->LoopId(), "");
  EXPECT_NE(store.Sections()[0]->Instance(0), nullptr);
}

TEST_F(Store, UnknownInstanceKeepsTheCurrentOne) {
  CAssignedElementsCenter store(&owner);
  CAssignedLoopInstance* in = nullptr;
  for (int n = 0; n < 3; ++n) ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  owner.ctx.breakOnErrors = true;
  EXPECT_EQ(store.SetCurrentLoopInstance("N1", 7, &in), codes::MessageNumber(codes::kStoreNoLoopInstance));
  EXPECT_EQ(in, nullptr);
  ASSERT_EQ(owner.ctx.reports.size(), 1u);
  EXPECT_EQ(owner.ctx.reports[0].code, codes::kStoreNoLoopInstance);
  EXPECT_EQ(owner.ctx.reports[0].texts[0], "N1");
  EXPECT_EQ(owner.ctx.reports[0].texts[1], "7");
  Assign(store, 3, "98", "LAST");
  ASSERT_EQ(store.Sections().size(), 1u);
  EXPECT_EQ(store.Sections()[0]->CurrentInstance(), 2);
  EXPECT_EQ(Write(store, 0, 0), "N1*LAST~");

  owner.ctx.Clear();
  EXPECT_EQ(store.SetCurrentLoopInstance("PO1", 0, &in), codes::MessageNumber(codes::kStoreNoLoopSection));
  EXPECT_EQ(store.AddLoopInstance("ZZZ", &in), codes::kStoreLoopLookupFailed);
  EXPECT_EQ(store.AddLoopInstance("", &in), 0u);
  EXPECT_EQ(in, nullptr);
  CInternalDataSegments* list = nullptr;
  int32_t created = 0;
  EXPECT_EQ(store.GetSegmentReference(99, 1, &list, -1, &created), codes::MessageNumber(codes::kStoreNoStep));
  owner.ctx.guideline.segments.erase("BEG");
  EXPECT_EQ(store.GetSegmentReference(2, 1, &list, -1, &created), codes::MessageNumber(codes::kStoreSegmentUnknown));
  EXPECT_EQ(owner.ctx.Codes(), (std::vector<uint32_t>{codes::kStoreNoLoopSection, codes::kStoreLoopLookupFailed,
                                                      codes::kStoreNoStep, codes::kStoreSegmentUnknown}));
  EXPECT_EQ(owner.ctx.reports[2].texts[0], "99");
  EXPECT_EQ(owner.ctx.reports[3].texts[0], "BEG");
}

TEST_F(Store, XmlWrapsEachLoopInstance) {
  CAssignedElementsCenter store(&owner);
  Fill(store);
  EXPECT_EQ(store.AssignedInstances("N1"), 3);
  EXPECT_EQ(store.AssignedInstances("PO1"), 1);
  EXPECT_EQ(store.AssignedInstances("N9"), 0);
  std::string xml = Write(store, 2, 1);
  size_t open = 0, close = 0;
  for (size_t at = xml.find("<N1-LOOP>"); at != std::string::npos; at = xml.find("<N1-LOOP>", at + 1)) ++open;
  for (size_t at = xml.find("</N1-LOOP>"); at != std::string::npos; at = xml.find("</N1-LOOP>", at + 1)) ++close;
  EXPECT_EQ(open, 3u);
  EXPECT_EQ(close, 3u);
  EXPECT_EQ(xml.find("<-LOOP>"), std::string::npos);
  EXPECT_LT(xml.find("<N1-LOOP>"), xml.find("PO1-LOOP"));
}

// Two sibling loops beginning with N1, the guideline naming them SUB and RCV:
// each is a section of its own, whichever of their steps comes first.
TEST_F(Store, SiblingLoopsWithOneFirstSegmentAreFiledApart) {
  owner.steps = {Step("ST", 1, 10, ""),       Step("N1", 1, 310, "N1", 1), Step("N3", 1, 330, "N1"),
                 Step("N1", 1, 340, "N1", 1), Step("N3", 1, 350, "N1"),    Step("SE", 216, 30, "")};
  for (size_t at : {1u, 2u}) owner.steps[at].loopIds = "SUB";
  for (size_t at : {3u, 4u}) owner.steps[at].loopIds = "RCV";
  for (int32_t xml : {0, 1}) {
    SCOPED_TRACE(xml);
    CAssignedElementsCenter store(&owner);
    CAssignedLoopInstance* in = nullptr;
    // The receiver's second step before anything of the submitter's.
    ASSERT_EQ(store.AddLoopInstance("RCV", &in), 0u);
    Assign(store, 5, "166", "RCV STREET");
    ASSERT_EQ(store.AddLoopInstance("SUB", &in), 0u);
    Assign(store, 3, "166", "SUB STREET");
    Assign(store, 2, "98", "41");
    Assign(store, 4, "98", "40");
    Assign(store, 1, "143", "837");
    ASSERT_EQ(store.Sections().size(), 3u);
    EXPECT_EQ(store.Sections()[1]->LoopId(), "SUB");
    EXPECT_EQ(store.Sections()[2]->LoopId(), "RCV");
    EXPECT_EQ(store.Sections()[2]->Tag(), "N1");
    EXPECT_EQ(store.AssignedInstances("RCV"), 1);
    ASSERT_EQ(store.SetCurrentLoopInstance("RCV", 0, &in), 0u);
    EXPECT_EQ(&in->Owner(), store.Sections()[2].get());
    store.ResetSeek();
    for (const SetStep& s : owner.steps) {
      int32_t found = 0;
      EXPECT_EQ(store.Seek(s.LoopIdPath(), s.area, {s.area, s.position}, 0, &found, xml), 0u);
    }
    EXPECT_EQ(store.WriteBody(), 0u);
    const std::string body = store.BodyStream()->Contents();
    if (!xml) {
      EXPECT_EQ(body, "ST*837~N1*41~N3*SUB STREET~N1*40~N3*RCV STREET~");
      continue;
    }
    // Each loop in its own tags, named by its first segment.
    std::vector<size_t> at;
    for (const char* part :
         {"<N1-LOOP>", "\"41\"", "SUB STREET", "</N1-LOOP><N1-LOOP>", "\"40\"", "RCV STREET", "</N1-LOOP>"})
      at.push_back(body.find(part, at.empty() ? 0 : at.back()));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << body;
    EXPECT_EQ(body.find("SUB-LOOP"), std::string::npos);
  }
  EXPECT_TRUE(owner.ctx.reports.empty());
}

TEST_F(Store, SharedListsAreNeitherWrittenNorDeleted) {
  CAssignedElementsCenter store(&owner);
  CInternalDataSegments* list = nullptr;
  int32_t created = 0;
  ASSERT_EQ(store.GetSegmentReference(1, 1, &list, -1, &created), 0u);
  std::unique_ptr<CInternalDataSegments> header = store.TakeList(list);
  ASSERT_EQ(header.get(), list);
  ASSERT_EQ(store.Store(list, -1, true), 0u);
  Assign(store, 2, "353", "00");
  EXPECT_EQ(Write(store, 0, 0), "BEG*00~");
  // Cleared: the caller's list is still whole.
  EXPECT_NE(header->GetCurrentSegment(), nullptr);
}

TEST_F(Store, ValuesAfterAFlushOpenANewInstance) {
  CAssignedElementsCenter store(&owner);
  CAssignedLoopInstance* in = nullptr;
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  Assign(store, 3, "98", "A");
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  Assign(store, 3, "98", "B");
  // A commit writes what is there and flushes the finished instances.
  store.ResetSeek();
  int32_t found = 0;
  for (int32_t n = 0; n < 2; ++n) ASSERT_EQ(store.Seek("N1", 1, {1, 310}, n, &found, 0), 0u);
  ASSERT_EQ(store.FlushFinished(), 0u);
  EXPECT_EQ(store.Sections()[0]->FirstUnflushed(), 1);
  ASSERT_EQ(store.SetCurrentLoopInstance("N1", 1, &in), 0u);
  Assign(store, 4, "166", "S");  // still instance 1: held in memory
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  EXPECT_EQ(in->Number(), 2);
  Assign(store, 3, "98", "C");
  EXPECT_EQ(Write(store, 0, 0), "N1*A~N1*B~N3*S~N1*C~");
}

TEST_F(Store, AnInstanceNamedFirstKeepsItsValues) {
  // The first value of a loop goes to the instance asked for, so the
  // values of other instances assigned later do not overwrite it.
  CAssignedElementsCenter store(&owner);
  auto assign = [&](int32_t index, int32_t instance, const char* element, const char* value) {
    CInternalDataSegments* list = nullptr;
    int32_t created = 0;
    ASSERT_EQ(store.GetSegmentReference(index, 1, &list, instance, &created), 0u);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCurrentSegment()->SetElementValue(Variant(element), Variant(value), Variant(""), -1), 0u);
    ASSERT_EQ(store.Store(list, instance), 0u);
  };
  assign(4, 1, "166", "STREET 1");  // N3 of the second N1 before any N1
  assign(5, 2, "350", "3");         // the third PO1 first
  assign(3, 1, "98", "B");
  assign(3, 0, "98", "A");
  assign(4, 0, "166", "STREET 0");
  assign(5, 0, "350", "1");
  assign(5, 1, "350", "2");
  EXPECT_EQ(Write(store, 0, 0), "N1*A~N3*STREET 0~N1*B~N3*STREET 1~PO1*1~PO1*2~PO1*3~");
}

TEST_F(Store, WhatASeekWouldFindIsToldWithoutSeeking) {
  // The writer passes over steps that these answers say hold nothing.
  CAssignedElementsCenter store(&owner);
  const std::vector<std::string_view> none, n1{"N1"}, po1{"PO1"};
  const StepKey far{INT32_MAX, INT32_MAX};
  StepKey next;
  EXPECT_FALSE(store.HoldsPass(n1, 1, 0));
  ASSERT_TRUE(store.NextHeld(none, 1, {1, 10}, 0, &next));
  EXPECT_EQ(next, far);

  Assign(store, 2, "353", "00");
  CAssignedLoopInstance* in = nullptr;
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  Assign(store, 4, "166", "S");
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  Assign(store, 3, "98", "B");
  ASSERT_TRUE(store.NextHeld(none, 1, {1, 10}, 0, &next));
  EXPECT_EQ(next, (StepKey{1, 20}));
  ASSERT_TRUE(store.NextHeld(none, 1, {1, 20}, 0, &next));
  EXPECT_EQ(next, far);
  const struct {
    int32_t instance;
    bool holds;
    StepKey afterStart;  // after N1's own place
  } cases[] = {{0, true, {1, 330}}, {1, true, far}, {2, false, far}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    EXPECT_EQ(store.HoldsPass(n1, 1, c.instance), c.holds);
    ASSERT_TRUE(store.NextHeld(n1, 1, {1, 310}, c.instance, &next));
    EXPECT_EQ(next, c.afterStart);
  }
  EXPECT_FALSE(store.HoldsPass(po1, 2, 0));

  // A flushed instance counts as found at every step of its loop.
  store.ResetSeek();
  int32_t found = 0;
  for (int32_t n = 0; n < 2; ++n) ASSERT_EQ(store.Seek("N1", 1, {1, 310}, n, &found, 0), 0u);
  ASSERT_EQ(store.FlushFinished(), 0u);
  EXPECT_TRUE(store.HoldsPass(n1, 1, 0));
  EXPECT_FALSE(store.NextHeld(n1, 1, {1, 310}, 0, &next));
}

TEST_F(Store, AStepAskedForAgainFollowsEveryChangeOfTheStore) {
  CAssignedElementsCenter store(&owner);
  auto reference = [&](int32_t index, int32_t instance = -1) {
    CInternalDataSegments* list = nullptr;
    int32_t created = 0;
    EXPECT_EQ(store.GetSegmentReference(index, 1, &list, instance, &created), 0u);
    return list;
  };
  auto filed = [&](int32_t index, int32_t instance = -1) {
    CInternalDataSegments* list = reference(index, instance);
    if (store.IsPending(list)) {
      EXPECT_EQ(store.Store(list, instance), 0u);
    }
    return list;
  };
  CAssignedLoopInstance* in = nullptr;
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  CInternalDataSegments* first = filed(3);
  EXPECT_EQ(reference(3), first);
  EXPECT_FALSE(store.IsPending(first));
  // A new instance, a current one chosen again, an instance named.
  ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
  CInternalDataSegments* second = filed(3);
  EXPECT_NE(second, first);
  EXPECT_EQ(reference(3), second);
  ASSERT_EQ(store.SetCurrentLoopInstance("N1", 0, &in), 0u);
  EXPECT_EQ(reference(3), first);
  EXPECT_EQ(reference(3, 1), second);
  EXPECT_EQ(reference(3, 0), first);
  // The same step at another place, or in another loop, finds nothing filed.
  for (auto change : {+[](SetStep& s) { s.position = 320; }, +[](SetStep& s) { s.loopSection = "PO1"; }}) {
    const SetStep kept = owner.steps[2];
    change(owner.steps[2]);
    CInternalDataSegments* other = reference(3);
    EXPECT_NE(other, first);
    EXPECT_NE(other, second);
    EXPECT_TRUE(store.IsPending(other));
    owner.steps[2] = kept;
    EXPECT_EQ(reference(3), first);
  }
  // Written and cleared: the step's list is made anew.
  Write(store, 1, 0);
  CInternalDataSegments* fresh = reference(3);
  EXPECT_TRUE(store.IsPending(fresh));
}

TEST_F(Store, WhetherAnInstanceHoldsNothingAfterAPlaceIsToldWithoutSeeking) {
  // The writer goes to a loop's last step when its pass holds nothing more.
  CAssignedElementsCenter store(&owner);
  const std::vector<std::string_view> none, n1{"N1"}, po1{"PO1"};
  EXPECT_TRUE(store.HoldsNothingAfter(n1, 1, {1, 310}, 0));  // no loop yet
  Fill(store);
  const struct {
    const std::vector<std::string_view>* path;
    StepKey key;
    int32_t instance;
    bool nothing;
  } cases[] = {{&n1, {1, 310}, 0, true},    {&n1, {1, 300}, 0, false}, {&n1, {1, 310}, 1, false},
               {&n1, {1, 330}, 2, true},    {&n1, {1, 310}, 3, true},  {&none, {1, 20}, 0, false},
               {&none, {216, 30}, 0, true}, {&po1, {2, 10}, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key.position) + " " + std::to_string(c.instance));
    EXPECT_EQ(store.HoldsNothingAfter(*c.path, c.key.area, c.key, c.instance), c.nothing);
  }

  // A flushed instance counts as holding something at every step.
  store.ResetSeek();
  int32_t found = 0;
  for (int32_t n = 0; n < 2; ++n) ASSERT_EQ(store.Seek("N1", 1, {1, 310}, n, &found, 0), 0u);
  ASSERT_EQ(store.FlushFinished(), 0u);
  EXPECT_FALSE(store.HoldsNothingAfter(n1, 1, {1, 330}, 0));
}

// Lists a store lets go once committed come back as new ones for the steps
// of later sets: whatever their segments held, a list handed out again is
// as a new one is, and the sets write what sets of new lists write.
TEST_F(Store, CommittedListsComeBackAsNewOnes) {
  auto same = [](const CInternalDataSegments& made, const CInternalDataSegments& fresh) {
    EXPECT_EQ(made.segmentId, fresh.segmentId);
    EXPECT_EQ(made.position, fresh.position);
    EXPECT_EQ(made.tableNumber, fresh.tableNumber);
    EXPECT_EQ(made.requirement, fresh.requirement);
    EXPECT_EQ(made.maximumUseText, fresh.maximumUseText);
    EXPECT_EQ(made.loopSection, fresh.loopSection);
    EXPECT_EQ(made.maximumUse, fresh.maximumUse);
    EXPECT_EQ(made.loopLevel, fresh.loopLevel);
    EXPECT_EQ(made.key(), fresh.key());
    EXPECT_EQ(made.Count(), fresh.Count());
    EXPECT_EQ(made.GetTransactionSet(), fresh.GetTransactionSet());
    const CInternalDataSegment* a = made.GetCurrentSegment();
    const CInternalDataSegment* b = fresh.GetCurrentSegment();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a, made.ByOrdinal(1));
    EXPECT_EQ(a->GetHolder(), &made);
    EXPECT_EQ(a->GetSegmentId(), b->GetSegmentId());
    EXPECT_EQ(a->GetDescription(), b->GetDescription());
    EXPECT_EQ(a->GetOccurrence(), b->GetOccurrence());
    EXPECT_EQ(a->GetListPosition(), b->GetListPosition());
    EXPECT_EQ(a->GetSegmentBuffer(), b->GetSegmentBuffer());
    EXPECT_EQ(a->GetHandle(), b->GetHandle());
    EXPECT_EQ(a->IsLocked(), b->IsLocked());
    EXPECT_EQ(a->HasNoStep(), b->HasNoStep());
    EXPECT_EQ(a->Step().mask, b->Step().mask);
    EXPECT_EQ(a->Step().area, b->Step().area);
    EXPECT_EQ(a->GetElementCount(), b->GetElementCount());
    EXPECT_EQ(a->IsElementComposite(), b->IsElementComposite());
  };
  owner.steps[1].maximumUse = 2;  // BEG twice
  std::set<const CInternalDataSegments*> letGo;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      // Each step's list before any value (a store of its own drops them).
      CAssignedElementsCenter scratch(&owner);
      bool reused = false;
      for (int32_t index = 1; index <= static_cast<int32_t>(owner.steps.size()); ++index) {
        SCOPED_TRACE(index);
        const SetStep& step = owner.steps[static_cast<size_t>(index) - 1];
        CInternalDataSegments* list = nullptr;
        int32_t created = 0;
        ASSERT_EQ(scratch.GetSegmentReference(index, 1, &list, -1, &created), 0u);
        ASSERT_NE(list, nullptr);
        reused = reused || letGo.count(list) > 0;
        CInternalDataSegments fresh;
        fresh.segmentId = step.segmentId;
        fresh.position = std::to_string(step.position);
        fresh.tableNumber = std::to_string(step.area);
        fresh.requirement = step.requirement;
        fresh.maximumUseText = step.maximumUseDesc;
        fresh.maximumUse = step.maximumUse;
        fresh.loopLevel = step.loopLevel;
        fresh.loopSection = step.loopSection;
        ASSERT_EQ(fresh.Initialize(&owner, owner.ctx.guideline.segments.at(step.segmentId), &owner.ctx, &owner.ctx, 1),
                  0u);
        same(*list, fresh);
      }
      EXPECT_EQ(reused, round > 0);
    }
    CAssignedElementsCenter store(&owner);
    store.Initialize("850", 1);
    Fill(store);
    // A second BEG, then what a client may leave in the segments.
    CInternalDataSegments* beg = nullptr;
    int32_t created = 0;
    ASSERT_EQ(store.GetSegmentReference(2, 2, &beg, -1, &created), 0u);
    ASSERT_EQ(beg->GetCurrentSegment()->SetElementValue(Variant("353"), Variant("01"), Variant(""), -1), 0u);
    for (int32_t index : {1, 2, 5, 6, 7}) {
      CInternalDataSegments* list = nullptr;
      ASSERT_EQ(store.GetSegmentReference(index, 1, &list, -1, &created), 0u);
      letGo.insert(list);
      CInternalDataSegment* segment = list->GetCurrentSegment();
      segment->SetLocked(1);
      segment->SetHandle(9);
      segment->SetNoStep(1);
      segment->SetSegmentBuffer("X*1~");
      segment->Step().mask = "M";
      segment->Step().area = 5;
    }
    EXPECT_EQ(Write(store, 0, 0), "ST*850~BEG*00~BEG*01~N1*A~N1*B~N3*STREET 1~N1*C~N3*STREET 3~PO1*1~CTT*3~SE*9~");
  }
  EXPECT_TRUE(owner.ctx.reports.empty());
}

TEST_F(Store, LoopTextComesOutTheSameWhetherFlushedInMemoryOrWithBinaryData) {
  // A loop's flushed instances are held as text until one holds binary data,
  // then in a stream: the body is the same with or without a flush.
  const char* tmp = getenv("TOLVEX_TEST_TMP");
  const std::string file = std::string(tmp ? tmp : "/tmp") + "/store-bin-" + std::to_string(getpid()) + ".bin";
  const std::string data("\x01~*\x00z", 5);
  ASSERT_TRUE(WriteWholeFile(file, data));
  const std::string binary = "BIN*5*" + data + "~";
  TestGuideline& g = owner.ctx.guideline;
  g.AddElement("784", "N0", 1, 15);
  g.AddElement("785", "B", 1, 0);
  SegmentDefinition& bin = g.segments["BIN"];
  bin.id = "BIN";
  for (const char* e : {"784", "785"}) {
    ElementReference r;
    r.elementId = e;
    r.position = bin.elements.empty() ? "01" : "02";
    r.requirement = "M";
    r.minLength = 1;
    r.maxLength = e[2] == '4' ? 15 : 0;
    r.dataType = e[2] == '4' ? "N0" : "B";
    bin.elements.push_back(r);
  }
  owner.steps.insert(owner.steps.begin() + 4, Step("BIN", 1, 340, "N1"));  // index 5, after N3
  struct Case {
    int binaryIn;  // the N1 instance with binary data; -1: none
    int instances;
  };
  for (const Case& c : {Case{-1, 3}, Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{0, 1}}) {
    std::string bodies[3];
    for (int flush : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(c.binaryIn) + " " + std::to_string(c.instances) + " " + std::to_string(flush));
      CAssignedElementsCenter store(&owner);
      store.Initialize("850", 1);
      CAssignedLoopInstance* in = nullptr;
      for (int n = 0; n < c.instances; ++n) {
        ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
        Assign(store, 3, "98", std::string(1, static_cast<char>('A' + n)).c_str());
        if (n == c.binaryIn) Assign(store, 5, "785", file.c_str());
        if (n == 1) Assign(store, 4, "166", "STREET");
      }
      Assign(store, 6, "350", "1");
      bodies[flush] = Write(store, flush, 0, c.instances);
    }
    std::string want = "N1*A~";
    if (c.binaryIn == 0) want += binary;
    if (c.instances > 1) want += "N1*B~N3*STREET~";
    if (c.binaryIn == 1) want += binary;
    if (c.instances > 2) want += "N1*C~";
    if (c.binaryIn == 2) want += binary;
    want += "PO1*1~";
    EXPECT_EQ(bodies[0], want);
    EXPECT_EQ(bodies[1], want);
    EXPECT_EQ(bodies[2], want);
  }
  ::unlink(file.c_str());
}

TEST_F(Store, AssignedInstancesOfASplitPathAreThoseOfItsText) {
  CAssignedElementsCenter store(&owner);
  Fill(store);
  for (const char* loops : {"N1", "PO1", "N9", "", "N1;N2", ";N1;"}) {
    SCOPED_TRACE(loops);
    std::vector<std::string_view> path;
    CAssignedElementsCenter::SplitPath(loops, path);
    EXPECT_EQ(store.AssignedInstances(path), store.AssignedInstances(loops));
  }
  EXPECT_EQ(store.AssignedInstances(std::vector<std::string_view>{"N1"}), 3);
}

TEST_F(Store, ANewListIsFiledWhereStoreFindsItsInstanceAfterAnyChange) {
  // The list for N1 is made in instance 0 of the loop; what happens before
  // it is filed decides where it goes, whether its walk's end is known or not.
  struct Row {
    const char* change;
    std::function<void(CAssignedElementsCenter&)> before;  // the loop's instances made first
    std::function<void(CAssignedElementsCenter&)> between;
    const char* body;
  };
  CAssignedLoopInstance* in = nullptr;
  auto twoInstances = [&](CAssignedElementsCenter& store) {
    ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
    Assign(store, 4, "166", "S0");
    ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
    Assign(store, 4, "166", "S1");
    ASSERT_EQ(store.SetCurrentLoopInstance("N1", 0, &in), 0u);
  };
  const std::vector<Row> rows{
      {"nothing", twoInstances, nullptr, "N1*X~N3*S0~N3*S1~"},
      {"another current instance", twoInstances,
       [&](CAssignedElementsCenter& store) { ASSERT_EQ(store.SetCurrentLoopInstance("N1", 1, &in), 0u); },
       "N3*S0~N1*X~N3*S1~"},
      {"a new instance", twoInstances,
       [&](CAssignedElementsCenter& store) { ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u); }, "N3*S0~N3*S1~N1*X~"},
      {"another list filed", twoInstances, [&](CAssignedElementsCenter& store) { Assign(store, 2, "353", "00"); },
       "BEG*00~N1*X~N3*S0~N3*S1~"},
      // The loop's section starts at N3: filing N1 moves it to start earlier.
      {"the loop's second step first", [&](CAssignedElementsCenter& store) { Assign(store, 4, "166", "S0"); }, nullptr,
       "N1*X~N3*S0~"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    CAssignedElementsCenter store(&owner);
    row.before(store);
    CInternalDataSegments* list = nullptr;
    int32_t created = 0;
    ASSERT_EQ(store.GetSegmentReference(3, 1, &list, -1, &created), 0u);
    ASSERT_TRUE(store.IsPending(list));
    if (row.between) row.between(store);
    ASSERT_EQ(list->GetCurrentSegment()->SetElementValue(Variant("98"), Variant("X"), Variant(""), -1), 0u);
    ASSERT_EQ(store.Store(list, -1), 0u);
    EXPECT_FALSE(store.IsPending(list));
    ASSERT_EQ(store.GetSegmentReference(3, 1, &list, -1, &created), 0u);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(Write(store, 0, 0), row.body);
  }
  EXPECT_TRUE(owner.ctx.reports.empty());
}

TEST_F(Store, LoopLookupsAreKeptWhileTheOwnersStepsStay) {
  // An owner that tells a stamp of its steps: a loop looked up once is not
  // asked again until the stamp moves on.
  struct Stamped : Owner {
    uint64_t stamp = 1;
    int32_t lookups = 0;
    uint32_t LookupLoop(std::string_view loopId, int32_t* area, std::string* key) override {
      ++lookups;
      return Owner::LookupLoop(loopId, area, key);
    }
    uint64_t StepsStamp() override { return stamp; }
  };
  Stamped stamped;
  stamped.steps = owner.steps;
  CAssignedElementsCenter store(&stamped);
  CAssignedLoopInstance* in = nullptr;
  const struct {
    uint64_t stamp;
    const char* loop;
    int32_t lookups;  // asked of the owner so far
  } rows[] = {{1, "N1", 1}, {1, "N1", 1}, {1, "PO1", 2}, {1, "N1", 2}, {2, "N1", 3}, {0, "N1", 4}, {0, "N1", 5}};
  for (const auto& row : rows) {
    stamped.stamp = row.stamp;
    ASSERT_EQ(store.AddLoopInstance(row.loop, &in), 0u);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->Owner().LoopId(), row.loop);
    EXPECT_EQ(stamped.lookups, row.lookups) << row.loop << " " << row.stamp;
  }
  ASSERT_EQ(store.SetCurrentLoopInstance("PO1", 0, &in), 0u);
  EXPECT_EQ(stamped.lookups, 6);
  EXPECT_EQ(store.AssignedInstances("N1"), 6);
}

// Entries dropped by a flush or a clear leave their nodes, emptied, to the
// next entries of any store: those write as entries made anew, in rounds,
// after other texts, through every flush and with XML.
TEST_F(Store, EntriesOnKeptNodesWriteAsNewOnes) {
  std::vector<std::string> xml;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      CAssignedElementsCenter other(&owner);
      Assign(other, 7, "96", "2");
      Assign(other, 6, "354", "0");
      Assign(other, 1, "143", "850");
      EXPECT_EQ(Write(other, 0, 0), "ST*850~CTT*0~SE*2~");
    }
    for (int flush : {0, 1, 2}) {
      CAssignedElementsCenter store(&owner);
      store.Initialize("850", 1);
      Fill(store);
      EXPECT_EQ(Write(store, flush, 0), kBody);
      Fill(store);  // the same store again after its clear, its body after the first
      EXPECT_EQ(Write(store, flush, 0), std::string(kBody) + kBody);
    }
    CAssignedElementsCenter store(&owner);
    Fill(store);
    xml.push_back(Write(store, 2, 1));
    EXPECT_EQ(xml.back(), xml.front());
  }
  EXPECT_TRUE(owner.ctx.reports.empty());
}

TEST_F(Store, KeptLoopInstancesAndSectionsComeBackAsNewOnes) {
  // A store whose loop text was flushed into its section, with three
  // instances; its sections and instances go to the next stores.
  std::set<const CAssignedLoopInstance*> gone;
  {
    CAssignedElementsCenter store(&owner);
    Fill(store);
    for (int32_t n = 0; n < 3; ++n) gone.insert(store.Sections()[0]->Instance(n));
    EXPECT_EQ(Write(store, 1, 0), kBody);
  }
  bool reused = false;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CAssignedElementsCenter store(&owner);
    CAssignedLoopInstance* in = nullptr;
    ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
    ASSERT_NE(in, nullptr);
    reused = reused || gone.count(in) > 0;
    EXPECT_EQ(in->Number(), 0);
    EXPECT_EQ(in->Key(), "0");
    ASSERT_EQ(store.Sections().size(), 1u);
    const CAssignedLoopSection& section = *store.Sections()[0];
    EXPECT_EQ(&in->Owner(), &section);
    EXPECT_EQ(section.LoopId(), "N1");
    EXPECT_EQ(section.CurrentInstance(), 0);
    EXPECT_EQ(section.FirstUnflushed(), 0);
    EXPECT_EQ(section.InstanceCount(), 1u);
    EXPECT_EQ(section.Instance(1), nullptr);
    Assign(store, 3, "98", "Z");
    Assign(store, 1, "143", "850");
    EXPECT_EQ(Write(store, round, 0, 1), "ST*850~N1*Z~");
  }
  EXPECT_TRUE(reused);
  EXPECT_TRUE(owner.ctx.reports.empty());
}

TEST_F(Store, ASeekAlongAPathFollowsTheInstancesOfTheLoopsAroundIt) {
  // A seek or a question along a nested path goes through the outer loop's
  // output instance as the last seek of the outer loop alone left it, after
  // commits and after new instances, whatever the walk asked before.
  owner.steps.push_back(Step("N3", 1, 340, "N1;N2"));
  CAssignedElementsCenter store(&owner);
  CAssignedLoopInstance* in = nullptr;
  auto open = [&](const char* street) {
    ASSERT_EQ(store.AddLoopInstance("N1", &in), 0u);
    ASSERT_EQ(store.AddLoopInstance("N1;N2", &in), 0u);
    Assign(store, 8, "166", street);
  };
  open("A");
  open("B");
  store.ResetSeek();
  const std::vector<std::string_view> n1n2{"N1", "N2"};
  const struct {
    const char* path;
    int32_t position;
    int32_t instance;
    int32_t found;
    bool nothingAfterStart;  // in N2's instance 0, after N2's own place
  } cases[] = {{"N1", 310, 0, 0, false},   {"N1;N2", 340, 0, 1, false}, {"N1;N2", 340, 0, 0, false},
               {"N1", 310, 1, 0, false},   {"N1;N2", 340, 0, 1, false}, {"N1;N2", 340, 0, 0, false},
               {"N1", 310, 2, 0, true},    {"N1;N2", 340, 0, 0, true},  {"N1", 310, 0, 0, false},
               {"N1;N2", 340, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.instance));
    int32_t found = -1;
    ASSERT_EQ(store.Seek(c.path, 1, {1, c.position}, c.instance, &found, 0), 0u);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(store.HoldsNothingAfter(n1n2, 1, {1, 330}, 0), c.nothingAfterStart);
  }
  // A new outer instance while the walk stands in it.
  int32_t found = -1;
  ASSERT_EQ(store.Seek("N1", 1, {1, 310}, 2, &found, 0), 0u);
  EXPECT_FALSE(store.HoldsPass(n1n2, 1, 0));
  open("C");
  EXPECT_TRUE(store.HoldsPass(n1n2, 1, 0));
  ASSERT_EQ(store.Seek("N1;N2", 1, {1, 340}, 0, &found, 0), 0u);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(store.FlushAll(), 0u);
  ASSERT_EQ(store.WriteBody(), 0u);
  EXPECT_EQ(store.BodyStream()->Contents(), "N3*A~N3*B~N3*C~");
}
