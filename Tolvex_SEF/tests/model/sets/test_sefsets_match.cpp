// The passes of the set model over a small guideline: references linked to
// their segments with element positions (mask overrides, composite masks,
// components), .TEXT,SETS texts at every level, value lists and semantic
// references by path, and a load and save that keeps all of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/model/sets/oValRef.h"
#include "Tolvex_SEF/tests/support/test_sefdoc_support.h"
#include "Tolvex_SEF/tests/support/test_sefsets_fixture.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Loads a guideline written as text lines into a fresh document and compares the resulting model,
// reports and saved text with fixed expectations. The tests build a Loaded, mostly from
// SetsFixture lines that some of them edit first, then reach into the set through Ref, Pos and
// Component. These three follow set without asking whether it was found, so status and set have to
// hold before they are used. What they return belongs to the document in d and lasts no longer
// than that load. The reports gathered by the fake host show what found no place.
struct Loaded {
  TestDocument d;
  CoSets* set = nullptr;
  int32_t status = 0;
  explicit Loaded(const std::vector<std::string>& lines, const std::string& name = "sets_fixture.sef") {
    status = d.Load(SetsTempFile(name, lines));
    if (auto* table = TransactionsetTableOf(d.doc.get())) set = table->GetTransactionset("850");
  }
  // The sequence counts references from 1 along the set's line, straight through loops. In
  // [ST][BEG]{[N1][REF]}[REF][SE] the N1 is 3, the REF inside the loop 4 and the one after it 5.
  // It is not the ordinal, which a line can set apart with "@".
  CoSetsSegment& Ref(int32_t sequence) { return *set->GetSegmentReferenceByNum(sequence); }
  CoSetsElementObj& Pos(int32_t sequence, int32_t position) {
    CoSetsElementObj* p = Ref(sequence).GetElementPosition(position);
    if (!p) throw std::runtime_error("no position");
    return *p;
  }
  // A position that is no composite ends in std::bad_cast from the reference cast, a missing
  // component in the runtime_error below. gtest turns either into a failure of the one test.
  CoSetsSegElement& Component(int32_t sequence, int32_t position, int32_t component) {
    auto& composite = dynamic_cast<CoSetsComposite&>(Pos(sequence, position));
    CoSetsSegElement* c = composite.GetElementByPosition(component);
    if (!c) throw std::runtime_error("no component");
    return *c;
  }
};

// Reports in order, as "number:first argument".
std::vector<std::string> ReportList(const FakeHost& host) {
  std::vector<std::string> out;
  for (const Report& r : host.reports)
    out.push_back(std::to_string(r.number) + ":" + (r.args.empty() ? "" : r.args[0]));
  return out;
}

// Looks at the first record of the code table. An empty table leaves record null, and dynamic_cast
// of null is null, so it counts as not parsed, as does a first record of another type.
bool CodesAreParsed(const CediStandardExchangeFormat& doc) {
  CoObject* record = nullptr;
  if (!doc.GetCodeTable()) return false;
  doc.GetCodeTable()->GetByNum(1, &record);
  return dynamic_cast<CoCode*>(record) != nullptr;
}

}  // namespace

