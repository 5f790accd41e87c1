// Text records of the four .TEXT sections: the line reader, the path's
// parts by section, the kind digits and the text-holding base.
#include <gtest/gtest.h>

#include "editor/SefCore_ELMS/oElement.h"
#include "editor/SefCore_TEXTS/oText.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

template <class Record>
std::unique_ptr<Record> Read(CoSefEngine* engine, const std::string& line, int32_t* result = nullptr) {
  auto record = std::make_unique<Record>(engine, nullptr);
  record->SetLine(nullptr, line, 4);
  const int32_t r = record->ParseLine();
  if (result) *result = r;
  return record;
}

TEST(TextLine, PathDigitAndTextAreReadAndWrittenBack) {
  struct Case {
    const char *line, *path, *digit, *text;
  };
  for (const Case& c : {Case{"98,0,Entity code", "98", "0", "Entity code"},
                        Case{"98,1,A, B and C", "98", "1", "A, B and C"}, Case{",,,,x", ",", ",", "x"},
                        Case{"98,12,", "98", "12", ""}, Case{"98~ZZ~1~0,3,Note text", "98~ZZ~1~0", "3", "Note text"}}) {
    SCOPED_TRACE(c.line);
    int32_t result = -1;
    auto record = Read<CoTextElms>(nullptr, c.line, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(record->GetPath(), c.path);
    EXPECT_EQ(record->GetKindDigit(), c.digit);
    EXPECT_EQ(record->GetRawText(), c.text);
    EXPECT_EQ(record->GetKey(), std::string(c.path) + "," + c.digit);
    std::string out;
    record->FormatLine(out, 0);
    EXPECT_EQ(out, c.line);
  }
}

TEST(TextLine, BrokenLinesAreReportedWithTheirLineNumber) {
  CoSefEngine engine(nullptr);
  struct Case {
    const char* line;
    uint32_t code;
  };
  for (const Case& c :
       {Case{"98", 0x400030E9u}, Case{"98,0", 0x400030EAu}, Case{"98,", 0x400030EAu}, Case{"98~,0,x", 0x400030F4u}}) {
    SCOPED_TRACE(c.line);
    int32_t result = 0;
    Read<CoTextElms>(&engine, c.line, &result);
    EXPECT_EQ(result, FailureOfCode(c.code));
    EXPECT_NE(engine.GetLastReport().find("(line 4)"), std::string::npos) << engine.GetLastReport();
  }
}

TEST(TextLine, PathPartsByRecordClass) {
  auto elms = Read<CoTextElms>(nullptr, "98~ZZ~1~0,3,Note");
  EXPECT_EQ(elms->GetRecordKind(), TextRecordKind::kCodeInElement);
  EXPECT_EQ(elms->GetObjectId(), "98");
  EXPECT_EQ(elms->GetCode(), "ZZ");
  EXPECT_EQ(elms->GetPartition(), "1");
  EXPECT_EQ(elms->GetImplementation(), "0");
  EXPECT_EQ(Read<CoTextElms>(nullptr, "98,0,x")->GetRecordKind(), TextRecordKind::kElement);

  auto sets = Read<CoTextSets>(nullptr, "850~010~03~01,2,x");
  EXPECT_EQ(sets->GetRecordKind(), TextRecordKind::kSubElement);
  EXPECT_EQ(sets->GetSegmentOrdinal(), "010");
  EXPECT_EQ(sets->GetPosition(), "03");
  EXPECT_EQ(sets->GetSubElementPosition(), "01");
  auto setCode = Read<CoTextSets>(nullptr, "850~010~03~ZZ~1,0,x");
  EXPECT_EQ(setCode->GetRecordKind(), TextRecordKind::kCodeInElement);
  EXPECT_EQ(setCode->GetCode(), "ZZ");
  EXPECT_EQ(setCode->GetPartition(), "1");
  EXPECT_EQ(Read<CoTextSets>(nullptr, "850,0,x")->GetRecordKind(), TextRecordKind::kSet);
  EXPECT_EQ(Read<CoTextSets>(nullptr, "850~010,0,x")->GetRecordKind(), TextRecordKind::kSegment);

  auto segs = Read<CoTextSegs>(nullptr, "BEG~02,1,x");
  EXPECT_EQ(segs->GetRecordKind(), TextRecordKind::kElement);
  EXPECT_EQ(segs->GetPosition(), "02");
  auto coms = Read<CoTextComs>(nullptr, "C001~01~EA,0,x");
  EXPECT_EQ(coms->GetRecordKind(), TextRecordKind::kCodeInElement);
  EXPECT_EQ(coms->GetCode(), "EA");
  // A second "~" in a row starts the next part.
  auto doubled = Read<CoTextElms>(nullptr, "98~~A,0,x");
  EXPECT_EQ(doubled->GetPathPartCount(), 2);
  EXPECT_EQ(doubled->GetCode(), "~A");
}

TEST(TextKind, DigitsResolveByRowAndOthersAreReported) {
  CoSefEngine engine(nullptr);
  struct Case {
    const char* line;
    const char* kind;
    bool reported;
  };
  for (const Case& c : {Case{"98,0,x", "name or title", false}, Case{"98,1,x", "description", false},
                        Case{"98~ZZ,1,x", "explanation", false}, Case{"98,4,x", "level 3 note", false},
                        Case{"98,9,x", "", true}, Case{"98,13,x", "", true}, Case{"98,15,x", "", true},
                        Case{"98,99999999999,x", "", true}, Case{"98,-1,x", "", true}, Case{"98,A,x", "", true}}) {
    SCOPED_TRACE(c.line);
    auto record = Read<CoTextElms>(&engine, c.line);
    const uint32_t before = engine.GetLastCode();
    EXPECT_EQ(record->GetTextType(), c.kind);  // the same name, never reported
    EXPECT_EQ(engine.GetLastCode(), before);
    EXPECT_EQ(record->ResolveKind(), 0);  // a warning
    EXPECT_EQ(record->GetKindName(), c.kind);
    EXPECT_EQ(engine.GetLastCode() == 12497u && before != 12497u, c.reported);
    engine.ReportError(kSevNotify, __FILE__, __LINE__, 12400);  // resets the last code
  }
  auto segment = Read<CoTextSets>(&engine, "850~010,2,x");
  segment->ResolveKind();
  EXPECT_EQ(segment->GetKindName(), "set comment");
}

// A text holder over the .TEXT,ELMS table: an element's name (digit 0).
struct Element : CTypeTextHolder {
  Element(CoSefEngine* engine, CSefDocumentLink* owner, CoTextObjTable* table)
      : CTypeTextHolder(engine, owner, ".ELMS", table) {}
  std::string GetTextKey(int32_t kind) const override { return kind == kKindNameOrTitle ? "98,0" : ""; }
  int32_t PrepareForSave() override { return 0; }
  int32_t FormatLine(std::string&, int32_t) override { return 0; }
  int32_t ParseLine() override { return 0; }
};

TEST(TextHolder, SettingTextsCreatesChangesAndRemovesRecords) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "A,,1,X,,d"})), 0);
  auto* table = static_cast<CoTextObjTable*>(f.engine.GetTextElmsTable());
  Element element(&f.engine, &f.Document(), table);
  EXPECT_EQ(element.SetTextOfKindEscaped(kKindNameOrTitle, "Entity\ncode"), 0);
  EXPECT_EQ(element.GetTextCount(), 1);
  EXPECT_EQ(element.GetTextOfKind(kKindNameOrTitle), "Entity\\ncode");
  EXPECT_EQ(element.GetTextOfKindUnescaped(kKindNameOrTitle), "Entity\ncode");
  EXPECT_EQ(element.SetTextOfKind(kKindPurpose, "no such kind"), 0);
  EXPECT_EQ(f.Saved(), Lines({".INI", "A,,1,X,,d", ".TEXT,ELMS", "98,0,Entity\\ncode"}));

  Element copy(&f.engine, &f.Document(), table);
  copy.CopyTextsFrom(element);
  EXPECT_EQ(copy.GetTextOfKind(kKindNameOrTitle), "Entity\\ncode");

  element.SetTextOfKind(kKindNameOrTitle, "Name");
  EXPECT_EQ(table->GetCount(), 1);
  EXPECT_EQ(element.SetTextOfKind(kKindNameOrTitle, ""), 0);
  EXPECT_EQ(element.GetTextCount(), 0);
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(copy.GetTextOfKind(kKindNameOrTitle), "Entity\\ncode");  // a private copy
}

