// An X12 850 purchase order written against the corpus's EIDX guideline: the
// envelope writer's ISA/IEA defaults, TA1 segments before the group, a group
// with one set whose body the set writer puts in guideline order from values
// assigned out of order, with two N1 loop instances and three PO1 lines.
#include <gtest/gtest.h>

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/tests/support/GroupHeader.h"
#include "Tolvex/tests/support/GuideTestHost.h"
#include "Tolvex/tests/support/XmlShape.h"
#include "Tolvex/tests/write/WriteFixture.h"
#include "Tolvex/write/TableStepSource.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;

namespace {

class X12Write : public ::testing::Test {
 protected:
  void SetUp() override {
    guide = guides.Load("eidx/apo4010x.sef");
    ASSERT_NE(guide, nullptr);
    host.ctx.real = guide;
    table.Bind(&host.ctx);
    host.groupMaker = [this] {
      auto g = std::make_unique<TestGroups>(host, &steps);
      groups = g.get();
      return std::unique_ptr<GroupUnits>(std::move(g));
    };
    host.setMaker = [this] {
      auto s = std::make_unique<TestLooseSets>(host, &steps);
      loose = s.get();
      return std::unique_ptr<LooseSetUnits>(std::move(s));
    };
    writer.SetClock(FixedMoment);
  }

  // The purchase order, assigned out of guideline order.
  void BuildOrder(int32_t xml) {
    host.controls.SetXmlOutput(xml);
    ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
    CGenInterchange* gen = writer.Current();
    ASSERT_NE(gen, nullptr);
    ASSERT_EQ(gen->AssignControlHeader_X12(V("I06"), V("SENDERID"), kNone), 0u);
    ASSERT_EQ(gen->AssignControlHeader_X12(V(8), V("RECEIVERID"), kNone), 0u);  // ISA08 by position

    for (const char* date : {"261216", "261215"}) {
      ASSERT_EQ(gen->CreateAcknowledgment(), 0u);
      ASSERT_EQ(gen->AssignAcknowledgment("SetAcknowledgmentElement", V("I12"), V("000000007"), kNone), 0u);
      ASSERT_EQ(gen->AssignAcknowledgment("SetAcknowledgmentElement", V("I08"), V(date), kNone), 0u);
      ASSERT_EQ(gen->AssignAcknowledgment("SetAcknowledgmentElement", V("I09"), V("1200"), kNone), 0u);
      ASSERT_EQ(gen->AssignAcknowledgment("SetAcknowledgmentElement", V("I17"), V("A"), kNone), 0u);
      ASSERT_EQ(gen->AssignAcknowledgment("SetAcknowledgmentElement", V("I18"), V("000"), kNone), 0u);
    }

    CInternalObject* object = nullptr;
    ASSERT_EQ(gen->AddFunctionalGroup("", 0, &object), 0u);
    ASSERT_NE(groups, nullptr);
    auto& group = *groups->groups.back();
    CInternalDataSegment& gs = *group.header;
    for (auto [id, value] : GroupHeaderValues("PO"))
      ASSERT_EQ(gs.SetElementValue(V(id), V(value), kNone, -1), 0u) << id;
    group.trailer->SetElementValue(V("28"), V("1"), kNone, -1);

    ASSERT_EQ(steps.LoadSetSteps("X", "004010", "850"), 0u);
    TestSet& set = groups->AddSet(group, "850");
    TestStore& store = set.store;
    auto put = [&](const char* id, int32_t instance, std::vector<std::pair<int32_t, const char*>> values,
                   int32_t area = 0) {
      CInternalDataSegment* s = store.Assign(id, instance, area);
      ASSERT_NE(s, nullptr);
      for (auto [pos, value] : values) ASSERT_EQ(s->SetElementValue(V(pos), V(value), kNone, -1), 0u) << id;
    };
    put("PO1", 2, {{1, "3"}, {2, "1"}, {3, "EA"}, {4, "12.5"}, {6, "VP"}, {7, "P3"}});
    put("CTT", 0, {{1, "3"}});
    put("N3", 1, {{1, "2 DOCK RD"}});
    put("N1", 1, {{1, "ST"}, {2, "SHIP CO"}});
    put("PO1", 0, {{1, "1"}, {2, "10"}, {3, "EA"}, {4, "9.5"}, {6, "VP"}, {7, "P1"}});
    put("BEG", 0, {{1, "00"}, {2, "SA"}, {3, "PO1"}, {5, "20261201"}});
    put("N1", 0, {{1, "BT"}, {2, "BILL CO"}});
    put("PO1", 1, {{1, "2"}, {2, "5"}, {3, "CA"}, {4, "20"}, {6, "VP"}, {7, "P2"}});
    put("N3", 0, {{1, "1 MAIN ST"}});
  }

