// The document object as the front ends drive it: created by ProgID from a
// client that never linked it, over the registered engine, on corpus
// interchanges and damaged copies of them.
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>

#include "DocumentClient.h"
#include "platform/base/text.h"
#include "platform/module/module.h"

namespace doctest {
namespace {

namespace fs = std::filesystem;

// The interchanges and the guidelines Load pairs with them, one X12 and one EDIFACT. They are
// shared inputs: tests that write go through a copy made under Temp, so these stay as they are.
const std::string kInvoice = kCorpus + "/edi/x12/simple810.edi";
const std::string kInvoiceGuide = kCorpus + "/sef/eidx/ain4010x.sef";
const std::string kEdifact = kCorpus + "/edi/edifact/invoic_d97b.edi";
const std::string kEdifactGuide = kEngineFixtures + "/invoic_d97b.sef";

// Builds a path and creates nothing. The same name gives the same path on each call, so a file
// left by an earlier run can be in the way; the copies below pass overwrite_existing for that
// reason.
std::string Temp(const std::string& name) { return std::string(getenv("TOLVEX_TEST_TMP")) + "/" + name; }

// Binary mode keeps line ends byte for byte. The stream is a temporary, so the file is flushed and
// closed when the statement ends and a Load on the next line reads it whole.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Googletest builds a new fixture object for each test, so options, lists and terminators put on
// one test's document object are not seen through another's.
class ClientDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    // Must come before the creation below, which finds the class through its ProgID. A fatal
    // assertion here skips the test body.
    ASSERT_TRUE(RegisterServers());
    ASSERT_TRUE(document.CreateDispatch(kDocumentProgId));
    recorder = ole::MakeObject<Recorder>();
    // As the front ends advise: the connection holds no reference.
    ASSERT_EQ(ole::ConnectionAdvise(document.get(), kDocumentEventsIid, recorder.get(), false, &cookie), S_OK);
  }
  void TearDown() override {
    // The connection does not keep the recorder alive, so it is cut while the recorder and the
    // document still exist, with the same false flag and the cookie from SetUp. The document is
    // released before unused libraries are freed, since a live object keeps its library in use.
    ole::ConnectionUnadvise(document.get(), kDocumentEventsIid, recorder.get(), false, cookie);
    document.ReleaseDispatch();
    ole::FreeUnusedLibraries();
  }
  // The file manager's order: method 21, the guideline, the load.
  int32_t Load(const std::string& file, const std::string& sef) {
    // Clearing first means a test that loads several times sees the events of its last load alone.
    recorder->events.clear();
    document.Call<int32_t>(kDocBeforeLoad);
    // The returned object is wrapped and dropped within the statement; what counts for the load is
    // the guideline now selected in the document.
    DispatchDriver(document.Call<ComPtr<ole::Dispatch>>(kDocUseGuideline, sef, int32_t(0)));
    // The tests expect 1 for a completed load and 0 for a missing file. Callers with damaged input
    // or stop codes ignore the result and look at the events or segments.
    return document.Call<int32_t>(kDocLoad, file);
  }
  // Collects the segments in file order, so segment n of the file is at position n - 1. The
  // next-segment member takes no argument: the place in the walk is kept by the document, and
  // asking for the first segment starts it over. A null object ends the loop, and an empty
  // document gives an empty vector.
  std::vector<DispatchDriver> Segments() {
    std::vector<DispatchDriver> out;
    for (DispatchDriver s(document.Get<ComPtr<ole::Dispatch>>(kDocFirstSegment)); s;
         s = DispatchDriver(document.Get<ComPtr<ole::Dispatch>>(kDocNextSegment)))
      out.push_back(s);
    return out;
  }
  // Lists one level without descending: the contents of a loop show up as the tag that opens it.
  // The position lives in the cursor, and a null object marks the end.
  static std::vector<std::string> Tags(DispatchDriver cursor) {
    std::vector<std::string> tags;
    for (DispatchDriver s(cursor.Call<ComPtr<ole::Dispatch>>(kCursorFirst)); s;
         s = DispatchDriver(cursor.Call<ComPtr<ole::Dispatch>>(kCursorNext)))
      tags.push_back(s.Get<std::string>(kSegTag));
    return tags;
  }
  // The cursor over a header's content.
  static DispatchDriver ContentCursor(DispatchDriver& segment, tolvex::DispId content) {
    // Two calls are needed: the first gets the content object, the second turns it into a cursor
    // when handed back as an argument. For a segment that holds nothing, the resulting cursor must
    // give null at once, which the recursive walk below relies on.
    DispatchDriver c(segment.Call<ComPtr<ole::Dispatch>>(content));
    return DispatchDriver(segment.Call<ComPtr<ole::Dispatch>>(kSegCursor, Variant(c.get())));
  }
  // The index of the segment an event is about (the info that follows it).
  int32_t IndexAfter(size_t event) const {
    // The size check comes first, so asking about the last event does not read past the end. The
    // result is -1 when nothing follows, or when what follows is not a segment index.
    const auto& events = recorder->events;
    return event + 1 < events.size() && events[event + 1].id == kEventNotifyInfo &&
                   events[event + 1].a == kInfoSegmentIndex
               ? events[event + 1].b
               : -1;
  }
  int32_t TypeAt(int32_t index) {
    // A null segment becomes -1, so a wrong index shows as a failed comparison instead of a call
    // on a null object.
    DispatchDriver s(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, index));
    return s ? s.Get<int32_t>(kSegType) : -1;
  }

  DispatchDriver document;
  ComPtr<Recorder> recorder;
  // Filled in by the advise in SetUp and handed back in TearDown to name the connection to cut.
  uint32_t cookie = 0;
};