TEST(SefSetsMatch, ReferencesGetTheirSegmentsAndElementPositions) {
  Loaded l(SetsFixture());
  ASSERT_GE(l.status, 0);
  ASSERT_NE(l.set, nullptr);
  for (int32_t n = 1; n <= 6; ++n) EXPECT_NE(l.Ref(n).GetDefinition(), nullptr) << n;
  EXPECT_EQ(l.Ref(1).GetElementCount(), 2);
  EXPECT_EQ(l.Ref(2).GetElementCount(), 5);
  EXPECT_EQ(l.Ref(4).IsCompositeElement(4), 1);
  EXPECT_EQ(l.Ref(4).IsCompositeElement(3), 0);

  // BEG with mask 1 (.#@M.[2:5].).
  struct Row {
    int32_t position;
    const char* id;
    const char* mark;
    const char* words;
    const char* requirement;
    int32_t minimum, maximum;
  };
  // The mask is read from left to right, one mark for one position: "." for 1, "#" for 2, "@" with
  // its requirement M for 3, "." with the lengths [2:5] for 4, and "." for 5.
  const Row rows[] = {
      {1, "353", ".", "USED", "M", 2, 2},
      {2, "92", "#", "NOT USED", "M", 2, 2},
      {3, "324", "@", "MUST USE", "M", 1, 22},
      {4, "328", ".", "USED", "", 2, 5},  // the mask's lengths win over the reference's 1:10
      {5, "373", ".", "USED", "M", 8, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.position);
    CoSetsElementObj& p = l.Pos(2, r.position);
    EXPECT_EQ(p.GetElementId(), r.id);
    EXPECT_EQ(p.GetUserRequirementMark(), r.mark);
    EXPECT_EQ(p.GetUserRequirement(), r.words);
    EXPECT_EQ(p.GetRequirementField(), r.requirement);
    EXPECT_EQ(p.GetMinimumLength(), r.minimum);
    EXPECT_EQ(p.GetMaximumLength(), r.maximum);
    EXPECT_EQ(p.GetOrdinalNumber(), r.position);
    EXPECT_EQ(p.GetKindNumber(), 0);
  }
  // The requirement field of position 4 is empty; GetRequirement reads that as "O", while
  // GetRequirementField gives the field as it stands.
  EXPECT_EQ(l.Pos(2, 4).GetRequirement(), "O");
  // Without the mask the definition's own values show: "!" is must use.
  CoSetsSegment& st = l.Ref(1);
  EXPECT_EQ(st.GetMask(), 0);
  EXPECT_EQ(l.Pos(1, 2).GetMinimumLength(), 4);
  EXPECT_EQ(l.Pos(1, 2).GetMaximumLength(), 9);

  // REF with mask 2: its composite position takes mask 1 of C040.
  CoSetsElementObj& c040 = l.Pos(4, 4);
  EXPECT_EQ(c040.GetKindNumber(), 1);
  EXPECT_EQ(c040.GetCompositeMask(), 1);
  EXPECT_EQ(l.Pos(4, 3).GetUserRequirement(), "NOT USED");
  auto& composite = dynamic_cast<CoSetsComposite&>(c040);
  ASSERT_EQ(composite.GetCount(), 4);
  EXPECT_EQ(l.Component(4, 4, 1).GetUserRequirement(), "USED");
  EXPECT_EQ(l.Component(4, 4, 2).GetUserRequirement(), "NOT USED");
  EXPECT_EQ(l.Component(4, 4, 2).GetElementId(), "127");
  EXPECT_EQ(l.Component(4, 4, 2).GetParentComposite(), &composite);
  EXPECT_EQ(l.Component(4, 4, 3).GetElementId(), "128");
  EXPECT_EQ(l.Component(4, 4, 3).GetRequirementField(), "");

  // REF with mask 3 of a segment that has two: no mask applies.
  EXPECT_EQ(l.Ref(5).GetMask(), 0);
  EXPECT_EQ(l.Pos(5, 3).GetUserRequirementMark(), "");
  EXPECT_EQ(dynamic_cast<CoSetsComposite&>(l.Pos(5, 4)).GetCompositeMask(), 0);
  EXPECT_EQ(l.Component(5, 4, 2).GetUserRequirement(), "USED");

  // An element position's own user requirement words.
  CoSetsElementObj& p = l.Pos(5, 2);
  EXPECT_EQ(p.SetUserRequirement("INHERIT"), 0);
  EXPECT_EQ(p.GetUserRequirementMark(), ".");
  EXPECT_EQ(p.SetUserRequirement("RECOMMENDED"), 0);
  EXPECT_EQ(p.GetUserRequirementMark(), "$");
  // Dropping the reports of the load leaves just the one from the refused word. A refused word
  // returns a negative status and keeps the earlier mark "$".
  l.d.host->reports.clear();
  EXPECT_LT(p.SetUserRequirement("MAYBE"), 0);
  EXPECT_EQ(p.GetUserRequirementMark(), "$");
  EXPECT_EQ(ReportList(*l.d.host), (std::vector<std::string>{"12584:MAYBE"}));
}

