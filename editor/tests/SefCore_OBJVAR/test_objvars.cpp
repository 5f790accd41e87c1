// Object variables: the line form, the groups of a place, the register of
// names in use, the editor's add and remove, and a holder's group.
#include <gtest/gtest.h>

#include "Tolvex_SEF/shared/OrdinalPath.h"
#include "editor/SefCore_OBJVAR/oObjVar.h"
#include "support/editor_engine.h"
#include "support/report_codes.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

CoObjVarsTable& Table(EditorFixture& f) { return *static_cast<CoObjVarsTable*>(f.engine.GetObjVarsTable()); }

// A set element as far as object variables go.
class Holder : public CTypeObjVarHolder {
 public:
  Holder(CoSefEngine* engine, const std::string& path) : CTypeObjVarHolder(engine, nullptr, ".SETS", nullptr) {
    sef::COrdinalPath reader(0);
    size_t pos = 0;
    reader.Parse(path, pos);
    parts_ = {reader.GetSetId(),         reader.GetSegmentOrdinal(), reader.GetSegmentId(),
              reader.GetCompositePart(), reader.GetElementOrdinal(), reader.GetDictionaryElementId()};
  }
  int32_t PrepareForSave() override { return 0; }
  int32_t FormatLine(std::string& out, int32_t) override {
    out.clear();
    return 0;
  }
  int32_t ParseLine() override { return 0; }
  std::string GetTextKey(int32_t) const override { return std::string(); }
};

std::string Codes(const EditorFixture& f) { return testing::ReportCodes(f.sink); }
using testing::CodeText;

TEST(ObjectVariables, LinesGroupedByPlaceAndWrittenBack) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines(
                {".OBJVARS", "850/2///02=Order No = x ", "850/3///01=Other", "850/2///02=Second", "810/1///01=Other"})),
            0);
  // The second place's use of a name is dropped, with a warning (so the loss is seen).
  EXPECT_EQ(Codes(f), CodeText(0x80003145u));
  EXPECT_NE(f.sink.messages[0].find("A second object variable named Other is left out"), std::string::npos);
  EXPECT_EQ(f.Saved(), Lines({".OBJVARS", "850/2///02=Order No = x ", "850/2///02=Second", "850/3///01=Other"}));
  CoObjVarsTable& table = Table(f);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_TRUE(table.HasName("Second"));
  CoObjVars* group = nullptr;
  table.GetObjVars("850/2///02", &group);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCount(), 2);
  EXPECT_EQ(group->GetPathPart(1), "850");
  // No set 850: nothing took the group.
  EXPECT_EQ(group->GetOwnerObject(), nullptr);
}

TEST(ObjectVariables, ReaderRefusals) {
  struct Case {
    const char* line;
    uint32_t code;
  };
  for (const Case& c : {Case{"850/2///02", 0x400030E6u}, Case{"850/2///02x", 0x400030E7u}}) {
    SCOPED_TRACE(c.line);
    EditorFixture f;
    EXPECT_EQ(f.Load(Lines({".OBJVARS", c.line})), FailureOfCode(c.code));
    EXPECT_EQ(Table(f).GetCount(), 0);
  }
}

TEST(ObjectVariables, TheEditorsAddAndRemove) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".OBJVARS", "850/2///02=Used"})), 0);
  CoObjVarsTable& table = Table(f);
  CoObjVar* record = reinterpret_cast<CoObjVar*>(&table);
  EXPECT_EQ(table.AddObjVar("", "Name", &record), FailureOfCode(0x80003139u));
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(table.AddObjVar("850/4///01", "Used", &record), FailureOfCode(0x8000313Au));
  EXPECT_EQ(table.AddObjVar("850/4///01", "Fresh", &record), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetPlace(), "850/4///01");
  // A name joining a group of a place already there gives no record.
  EXPECT_EQ(table.AddObjVar("850/4///01", "Third", &record), 0);
  EXPECT_EQ(record, nullptr);
  CoObjVars* group = nullptr;
  table.GetObjVars("850/4///01", &group);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->AddObjVar("Used", &record), FailureOfCode(0x8000312Fu));
  EXPECT_EQ(group->RemoveObjVar("Missing"), FailureOfCode(0x80003130u));
  EXPECT_EQ(group->RemoveObjVar("Third"), 0);
  EXPECT_FALSE(table.HasName("Third"));
  EXPECT_EQ(f.Saved(), Lines({".OBJVARS", "850/2///02=Used", "850/4///01=Fresh"}));
  EXPECT_EQ(table.RemoveObjVarsByNum(0), 0);
  EXPECT_EQ(table.RemoveObjVarsByNum(1), 0);
  // A removed group's names stay refused.
  EXPECT_TRUE(table.HasName("Used"));
  EXPECT_EQ(f.Saved(), Lines({".OBJVARS", "850/4///01=Fresh"}));
}

TEST(ObjectVariables, AHoldersGroup) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".OBJVARS", "850/2///02=First"})), 0);
  CoObjVarsTable& table = Table(f);
  CoObjVars* group = nullptr;
  table.GetObjVars("850/2///02", &group);
  ASSERT_NE(group, nullptr);
  Holder holder(&f.engine, "850/2///02");
  holder.SetObjVars(group);
  EXPECT_EQ(group->GetOwnerObject(), &holder);
  // Through a holder with a group the register is asked but not filled.
  CoObjVar* record = nullptr;
  EXPECT_EQ(holder.AddObjVar("Second", &record), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(table.HasName("Second"));
  EXPECT_EQ(group->RemoveObjVar("Second"), 0);
  // A holder without a group adds at its path.
  Holder other(&f.engine, "850/5///03");
  EXPECT_EQ(other.AddObjVar("Third", &record), 0);
  EXPECT_NE(record, nullptr);
  EXPECT_TRUE(table.HasName("Third"));
  // Removing the group lets the holder go.
  EXPECT_EQ(table.RemoveObjVars(group), 0);
  EXPECT_EQ(holder.GetObjVars(), nullptr);
  EXPECT_EQ(f.Saved(), Lines({".OBJVARS", "850/5///03=Third"}));
}

}  // namespace
}  // namespace tolvex::editor
