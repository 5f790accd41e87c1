// The envelope writer's rules on guidelines the test defines: defaults and
// their absence, control numbers, service segments, acknowledgements,
// groups and loose sets; an EDIFACT interchange with UNA and release
// characters; the set writer's loop walk.
#include <gtest/gtest.h>

#include <functional>

#include "Tolvex/tests/write/GuidelineRecords.h"
#include "Tolvex/tests/write/WriteFixture.h"

using namespace tolvex;
using namespace tolvex::engine;
using namespace tolvex::engine::testing;
namespace codes = tolvex::engine::codes;

namespace {

// Steps given by the test: (segment id, area, position, loop level, maximum
// loop, loop section).
class VectorSteps : public SetStepSource {
 public:
  std::vector<SetStep> steps;
  int loads = 0;
  // The defaults describe an optional step outside loops. The sequence is taken before the push,
  // so the first step gets 1, which is the numbering StepAt expects.
  void Add(const char* id, int32_t area, int32_t position, int32_t level = 0, int32_t maxLoop = 0,
           const char* section = "", const char* requirement = "O") {
    SetStep s;
    s.segmentId = id;
    s.area = area;
    s.position = position;
    s.loopLevel = level;
    s.maximumLoop = maxLoop;
    s.loopSection = section;
    s.requirement = requirement;
    s.sequence = static_cast<int32_t>(steps.size()) + 1;
    steps.push_back(s);
  }
  // The three names are ignored because the test has filled the steps already. A walk therefore
  // sees the same steps whichever set it is asked for.
  uint32_t LoadSetSteps(const std::string&, const std::string&, const std::string&) override {
    ++loads;
    return 0;
  }
  // Sequences run from 1 to the number of steps. Outside that range the answer is still 0 and the
  // pointer is null, so a caller has to test the pointer. It points into the vector, and a later
  // Add may move the elements, so steps are added before a walk starts.
  uint32_t StepAt(int32_t sequence, const SetStep** out) override {
    *out = sequence >= 1 && sequence <= static_cast<int32_t>(steps.size()) ? &steps[static_cast<size_t>(sequence - 1)]
                                                                           : nullptr;
    return 0;
  }
};

class Envelope : public ::testing::Test {
 protected:
  // The guideline gets TA1 but neither ISB, ISE nor TA3, and several tests rely on their absence.
  // The makers are installed here but run later, when the interchange needs its units, so loose
  // and groups stay null until then.
  void SetUp() override {
    AddX12Envelope(host.ctx.guideline);
    AddSegment(host.ctx.guideline, "TA1", {{"I12", "N0", 9, 9, "M"}, {"I17", "ID", 1, 1, "M"}});
    host.setMaker = [this] {
      auto s = std::make_unique<TestLooseSets>(host, &steps);
      // The raw pointer is taken before the unique_ptr is moved away. Ownership goes to whoever
      // called the maker, so loose is good only while that owner keeps the units.
      loose = s.get();
      return std::unique_ptr<LooseSetUnits>(std::move(s));
    };
    host.groupMaker = [this] {
      auto g = std::make_unique<TestGroups>(host, &steps);
      groups = g.get();
      return std::unique_ptr<GroupUnits>(std::move(g));
    };
    steps.Add("ST", 1, 10, 0, 0, "", "M");
    steps.Add("BEG", 1, 20, 0, 0, "", "M");
    steps.Add("SE", 3, 30, 0, 0, "", "M");
    // A fixed clock makes the date and time in the header the same on every run, which comparisons
    // of whole output need.
    writer.SetClock(FixedMoment);
  }
  // The commit comes before the close, since the close ends the interchange and adds its trailer.
  // Assignments have to be done before this is called, and the text returned is the complete
  // output, header included.
  std::string Written() {
    EXPECT_EQ(writer.WriteToFile(0, 0), 0u);
    EXPECT_EQ(writer.CloseWrite(0), 0u);
    return host.Output();
  }
  size_t CountReports(uint32_t code) const {
    size_t n = 0;
    // The comparison yields 0 or 1, so adding it counts the matches. Reports with other codes are
    // passed over, which lets a test ignore unrelated warnings.
    for (const Report& r : host.ctx.reports) n += r.code == code;
    return n;
  }

  // The writer refers to the host, and the units made for it point at the steps. Both are declared
  // before the writer and so are destroyed after it.
  WriteTestHost host;
  VectorSteps steps;
  CInterchangeWriter writer{host};
  TestLooseSets* loose = nullptr;
  TestGroups* groups = nullptr;
};

}  // namespace

