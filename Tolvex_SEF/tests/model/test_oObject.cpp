// Object model bases: tables by key and position, the detach rule, helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/oObject.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::sef;

namespace {

// Checks that object tables own their records and keep key, position and count in step through
// additions and removals, that facades are cut loose from a destroyed object, and that the text,
// log and registry helpers give exact results. Rec objects count their own destruction in
// g_destroyed, which is shared by the tests, so a test that reads it sets it to 0 first.
// KeysByPosition walks a table after a change and compares position fields and count on the way.
int g_destroyed = 0;

class Rec : public CoObject {
 public:
  explicit Rec(const std::string& key, int32_t line = 0) : CoObject(nullptr, "") {
    key_ = key;
    lineNumber_ = line;
  }
  ~Rec() override { ++g_destroyed; }
};

class TestFacade : public CFacadeLink {
 public:
  void Attach(CInternalObject* o) {
    object = o;
    o->AddChild(this);
  }
  // The object calls this while it is being destroyed. RemoveChild shrinks the object's list
  // during that time, so the object's walk over its facades has to allow for it.
  void Detach(ole::FacadeTarget* o) override {
    if (object == o) {
      o->RemoveChild(this);
      object = nullptr;
    }
  }
  // A facade that goes first takes itself off the list; otherwise the object would later call
  // Detach on a dead facade. After Detach the pointer is null and nothing is left to undo.
  ~TestFacade() {
    if (object) object->RemoveChild(this);
  }
  CInternalObject* object = nullptr;
};

// Walks from position 1 to the first null, so a gap ends the walk early and the count check
// catches it: three records with position 2 empty give one key against a count of 3.
std::vector<std::string> KeysByPosition(const CoObjectTable& t) {
  std::vector<std::string> keys;
  for (int32_t n = 1;; ++n) {
    CoObject* r = nullptr;
    t.GetByNum(n, &r);
    if (!r) break;
    EXPECT_EQ(r->GetPosition(), n) << "position field of " << r->GetKey();
    keys.push_back(r->GetKey());
  }
  EXPECT_EQ(static_cast<int32_t>(keys.size()), t.Count()) << "walk by number and count disagree";
  return keys;
}

// Line numbers run from 10 in the order of the keys, so the second key has 11. The table takes
// over the new records.
std::unique_ptr<CoObjectTable> MakeTable(std::initializer_list<const char*> keys) {
  auto t = std::make_unique<CoObjectTable>(nullptr, nullptr, ".ELMS");
  int32_t line = 10;
  for (const char* k : keys) t->Add(new Rec(k, line++));
  return t;
}

}  // namespace