TEST(SefSetsMatch, TextsAttachAtEveryLevel) {
  Loaded l(SetsFixture());
  ASSERT_GE(l.status, 0);
  EXPECT_EQ(l.set->GetText("name or title"), "Purchase order");
  EXPECT_EQ(l.set->GetDescription(), "Purchase order");
  EXPECT_EQ(l.set->GetTextCount(), 1);  // the second text of a kind is not added
  EXPECT_EQ(l.Ref(2).GetText("name or title"), "BEG name");
  EXPECT_EQ(l.Pos(2, 1).GetText("name or title"), "Purpose code name");
  EXPECT_EQ(l.Pos(2, 1).GetDescription(), "Purpose code name");
  EXPECT_EQ(l.Pos(4, 4).GetText("level 1 note"), "composite note");
  EXPECT_EQ(l.Component(4, 4, 2).GetText("level 1 note"), "component note");
  EXPECT_EQ(l.Component(4, 4, 1).GetTextCount(), 0);

  // The key goes down a level with each "~": set, reference, position, component. 850~4~4 ends at
  // a composite position and 850~4~4~2 at its second component, and the text object tells the two
  // apart.
  auto* texts = l.d->GetTextSetsTable();
  EXPECT_TRUE(texts->GetTextObject("850~4~4,0")->IsCompositeText());
  EXPECT_TRUE(texts->GetTextObject("850~4~4~2,0")->IsSubElementText());

  // What nothing takes is reported, after the reason where there is one.
  std::vector<std::string> reports = ReportList(*l.d.host);
  // std::search wants the run as neighbours in this order, so a pair holds only if the reason
  // comes directly before the text's own 12501.
  auto has = [&](const std::vector<std::string>& run) {
    return std::search(reports.begin(), reports.end(), run.begin(), run.end()) != reports.end();
  };
  EXPECT_TRUE(has({"12501:no such reference"}));
  EXPECT_TRUE(has({"12547:no such position", "12501:no such position"}));
  EXPECT_TRUE(has({"12549:no such component", "12501:no such component"}));
  EXPECT_TRUE(has({"12548:below a composite without a component", "12501:below a composite without a component"}));
  for (const std::string& r : reports) EXPECT_EQ(r.find("another set"), std::string::npos);
  EXPECT_EQ(l.d.host->CountSevere(), 0);
}

TEST(SefSetsMatch, CodeTextsAttachToTheCodeSeenFromThePosition) {
  Loaded l(SetsFixture());
  ASSERT_GE(l.status, 0);
  // A raw .CODES section has no code objects, so the position has no values to hang a text on; the
  // test is skipped instead of failed.
  if (!CodesAreParsed(*l.d.doc)) GTEST_SKIP() << "the .CODES section is kept raw in this build";
  CoSegCodeObj* views = l.Pos(2, 1).GetCodeList();
  ASSERT_NE(views, nullptr);
  EXPECT_TRUE(views->IsSetContext());
  CoSegCodePartObj* part = views->GetPartition(1);
  ASSERT_NE(part, nullptr);
  CoSegCodeValueObj* value = part->FindValue("00");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetText("level 1 note"), "code note");
  // Behind a plain element the fourth part of the key is a code value, here 00, and not a
  // component number as in 850~4~4~2.
  EXPECT_TRUE(l.d->GetTextSetsTable()->GetTextObject("850~2~1~00~1,0")->IsCodeInElementText());
  // A code that the list lacks: the code's report, then the text's, once.
  std::vector<std::string> reports = ReportList(*l.d.host);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "12546:99"), 1);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "12501:code that is not there"), 1);
}

TEST(SefSetsMatch, ValueListsBySetPathsAndDictionaryPaths) {
  Loaded l(SetsFixture());
  ASSERT_GE(l.status, 0);
  auto& beg4 = dynamic_cast<CoSetsSegElement&>(l.Pos(2, 4));
  ASSERT_NE(beg4.GetValueList(), nullptr);
  EXPECT_EQ(beg4.GetValueList()->GetName(), "V1");
  ASSERT_NE(l.Component(4, 4, 1).GetValueList(), nullptr);
  // A set path reaches a single place: 850/4///4-1 gives V1 to component 1 of reference 4, and
  // neither its neighbour nor the same component in reference 5 takes it.
  EXPECT_EQ(l.Component(4, 4, 2).GetValueList(), nullptr);
  EXPECT_EQ(l.Component(5, 4, 1).GetValueList(), nullptr);
  // The path ///353/ has no set part, so its list lands on the element record in the dictionary,
  // not on a place in a set.
  CoElement* e353 = ElementTableOf(l.d.doc.get())->GetElement("353");
  ASSERT_NE(e353->GetValueList(), nullptr);
  EXPECT_EQ(e353->GetValueList()->GetName(), "V1");
  EXPECT_EQ(ElementTableOf(l.d.doc.get())->GetElement("127")->GetValueList(), nullptr);
  // Set positions of the wrong kind or missing places take nothing, and a
  // list that is not there is no report.
  EXPECT_EQ(l.d.host->CountSevere(), 0);

  auto* refs = dynamic_cast<CoValRefsTable*>(l.d->GetValRefsTable());
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ(refs->Count(), 7);
  CoValRef* ref = nullptr;
  refs->GetValRef("850/4///4-1", &ref);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetOrdinalPath(), "Transaction Set 850 Ordinal 4, Element Ordinal 4, Sub-Element Ordinal 1");
}