TEST_F(Envelope, TwoLooseSetsWithoutServiceSegments) {
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  CGenInterchange& gen = *writer.Current();
  // The guideline has no ISB and ISE: neither is written and both assignments are refused.
  EXPECT_EQ(gen.GradeOfService(), nullptr);
  // With breakOnErrors false the refusal answers 0, so the reports are the one sign that nothing
  // was assigned; with true the same call returns the message number. AssignAcknowledgment and
  // AssignDeliveryNotice differ and fail under both settings.
  host.ctx.breakOnErrors = false;
  EXPECT_EQ(gen.AssignGradeOfService("SetGradeOfServiceElement", V("I34"), V("1"), kNone), 0u);
  EXPECT_EQ(gen.AssignDeferredDelivery("SetDeferredDeliveryElement", V("I35"), V("1"), kNone), 0u);
  EXPECT_EQ(CountReports(codes::kWriteNoServiceSegment), 2u);
  host.ctx.breakOnErrors = true;
  EXPECT_EQ(gen.AssignGradeOfService("SetGradeOfServiceElement", V("I34"), V("1"), kNone),
            codes::MessageNumber(codes::kWriteNoServiceSegment));
  host.ctx.Clear();

  // The counter is set by each call to the number of sets so far, 1 and then 2. The sets' control
  // numbers 0001 and 0002 in the output follow the same count.
  int32_t counter = 0;
  CInternalObject* set = nullptr;
  ASSERT_EQ(gen.CreateTransactionSet("850", &counter, &set, 0), 0u);
  EXPECT_EQ(counter, 1);
  ASSERT_EQ(gen.CreateTransactionSet("850", &counter, &set, 0), 0u);
  EXPECT_EQ(counter, 2);
  for (auto& s : loose->sets) {
    CInternalDataSegment* beg = s->store.Assign("BEG", 0);
    ASSERT_NE(beg, nullptr);
    beg->SetElementValue(V("353"), V("00"), kNone, -1);
    beg->SetElementValue(V("92"), V("SA"), kNone, -1);
    beg->SetElementValue(V("324"), V("X1"), kNone, -1);
  }
  const std::string out = Written();
  // The text is compared from after the first "~", which skips ISA. SE counts ST, BEG and itself,
  // hence 3, and IEA counts the two loose sets.
  EXPECT_EQ(out.substr(out.find("~") + 1),
            "ST*850*0001~BEG*00*SA*X1~SE*3*0001~ST*850*0002~BEG*00*SA*X1~SE*3*0002~IEA*2*000000001~");
  // The log says no TA1 was there to commit; the second close writes nothing.
  EXPECT_EQ(writer.CloseWrite(0), 0u);
  // The output is unchanged after the second CloseWrite, so closing twice adds no second trailer
  // and still answers 0.
  EXPECT_EQ(host.Output(), out);
}

TEST_F(Envelope, OptionSixLeavesEveryDefaultOut) {
  // The option has to be set before PrepareForWrite, because the defaults are filled in while the
  // interchange is prepared.
  host.ctx.options[6] = 1;
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  CGenInterchange& gen = *writer.Current();
  host.ctx.breakOnWarnings = false;
  EXPECT_EQ(gen.ControlNumber(), "");
  ASSERT_EQ(gen.AssignControlHeader_X12(V("I12"), V("000000777"), kNone), 0u);
  EXPECT_EQ(gen.ControlNumber(), "000000777");
  const std::string out = Written();
  // Blanks where nothing was assigned; IEA holds only what was assigned (nothing).
  EXPECT_EQ(out,
            "ISA*  *          *  *          *  *               *  *               *      *    * *     "
            "*000000777* * * ~IEA* *         ~");
}

// A guideline without a version leaves ISA12 empty with a report, never
// "00000"; the other defaults still follow it.
TEST_F(Envelope, AnEmptyVersionIsReported) {
  // Both parts are cleared before PrepareForWrite reads them; clearing them later would leave the
  // version already placed in ISA.
  host.version.clear();
  host.release.clear();
  host.ctx.breakOnWarnings = false;
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  EXPECT_EQ(CountReports(codes::kWriteNoVersion), 1u);
  const std::string out = Written();
  // The asterisk belongs to the search: the control number 000000001 contains five zeros in a row
  // too, but they are followed by another digit and so do not match.
  EXPECT_EQ(out.find("00000*"), std::string::npos) << out;
  // The five blanks between "U" and the control number are ISA12 at its full width. The elements
  // after it are still filled, so the missing version does not end the defaults.
  EXPECT_NE(out.find("*U*     *000000001*0*T*>~"), std::string::npos) << out;
}

TEST_F(Envelope, AssignedControlNumberReachesTheTrailer) {
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  CGenInterchange& gen = *writer.Current();
  EXPECT_EQ(gen.ControlNumber(), "000000001");
  ASSERT_EQ(gen.AssignControlHeader_X12(V("I12"), V("000004711"), kNone), 0u);
  const std::string out = Written();
  EXPECT_NE(out.find("*000004711*0*T*>~"), std::string::npos) << out;
  // The trailer is exactly 16 characters long: six for "IEA*0*", nine for the number and one for
  // the terminator. It carries the assigned number and not the default 000000001.
  EXPECT_EQ(out.substr(out.size() - 16), "IEA*0*000004711~");
}