TEST_F(ClientDocument, TheClassesAreRegisteredAndAnswerTheirFolderAndVersion) {
  ole::Guid clsid;
  EXPECT_EQ(ole::CLSIDFromProgID(kDocumentProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, kDocumentClsid);
  EXPECT_EQ(document.Get<Variant>(kDocInfo, int16_t(kInfoVersion)).ToString(), kDocumentVersion);
  // The same as the library's file version, which the about boxes show.
  const auto block = tolvex::FileVersion(kBin + "/Tolvex_Document.so");
  ASSERT_TRUE(block);
  const auto translation = tolvex::QueryTranslation(*block);
  ASSERT_TRUE(translation);
  char key[64];
  // The high 16 bits are printed first, then the low 16, each padded to four hex digits:
  // 0x040904B0 would give 040904b0 between the two names. The finished key has 36 characters, well
  // within the buffer.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", *translation >> 16, *translation & 0xFFFF);
  // A missing entry becomes an empty text and fails the comparison, rather than throwing.
  EXPECT_EQ(tolvex::QueryStringValue(*block, key).value_or(""), kDocumentVersion);
  // The about box: the component by its class id, run, its folder.
  DispatchDriver folder;
  ASSERT_TRUE(folder.CreateDispatch(kFolderClsid));
  EXPECT_EQ(ole::OleRun(folder.get()), S_OK);
  // The folder is expected with its closing slash, which lets the next check append the file name
  // directly.
  EXPECT_EQ(folder.Get<Variant>(kDocInfo, int16_t(kInfoFolder)).ToString(), kBin + "/");
  EXPECT_TRUE(fs::exists(folder.Get<Variant>(kDocInfo, int16_t(kInfoFolder)).ToString() + "Tolvex_Document.so"));
}

// A load fires the unit events with the keys and counts of the file, each
// followed by the index of its segment, inside a progress from 0 to 100.
TEST_F(ClientDocument, ALoadFiresTheUnitEventsWithKeysAndCounts) {
  struct Case {
    std::string file, sef;
  } cases[] = {{kInvoice, kInvoiceGuide},
               {kEdifact, kEdifactGuide},
               {kCorpus + "/edi/x12/simple997-multiple-interchanges.edi", kCorpus + "/sef/eidx/afa4010x.sef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Load(c.file, c.sef), 1);
    // The expected events are worked out from a separate split of the raw file, so the document's
    // own counting is not used to check itself.
    const std::vector<FileSegment> split = SplitFile(Slurp(c.file));
    const bool x12 = split.front().tag == "ISA";
    // What the file says, unit by unit, as the events must tell it.
    std::vector<std::pair<int32_t, std::string>> expected;
    // These outlive the loop step because a trailer's event repeats the key of the header that
    // opened the unit: SE is told with the key built at ST.
    std::string interchangeKey, groupKey, setKey;
    int32_t groups = 0, sets = 0, segments = 0;
    for (const FileSegment& s : split) {
      const auto& e = s.elements;
      // Counted before the tag is looked at, so the trailer is included. ST sets the count back to
      // 1 for itself; ST, BIG, SE therefore gives 3 when SE is reached.
      ++segments;
      if (s.tag == "ISA" || s.tag == "UNB") {
        // Elements are numbered from 0 after the tag, so e[5] is the sixth element of ISA. The
        // parts are joined by two backslashes. In EDIFACT the sender and receiver may be
        // composites and are cut at the first colon; without a colon, find gives npos and substr
        // keeps the whole value.
        interchangeKey = x12 ? e[5] + "\\\\" + e[7] + "\\\\" + e[12]
                             : e[1].substr(0, e[1].find(':')) + "\\\\" + e[2].substr(0, e[2].find(':')) + "\\\\" + e[4];
        expected.emplace_back(kInterchangeStart, "[INTERCHANGEKEY:" + interchangeKey + "]");
        // The file with several interchanges needs this reset, or the second IEA would be compared
        // with the groups of both.
        groups = sets = 0;
      } else if (s.tag == "GS") {
        groupKey = e[0] + "\\\\" + e[1] + "\\\\" + e[2] + "\\\\" + e[5];
        expected.emplace_back(kFunctionalGroupStart, "[GROUPKEY:" + groupKey + "]");
        sets = 0;
        ++groups;
      } else if (s.tag == "ST" || s.tag == "UNH") {
        // X12 has the set type first, so ST*810*000000002 gives 810 and then 000000002. UNH has
        // the reference first, so its parts are swapped: UNH+00000000000117+INVOIC:D:97B:UN gives
        // INVOIC and then 00000000000117.
        setKey = x12 ? e[0] + "\\\\" + e[1] : e[1].substr(0, e[1].find(':')) + "\\\\" + e[0];
        expected.emplace_back(kTransactionSetStart, "[TRANSACTIONSETKEY:" + setKey + "]");
        segments = 1;
        ++sets;
      } else if (s.tag == "SE" || s.tag == "UNT") {
        expected.emplace_back(kTransactionSetEnd, "[TRANSACTIONSETKEY:" + setKey + "][ACTUALCOUNT:" +
                                                      std::to_string(segments) + "][RECORDEDCOUNT:" + e[0] + "]");
      } else if (s.tag == "GE") {
        expected.emplace_back(kFunctionalGroupEnd, "[GROUPKEY:" + groupKey + "][ACTUALCOUNT:" + std::to_string(sets) +
                                                       "][RECORDEDCOUNT:" + e[0] + "]");
      } else if (s.tag == "IEA" || s.tag == "UNZ") {
        // Read as (x12 || groups) ? groups : sets. An X12 interchange is counted in groups even
        // when there are none; an EDIFACT one without groups is counted in its messages.
        const int32_t units = x12 || groups ? groups : sets;
        expected.emplace_back(kInterchangeEnd, "[INTERCHANGEKEY:" + interchangeKey + "][ACTUALCOUNT:" +
                                                   std::to_string(units) + "][RECORDEDCOUNT:" + e[0] + "]");
      }
    }
    std::vector<std::pair<int32_t, std::string>> told;
    const auto& events = recorder->events;
    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      // Keeps the six start and end notifications. This works because their ids form one unbroken
      // range, and it also guarantees that the subtraction used as an index below stays inside the
      // array.
      if (e.id != kEventNotify || e.a < kTransactionSetStart || e.a > kInterchangeEnd) continue;
      told.emplace_back(e.a, e.text);
      // The event's segment: the header or trailer it is about.
      const int32_t type = TypeAt(IndexAfter(i));
      // The order must follow the ids: set, group and interchange start, then set, group and
      // interchange end. Renumbering the ids means reordering this list.
      const int32_t want[] = {kTypeSetHeader,  kTypeGroupHeader,  kTypeInterchangeHeader,
                              kTypeSetTrailer, kTypeGroupTrailer, kTypeInterchangeTrailer};
      EXPECT_EQ(type, want[e.a - kTransactionSetStart]) << e.text;
    }
    // Compares whole sequences, so a missing, repeated or misplaced event fails as well as a wrong
    // key or count.
    EXPECT_EQ(told, expected);
    // Progress: started, rising from 0 to 100, completed.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().id, kEventProgressStart);
    EXPECT_EQ(events.back().id, kEventProgressComplete);
    // Starting at -1 lets a first update of 0 pass. Equal values in a row are accepted, falling
    // ones are not, and a load without updates leaves -1 and fails the check for 100.
    int32_t last = -1;
    for (const Event& e : events)
      if (e.id == kEventProgressUpdate) {
        EXPECT_GE(e.b, last);
        last = e.b;
      }
    EXPECT_EQ(last, 100);
  }
}

// The walk in file order gives every segment once with its place; the
// levels (file, interchange, group, set, loops) hold each segment once.
TEST_F(ClientDocument, TheSegmentWalkGivesEverySegmentWithItsTypeLoopAndElements) {
  ASSERT_EQ(Load(kInvoice, kInvoiceGuide), 1);
  const std::vector<FileSegment> split = SplitFile(Slurp(kInvoice));
  std::vector<DispatchDriver> segments = Segments();
  ASSERT_EQ(segments.size(), split.size());
  const std::map<std::string, int32_t> types = {{"ISA", kTypeInterchangeHeader}, {"GS", kTypeGroupHeader},
                                                {"ST", kTypeSetHeader},          {"SE", kTypeSetTrailer},
                                                {"GE", kTypeGroupTrailer},       {"IEA", kTypeInterchangeTrailer}};
  // A segment inside a loop reports the loop's id, not its own tag: N3 and N4 answer N1. Tags not
  // listed, such as BIG, are expected to answer an empty id.
  const std::map<std::string, std::string> loops = {{"N1", "N1"},   {"N3", "N1"},   {"N4", "N1"},
                                                    {"IT1", "IT1"}, {"PID", "PID"}, {"ISS", "ISS"}};
  for (size_t i = 0; i < split.size(); ++i) {
    DispatchDriver& s = segments[i];
    const std::string tag = s.Get<std::string>(kSegTag);
    SCOPED_TRACE(std::to_string(i + 1) + " " + tag);
    EXPECT_EQ(tag, split[i].tag);
    EXPECT_EQ(s.Get<int32_t>(kSegLineNumber), split[i].line);
    EXPECT_EQ(s.Get<int32_t>(kSegIndex), static_cast<int32_t>(i + 1));
    EXPECT_EQ(s.Get<int32_t>(kSegType), types.count(tag) ? types.at(tag) : kTypeData);
    EXPECT_EQ(s.Get<std::string>(kSegLoopId), loops.count(tag) ? loops.at(tag) : "");
    // Tells membership from opening: N3 has a loop id but must not claim to start a loop, while N1
    // does both.
    EXPECT_EQ(s.Get<int32_t>(kSegStartsLoop) > 0, tag == "N1" || tag == "IT1" || tag == "PID" || tag == "ISS");
    EXPECT_EQ(s.Get<std::string>(kSegText).substr(0, tag.size()), tag);
    // The values of the file, element by element (the guideline may have more).
    const int32_t count = s.Get<int32_t>(kSegElementCount);
    EXPECT_GE(count, static_cast<int32_t>(split[i].elements.size()));
    for (size_t k = 0; k < split[i].elements.size(); ++k) {
      DispatchDriver element(s.Get<ComPtr<ole::Dispatch>>(kSegElement, static_cast<int32_t>(k + 1)));
      ASSERT_TRUE(element);
      EXPECT_EQ(element.Get<Variant>(kElemValue).ToString(), split[i].elements[k]) << "element " << k + 1;
    }
    // Elements count from 1, so count + 1 is the first index past the end. It must give a null
    // object, not an exception.
    EXPECT_FALSE(s.Get<ComPtr<ole::Dispatch>>(kSegElement, count + 1));
    DispatchDriver byIndex(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, static_cast<int32_t>(i + 1)));
    ASSERT_TRUE(byIndex);
    EXPECT_EQ(byIndex.Get<int32_t>(kSegLineNumber), split[i].line);
  }
  EXPECT_FALSE(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, static_cast<int32_t>(split.size() + 1)));
  EXPECT_FALSE(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, 0));

  // An element of the guideline: id, data type, value.
  DispatchDriver big = segments[3];
  DispatchDriver invoiceNumber(big.Get<ComPtr<ole::Dispatch>>(kSegElement, 2));
  EXPECT_EQ(invoiceNumber.Get<std::string>(kElemId), "76");
  EXPECT_EQ(invoiceNumber.Get<std::string>(kElemDataType), "AN");
  // A simple element still gives a components object, with a count of 0. Compare the EDIFACT test,
  // where a component asked for its own components gives null.
  DispatchDriver none(invoiceNumber.Get<ComPtr<ole::Dispatch>>(kElemComponents));
  ASSERT_TRUE(none);
  EXPECT_EQ(none.Get<int32_t>(kCompCount), 0);

  // The levels as the file tree walks them.
  DispatchDriver first(document.Get<ComPtr<ole::Dispatch>>(kDocFirstSegment));
  // Passing a segment itself, rather than its content, gives a cursor over the level that segment
  // stands in; from ISA that is the top level.
  DispatchDriver top(first.Call<ComPtr<ole::Dispatch>>(kSegCursor, Variant(first.get())));
  EXPECT_EQ(Tags(top), (std::vector<std::string>{"ISA", "IEA"}));
  DispatchDriver isa = first;
  EXPECT_EQ(Tags(ContentCursor(isa, kSegEnvelopeContent)), (std::vector<std::string>{"GS", "GE"}));
  DispatchDriver gs = segments[1];
  EXPECT_EQ(Tags(ContentCursor(gs, kSegEnvelopeContent)), (std::vector<std::string>{"ST", "SE", "ST", "SE"}));
  DispatchDriver st = segments[2];
  // The set's direct content. The three N1 and seven IT1 stand for whole loops, so N3, N4 and PID
  // are absent here and appear one level further down.
  EXPECT_EQ(Tags(ContentCursor(st, kSegContent)),
            (std::vector<std::string>{"BIG", "N1", "N1", "N1", "ITD", "FOB", "IT1", "IT1", "IT1", "IT1", "IT1", "IT1",
                                      "IT1", "TDS", "CAD", "ISS", "CTT"}));
  DispatchDriver n1 = segments[4];
  EXPECT_EQ(Tags(ContentCursor(n1, kSegContent)), (std::vector<std::string>{"N3", "N4"}));
  DispatchDriver it1 = segments[15];
  EXPECT_EQ(Tags(ContentCursor(it1, kSegContent)), (std::vector<std::string>{"PID"}));
  // Every segment stands in exactly one level.
  std::vector<int32_t> seen;
  // A std::function because the lambda calls itself by name. It descends through the same content
  // member at each level, envelopes included, and stops where a segment's cursor is empty.
  std::function<void(DispatchDriver)> walk = [&](DispatchDriver cursor) {
    for (DispatchDriver s(cursor.Call<ComPtr<ole::Dispatch>>(kCursorFirst)); s;
         s = DispatchDriver(cursor.Call<ComPtr<ole::Dispatch>>(kCursorNext))) {
      seen.push_back(s.Get<int32_t>(kSegIndex));
      walk(ContentCursor(s, kSegContent));
    }
  };
  walk(DispatchDriver(first.Call<ComPtr<ole::Dispatch>>(kSegCursor, Variant(first.get()))));
  // Sorting makes the check independent of the visiting order. Against 1 to n, a segment left out
  // or one met in two levels both make the lists differ.
  std::sort(seen.begin(), seen.end());
  std::vector<int32_t> all(split.size());
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(seen, all);

  // The units around a segment, and the file's standard.
  DispatchDriver pid = segments[16];
  ASSERT_EQ(pid.Get<std::string>(kSegTag), "PID");
  // Gives the 1-based index of the header of the unit around a segment, or -1 when the unit or its
  // header is null, as for the group of an ISA.
  auto header = [](DispatchDriver& s, tolvex::DispId unit, tolvex::DispId member) {
    DispatchDriver u(s.Call<ComPtr<ole::Dispatch>>(unit));
    DispatchDriver h(u ? u.Call<ComPtr<ole::Dispatch>>(member) : ComPtr<ole::Dispatch>());
    return h ? h.Get<int32_t>(kSegIndex) : -1;
  };
  EXPECT_EQ(header(pid, kSegInterchange, kInterchangeHeader), 1);
  EXPECT_EQ(header(pid, kSegGroup, kGroupHeader), 2);
  EXPECT_EQ(header(pid, kSegSet, kSetHeader), 3);
  // Position 55 is index 56, the end of the second set. The first set runs from index 3 to 34, so
  // its own header is 35; an answer of 3 would mean the first set was found.
  DispatchDriver secondSe = segments[55];
  ASSERT_EQ(secondSe.Get<std::string>(kSegTag), "SE");
  EXPECT_EQ(header(secondSe, kSegSet, kSetHeader), 35);
  EXPECT_EQ(header(isa, kSegGroup, kGroupHeader), -1);
  DispatchDriver agency(first.Call<ComPtr<ole::Dispatch>>(kSegAgency, Variant(first.get())));
  EXPECT_EQ(agency.Get<int32_t>(kAgencyStandard), kStandardX12);
  // The terminators read back after the load.
  EXPECT_EQ(document.Get<std::string>(kDocElementTerminator), "*");
  EXPECT_EQ(document.Get<std::string>(kDocComponentTerminator), ">");
  // Just the first character is compared, so whatever the document reports after the tilde does
  // not matter.
  EXPECT_EQ(document.Get<std::string>(kDocSegmentTerminator).substr(0, 1), "~");
}