TEST(SefSetsMatch, ValueListForAnElementThatIsNotThereIsReported) {
  std::vector<std::string> lines = SetsFixture();
  // Inserting before .OBJVARS adds the line to the end of the section in front of it. A dictionary
  // path to an absent element is reported, while a set path to an absent place raises nothing
  // severe.
  lines.insert(std::find(lines.begin(), lines.end(), ".OBJVARS"), "///999/=V1");
  Loaded l(lines, "sets_valref_missing.sef");
  ASSERT_GE(l.status, 0);
  EXPECT_EQ(l.d.host->CountReports(12196), 1);
}

TEST(SefSetsMatch, SemanticReferencesFindTheirPlaces) {
  Loaded l(SetsFixture());
  ASSERT_GE(l.status, 0);
  auto* semrefs = dynamic_cast<CoSemRefsTable*>(l.d->GetSemRefsTable());
  ASSERT_NE(semrefs, nullptr);
  EXPECT_EQ(semrefs->Count(), 5);
  // Keys hold the path in comma-separated fields, starting with set and reference ordinal. An
  // element position stands alone in the fifth field. For a composite its position is in the
  // fourth, with the component, if one is meant, in the fifth. Both empty mean the reference
  // itself.
  CoSemRef* onElement = semrefs->GetSemanticReference("850,4,,,2,");
  CoSemRef* onReference = semrefs->GetSemanticReference("850,3,,,,");
  CoSemRef* onComponent = semrefs->GetSemanticReference("850,4,,4,2,");
  CoSemRef* onComposite = semrefs->GetSemanticReference("850,4,,4,,");
  // All four have to be found first: with a null on this side, a place that got no rule would
  // compare equal below.
  ASSERT_TRUE(onElement && onReference && onComponent && onComposite);
  EXPECT_EQ(l.Pos(4, 2).GetSemanticReference(), onElement);
  EXPECT_EQ(l.Ref(3).GetSemanticReference(), onReference);
  EXPECT_EQ(l.Component(4, 4, 2).GetSemanticReference(), onComponent);
  EXPECT_EQ(l.Pos(4, 4).GetSemanticReference(), onComposite);
  EXPECT_EQ(l.Ref(4).GetSemanticReference(), nullptr);

  // USAGE with the object variable A = Y: reference 4 becomes not used.
  auto* vars = dynamic_cast<CoObjVarsTable*>(l.d->GetObjVarsTable());
  ASSERT_NE(vars, nullptr);
  // Status 0 comes back both when the condition does not hold and when the rule acts, so the user
  // requirement of the reference has to show which it was.
  EXPECT_EQ(onElement->ApplySemanticRule(), 0);
  EXPECT_EQ(l.Ref(4).GetUserRequirement(), "USED");
  vars->GetObjectVariable("A")->SetValue("Y");
  EXPECT_EQ(onElement->ApplySemanticRule(), 0);
  EXPECT_EQ(l.Ref(4).GetUserRequirement(), "NOT USED");
  // The mark is still ".", so the result of the rule shows in the words and not in the stored
  // mark.
  EXPECT_EQ(l.Ref(4).GetUserRequirementMark(), ".");
}