TEST_F(Envelope, ControlNumbersArePaddedNeverCut) {
  struct Case {
    const char* source;
    int32_t minimum, maximum;
    const char* expected;  // nullptr: refused
  };
  // A number shorter than the minimum gets leading zeros, so "1" becomes 000000001 with 9 and 9,
  // while "10" already meets a minimum of 1 and stays. "12" exceeds a maximum of 1, and ten digits
  // exceed 9, so both are refused rather than shortened.
  for (const Case& c : {Case{"1", 9, 9, "000000001"}, Case{"10", 1, 9, "10"}, Case{"12", 1, 1, nullptr},
                        Case{"1234567890", 9, 9, nullptr}}) {
    // Each case changes the guideline and counts reports, so it gets a host of its own and not the
    // fixture's.
    WriteTestHost h;
    AddX12Envelope(h.ctx.guideline);
    // The lengths stand in two places, in the element list of ISA and in the guideline's element
    // table. Both are changed so that the result does not depend on which one is read.
    for (auto& e : h.ctx.guideline.segments["ISA"].elements)
      if (e.elementId == "I12") {
        e.minLength = c.minimum;
        e.maxLength = c.maximum;
      }
    h.ctx.guideline.elements["I12"].minLength = c.minimum;
    h.ctx.guideline.elements["I12"].maxLength = c.maximum;
    h.ctx.breakOnErrors = false;
    CGenInterchange gen(h);
    gen.SetControlNumberSource(c.source);
    gen.SetClock(FixedMoment);
    // The source and the clock are given before Initialize, which takes the number and fills the
    // header. It answers 0 even for a refused number because breakOnErrors is false, so the
    // refusal shows in the empty ControlNumber and the report.
    ASSERT_EQ(gen.Initialize(h.output, 1, 0, 0), 0u) << c.source;
    if (c.expected) {
      EXPECT_EQ(gen.ControlNumber(), c.expected) << c.source;
      EXPECT_TRUE(h.ctx.reports.empty()) << c.source;
    } else {
      EXPECT_EQ(gen.ControlNumber(), "") << c.source;
      ASSERT_EQ(h.ctx.reports.size(), 1u) << c.source;
      EXPECT_EQ(h.ctx.reports[0].code, codes::kWriteControlNumberLong);
      EXPECT_EQ(h.ctx.reports[0].texts[0], c.source);
      EXPECT_EQ(h.ctx.reports[0].texts[1], "I12");
    }
  }
}

TEST_F(Envelope, AcknowledgmentsNeedACurrentSegment) {
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  CGenInterchange& gen = *writer.Current();
  // Before the first TA1: refused with a report, nothing touched.
  EXPECT_EQ(gen.AssignAcknowledgment("SetAcknowledgmentElement", V("I12"), V("1"), kNone),
            codes::MessageNumber(codes::kWriteNoCurrentNotice));
  ASSERT_EQ(host.ctx.reports.size(), 1u);
  EXPECT_EQ(host.ctx.reports[0].texts[0], "SetAcknowledgmentElement");
  host.ctx.breakOnErrors = false;  // a refusal is still a failure when the report does not stop
  // The service segment assignments in TwoLooseSetsWithoutServiceSegments answer 0 under this
  // setting; the notices do not, so a caller can rely on a nonzero result when there is no current
  // segment.
  EXPECT_NE(gen.AssignDeliveryNotice("SetDeliveryNoticeElement", V("I38"), V("1"), kNone), 0u);

  // TA3 is not in this guideline: no segment, so the next assignment is refused too.
  EXPECT_EQ(gen.CreateDeliveryNotice(), 0u);  // the report of 0x80001798 answered 0
  // The create call answered 0 although no segment was made, so success alone does not promise a
  // current TA3; Current has to be checked.
  EXPECT_EQ(gen.DeliveryNotices().Current(), nullptr);
  EXPECT_EQ(CountReports(codes::kWriteSegmentUndefined), 1u);

  ASSERT_EQ(gen.CreateAcknowledgment(), 0u);
  ASSERT_EQ(gen.AssignAcknowledgment("SetAcknowledgmentElement", V("I12"), V("000000005"), kNone), 0u);
  ASSERT_EQ(gen.AssignAcknowledgment("SetAcknowledgmentElement", V("I17"), V("A"), kNone), 0u);
  // The second create makes a new TA1 the current one. The first keeps 000000005 and "A" from here
  // on, and the later "R" and "E" both go to the second.
  ASSERT_EQ(gen.CreateAcknowledgment(), 0u);
  ASSERT_EQ(gen.AssignAcknowledgment("SetAcknowledgmentElement", V("I12"), V("000000006"), kNone), 0u);
  ASSERT_EQ(gen.AssignAcknowledgment("SetAcknowledgmentElement", V("I17"), V("R"), kNone), 0u);
  // The newest takes every assignment.
  ASSERT_EQ(gen.AssignAcknowledgment("SetAcknowledgmentElement", V("I17"), V("E"), kNone), 0u);
  const std::string out = Written();
  // The search text begins at the terminator before the first TA1 and runs to the end of IEA, so
  // it proves that exactly these two TA1 segments stand there, in creation order, with nothing
  // between them.
  EXPECT_NE(out.find("~TA1*000000005*A~TA1*000000006*E~IEA*0*000000001~"), std::string::npos) << out;
}