TEST_F(ClientDocument, AnEdifactFileHasNoGroupAndItsCompositesHaveComponents) {
  ASSERT_EQ(Load(kEdifact, kEdifactGuide), 1);
  std::vector<DispatchDriver> segments = Segments();
  const std::vector<FileSegment> split = SplitFile(Slurp(kEdifact));
  ASSERT_EQ(segments.size(), split.size());
  DispatchDriver unb = segments[0];
  EXPECT_EQ(Tags(ContentCursor(unb, kSegEnvelopeContent)), (std::vector<std::string>{"UNH", "UNT"}));
  DispatchDriver agency(unb.Call<ComPtr<ole::Dispatch>>(kSegAgency, Variant(unb.get())));
  EXPECT_EQ(agency.Get<int32_t>(kAgencyStandard), kStandardEdifact);
  DispatchDriver dtm = segments[3];
  ASSERT_EQ(dtm.Get<std::string>(kSegTag), "DTM");
  EXPECT_FALSE(dtm.Call<ComPtr<ole::Dispatch>>(kSegGroup));
  // UNH+00000000000117+INVOIC:D:97B:UN: the message identifier's components.
  DispatchDriver unh = segments[1];
  DispatchDriver identifier(unh.Get<ComPtr<ole::Dispatch>>(kSegElement, 2));
  EXPECT_EQ(identifier.Get<std::string>(kElemId), "S009");
  DispatchDriver components(identifier.Get<ComPtr<ole::Dispatch>>(kElemComponents));
  ASSERT_TRUE(components);
  ASSERT_EQ(components.Get<int32_t>(kCompCount), 4);  // the ones the file has
  // Components count from 1: INVOIC, D, 97B, UN makes 97B the third, and index 5 is the first past
  // the end.
  DispatchDriver date(components.Get<ComPtr<ole::Dispatch>>(kCompItem, 3));
  ASSERT_TRUE(date);
  EXPECT_EQ(date.Get<std::string>(kElemId), "0054");
  EXPECT_EQ(date.Get<Variant>(kElemValue).ToString(), "97B");
  EXPECT_FALSE(components.Get<ComPtr<ole::Dispatch>>(kCompItem, 5));
  // A value holding delimiters: escaped in the text, written and read back.
  const std::string file = Temp("edifact.edi");
  // The test saves over the file it loads, so it works on a copy.
  fs::copy_file(kEdifact, file, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Load(file, kEdifactGuide), 1);
  DispatchDriver bgm(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, 3));
  ASSERT_EQ(bgm.Get<std::string>(kSegTag), "BGM");
  DispatchDriver(bgm.Get<ComPtr<ole::Dispatch>>(kSegElement, 2)).Put(kElemValue, Variant("34+24?59"));
  EXPECT_EQ(bgm.Get<std::string>(kSegText), "BGM+380+34?+24??59+9");
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(file), Variant("")), 1);
  EXPECT_NE(Slurp(file).find("BGM+380+34?+24??59+9'"), std::string::npos) << Slurp(file).substr(0, 200);
  ASSERT_EQ(Load(file, kEdifactGuide), 1);
  // Fetched again, because the old object belongs to the load before the save and would prove
  // nothing about what was read back.
  bgm = DispatchDriver(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, 3));
  EXPECT_EQ(DispatchDriver(bgm.Get<ComPtr<ole::Dispatch>>(kSegElement, 2)).Get<Variant>(kElemValue).ToString(),
            "34+24?59");
  // The component was obtained two loads earlier and must still answer. Components do not nest, so
  // its own list is null.
  EXPECT_FALSE(date.Get<ComPtr<ole::Dispatch>>(kElemComponents));
}