TEST(SefSetsMatch, MissingSegmentStopsThatSetsPass) {
  std::vector<std::string> lines = SetsFixture();
  // The "=" in the prefix limits this to the set's own line; lines such as 850~2 or 850/4 stay as
  // they are.
  for (std::string& line : lines)
    if (line.rfind("850=", 0) == 0) line = "850=[ST,M][XYZ][BEG*1,M][SE,M]";
  lines.insert(std::find(lines.begin(), lines.end(), ".SEGS"), "855=[ST][SE]");
  Loaded l(lines, "sets_missing_segment.sef");
  ASSERT_GE(l.status, 0);
  EXPECT_EQ(ReportList(*l.d.host)[0], "12451:XYZ");
  EXPECT_EQ(l.d.host->reports[0].args, (std::vector<std::string>{"XYZ", "850"}));
  EXPECT_NE(l.Ref(1).GetDefinition(), nullptr);
  // BEG is in the dictionary, yet reference 3 gets no definition, because the pass ends at XYZ,
  // reference 2; ST before it keeps its link. Without a definition a reference has 0 elements.
  EXPECT_EQ(l.Ref(2).GetDefinition(), nullptr);
  EXPECT_EQ(l.Ref(3).GetDefinition(), nullptr);
  EXPECT_EQ(l.Ref(3).GetElementCount(), 0);
  // Another set has its own pass.
  CoSets* other = TransactionsetTableOf(l.d.doc.get())->GetTransactionset("855");
  EXPECT_NE(other->GetSegmentReferenceByNum(2)->GetDefinition(), nullptr);
}

TEST(SefSetsMatch, SavedGuidelineReadsBackToTheSameModel) {
  Loaded first(SetsFixture());
  ASSERT_GE(first.status, 0);
  const std::string saved = SetsTempFile("sets_fixture_saved.sef", {});
  ASSERT_GE(first.d->SaveToFile(saved), 0);
  // The empty file just gets a Loaded built; the saved one is then read into the same document.
  // set still dates from the first load, so this test keeps to the dumps.
  Loaded second(std::vector<std::string>{}, "unused.sef");
  second.status = second.d.Load(saved);
  ASSERT_GE(second.status, 0);
  EXPECT_EQ(DumpModel(*second.d.doc), DumpModel(*first.d.doc));

  // The lines of these sections come back as written (a mask that the
  // segment lacks was dropped by matching).
  std::string text;
  ASSERT_TRUE(ReadWholeFile(saved, text));
  for (const char* line : {"850=^[ST,M][BEG*1,M]{:10[N1][REF*2]}[REF][SE,M]", "850/4///4-1=V1", "///353/=V1",
                           "850/2///2=B", "850/4///2=[A'Y'EQ:USAGE:1:]", "850/4///4-=[A'1'NE:APPVALUE:V1:]"})
    EXPECT_NE(text.find(std::string(line) + "\r\n"), std::string::npos) << line;
}

TEST(SefSetsMatch, PlacesAreFoundByOrdinalAndKeptOverASave) {
  // BEG has the ordinal 20, the references after it 21 to 24.
  std::vector<std::string> lines;
  for (const std::string& line : SetsFixture()) {
    // Paths such as 850/4 use ordinals that no longer exist once BEG moves to 20. Texts among
    // these lines would miss and upset the single 12501 expected below.
    if (line.rfind("850", 0) == 0 && line != "850=^[ST,M][BEG*1,M]{:10[N1][REF*2]}[REF*3][SE,M]") continue;
    lines.push_back(line == "850=^[ST,M][BEG*1,M]{:10[N1][REF*2]}[REF*3][SE,M]"
                        ? "850=^[ST,M][BEG*1@20,M]{:10[N1][REF*2]}[REF*3][SE,M]"
                        : line);
    if (line == ".VALREFS") lines.push_back("850/20///4=V1");
    if (line == ".SEMREFS") lines.push_back("850/21///=[A'Y'EQ:USAGE:2:]");
    if (line == ".TEXT,SETS") {
      lines.push_back("850~20,3,BEG by its ordinal");
      lines.push_back("850~2,3,no reference has ordinal 2");
      lines.push_back("850~22~4~2,0,component of the REF at 22");
    }
  }
  Loaded l(lines, "sets_by_ordinal.sef");
  ASSERT_GE(l.status, 0);
  ASSERT_NE(l.set, nullptr);
  // Ref still takes the sequence: reference 2 has ordinal 20, reference 3 has 21 and reference 4,
  // the REF in the loop, has 22. So the text at 850~22~4~2 is found at Component(4, 4, 2).
  EXPECT_EQ(l.Ref(2).GetOrdinal(), 20);
  EXPECT_EQ(l.Ref(3).GetOrdinal(), 21);
  EXPECT_EQ(l.Ref(2).GetText("name or title"), "BEG by its ordinal");
  EXPECT_EQ(l.Component(4, 4, 2).GetText("level 1 note"), "component of the REF at 22");
  EXPECT_EQ(dynamic_cast<CoSetsSegElement&>(l.Pos(2, 4)).GetValueList()->GetName(), "V1");
  auto* semrefs = dynamic_cast<CoSemRefsTable*>(l.d->GetSemRefsTable());
  EXPECT_EQ(l.Ref(3).GetSemanticReference(), semrefs->GetSemanticReference("850,21,,,,"));
  EXPECT_EQ(l.d.host->CountReports(12501), 1);

  // Saved and read again, the ordinals and so every place stay.
  const std::string saved = SetsTempFile("sets_by_ordinal_saved.sef", {});
  ASSERT_GE(l.d->SaveToFile(saved), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(saved, text));
  // Just the given @20 is written; the references after it count on from 20 and get the same
  // ordinals when read back.
  EXPECT_NE(text.find("850=^[ST,M][BEG*1@20,M]{:10[N1][REF*2]}[REF][SE,M]\r\n"), std::string::npos);
  Loaded again(std::vector<std::string>{}, "unused2.sef");
  ASSERT_GE(again.d.Load(saved), 0);
  again.set = TransactionsetTableOf(again.d.doc.get())->GetTransactionset("850");
  ASSERT_NE(again.set, nullptr);
  EXPECT_EQ(DumpModel(*again.d.doc), DumpModel(*l.d.doc));
  EXPECT_EQ(again.Ref(2).GetText("name or title"), "BEG by its ordinal");
}

