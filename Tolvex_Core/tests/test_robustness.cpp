// Reading as the engine library does it (every delimiter handed back after
// each segment), delimiters that a C string cannot carry, and captured binary
// data whose name never reaches the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core_env.h"
#include "testutil.h"

using namespace core_test;

namespace {

using V = std::vector<std::string>;

// Files of captured blocks ("x....tmp") anywhere below the test's temporary folder.
std::set<std::string> CapturedFiles() {
  std::set<std::string> found;
  const char* base = std::getenv("TOLVEX_TEST_TMP");
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base ? base : "/tmp", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > 5 && name[0] == 'x' && name.substr(name.size() - 4) == ".tmp") found.insert(it->path().string());
  }
  return found;
}

std::string With(std::string text, char sep, char terminator) {
  for (char& c : text) {
    if (c == '*')
      c = sep;
    else if (c == '~')
      c = terminator;
  }
  return text;
}

// The text with every "{EXPORTED:<path>}" marker's path left out.
std::string Unmarked(std::string text) {
  for (size_t p = text.find("{EXPORTED:"); p != std::string::npos; p = text.find("{EXPORTED:", p + 1)) {
    size_t end = text.find('}', p);
    if (end == std::string::npos) break;
    text.erase(p + 10, end - p - 10);
  }
  return text;
}

V Unmarked(V values) {
  for (std::string& v : values) v = Unmarked(v);
  return values;
}

using EngineOrder = CoreTest;

// Handing every delimiter back unchanged after each segment changes nothing.
TEST_F(EngineOrder, DelimitersHandedBackLeaveTheSegmentsAsTheyWere) {
  for (const char* name : {"sample_810.x12", "two_interchanges.x12", "release_crlf.edi", "bin_delimiters.x12",
                           "it_header.x12", "missing_final_terminator.x12"}) {
    for (int32_t strip : {0, 1}) {
      ReadOptions plain;
      plain.stripCRLF = strip;
      ReadOptions engine = plain;
      engine.reassign = true;
      ReadResult a = Read(Fixture(name), plain);
      ReadResult b = Read(Fixture(name), engine);
      ASSERT_EQ(a.segments.size(), b.segments.size()) << name;
      EXPECT_EQ(a.last, b.last) << name;
      for (size_t i = 0; i < a.segments.size(); ++i) {
        const Seg &x = a.segments[i], &y = b.segments[i];
        EXPECT_EQ(x.tag, y.tag) << name << " " << i;
        EXPECT_EQ(Unmarked(x.raw), Unmarked(y.raw)) << name << " " << i;
        EXPECT_EQ(x.terminator, y.terminator) << name << " " << i;
        EXPECT_EQ(x.separator, y.separator) << name << " " << i;
        EXPECT_EQ(x.status, y.status) << name << " " << i;
        EXPECT_EQ(x.result, y.result) << name << " " << i;
        EXPECT_EQ(Unmarked(x.values), Unmarked(y.values)) << name << " " << i;
        EXPECT_EQ(x.components, y.components) << name << " " << i;
      }
    }
  }
  for (const std::string& f : CapturedFiles()) fs::remove(f);
}

// A zero byte as element separator or segment terminator is handed out as ""
// (a C string cannot hold it); handing that back keeps the delimiter.
TEST_F(EngineOrder, ZeroByteDelimitersSurviveBeingHandedBack) {
  TestDir dir;
  struct Case {
    char sep, terminator;
  } cases[] = {{'\0', '~'}, {'*', '\0'}};
  for (const auto& c : cases) {
    std::string text = Isa("00401", c.sep, '>', std::string(1, c.terminator)) +
                       With(
                           "GS*IN*S*R*20240101*1200*1*X*004010~ST*810*0001~BIG*20240101*INV1~SE*3*0001~"
                           "GE*1*1~IEA*1*1~",
                           c.sep, c.terminator);
    std::string path = dir.File("nul.x12", text);
    ReadOptions o;
    o.reassign = true;
    ReadResult r = Read(path, o);
    EXPECT_EQ(r.last, 0) << int(c.sep) << " " << int(c.terminator);
    EXPECT_EQ(Tags(r), (V{"ISA", "GS", "ST", "BIG", "SE", "GE", "IEA"})) << int(c.sep) << " " << int(c.terminator);
    if (r.segments.size() > 3) {
      EXPECT_EQ(r.segments[3].values, (V{"20240101", "INV1"}));
    }
  }
}