TEST_F(Envelope, GroupNamesAreUnique) {
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  CGenInterchange& gen = *writer.Current();
  CInternalObject* group = nullptr;
  // An empty name asks the interchange to choose one, and the first group gets "1". A later
  // request for "1" by name therefore collides with a name the caller never gave.
  ASSERT_EQ(gen.AddFunctionalGroup("", 0, &group), 0u);
  EXPECT_EQ(groups->groups.back()->key, "1");
  EXPECT_EQ(gen.AddFunctionalGroup("1", 0, &group), codes::MessageNumber(codes::kWriteGroupNameTaken));
  // The pointer still held the first group before the refused call. It must be null now, so that a
  // caller who ignores the result cannot fill the wrong group.
  EXPECT_EQ(group, nullptr);
  ASSERT_EQ(host.ctx.reports.size(), 1u);
  EXPECT_EQ(host.ctx.reports[0].code, codes::kWriteGroupNameTaken);
  EXPECT_EQ(host.ctx.reports[0].texts[0], "1");
  EXPECT_EQ(gen.GroupCount(), 1);
  // A commit reaches the groups; the close counts them into IEA01.
  ASSERT_EQ(gen.AddFunctionalGroup("", 0, &group), 0u);
  // The second argument asks for a commit, and the test groups count one commit for the whole
  // call, not one for each of the two groups.
  EXPECT_EQ(writer.WriteToFile(0, 1), 0u);
  EXPECT_EQ(groups->commits, 1);
}

TEST_F(Envelope, WritingNeedsAGenerateSession) {
  // The test never calls PrepareForWrite itself. Both calls below must refuse on the operation,
  // and the preparation they cause must happen once between them.
  host.operation = 0;
  host.ctx.breakOnErrors = false;
  EXPECT_EQ(writer.WriteToFile(0, 0), codes::MessageNumber(codes::kWriteNoSession));
  ASSERT_FALSE(host.ctx.reports.empty());
  EXPECT_EQ(host.ctx.reports.back().code, codes::kWriteNoSession);
  // The report names the method that was called, so WriteToFile and CloseWrite can be told apart
  // although they share one code. The last report is checked because others may precede it.
  EXPECT_EQ(host.ctx.reports.back().texts[0], "WriteToFile()");
  EXPECT_EQ(writer.CloseWrite(0), codes::MessageNumber(codes::kWriteNoSession));
  EXPECT_EQ(host.ctx.reports.back().texts[0], "CloseWrite()");
  EXPECT_EQ(host.prepareCalls, 1);  // the guideline is prepared once

  // A segment the guideline lacks: reported, nothing handed out, 0 when the engine goes on.
  std::unique_ptr<CInternalDataSegment> segment;
  // The answer is 0 with a null segment when the report does not stop, so a caller has to test the
  // pointer before using it.
  EXPECT_EQ(writer.PrepareSegment("ZZZ", &segment), 0u);
  EXPECT_EQ(segment, nullptr);
  EXPECT_EQ(host.ctx.reports.back().code, codes::kWriteSegmentUndefined);
  EXPECT_EQ(host.ctx.reports.back().texts[0], "ZZZ");
}

TEST_F(Envelope, XmlRootWithoutStandardImplementation) {
  // XML output is chosen before PrepareForWrite, and both later calls pass 1 where the other tests
  // pass 0.
  host.controls.SetXmlOutput(1);
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  ASSERT_EQ(writer.WriteToFile(1, 0), 0u);
  ASSERT_EQ(writer.CloseWrite(1), 0u);
  const std::string out = host.Output();
  // rfind with position 0 can match only at the very start, so a result of 0 means the output
  // begins with this text.
  EXPECT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><EDI><Interchange-Control>", 0), 0u);
  // The two closing tags together have 28 characters, 22 and 6. Comparing the tail proves that the
  // close ends the inner element before the root.
  EXPECT_EQ(out.substr(out.size() - 28), "</Interchange-Control></EDI>");
}