TEST(CoObjectTable, FirstRecordOfAKeyWins) {
  g_destroyed = 0;
  CoObjectTable t(nullptr, nullptr, ".SEGS");
  Rec* a = new Rec("A");
  int32_t added = -1;
  EXPECT_EQ(t.Add(a, &added), 0);
  EXPECT_EQ(added, 1);
  t.Add(new Rec("B"), &added);
  // Add returns 0 for a refused duplicate too; the added flag tells the difference. The refused
  // record is destroyed within the call, so dup must not be followed afterwards.
  Rec* dup = new Rec("A");
  EXPECT_EQ(t.Add(dup, &added), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(g_destroyed, 1);  // the second "A" is gone
  EXPECT_EQ(t.Count(), 2);
  CoObject* r = nullptr;
  t.Lookup("A", &r);
  EXPECT_EQ(r, a);
  EXPECT_EQ(r->GetTable(), &t);
  EXPECT_EQ(KeysByPosition(t), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(t.GetSectionName(), ".SEGS");
}

TEST(CoObjectTable, LookupsOfAbsentKeysAndPositionsGiveNull) {
  auto tp = MakeTable({"A"});
  CoObjectTable& t = *tp;
  // A value that is neither null nor a record shows whether the call writes null or leaves the
  // pointer alone. It is compared, not followed.
  CoObject* r = reinterpret_cast<CoObject*>(1);
  EXPECT_EQ(t.Lookup("Z", &r), 0);
  EXPECT_EQ(r, nullptr);
  r = reinterpret_cast<CoObject*>(1);
  EXPECT_EQ(t.LookupUnguarded("a", &r), 0);  // keys are exact
  EXPECT_EQ(r, nullptr);
  for (int32_t n : {0, -1, 2, 1000}) {
    r = reinterpret_cast<CoObject*>(1);
    EXPECT_EQ(t.GetByNum(n, &r), 0);
    EXPECT_EQ(r, nullptr) << n;
  }
}

TEST(CoObjectTable, RemoveByNumMovesLaterRecordsUp) {
  g_destroyed = 0;
  auto tp = MakeTable({"A", "B", "C", "D"});
  CoObjectTable& t = *tp;
  int32_t removed = 0, line = 0;
  EXPECT_EQ(t.RemoveByNum(2, &removed, &line), 0);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(line, 11);  // the line number of "B"
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(KeysByPosition(t), (std::vector<std::string>{"A", "C", "D"}));
  CoObject* r = nullptr;
  t.Lookup("B", &r);
  EXPECT_EQ(r, nullptr);

  // Absent positions change nothing.
  for (int32_t n : {0, 4, 99}) {
    // The 7 shows that both results are written even if nothing is removed. Position 4 is the
    // first past the three records left.
    removed = 7;
    line = 7;
    t.RemoveByNum(n, &removed, &line);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(line, 0);
  }
  EXPECT_EQ(t.Count(), 3);
}

TEST(CoObjectTable, RemoveByKeyKeepsPositionsWithoutGap) {
  g_destroyed = 0;
  auto tp = MakeTable({"A", "B", "C"});
  CoObjectTable& t = *tp;
  CoObject* b = nullptr;
  t.Lookup("B", &b);
  std::unique_ptr<CoObject> taken;
  EXPECT_EQ(t.Remove("B", &taken), 0);
  EXPECT_EQ(taken.get(), b);
  EXPECT_EQ(g_destroyed, 0);  // not destroyed: the caller owns it
  EXPECT_EQ(taken->GetTable(), nullptr);
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(KeysByPosition(t), (std::vector<std::string>{"A", "C"}));
  CoObject* r = nullptr;
  t.GetByNum(3, &r);
  EXPECT_EQ(r, nullptr);
  t.Remove("nothing");
  EXPECT_EQ(t.Count(), 2);
}

TEST(CoObjectTable, MixedRemovalsNeverLeaveStalePositions) {
  // After RemoveByNum the moved records' positions follow, so a later
  // Remove(key) takes out the right entry and leaves no dangling pointer.
  g_destroyed = 0;
  auto tp = MakeTable({"A", "B", "C", "D", "E"});
  CoObjectTable& t = *tp;
  int32_t removed = 0, line = 0;
  t.RemoveByNum(1, &removed, &line);  // B C D E
  std::unique_ptr<CoObject> taken;
  t.Remove("D", &taken);  // B C E
  EXPECT_EQ(taken->GetKey(), "D");
  taken.reset();
  // Position 3 is E now, as D left from between C and E. A stale position would take out the wrong
  // record or none.
  t.RemoveByNum(3, &removed, &line);  // B C
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(KeysByPosition(t), (std::vector<std::string>{"B", "C"}));
  t.Add(new Rec("F"));
  EXPECT_EQ(KeysByPosition(t), (std::vector<std::string>{"B", "C", "F"}));
  EXPECT_EQ(g_destroyed, 3);
}

TEST(CoObjectTable, RemoveAllDestroysEveryRecord) {
  g_destroyed = 0;
  {
    auto tp = MakeTable({"A", "B", "C"});
    CoObjectTable& t = *tp;
    t.RemoveAll();
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(t.Count(), 0);
    t.Add(new Rec("X"));
  }
  EXPECT_EQ(g_destroyed, 4);  // the table's destructor empties it
}

TEST(CInternalObject, DestroyedObjectDetachesItsFacades) {
  // Declared outside the block, the facades outlive the object, so its destructor has to reach
  // them and clear their pointers.
  TestFacade f1, f2;
  {
    CoObject obj(nullptr, "CODE");
    f1.Attach(&obj);
    f2.Attach(&obj);
    obj.AddChild(&f1);  // already there: stands in the list once
    EXPECT_EQ(obj.WrapperCount(), 2u);
  }
  EXPECT_EQ(f1.object, nullptr);
  EXPECT_EQ(f2.object, nullptr);
}

TEST(CInternalObject, FacadeReleasedFirstLeavesTheList) {
  CoObject obj(nullptr, "");
  {
    TestFacade f;
    f.Attach(&obj);
    EXPECT_EQ(obj.WrapperCount(), 1u);
  }
  EXPECT_EQ(obj.WrapperCount(), 0u);
}

TEST(CoObjectTable, RecordsDestroyedByTheTableDetachTheirFacades) {
  TestFacade f;
  {
    CoObjectTable t(nullptr, nullptr, ".CODES");
    Rec* r = new Rec("100");
    t.Add(r);
    f.Attach(r);
    int32_t removed = 0, line = 0;
    // The facade hangs on the record, not on the table, so removing the record has to cut the link
    // while the table lives on.
    t.RemoveByNum(1, &removed, &line);
    EXPECT_EQ(f.object, nullptr);
  }
}

TEST(CoObject, SetLineKeepsLineNumberAndAgency) {
  CoObject o(nullptr, "ELMS");
  int32_t n = 42;
  EXPECT_EQ(o.SetLine(nullptr, "100=AN,1,5", &n, "X"), 1);
  EXPECT_EQ(o.GetLine(), "100=AN,1,5");
  EXPECT_EQ(o.GetLineNumber(), 42);
  EXPECT_EQ(o.GetAgencyCode(), "X");
  EXPECT_EQ(o.GetKind(), "ELMS");
  std::string out = "unchanged";
  EXPECT_EQ(o.FormatLine(out, 1), 0);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(o.ParseLine(), 0);
  // A call without an agency clears the one from the call before.
  EXPECT_EQ(o.SetLine(nullptr, "x", &n), 1);
  EXPECT_EQ(o.GetAgencyCode(), "");
}

TEST(CoObject, CharacterTests) {
  const std::pair<int (*)(char), char> yes[] = {
      {CoObject::IsEqualSign, '='},   {CoObject::IsApostrophe, '\''},  {CoObject::IsAmpersand, '&'},
      {CoObject::IsQuote, '"'},       {CoObject::IsComma, ','},        {CoObject::IsColon, ':'},
      {CoObject::IsOpenBracket, '['}, {CoObject::IsCloseBracket, ']'}, {CoObject::IsTilde, '~'},
      {CoObject::IsBar, '|'},         {CoObject::IsCapitalLetter, 'Q'}};
  for (auto [f, c] : yes) {
    EXPECT_EQ(f(c), 1) << c;
    EXPECT_EQ(f('a'), 0) << c;
  }
  // "@" and "[" stand directly before "A" and after "Z" in ASCII, so they test both ends of the
  // range.
  EXPECT_EQ(CoObject::IsCapitalLetter('@'), 0);
  EXPECT_EQ(CoObject::IsCapitalLetter('['), 0);
}

TEST(SefHelpers, TextsAndNumbers) {
  EXPECT_EQ(IntToString(-12), "-12");
  EXPECT_EQ(LongToString(2147483647), "2147483647");
  EXPECT_EQ(CharToInt('7'), 7);
  // A character that is no digit gives 0, the same as "0", so a caller that has to tell them apart
  // must check first.
  EXPECT_EQ(CharToInt('x'), 0);
  EXPECT_EQ(IsAllDigits(""), 1);
  EXPECT_EQ(IsAllDigits("0123"), 1);
  EXPECT_EQ(IsAllDigits("12a"), 0);
  EXPECT_EQ(ZeroPad7("123"), "0000123");
  EXPECT_EQ(ZeroPad7("12345678"), "12345678");
  EXPECT_EQ(ZeroPad2("5"), "05");
  EXPECT_EQ(ZeroPad2(""), "00");
  EXPECT_EQ(ZeroPad2("12"), "12");
  EXPECT_EQ(ZeroPad2("3 "), "3");
  EXPECT_EQ(FindLineEnd("\r\nabc"), 1);
  // The result is the index of the "\n" in a "\r\n" pair. Here the lone "\r" at 2 is passed over
  // and the pair at 4 and 5 gives 5; a "\n" without "\r" gives -1.
  EXPECT_EQ(FindLineEnd("ab\rc\r\n"), 5);
  EXPECT_EQ(FindLineEnd("only\n"), -1);
  EXPECT_EQ(SourceTag("/src/Tolvex_SEF/TextFile.cpp", 192), "textfile(192)");
  EXPECT_EQ(SourceTag("C:\\src\\TextFile.CPP", 7), "textfile(7)");
  EXPECT_EQ(SourceTag("NoExt", 1), "noext(1)");
  EXPECT_TRUE(IsNumeric("+12"));
  EXPECT_TRUE(IsNumeric(""));
  EXPECT_FALSE(IsNumeric("1.5"));
  EXPECT_TRUE(IsAllZeros("000"));
  EXPECT_TRUE(IsAllZeros(""));
  EXPECT_FALSE(IsAllZeros("010"));
  std::runtime_error big(std::string(3000, 'x'));
  EXPECT_EQ(ExceptionText(big).size(), 1024u);
}

// Without a log manager the calls must return quietly; reaching SUCCEED is the whole check.
TEST(SefHelpers, LogCallsWithoutManagerDoNothing) {
  LogLine(1, 0, "Test::Method", __FILE__, __LINE__, "nothing");
  LogFormat(2, 1, "Test::Method", __FILE__, __LINE__, "value %s", "x");
  LogFormatShort(3, 0, "Test::Method", __FILE__, __LINE__, std::string(2000, 'f'), "x");
  ErrorHandler(std::runtime_error("boom"), "Test::Method");
  SUCCEED();
}

TEST(SefHelpers, DeleteRegistryKeyTreeRemovesNestedKeys) {
  RegKey k;
  // Creating the deep path also creates the keys above it, so {T} has two branches. A plain
  // RegDeleteKey does not remove a key that has subkeys, so the tree has to go from the leaves up.
  ASSERT_EQ(k.Create(RegRoot::HKCR, "CLSID\\{T}\\InprocServer32\\Deep"), 0u);
  k.SetString("", "x");
  k.Close();
  ASSERT_EQ(k.Create(RegRoot::HKCR, "CLSID\\{T}\\ProgID"), 0u);
  k.Close();
  ASSERT_EQ(k.Create(RegRoot::HKCR, "CLSID\\{Other}"), 0u);
  k.Close();
  EXPECT_EQ(DeleteRegistryKeyTree(RegRoot::HKCR, "CLSID\\{T}"), 0u);
  EXPECT_NE(k.Open(RegRoot::HKCR, "CLSID\\{T}"), 0u);
  EXPECT_EQ(k.Open(RegRoot::HKCR, "CLSID\\{Other}"), 0u);
  k.Close();
  // An empty path names no key below the root, so it gets an error instead of a deletion.
  EXPECT_EQ(DeleteRegistryKeyTree(RegRoot::HKCR, ""), ERROR_BADKEY);
  EXPECT_EQ(DeleteRegistryKeyTree(RegRoot::HKCR, "CLSID\\{Missing}"), ERROR_FILE_NOT_FOUND);
}

TEST(SefHelpers, LogFormatKeepsTheTextWithin924Characters) {
  std::string format = std::string(898, 'f') + "%s";  // 900 characters
  std::string arg(100, 'a');
  // The 898 characters before "%s" leave room for 24 of the argument's 100: 898 + 24 = 924.
  EXPECT_EQ(LogFormatText(format, arg), std::string(898, 'f') + std::string(24, 'a'));
  EXPECT_EQ(LogFormatText("File is %s", "x.sef"), "File is x.sef");
  std::string longFormat = std::string(1000, 'g') + "%s";
  // The limit cuts the argument and not the fixed text: 1000 characters are already over 924, so
  // they stay and the argument gets no room.
  EXPECT_EQ(LogFormatText(longFormat, "abc"), std::string(1000, 'g'));
  // The short form cuts the format at 924 before the argument goes in, so the "%s" behind the 1000
  // characters is lost. A format of 900 stays whole and takes the full argument, 998 characters in
  // the result.
  EXPECT_EQ(LogFormatShortText(longFormat, "abc"), std::string(924, 'g'));
  EXPECT_EQ(LogFormatShortText(format, arg), std::string(898, 'f') + arg);
  // The argument is data: a "%s" inside it is not expanded.
  EXPECT_EQ(LogFormatText("Ignored: %s", "*%s%d"), "Ignored: *%s%d");
}
