// The .INI, .STD and .VER records: each line read and written again.
#include <gtest/gtest.h>

#include "editor/SefCore_INI/oIni.h"
#include "editor/SefCore_STD/oStd.h"
#include "editor/SefCore_VER/oVer.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

// Feeds single header lines to the .INI, .STD and .VER records with SetLine and ParseLine, checks
// the fields, and writes them back with FormatLine. The written text may differ from the line
// read, because it is built from the fields. The last test goes through a whole engine, whose
// getters and setters work on the first record of each section.
TEST(IniRecord, FieldsAreCutAtCommasFromTheLeft) {
  struct Case {
    const char* line;
    const char *name, *version, *agency, *implementation, *description, *written;
  };
  // A full line has six fields, and the description keeps any commas after the fifth. With fewer
  // commas the last piece is still the description: "Title,Desc" gives a name and a description,
  // and "no comma" is all description.
  const Case cases[] = {
      {"Title,,004010,x,,Desc", "Title", "004010", "X", "", "Desc", "Title,,004010,X,,Desc"},
      {"Title,,004 010,X,X12-4010,A, B", "Title", "004 010", "X", "X12-4010", "A, B", "Title,,004 010,X,X12-4010,A, B"},
      {"no comma", "", "", "", "", "no comma", ",,,,,no comma"},
      {"Title,Desc", "Title", "", "", "", "Desc", "Title,,,,,Desc"},
      {",,,,,", "", "", "", "", "", ",,,,,"},
      {"N,lost,V,UN,I,D", "N", "V", "UN", "I", "D", "N,,V,UN,I,D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CoINI ini(nullptr, nullptr);
    ini.SetLine(nullptr, c.line, 1);
    ASSERT_EQ(ini.ParseLine(), 0);
    EXPECT_EQ(ini.name, c.name);
    EXPECT_EQ(ini.groupVersion, c.version);
    EXPECT_EQ(ini.agency, c.agency);
    EXPECT_EQ(ini.implementation, c.implementation);
    EXPECT_EQ(ini.description, c.description);
    std::string out;
    // The second field is not kept, so "N,lost,V" is written as "N,,V"; its comma stays to hold
    // the others in place.
    ini.FormatLine(out, 0);
    EXPECT_EQ(out, c.written);
  }
}

TEST(StdAndVerRecords, HeaderLinesReadAndWrittenBack) {
  struct Case {
    const char* line;
    int32_t ls, re, fx;
    const char* written;
  };
  // Flags match in upper case only, and empty or unknown ones are passed over. They are written in
  // the fixed order LS, RE, FX, and with none set the whole line is empty.
  for (const Case& c : {Case{".STD ,LS,FX", 1, 0, 1, ".STD ,LS,FX"}, Case{".STD ,RE", 0, 1, 0, ".STD ,RE"},
                        Case{".STD ,FX,RE,LS", 1, 1, 1, ".STD ,LS,RE,FX"}, Case{".STD ,ls", 0, 0, 0, ""},
                        Case{".STD ,", 0, 0, 0, ""}, Case{".STD ,LS,,XX", 1, 0, 0, ".STD ,LS"}}) {
    SCOPED_TRACE(c.line);
    // The variable may be called std: a name in front of "::" is looked up without regard to
    // variables, so std::string below still works.
    CoSTD std(nullptr, nullptr);
    std.SetLine(nullptr, c.line, 1);
    ASSERT_EQ(std.ParseLine(), 0);
    EXPECT_EQ(std.loopSequence, c.ls);
    EXPECT_EQ(std.repeatingElements, c.re);
    EXPECT_EQ(std.fixedLength, c.fx);
    std::string out;
    std.FormatLine(out, 0);
    EXPECT_EQ(out, c.written);
  }
  for (auto [line, version, written] :
       {std::tuple{".VER 1.6", "1.6", ".VER 1.6"}, {".VER   1.5  ", "1.5", ".VER 1.5"}, {".VER", "", ".VER "}}) {
    CoVER ver(nullptr, nullptr);
    ver.SetLine(nullptr, line, 1);
    ver.ParseLine();
    EXPECT_EQ(ver.version, version);
    // The version is also the record's key, so a second .VER of the same version counts as a
    // duplicate.
    EXPECT_EQ(ver.GetKey(), version);
    std::string out;
    ver.FormatLine(out, 0);
    EXPECT_EQ(out, written);
  }
}

TEST(HeaderSections, EngineAccessorsWorkOnTheFirstRecord) {
  testing::EditorFixture f;
  EXPECT_EQ(f.engine.GetVersion(), "");
  EXPECT_FALSE(f.engine.GetFixedLengthFlag());
  ASSERT_GE(f.Load(testing::Lines({".VER 1.6", ".VER 1.3", ".VER 1.6", ".STD ,RE", ".INI", "A,,1,X,,d"})), 0);
  EXPECT_EQ(f.engine.GetVersion(), "1.6");
  EXPECT_TRUE(f.engine.GetRepeatingElementsFlag());
  // Any value but zero sets the flag: 7 is written as FX, and the 0 on the next line removes RE.
  f.engine.SetFixedLengthFlag(7);
  f.engine.SetRepeatingElementsFlag(0);
  f.engine.SetVersion("1.7");
  f.engine.SetIniDescription("new");
  f.engine.SetStandardImplementation("X12-4010");
  // A second .VER of another version is a record of its own, written after the first.
  EXPECT_EQ(f.Saved(), testing::Lines({".VER 1.7", ".VER 1.3", ".STD ,FX", ".INI", "A,,1,X,X12-4010,new"}));
}

}  // namespace
}  // namespace tolvex::editor