// Damaged copies of the invoice: each damage fires its report with the
// code text and the acknowledgement error of its level.
TEST_F(ClientDocument, DamagedCopiesFireTheirReportsAndAcknowledgements) {
  // A case is one text replacement. The text in from has to occur in the invoice, and its first
  // occurrence is the one changed.
  struct Case {
    const char* name;
    std::string from, to;
    int32_t report;  // kWarning or kSevere
    int32_t ack;     // the acknowledgement event type
  } cases[] = {
      {"set count", "SE*32*000000001", "SE*30*000000001", kWarning, kAckErrorTransactionSet},
      {"group count", "GE*2*1", "GE*3*1", kWarning, kAckErrorGroup},
      {"interchange number", "IEA*1*000000020", "IEA*1*000000021", kWarning, kAckErrorInterchange},
      {"element type", "IT1**16*CA", "IT1**1X*CA", kWarning, kAckErrorElement},
      {"missing segment", "BIG*19971211*00001**A99999-01~\n", "", kWarning, kAckErrorSegment},
  };
  const std::string original = Slurp(kInvoice);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = original;
    const size_t at = text.find(c.from);
    // Without this, a changed corpus file would lead to an undamaged copy being loaded.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    const std::string file = Temp("damaged.edi");
    WriteFile(file, text);
    Load(file, kInvoiceGuide);
    bool reported = false, acknowledged = false;
    const auto& events = recorder->events;
    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.id != kEventNotify) continue;
      // The report and the acknowledgement are separate notifications, looked for independently;
      // their order is not checked.
      if (e.a == c.report && e.text.find("[CODE:") != std::string::npos) reported = true;
      if (e.a == c.ack) {
        acknowledged = true;
        EXPECT_NE(e.text.find("[CODE:"), std::string::npos) << e.text;
        EXPECT_GT(IndexAfter(i), 0);
        if (c.ack == kAckErrorElement) {
          // The element's and the composite's positions follow.
          ASSERT_LT(i + 3, events.size());
          EXPECT_EQ(events[i + 2].a, kInfoElementPosition);
          EXPECT_EQ(events[i + 2].text, "2");
          EXPECT_EQ(events[i + 3].a, kInfoCompositePosition);
        }
      }
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(acknowledged);
  }
  // A severe report: a set the guideline does not define.
  std::string text = original;
  // The number 16 is the length of the text searched for, and the replacement is equally long.
  // Should the text be absent, replace throws and the test fails. The control number is kept,
  // leaving the set type as the sole damage.
  text.replace(text.find("ST*810*000000002"), 16, "ST*811*000000002");
  const std::string file = Temp("undefined.edi");
  WriteFile(file, text);
  Load(file, kInvoiceGuide);
  const std::vector<Event> severe = recorder->Notes(kSevere);
  ASSERT_FALSE(severe.empty());
  EXPECT_NE(severe.front().text.find("[CODE:12368]"), std::string::npos) << severe.front().text;
}