// UN/EDIFACT: UNA under option 5 once, UNB defaults, a loose message whose
// values hold every delimiter and the release character itself.
TEST(EdifactWrite, OrdersWithServiceStringAndReleaseCharacters) {
  WriteTestHost host;
  // The standard is given to the host and, below, to its context as well; the checks on gen and
  // controls after the preparation confirm that 2 arrives everywhere.
  host.standard = 2;
  host.version = "D";
  host.release = "96A";
  WriteContext& ctx = host.ctx;
  ctx.standard = 2;
  // These delimiters decide which characters in a value need releasing and also fill the UNA
  // segment, so the expected output below depends on each of them.
  ctx.element = "+";
  ctx.segment = "'";
  ctx.composite = ":";
  ctx.decimal = ".";
  ctx.release = "?";
  ctx.options[5] = 1;
  TestGuideline& g = ctx.guideline;
  AddComposite(g, "S001", {{"0001", "A", 4, 4, "M"}, {"0002", "N", 1, 1, "M"}});
  AddComposite(g, "S002", {{"0004", "AN", 1, 35, "M"}});
  AddComposite(g, "S003", {{"0010", "AN", 1, 35, "M"}});
  AddComposite(g, "S004", {{"0017", "N", 6, 6, "M"}, {"0019", "N", 4, 4, "M"}});
  AddSegment(g, "UNB",
             {{"S001", "C", 0, 0, "M"},
              {"S002", "C", 0, 0, "M"},
              {"S003", "C", 0, 0, "M"},
              {"S004", "C", 0, 0, "M"},
              {"0020", "AN", 1, 14, "M"}});
  AddSegment(g, "UNZ", {{"0036", "N", 1, 6, "M"}, {"0020", "AN", 1, 14, "M"}});
  AddComposite(
      g, "S009",
      {{"0065", "AN", 1, 6, "M"}, {"0052", "AN", 1, 3, "M"}, {"0054", "AN", 1, 3, "M"}, {"0051", "AN", 1, 2, "M"}});
  AddSegment(g, "UNH", {{"0062", "AN", 1, 14, "M"}, {"S009", "C", 0, 0, "M"}});
  AddSegment(g, "BGM", {{"1001", "AN", 1, 3, "O"}, {"1004", "AN", 1, 35, "O"}, {"1225", "AN", 1, 3, "O"}});
  AddSegment(g, "FTX", {{"4451", "AN", 1, 3, "M"}, {"4440", "AN", 1, 70, "O"}});
  AddSegment(g, "UNT", {{"0074", "N", 1, 6, "M"}, {"0062", "AN", 1, 14, "M"}});

  VectorSteps steps;
  steps.Add("UNH", 1, 10, 0, 0, "", "M");
  steps.Add("BGM", 1, 20, 0, 0, "", "M");
  steps.Add("FTX", 1, 30, 0, 0, "", "O");
  steps.Add("UNT", 1, 40, 0, 0, "", "M");
  TestLooseSets* loose = nullptr;
  host.setMaker = [&] {
    auto s = std::make_unique<TestLooseSets>(host, &steps);
    loose = s.get();
    return std::unique_ptr<LooseSetUnits>(std::move(s));
  };
  CInterchangeWriter writer(host);
  writer.SetClock(FixedMoment);
  ASSERT_EQ(writer.PrepareForWrite("test"), 0u);
  CGenInterchange& gen = *writer.Current();
  EXPECT_EQ(gen.Standard(), 2);
  EXPECT_EQ(host.controls.Standard(), 2);
  // The arguments are the composite, the value and the component. For S001 just 0002 is assigned;
  // the "UNOA" before it in the output is a default.
  ASSERT_EQ(gen.AssignControlHeader_EDIFACT(V("S001"), V("3"), V("0002")), 0u);
  ASSERT_EQ(gen.AssignControlHeader_EDIFACT(V("S002"), V("SENDER"), V("0004")), 0u);
  ASSERT_EQ(gen.AssignControlHeader_EDIFACT(V("S003"), V("RECEIVER"), V("0010")), 0u);

  int32_t counter = 0;
  CInternalObject* message = nullptr;
  ASSERT_EQ(gen.CreateTransactionSet("ORDERS", &counter, &message, 0), 0u);
  TestSet& set = *loose->sets.back();
  set.header->SetElementValue(V("0062"), V("1"), kNone, -1);
  set.header->SetElementValue(V("S009"), V("ORDERS"), V("0065"), -1);
  set.header->SetElementValue(V("S009"), V("D"), V("0052"), -1);
  set.header->SetElementValue(V("S009"), V("96A"), V("0054"), -1);
  set.header->SetElementValue(V("S009"), V("UN"), V("0051"), -1);
  // The number is set on the test set as well as in UNH, because the header element above was
  // filled directly. UNT repeats the number at the end of the message.
  set.controlNumber = "1";
  const std::string number = "PO+1'B?C";
  const std::string text = "50% off? Yes 'now'+";
  // FTX is filled before BGM on purpose. The output has BGM first, since the walk follows the
  // steps and not the order of assignment.
  CInternalDataSegment* ftx = set.store.Assign("FTX", 0);
  ASSERT_NE(ftx, nullptr);
  ASSERT_EQ(ftx->SetElementValue(V("4451"), V("AAI"), kNone, -1), 0u);
  ASSERT_EQ(ftx->SetElementValue(V("4440"), V(text.c_str()), kNone, -1), 0u);
  CInternalDataSegment* bgm = set.store.Assign("BGM", 0);
  ASSERT_NE(bgm, nullptr);
  ASSERT_EQ(bgm->SetElementValue(V("1001"), V("220"), kNone, -1), 0u);
  ASSERT_EQ(bgm->SetElementValue(V("1004"), V(number.c_str()), kNone, -1), 0u);
  ASSERT_EQ(bgm->SetElementValue(V("1225"), V("9"), kNone, -1), 0u);

  ASSERT_EQ(writer.WriteToFile(0, 1), 0u);
  ASSERT_EQ(writer.WriteToFile(0, 1), 0u);  // UNA stays single
  ASSERT_EQ(writer.CloseWrite(0), 0u);
  const std::string out = host.Output();
  EXPECT_EQ(out,
            "UNA:+.? '"
            "UNB+UNOA:3+SENDER+RECEIVER+261217:0304+1'"
            "UNH+1+ORDERS:D:96A:UN'"
            "BGM+220+PO?+1?'B??C+9'"
            "FTX+AAI+50% off?? Yes ?'now?'?+'"
            "UNT+4+1'"
            "UNZ+1+1'");
  // Reports below severity 3 are tolerated here, so warnings do not fail the test but a refusal
  // would.
  for (const Report& r : ctx.reports) EXPECT_LT(r.severity, 3) << std::hex << r.code;

  // Read back by an independent splitter: segments at unreleased "'",
  // elements at "+", components at ":", "?" releasing the next character.
  std::vector<std::vector<std::vector<std::string>>> segments;
  // The nesting is segment, element, component. It starts with one empty component because
  // characters are appended to the last one, and back() on an empty vector would be undefined.
  std::vector<std::vector<std::string>> elements{{""}};
  const std::string body = out.substr(9);  // after UNA
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '?' && i + 1 < body.size()) {
      elements.back().back() += body[++i];
    } else if (c == '\'') {
      // The finished segment is stored and the buffer goes back to one empty component. Without
      // the reset the next segment would start with the elements of this one.
      segments.push_back(elements);
      elements = {{""}};
    } else if (c == '+') {
      elements.push_back({""});
    } else if (c == ':') {
      elements.back().push_back("");
    } else {
      elements.back().back() += c;
    }
  }
  ASSERT_EQ(segments.size(), 6u);
  EXPECT_EQ(segments[2][0][0], "BGM");
  // Index 0 of a segment is its identifier, so BGM's second element, 1004, is at index 2. The
  // value must come back exactly as it was assigned, with the release characters gone.
  EXPECT_EQ(segments[2][2][0], number);
  EXPECT_EQ(segments[3][0][0], "FTX");
  EXPECT_EQ(segments[3][2][0], text);
  EXPECT_EQ(segments[0][4][0], "261217");
  EXPECT_EQ(segments[0][4][1], "0304");
}