  CorpusGuides guides;
  CImpGuideObject* guide = nullptr;
  WriteTestHost host;
  CInternalSetsTable table;
  TableStepSource steps{table, guides.manager, &guides.user};
  CInterchangeWriter writer{host};
  TestGroups* groups = nullptr;
  TestLooseSets* loose = nullptr;
};

// Derived by hand: ISA elements padded to their fixed lengths (ISA02/ISA04
// empty and mandatory: ten blanks), the date and time of the fixed moment in
// the ISA's six- and four-character forms, ISA12 from version 004 and release
// 010, ISA13 the first interchange's number padded to nine digits; both TA1
// before GS; the set body in guideline order (BEG, the N1 loop twice, the PO1
// loop three times, CTT); SE01 counts ST through SE; IEA01 one group.
const char* const kGolden =
    "ISA*00*          *00*          *ZZ*SENDERID       *ZZ*RECEIVERID     *261217*0304*U*00401*000000001*0*T*>~"
    "TA1*000000007*261216*1200*A*000~"
    "TA1*000000007*261215*1200*A*000~"
    "GS*PO*SENDER*RECEIVER*20261217*0304*1*X*004010~"
    "ST*850*0001~"
    "BEG*00*SA*PO1**20261201~"
    "N1*BT*BILL CO~"
    "N3*1 MAIN ST~"
    "N1*ST*SHIP CO~"
    "N3*2 DOCK RD~"
    "PO1*1*10*EA*9.5**VP*P1~"
    "PO1*2*5*CA*20**VP*P2~"
    "PO1*3*1*EA*12.5**VP*P3~"
    "CTT*3~"
    "SE*11*0001~"
    "GE*1*1~"
    "IEA*1*000000001~";

}  // namespace

TEST_F(X12Write, PurchaseOrderMatchesTheGoldenText) {
  ASSERT_EQ(writer.InitWrite("out.edi"), 0u);
  EXPECT_EQ(host.dependencies, (std::vector<std::pair<int32_t, int32_t>>{{2046, 2047}, {2048, 2049}}));
  BuildOrder(0);
  EXPECT_EQ(host.controlNumber, "000000001");
  ASSERT_EQ(writer.WriteToFile(0, 0), 0u);
  ASSERT_EQ(writer.CloseWrite(0), 0u);
  const std::string out = host.Output();
  EXPECT_EQ(out, kGolden);
  EXPECT_EQ(out.find('~'), 105u);  // ISA is 106 characters with its terminator
  EXPECT_LT(out.find("TA1"), out.find("GS*"));
  // Split independently at "~" and "*": the trailers' counts and control
  // numbers agree with what they close.
  std::vector<std::vector<std::string>> segments;
  std::vector<std::string> elements{""};
  for (char c : out) {
    if (c == '~') {
      segments.push_back(elements);
      elements = {""};
    } else if (c == '*') {
      elements.push_back("");
    } else {
      elements.back() += c;
    }
  }
  size_t st = 0, se = 0, gs = 0, ge = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const std::string& tag = segments[i][0];
    if (tag == "ST") st = i;
    if (tag == "SE") se = i;
    if (tag == "GS") gs = i;
    if (tag == "GE") ge = i;
  }
  ASSERT_EQ(segments.front().size(), 17u);
  EXPECT_EQ(std::to_string(se - st + 1), segments[se][1]);
  EXPECT_EQ(segments[st][2], segments[se][2]);
  EXPECT_EQ(segments[gs][6], segments[ge][2]);
  EXPECT_EQ(segments[ge][1], "1");
  EXPECT_EQ(segments.back()[0], "IEA");
  EXPECT_EQ(segments.back()[2], segments.front()[13]);
  EXPECT_GT(gs, 2u);  // ISA, TA1, TA1 before it
  // A second close writes nothing more.
  EXPECT_EQ(writer.CloseWrite(0), 0u);
  EXPECT_EQ(host.Output(), out);
  for (const Report& r : host.ctx.reports) EXPECT_LT(r.severity, 3) << std::hex << r.code;
}

TEST_F(X12Write, PurchaseOrderInItsXmlForm) {
  host.implementation = "EIDX";
  BuildOrder(1);
  ASSERT_EQ(writer.WriteToFile(1, 0), 0u);
  ASSERT_EQ(writer.WriteToFile(1, 0), 0u);  // the declaration and root start once
  ASSERT_EQ(writer.CloseWrite(1), 0u);
  ASSERT_EQ(writer.CloseWrite(1), 0u);  // the root ends once
  const std::string out = host.Output();
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
  ASSERT_EQ(out.rfind(declaration + "<EDI-EIDX><Interchange-Control>", 0), 0u) << out.substr(0, 200);
  EXPECT_EQ(out.find(declaration, 1), std::string::npos);
  const std::string end = "</Interchange-Control></EDI-EIDX>";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_EQ(out.find("</EDI-EIDX>"), out.size() - std::string("</EDI-EIDX>").size());

  const XmlShape shape = ParseXml(out);
  ASSERT_TRUE(shape.ok) << out;
  EXPECT_EQ(shape.roots, 1);
  // The nesting: root > Interchange-Control > Functional-Group-Control >
  // Transaction-Set-Control, each once; segments of the envelope at depth 2.
  std::vector<std::pair<int, std::string>> frames;
  for (const auto& e : shape.elements)
    if (e.second == "EDI-EIDX" || e.second.find("-Control") != std::string::npos) frames.push_back(e);
  EXPECT_EQ(frames, (std::vector<std::pair<int, std::string>>{{0, "EDI-EIDX"},
                                                              {1, "Interchange-Control"},
                                                              {2, "Functional-Group-Control"},
                                                              {3, "Transaction-Set-Control"}}));
  // Segments by depth in order: ISA and two TA1 in the interchange, GS in the
  // group, the set's eleven (ST to SE), GE, IEA.
  std::vector<int> depths;
  for (const auto& e : shape.elements)
    if (e.second == "SegmentRef") depths.push_back(e.first);
  std::vector<int> expected{2, 2, 2, 3};
  expected.insert(expected.end(), 11, 4);
  expected.insert(expected.end(), {3, 2});
  EXPECT_EQ(depths, expected);
}