TEST_F(ClientDocument, SuppressedCodesAreNotToldAndStopCodesEndTheLoad) {
  constexpr int32_t kNotUsed = 12567;  // the invoice's ISS is marked not used
  ASSERT_EQ(Load(kInvoice, kInvoiceGuide), 1);
  const size_t all = Segments().size();
  // Looks at the current events when called, so it speaks of the latest Load. The code is compared
  // as the number the notification carries, not through its text.
  auto told = [&] {
    for (const Event& e : recorder->events)
      if (e.id == kEventNotify && e.b == kNotUsed) return true;
    return false;
  };
  EXPECT_TRUE(told());
  document.Put(kDocInfo, int16_t(kInfoSuppressedCodes), Variant("12469," + std::to_string(kNotUsed)));
  EXPECT_EQ(document.Get<Variant>(kDocInfo, int16_t(kInfoSuppressedCodes)).ToString(), "12469,12567");
  Load(kInvoice, kInvoiceGuide);
  EXPECT_FALSE(told());
  // Suppressing silences the report but must not change what is read.
  EXPECT_EQ(Segments().size(), all);
  // The suppressed list is emptied first, because the same code is now used as a stop code and the
  // test expects it to be told before the load ends early.
  document.Put(kDocInfo, int16_t(kInfoSuppressedCodes), Variant(""));
  document.Put(kDocInfo, int16_t(kInfoStopCodes), Variant(std::to_string(kNotUsed)));
  Load(kInvoice, kInvoiceGuide);
  EXPECT_TRUE(told());
  EXPECT_LT(Segments().size(), all);
  // Stop on warnings does the same.
  document.Put(kDocInfo, int16_t(kInfoStopCodes), Variant(""));
  document.Put(kDocOption, int16_t(kOptStopOnWarnings), int16_t(1));
  Load(kInvoice, kInvoiceGuide);
  EXPECT_LT(Segments().size(), all);
  document.Put(kDocOption, int16_t(kOptStopOnWarnings), int16_t(0));
  // Settings stay on the document from one load to the next. With all of them put back, a full
  // load shows that the earlier stops left nothing behind.
  Load(kInvoice, kInvoiceGuide);
  EXPECT_EQ(Segments().size(), all);
}