// The set writer's loop walk on steps the test gives.
TEST(SetWriter, LoopsRepeatPerInstanceAndStayBounded) {
  WriteTestHost host;
  AddX12Envelope(host.ctx.guideline);
  VectorSteps steps;
  steps.Add("ST", 1, 10, 0, 0, "", "M");
  steps.Add("BEG", 1, 20);
  // The step that opens a loop carries its maximum, 200 here; N3 gives 0 and belongs to the loop
  // by its section. PO1 has the same level but another section, so it starts a loop of its own.
  steps.Add("N1", 1, 30, 1, 200, "N1");  // loop N1
  steps.Add("N3", 1, 40, 1, 0, "N1");
  steps.Add("PO1", 2, 10, 1, 5, "PO1");  // a sibling loop at the same level
  steps.Add("CTT", 3, 10, 0, 0, "");
  steps.Add("SE", 3, 20, 0, 0, "", "M");

  {  // Nothing assigned: every step once, no repeat.
    TestStore store(&host.ctx, &steps);
    CTempStream* body = nullptr;
    host.CreateTempStream("c", &body);
    store.body = body;
    CGenSetsTable writer(&host.ctx, &steps);
    writer.Initialize("850");
    EXPECT_EQ(writer.Generate(1, "X", "004010", 0, store), 0u);
    // Seven steps were added and seven are asked for: with nothing written, neither loop gets a
    // second pass, whatever its maximum.
    EXPECT_EQ(store.walkedKeys.size(), 7u);
    EXPECT_EQ(store.resets, 1);
    EXPECT_EQ(store.flushAll + store.flushFinished, 0);  // mode 1 flushes nothing
    EXPECT_EQ(body->Contents(), "");
  }
  {  // Two N1 instances, one PO1: N1's steps twice, then PO1 once.
    TestStore store(&host.ctx, &steps);
    CTempStream* body = nullptr;
    host.CreateTempStream("c", &body);
    store.body = body;
    // N3 goes to instance 1 and is assigned before either N1 exists. The output still puts it
    // after N1*ST, so neither the order of assignment nor the missing N3 of instance 0 matters.
    store.Assign("N3", 1)->SetElementValue(V(1), V("B"), kNone, -1);
    store.Assign("N1", 0)->SetElementValue(V(1), V("BT"), kNone, -1);
    store.Assign("N1", 1)->SetElementValue(V(1), V("ST"), kNone, -1);
    store.Assign("PO1", 0)->SetElementValue(V(1), V("1"), kNone, -1);
    CGenSetsTable writer(&host.ctx, &steps);
    writer.Initialize("850");
    EXPECT_EQ(writer.Generate(0, "X", "004010", 0, store), 0u);
    EXPECT_EQ(body->Contents(), "N1*BT~N1*ST~N3*B~PO1*1~");
    EXPECT_EQ(store.flushAll, 1);
    // A key is the area and the position, seven digits each, so 00000020000010 is PO1 in area 2 at
    // position 10. The pair of keys for N1 and N3 appears twice, once per instance, before the
    // walk moves on to PO1.
    const std::vector<std::string> keys{"00000010000010", "00000010000020", "00000010000030",
                                        "00000010000040", "00000010000030", "00000010000040",
                                        "00000020000010", "00000030000010", "00000030000020"};
    EXPECT_EQ(store.walkedKeys, keys);
  }
  {  // A store that answers "written" for every step: the loops end at their repeats.
    TestStore store(&host.ctx, &steps);
    store.alwaysWrites = true;
    CTempStream* body = nullptr;
    host.CreateTempStream("c", &body);
    store.body = body;
    CGenSetsTable writer(&host.ctx, &steps);
    writer.Initialize("850");
    // Mode 2 flushes what is finished, mode 0 above flushed everything once, and mode 1 flushed
    // nothing.
    EXPECT_EQ(writer.Generate(2, "X", "004010", 0, store), 0u);
    // ST, BEG, N1 loop 200 passes of 2 steps, PO1 loop 5 passes, CTT, SE.
    EXPECT_EQ(store.walkedKeys.size(), 2u + 400u + 5u + 2u);
    EXPECT_EQ(store.flushFinished, 1);
  }
}