// A delimiter handed back unchanged for a while and then assigned anew
// splits the next segment by the new one; handing it back after that (or
// the old one again) is taken as well.
TEST_F(EngineOrder, DelimiterAssignedAfterUnchangedHandBacksTakesEffect) {
  TestDir dir;
  void* h = Opened(dir.File("d.x12", Isa() + "GS*A*B~N1+C+D~N2+E+F~N3*G+H~N4*I*J~N5*K:L~"));
  std::string version;
  auto next = [&](const char* element, const char* segment) {
    EXPECT_EQ(Next(h, version), 0);
    EXPECT_EQ(api().AssignElement(h, element), 0);
    EXPECT_EQ(api().AssignSegment(h, segment), 0);
    return api().Info(h, TOLVEX_SEGINFO_TAG) + "|" + api().Info(h, TOLVEX_SEGINFO_ELEMENT, 1, TOLVEX_ELEMENT_VALUE);
  };
  EXPECT_EQ(next("*", "~"), "ISA|00");
  EXPECT_EQ(next("+", "~"), "GS|A");  // "+" from the next segment on
  EXPECT_EQ(next("+", "~"), "N1|C");
  EXPECT_EQ(next("*", "~"), "N2|E");  // back to "*" from the next one on
  EXPECT_EQ(next("*", "~"), "N3|G+H");
  EXPECT_EQ(next("*", ":"), "N4|I");  // ":" ends the segments from here on
  EXPECT_EQ(next("*", ":"), "N5|K");
  EXPECT_EQ(api().Info(h, TOLVEX_SEGINFO_RAW), "N5*K");
  EXPECT_EQ(api().Text(api().GetSegment, h), ":");
}

// Once a delimiter of one or two characters handed back was found equal to
// the one in force, a text that only begins with it, or is empty, or is
// another character, is still assigned.
TEST_F(EngineOrder, TextsBeyondAnAgreedDelimiterAreAssigned) {
  using Assign = int (*)(void*, const char*);
  struct Delimiter {
    Assign assign;
    TolvexCore_Translate_GetText get;
    std::string inForce, file;
  } delimiters[] = {
      {api().AssignElement, api().GetElement, "*", Isa() + "GS*A*B~"},
      {api().AssignSegment, api().GetSegment, "~", Isa() + "GS*A*B~"},
      {api().AssignSegment, api().GetSegment, "~\n", Isa("00401", '*', '>', "~\n") + "GS*A*B~\n"},
  };
  for (const Delimiter& d : delimiters) {
    for (const std::string& text :
         {d.inForce + d.inForce, d.inForce + "+", d.inForce.substr(0, 1), std::string(), std::string("+")}) {
      TestDir dir;
      void* h = Opened(dir.File("a.x12", d.file));
      std::string version;
      ASSERT_EQ(Next(h, version), 0);
      ASSERT_EQ(api().Text(d.get, h), d.inForce);
      EXPECT_EQ(d.assign(h, d.inForce.c_str()), 0);  // found equal to the one in force
      EXPECT_EQ(d.assign(h, d.inForce.c_str()), 0);  // answered as agreed
      EXPECT_EQ(d.assign(h, text.c_str()), 0);
      EXPECT_EQ(api().Text(d.get, h), text) << d.inForce << " then " << text;
    }
  }
}

// Assigning "" still empties a delimiter that holds no zero byte.
TEST_F(EngineOrder, EmptyTextStillEmptiesAnOrdinaryDelimiter) {
  TestDir dir;
  void* h = Opened(dir.File("e.x12", Isa() + "GS*X~"));
  std::string version;
  ASSERT_EQ(Next(h, version), 0);
  EXPECT_EQ(api().Text(api().GetElement, h), "*");
  EXPECT_EQ(api().AssignElement(h, ""), 0);
  EXPECT_EQ(api().Text(api().GetElement, h), "");
}

using Capture = CoreTest;

// Binary data not followed by the terminator, with an engine that ends the
// read there: the captured file's name never reaches the engine, so the file
// is gone. With an engine that reads on, the name arrives and the file stays.
TEST_F(Capture, FileWhoseNameIsNotHandedOutIsRemoved) {
  TestDir dir;
  std::string path = dir.File("bin.x12", Isa() + "GS*X~BIN*1*AB~");
  std::set<std::string> before = CapturedFiles();
  ReadResult stop = Read(path);
  EXPECT_EQ(static_cast<uint32_t>(stop.last), TOLVEX_CORE_TERMINATOR_MISMATCH);
  EXPECT_EQ(Tags(stop), (V{"ISA", "GS"}));
  EXPECT_EQ(CapturedFiles(), before);

  AnswerZero();
  ReadResult go = Read(path);
  ASSERT_GE(go.segments.size(), 3u);
  ASSERT_EQ(go.segments[2].values.size(), 2u);
  const std::string& marker = go.segments[2].values[1];
  ASSERT_EQ(marker.rfind("{EXPORTED:", 0), 0u) << marker;
  std::string file = marker.substr(10, marker.size() - 11);
  EXPECT_EQ(ReadFile(file), "A");
  fs::remove(file);
  EXPECT_EQ(CapturedFiles(), before);
}

}  // namespace