TEST_F(ClientDocument, AnUpperCasedPathIsFoundAndAMissingFileIsSevere) {
  const std::string folder = Temp("Mixed Case");
  fs::create_directories(folder);
  fs::copy_file(kInvoice, folder + "/invoice.edi", fs::copy_options::overwrite_existing);
  // The whole path is upper-cased, so the folders above the file have to be matched without regard
  // to case too, not just the file name.
  const std::string upper = tolvex::ToUpper(folder + "/invoice.edi");
  EXPECT_EQ(Load(upper, kInvoiceGuide), 1);
  EXPECT_EQ(Segments().size(), SplitFile(Slurp(kInvoice)).size());
  // The file manager saves under the path it loaded: the file read.
  DispatchDriver(DispatchDriver(document.Call<ComPtr<ole::Dispatch>>(kDocSegmentByIndex, 4))
                     .Get<ComPtr<ole::Dispatch>>(kSegElement, 2))
      .Put(kElemValue, Variant("UPPER-1"));
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(upper), Variant("")), 1);
  EXPECT_NE(Slurp(folder + "/invoice.edi").find("*UPPER-1*"), std::string::npos);
  // Counts the folder's entries. A save that took the upper-cased name literally here would leave
  // a second file beside invoice.edi.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(Load(folder + "/missing.edi", kInvoiceGuide), 0);
  EXPECT_FALSE(recorder->Notes(kSevere).empty());
  // A failed load must not leave the segments of the previous one in place.
  EXPECT_TRUE(Segments().empty());
}