// Passing over the steps where the store holds nothing (empty loops, empty
// loop passes, runs of steps without data) writes what the full walk writes.
TEST(SetWriter, PassingOverStepsWithoutDataWritesTheSame) {
  WriteTestHost host;
  AddX12Envelope(host.ctx.guideline);
  VectorSteps steps;
  steps.Add("ST", 1, 10, 0, 0, "", "M");
  steps.Add("BEG", 1, 20);
  steps.Add("REF", 1, 30);
  steps.Add("DTM", 1, 40);
  steps.Add("N9", 1, 50, 1, 100, "N9");  // a loop nothing is assigned to
  steps.Add("MSG", 1, 60, 1, 0, "N9");
  steps.Add("N1", 1, 70, 1, 200, "N1");
  steps.Add("N2", 1, 80, 1, 0, "N1");
  steps.Add("N3", 1, 90, 1, 0, "N1");
  steps.Add("N4", 1, 100, 1, 0, "N1");
  // The high maximum makes a walk that ran to its bound very long, so the loop has to end where
  // the data ends.
  steps.Add("PO1", 2, 10, 1, 100000, "PO1");
  steps.Add("PID", 2, 20, 2, 1000, "PO1;PID");  // nested, empty
  steps.Add("MEA", 2, 30, 2, 0, "PO1;PID");
  steps.Add("N1", 2, 40, 2, 200, "PO1;N1");  // nested, with data
  steps.Add("N3", 2, 50, 2, 0, "PO1;N1");
  steps.Add("CTT", 2, 60, 1, 0, "PO1");
  steps.Add("AMT", 2, 70, 1, 0, "PO1");
  steps.Add("CTT", 3, 10);
  steps.Add("SE", 3, 20, 0, 0, "", "M");

  std::vector<std::string> bodies;
  std::vector<size_t> walked;
  // The first pass leaves tellsHeld off and serves as the full walk; the second lets the store
  // tell what it holds, so steps without data can be passed over. The store is filled alike both
  // times.
  for (bool tellsHeld : {false, true}) {
    SCOPED_TRACE(tellsHeld);
    TestStore store(&host.ctx, &steps);
    store.tellsHeld = tellsHeld;
    CTempStream* body = nullptr;
    host.CreateTempStream("c", &body);
    store.body = body;
    store.Assign("BEG", 0)->SetElementValue(V(1), V("00"), kNone, -1);
    store.Assign("N1", 0)->SetElementValue(V(1), V("ST"), kNone, -1);
    store.Assign("N1", 1)->SetElementValue(V(1), V("BT"), kNone, -1);
    // The last argument is the area, which is needed because N1, N3 and CTT occur in more than
    // one. N3 with 1 and 1 is the street of the second N1 in area 1.
    store.Assign("N3", 1, 1)->SetElementValue(V(1), V("STREET"), kNone, -1);
    for (int32_t n = 0; n < 3; ++n)
      store.Assign("PO1", n)->SetElementValue(V(1), V(std::to_string(n + 1).c_str()), kNone, -1);
    // This store finds nested data by the instance of its own loop and not by that of the loop
    // around it, so the single N3 of area 2 is written under each of the three PO1. CTT with 1 and
    // 2 belongs to the PO1 loop itself and follows the second PO1 alone.
    store.Assign("N3", 0, 2)->SetElementValue(V(1), V("LINE"), kNone, -1);
    store.Assign("CTT", 1, 2)->SetElementValue(V(1), V("7"), kNone, -1);
    store.Assign("CTT", 0, 3)->SetElementValue(V(1), V("3"), kNone, -1);
    CGenSetsTable writer(&host.ctx, &steps);
    writer.Initialize("850");
    EXPECT_EQ(writer.Generate(0, "X", "004010", 0, store), 0u);
    bodies.push_back(body->Contents());
    walked.push_back(store.walkedKeys.size());
  }
  // The first body is checked against the literal text, because comparing the two walks alone
  // would also pass if both were wrong in the same way.
  EXPECT_EQ(bodies[0], "BEG*00~N1*ST~N1*BT~N3*STREET~PO1*1~N3*LINE~PO1*2~N3*LINE~CTT*7~PO1*3~N3*LINE~CTT*3~");
  EXPECT_EQ(bodies[1], bodies[0]);
  // Equal bodies would also result if the hints were ignored; the smaller number of steps asked
  // for proves that some were passed over.
  EXPECT_LT(walked[1], walked[0]);
}