TEST(TextHolder, ARecordOfTheTableIsAttachedAndRemovedByNumber) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".TEXT,ELMS", "98,0,From the file"})), 0);
  auto* table = static_cast<CoTextObjTable*>(f.engine.GetTextElmsTable());
  Element element(&f.engine, &f.Document(), table);
  EXPECT_EQ(element.SetTextOfKind(kKindNameOrTitle, "Changed"), 0);
  ASSERT_EQ(element.GetTextCount(), 1);
  EXPECT_EQ(element.GetTextByNum(1), table->GetItem(1));
  EXPECT_EQ(element.RemoveTextByNum(1), 0);
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(f.Saved(), Lines({".TEXT,ELMS"}));
}

TEST(TextSections, ARemovedRecordLeavesNoReferenceInItsObject) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".ELMS", "98=ID,2,3", "77=AN,1,9", ".TEXT,ELMS", "98,0,Entity code", "98,6,Its purpose",
                          "77,0,Other"})),
            0);
  auto* texts = static_cast<CoTextObjTable*>(f.engine.GetTextElmsTable());
  auto* elements = static_cast<CoElementTable*>(f.engine.GetElementTable());
  CoElement* element = nullptr;
  ASSERT_GE(elements->GetElement("98", &element), 0);
  ASSERT_EQ(element->GetTextCount(), 2);
  bool removed = false;
  EXPECT_EQ(texts->RemoveTextByNum(1, removed), 0);
  EXPECT_TRUE(removed);
  EXPECT_EQ(element->GetTextCount(), 1);
  EXPECT_EQ(element->GetTextOfKind(kKindNameOrTitle), "");
  EXPECT_EQ(element->GetTextByNum(1)->GetRawText(), "Its purpose");
  // The object goes first, then its record: nothing refers back.
  ASSERT_GE(elements->RemoveElement("77"), 0);
  EXPECT_EQ(texts->RemoveTextByNum(2, removed), 0);
  EXPECT_TRUE(removed);
  EXPECT_EQ(f.Saved(), Lines({".ELMS", "98=ID,2,3", ".TEXT,ELMS", "98,6,Its purpose"}));
}

TEST(TextSections, SkippedWithOptionThree) {
  EditorFixture f;
  f.engine.SetOption(kOptionSkipTexts, 1);
  ASSERT_GE(f.Load(Lines({".TEXT,SETS", "850,0,x", ".FOO", "dropped"})), 0);
  EXPECT_EQ(f.engine.GetTextSetsTable()->GetCount(), 0);
  EXPECT_EQ(f.Saved(), Lines({".TEXT,SETS"}));
}

}  // namespace
}  // namespace tolvex::editor