// A sink that calls back during a load: reading is allowed, another load or
// a write is refused and the one running goes on.
TEST_F(ClientDocument, ASinkMayCallBackButNotLoadAgainDuringALoad) {
  class CallingBack : public Recorder {
   public:
    explicit CallingBack(DispatchDriver* d) : document(d) {}
    void Told(int32_t type) {
      if (type != kTransactionSetEnd || done) return;
      // Set before the calls back into the document, so notifications that arrive during them or
      // later are ignored and the attempt is made once.
      done = true;
      first = DispatchDriver(document->Get<ComPtr<ole::Dispatch>>(kDocFirstSegment)).Get<std::string>(kSegTag);
      try {
        document->Call<int32_t>(kDocLoad, kEdifact);
      } catch (const ole::DispatchException& e) {
        // The code stays 0 if the call is not refused, so a load that is let through fails the
        // comparison with kBusyError.
        refused = e.code();
      }
      try {
        document->Call<int32_t>(kDocWrite, Variant(Temp("during.edi")), Variant(""));
      } catch (const ole::DispatchException& e) {
        writeRefused = e.code();
      }
    }
    // A plain pointer to the fixture's driver, which outlives the connection. It takes no
    // reference on the document, so document and sink do not hold each other.
    DispatchDriver* document;
    bool done = false;
    std::string first;
    int32_t refused = 0, writeRefused = 0;
  };
  auto sink = ole::MakeObject<CallingBack>(&document);
  // The raw pointer is captured on purpose: a ComPtr stored in the sink's own member would make
  // the sink hold itself and never be freed.
  sink->onNotify = [s = sink.get()](int32_t type) { s->Told(type); };
  uint32_t second = 0;
  ASSERT_EQ(ole::ConnectionAdvise(document.get(), kDocumentEventsIid, sink.get(), true, &second), S_OK);
  EXPECT_EQ(Load(kInvoice, kInvoiceGuide), 1);
  // Unlike the fixture's recorder, this sink is advised with true, so the same flag is passed
  // here. The check on the load is an EXPECT, which does not leave the test, so this line is
  // reached even when the load fails.
  ole::ConnectionUnadvise(document.get(), kDocumentEventsIid, sink.get(), true, second);
  EXPECT_TRUE(sink->done);
  EXPECT_EQ(sink->first, "ISA");  // the segments read so far
  EXPECT_EQ(sink->refused, kBusyError);
  EXPECT_EQ(sink->writeRefused, kBusyError);
  EXPECT_EQ(Segments().size(), SplitFile(Slurp(kInvoice)).size());
  EXPECT_EQ(DispatchDriver(document.Get<ComPtr<ole::Dispatch>>(kDocFirstSegment)).Get<std::string>(kSegTag), "ISA");
}

// The settings objects the file manager fills before a load.
TEST_F(ClientDocument, CommentsSyntaxLevelsAndOptionsKeepWhatTheyAreGiven) {
  DispatchDriver comments(document.Call<ComPtr<ole::Dispatch>>(kDocComments));
  ASSERT_TRUE(comments);
  EXPECT_FALSE(comments.Call<ComPtr<ole::Dispatch>>(kCommentsFind, std::string("COMMENT1")));
  DispatchDriver(comments.Call<ComPtr<ole::Dispatch>>(kCommentsAdd, std::string("COMMENT1"), std::string("/*"),
                                                      std::string("*/")));
  DispatchDriver entry(comments.Call<ComPtr<ole::Dispatch>>(kCommentsFind, std::string("COMMENT1")));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry.Get<std::string>(kCommentStart), "/*");
  entry.Put(kCommentEnd, std::string("#"));
  // The list is fetched from the document again to show that a change made through an entry
  // reaches the document's own list, not a private copy.
  DispatchDriver again(DispatchDriver(document.Call<ComPtr<ole::Dispatch>>(kDocComments))
                           .Call<ComPtr<ole::Dispatch>>(kCommentsFind, std::string("COMMENT1")));
  EXPECT_EQ(again.Get<std::string>(kCommentEnd), "#");
  comments.Call<int32_t>(kCommentsRemove, std::string("COMMENT1"));
  EXPECT_FALSE(comments.Call<ComPtr<ole::Dispatch>>(kCommentsFind, std::string("COMMENT1")));

  DispatchDriver levels(document.Call<ComPtr<ole::Dispatch>>(kDocSyntaxLevels));
  EXPECT_FALSE(levels.Call<ComPtr<ole::Dispatch>>(kLevelsFind, std::string("A")));
  EXPECT_TRUE(levels.Call<ComPtr<ole::Dispatch>>(kLevelsAddA));
  EXPECT_TRUE(levels.Call<ComPtr<ole::Dispatch>>(kLevelsFind, std::string("A")));
  // Adding level A must not bring in level B; they are added separately.
  EXPECT_FALSE(levels.Call<ComPtr<ole::Dispatch>>(kLevelsFind, std::string("B")));
  EXPECT_TRUE(levels.Call<ComPtr<ole::Dispatch>>(kLevelsAddB));
  EXPECT_TRUE(levels.Call<ComPtr<ole::Dispatch>>(kLevelsFind, std::string("B")));

  DispatchDriver reference(document.Call<ComPtr<ole::Dispatch>>(kDocReference));
  reference.Put(kReferenceUseStandard, false);
  EXPECT_FALSE(reference.Get<bool>(kReferenceUseStandard));
  document.Put(kDocCaller, int32_t(1));
  // Odd options get 1 and even ones 0, and all are written before any is read. A put that spilled
  // into a neighbouring option would then show.
  for (int16_t o = 0; o < kDocumentOptionCount; ++o) document.Put(kDocOption, o, int16_t(o % 2));
  for (int16_t o = 0; o < kDocumentOptionCount; ++o) EXPECT_EQ(document.Get<int16_t>(kDocOption, o), o % 2);
  EXPECT_THROW(document.Put(kDocOption, int16_t(12), int16_t(1)), ole::DispatchException);
}