// The body the walk writes of the segments assign makes, and how many steps
// it asked the store for, the store telling what it holds as the flags say.
std::pair<std::string, size_t> WalkedBody(WriteTestHost& host, VectorSteps& steps, bool tellsHeld,
                                          bool tellsNothingAfter, const std::function<void(TestStore&)>& assign) {
  // Every call builds a fresh store and a fresh stream, so neither the output nor the step count
  // of one walk runs into the next. The flags are set before the walk because it consults the
  // store as it goes.
  TestStore store(&host.ctx, &steps);
  store.tellsHeld = tellsHeld;
  store.tellsNothingAfter = tellsNothingAfter;
  CTempStream* body = nullptr;
  host.CreateTempStream("c", &body);
  store.body = body;
  assign(store);
  CGenSetsTable writer(&host.ctx, &steps);
  writer.Initialize("850");
  // EXPECT is required here, since a googletest ASSERT returns without a value and does not
  // compile in a function that returns one.
  EXPECT_EQ(writer.Generate(0, "X", "004010", 0, store), 0u);
  return {body->Contents(), store.walkedKeys.size()};
}

// A loop pass that holds nothing after a step of the loop goes to the loop's
// last step at once (past its empty steps and nested loops, also when the
// last step is a nested loop's) and writes what the full walk writes.
TEST(SetWriter, GoingToTheLoopEndWhenNothingFollowsWritesTheSame) {
  WriteTestHost host;
  AddX12Envelope(host.ctx.guideline);
  VectorSteps steps;
  steps.Add("ST", 1, 10, 0, 0, "", "M");
  steps.Add("BEG", 1, 20);
  steps.Add("N1", 1, 70, 1, 200, "N1");
  steps.Add("N2", 1, 80, 1, 0, "N1");
  steps.Add("N3", 1, 90, 1, 0, "N1");
  steps.Add("N4", 1, 100, 1, 0, "N1");
  steps.Add("PER", 1, 110, 1, 0, "N1");
  // This loop stands beside N1 at the same level, so leaving N1 early must stop at PER and not run
  // on into LM, which belongs to another section.
  steps.Add("LM", 1, 120, 1, 10, "LM");
  steps.Add("LQ", 1, 130, 1, 0, "LM");
  steps.Add("PO1", 2, 10, 1, 100000, "PO1");
  steps.Add("PID", 2, 20, 2, 1000, "PO1;PID");
  steps.Add("MEA", 2, 30, 2, 0, "PO1;PID");
  steps.Add("CTT", 2, 40, 1, 0, "PO1");
  steps.Add("N1", 2, 50, 2, 200, "PO1;N1");
  steps.Add("N3", 2, 60, 2, 0, "PO1;N1");
  // LM and LQ close the PO1 loop, so its last step lies in a nested loop one level deeper. This is
  // the harder case for finding where a PO1 pass ends.
  steps.Add("LM", 2, 70, 2, 10, "PO1;LM");
  steps.Add("LQ", 2, 80, 2, 0, "PO1;LM");
  steps.Add("CTT", 3, 10, 1, 1, "CTT");
  steps.Add("AMT", 3, 20, 1, 0, "CTT");
  steps.Add("SE", 3, 30, 0, 0, "", "M");

  auto assign = [](TestStore& store) {
    store.Assign("BEG", 0)->SetElementValue(V(1), V("00"), kNone, -1);
    store.Assign("N1", 0)->SetElementValue(V(1), V("ST"), kNone, -1);
    store.Assign("N1", 1)->SetElementValue(V(1), V("BT"), kNone, -1);
    store.Assign("N3", 1)->SetElementValue(V(1), V("STREET"), kNone, -1);
    for (int32_t n = 0; n < 3; ++n)
      store.Assign("PO1", n)->SetElementValue(V(1), V(std::to_string(n + 1).c_str()), kNone, -1);
    // The second PO1 alone has data after its first step, the CTT at position 40. The first and
    // third passes hold nothing further and can go straight to the end of the loop.
    store.Assign("CTT", 1, 2)->SetElementValue(V(1), V("7"), kNone, -1);
    store.Assign("CTT", 0, 3)->SetElementValue(V(1), V("3"), kNone, -1);
  };
  const struct {
    bool tellsHeld, tellsNothingAfter;
  } modes[] = {{false, false}, {true, false}, {true, true}, {false, true}};
  // The two vectors are indexed like modes: 0 is the full walk, 1 has just tellsHeld, 2 has both
  // hints, and 3 has just tellsNothingAfter.
  std::vector<std::string> bodies;
  std::vector<size_t> walked;
  for (const auto& mode : modes) {
    // The trace number shows the mode in a failure message: 0, 10, 11 or 1, the tens standing for
    // tellsHeld and the units for tellsNothingAfter.
    SCOPED_TRACE(mode.tellsHeld * 10 + mode.tellsNothingAfter);
    auto [body, asked] = WalkedBody(host, steps, mode.tellsHeld, mode.tellsNothingAfter, assign);
    bodies.push_back(body);
    walked.push_back(asked);
  }
  EXPECT_EQ(bodies[0], "BEG*00~N1*ST~N1*BT~N3*STREET~PO1*1~PO1*2~CTT*7~PO1*3~CTT*3~");
  for (size_t i = 1; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], bodies[0]) << i;
  // Each comparison pairs two modes that differ in tellsNothingAfter alone, first with tellsHeld
  // on and then with it off. The hint must therefore save steps by itself as well as on top of the
  // other.
  EXPECT_LT(walked[2], walked[1]);
  EXPECT_LT(walked[3], walked[0]);
}
