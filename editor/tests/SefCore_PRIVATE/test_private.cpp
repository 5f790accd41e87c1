// Private areas: blocks of upper-cased keys, their header, and what the
// document does with areas without a name or with a name used before.
#include <gtest/gtest.h>

#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "support/editor_engine.h"

namespace tolvex::editor {
namespace {

using testing::EditorFixture;
using testing::Lines;

// Finds the area by its name in the document's private section. The downcast is unchecked and lets
// null through, so a missing area comes back as null and must be tested before use.
CoPrivate* Block(EditorFixture& f, const std::string& name) {
  return static_cast<CoPrivate*>(f.Document().GetPrivatesSection()->Lookup(name));
}

TEST(PrivateArea, KeysAreUpperCasedAndTheFirstValueWins) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".PRIVATE TOOL", ".color red", ".COLOR blue", "note", ".PUBLIC"})), 0);
  CoPrivate* block = Block(f, "TOOL");
  ASSERT_NE(block, nullptr);
  // Both spellings fold to the key COLOR, so the blue line adds no item and red stays. The note
  // line is kept for saving but is not counted as an item.
  EXPECT_EQ(block->GetCount(), 1);
  EXPECT_EQ(block->GetItemKeyByNum(1), "COLOR");
  EXPECT_EQ(block->GetItemValueByNum(1), "red");
  // Position 2 lies past the single item and yields an empty value instead of a failure.
  EXPECT_EQ(block->GetItemValueByNum(2), "");
  EXPECT_EQ(f.Saved(), Lines({".PRIVATE TOOL", ".COLOR red", "note", ".PUBLIC"}));
  // SetItem takes the key as given.
  block->SetItem("color", "x");
  // This key already exists, so its value is replaced in place, while the lower-case key above
  // became an item of its own.
  block->SetItem("COLOR", "green");
  EXPECT_EQ(f.Saved(), Lines({".PRIVATE TOOL", ".COLOR green", ".color x", "note", ".PUBLIC"}));
}

TEST(PrivateArea, ItemsAreWrittenWithTheirBlank) {
  CoPrivate block(nullptr, nullptr);
  bool added = false;
  // The header goes through the same call as the items: PRIVATE as the key turns into the opening
  // line.
  block.AddItemFromLine("PRIVATE", "TOOL", added);
  EXPECT_TRUE(added);
  std::string out;
  block.FormatLine(out, 0);
  EXPECT_EQ(out, ".PRIVATE TOOL");
  block.AddItemFromLine("a", "1", added);
  // An empty value still gets the blank after its key, which is why the expected text has ".B "
  // with a trailing blank.
  block.AddItemFromLine("B", "", added);
  // An empty key is refused: the flag turns false and the text does not show up in the output.
  block.AddItemFromLine("", "ignored", added);
  EXPECT_FALSE(added);
  block.FormatLine(out, 0);
  EXPECT_EQ(out, ".PRIVATE TOOL\r\n.A 1\r\n.B ");
  // A line read without the blank comes back without it.
  block.SetLine(nullptr, ".CTL", 3);
  block.ParseLine();
  block.FormatLine(out, 0);
  EXPECT_EQ(out, ".PRIVATE TOOL\r\n.A 1\r\n.B \r\n.CTL");
}

TEST(PrivateArea, NamelessAndRepeatedAreasKeepEveryLine) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".PRIVATE", ".A 1", ".PUBLIC", ".PRIVATE T", ".B 2", ".PUBLIC", ".PRIVATE", ".C 3",
                          ".PUBLIC", ".PRIVATE T", ".D 4", ".B 5", ".PUBLIC"})),
            0);
  ASSERT_NE(Block(f, ""), nullptr);
  // The two nameless areas merge into one block with A and C. The two T areas merge as well, and
  // since .B 5 meets an existing B, the count is 2 (B and D).
  EXPECT_EQ(Block(f, "")->GetCount(), 2);
  EXPECT_EQ(Block(f, "T")->GetCount(), 2);
  // Merged items are written at the place of the first area of that name. The four .PUBLIC lines
  // survive the merge and end up together at the end.
  EXPECT_EQ(f.Saved(), Lines({".PRIVATE", ".A 1", ".C 3", ".PRIVATE T", ".B 2", ".D 4", ".PUBLIC", ".PUBLIC",
                              ".PUBLIC", ".PUBLIC"}));
}

TEST(PrivateArea, AnAddedBlockIsSaved) {
  EditorFixture f;
  ASSERT_GE(f.Load(Lines({".INI", "A,,1,X,,d"})), 0);
  CoPrivate* block = nullptr;
  ASSERT_GE(f.Document().GetPrivatesSection()->AddPrivate("PRIVATE", "NEW", &block), 0);
  ASSERT_NE(block, nullptr);
  // The block is changed after it was added, and the change still reaches the saved text, so the
  // pointer refers to the section's own block.
  block->SetItem("KEY", "value");
  // A name already taken gives no block (the new one was deleted).
  CoPrivate* again = nullptr;
  f.Document().GetPrivatesSection()->AddPrivate("PRIVATE", "NEW", &again);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(f.Saved(), Lines({".INI", "A,,1,X,,d", ".PRIVATE NEW", ".KEY value"}));
  // Saved by itself, the section writes its blocks without the document's .INI lines.
  EXPECT_EQ(f.Document().GetPrivatesSection()->Save(f.folder.File("p.sef")), 0);
  EXPECT_EQ(testing::ReadFile(f.folder.File("p.sef")), Lines({".PRIVATE NEW", ".KEY value"}));
}

}  // namespace
}  // namespace tolvex::editor