// With option 7 = 0 the terminators put before the load are the file's.
TEST_F(ClientDocument, TerminatorsGivenAreUsedWhenTheyAreNotDetected) {
  const size_t all = SplitFile(Slurp(kInvoice)).size();
  // Stays off for both loads in this test, so the second one also has to take the terminators it
  // is given.
  document.Put(kDocOption, int16_t(kOptDetectX12Delimiters), int16_t(0));
  document.Put(kDocElementTerminator, std::string("*"));
  document.Put(kDocSegmentTerminator, std::string("~"));
  document.Put(kDocComponentTerminator, std::string(">"));
  document.Put(kDocReleaseIndicator, std::string(""));
  ASSERT_EQ(Load(kInvoice, kInvoiceGuide), 1);
  EXPECT_EQ(Segments().size(), all);
  EXPECT_EQ(document.Get<std::string>(kDocElementTerminator), "*");
  // Other terminators split the file otherwise.
  document.Put(kDocSegmentTerminator, std::string("\n"));
  document.Put(kDocElementTerminator, std::string("|"));
  Load(kInvoice, kInvoiceGuide);
  std::vector<DispatchDriver> segments = Segments();
  // What comes out of a wrong split is left open: nothing at all, a first segment without the 16
  // elements of an ISA, or a different number of segments. The test fails only if the result looks
  // like the correct split on all three.
  EXPECT_TRUE(segments.empty() || segments.front().Get<int32_t>(kSegElementCount) != 16 || segments.size() != all);
}

// A value changed through an element is written back with the save and read
// again; one its type refuses raises a dispatch exception; the XML form.
TEST_F(ClientDocument, AValueChangedIsSavedAndReadBackAndTheXmlFormWritten) {
  const std::string file = Temp("saved.edi");
  fs::copy_file(kInvoice, file, fs::copy_options::overwrite_existing);
  ASSERT_EQ(Load(file, kInvoiceGuide), 1);
  std::vector<DispatchDriver> segments = Segments();
  DispatchDriver big = segments[3];
  DispatchDriver number(big.Get<ComPtr<ole::Dispatch>>(kSegElement, 2));
  number.Put(kElemValue, Variant("INV-77"));
  EXPECT_EQ(number.Get<Variant>(kElemValue).ToString(), "INV-77");
  // The text follows the change at once, before any save, and the empty third element keeps its
  // place between two delimiters.
  EXPECT_EQ(big.Get<std::string>(kSegText), "BIG*19971211*INV-77**A99999-01");
  DispatchDriver itd = segments[13];
  ASSERT_EQ(itd.Get<std::string>(kSegTag), "ITD");
  DispatchDriver days(itd.Get<ComPtr<ole::Dispatch>>(kSegElement, 5));  // N0
  ASSERT_EQ(days.Get<std::string>(kElemDataType), "N0");
  try {
    days.Put(kElemValue, Variant("ABC"));
    // Reached only when the put did not throw; without it, an accepted value would pass unnoticed.
    ADD_FAILURE() << "the value was taken";
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), kInvalidValueError);
    EXPECT_NE(e.description().find("ABC"), std::string::npos) << e.description();
  }
  // A refused value leaves the old one standing. The valid 21 put next is what the save has to
  // carry.
  EXPECT_EQ(days.Get<Variant>(kElemValue).ToString(), "15");
  days.Put(kElemValue, Variant("21"));

  // Save (format: empty text) into the file read.
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(""), Variant("")), 1);
  // Loading again makes the checks that follow read the file's content rather than values still in
  // memory.
  ASSERT_EQ(Load(file, kInvoiceGuide), 1);
  segments = Segments();
  ASSERT_EQ(segments.size(), SplitFile(Slurp(kInvoice)).size());
  EXPECT_EQ(DispatchDriver(segments[3].Get<ComPtr<ole::Dispatch>>(kSegElement, 2)).Get<Variant>(kElemValue).ToString(),
            "INV-77");
  EXPECT_EQ(DispatchDriver(segments[13].Get<ComPtr<ole::Dispatch>>(kSegElement, 5)).Get<Variant>(kElemValue).ToString(),
            "21");
  EXPECT_NE(Slurp(file).find("BIG*19971211*INV-77"), std::string::npos);

  // Save as (long 0) elsewhere, and the XML form (long 2).
  const std::string copy = Temp("copy.edi"), xml = Temp("invoice.xml");
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(copy), Variant(int32_t(kWriteSaveAs))), 1);
  EXPECT_EQ(SplitFile(Slurp(copy)).size(), segments.size());
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(xml), Variant(int32_t(kWriteXml))), 1);
  const std::string text = Slurp(xml);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the declaration.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text.substr(0, 100);
  EXPECT_NE(text.find("INV-77"), std::string::npos);
  // A write that cannot be made is told and answered 0.
  recorder->events.clear();
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(Temp("no/such/folder/x.edi")), Variant("")), 0);
  EXPECT_FALSE(recorder->Notes(kSevere).empty());
  // An unknown format number is answered with 0 like a failed write, not with an exception; the
  // path itself was writable a moment ago.
  EXPECT_EQ(document.Call<int32_t>(kDocWrite, Variant(copy), Variant(int32_t(7))), 0);
}

}  // namespace
}  // namespace doctest