TEST(SefSetsMatch, TextsSetByKindAreKeyedToTheirPlace) {
  Loaded l(SetsFixture());
  ASSERT_GE(l.status, 0);
  CoTextSetsTable* texts = l.d->GetTextSetsTable();
  const int32_t before = texts->Count();
  l.set->SetText("name or title", "Renamed");
  EXPECT_EQ(texts->GetTextObject("850,0")->GetText(), "Renamed");
  l.set->SetText("purpose", "P1");
  l.Ref(2).SetText("segment note", "N1");
  l.Pos(2, 3).SetText("level 2 note", "L2");
  l.Pos(4, 4).SetText("name or title", "CN");
  l.Component(4, 4, 3).SetText("name or title", "C3");
  l.set->SetText("no such kind", "x");
  // Five calls add a text: purpose, segment note, level 2 note and the two names. Renaming
  // replaces the text under 850,0, and the unknown kind adds nothing.
  EXPECT_EQ(texts->Count(), before + 5);
  EXPECT_EQ(l.set->GetText("purpose"), "P1");
  EXPECT_EQ(l.Ref(2).GetText("segment note"), "N1");
  EXPECT_EQ(l.Pos(2, 3).GetText("level 2 note"), "L2");
  EXPECT_EQ(l.Pos(4, 4).GetText("name or title"), "CN");
  EXPECT_EQ(l.Component(4, 4, 3).GetText("name or title"), "C3");
  // The number after the comma is the kind, and its meaning depends on the level: "name or title"
  // is 0 for a set, 3 for a reference and 2 for a position or component, while 1 is the segment
  // note on a reference and the level 2 note on a position.
  for (const char* key : {"850,2", "850~2,1", "850~2~3,1", "850~4~4,2", "850~4~4~3,2"})
    EXPECT_NE(texts->GetTextObject(key), nullptr) << key;

  // Saved and read again, each text is back at its place.
  const std::string saved = SetsTempFile("sets_texts_set.sef", {});
  ASSERT_GE(l.d->SaveToFile(saved), 0);
  Loaded again(std::vector<std::string>{}, "unused3.sef");
  ASSERT_GE(again.d.Load(saved), 0);
  again.set = TransactionsetTableOf(again.d.doc.get())->GetTransactionset("850");
  EXPECT_EQ(again.set->GetText("name or title"), "Renamed");
  EXPECT_EQ(again.set->GetText("purpose"), "P1");
  EXPECT_EQ(again.Ref(2).GetText("segment note"), "N1");
  EXPECT_EQ(again.Pos(2, 3).GetText("level 2 note"), "L2");
  EXPECT_EQ(again.Pos(4, 4).GetText("name or title"), "CN");
  EXPECT_EQ(again.Component(4, 4, 3).GetText("name or title"), "C3");
}
