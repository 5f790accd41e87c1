// The layout text and font helpers on the recording device: fonts scaled to
// the device, wrapped text (long words, line breaks, tabs), measuring that
// advances as drawing does, bullets, and a note continued over three pages
// with its caption on the first only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/tree/NodeKinds.h"
#include "editor/tree/TypeSefNodeBases.h"
#include "tree/note_item.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide {
namespace {

using testing::kScreen;
using testing::Note;
using testing::NumberedLines;
using testing::Texts;
using testing::TreeFixture;

struct PrintItemTest : TreeFixture {
  // A plain item to call the shared routines on.
  Note& Item() {
    if (!item) item = std::make_unique<Note>(view.get(), "");
    return *item;
  }
  std::unique_ptr<Note> item;
};

TEST_F(PrintItemTest, FontsAreScaledToTheDevicesResolution) {
  struct Case {
    int32_t dpi;
    int32_t size;
    int32_t height;
  } cases[] = {{kScreen, kFontSize14, 14},
               {kScreen * 6, kFontSize14, 84},
               {kScreen * 6, kFontSize17, 102},
               {150, kFontSize12, 19},
               {kScreen, kFontSize40, 40}};
  for (const Case& c : cases) {
    ui::RecordingDC dc(c.dpi);
    const ui::LogFont before = dc.GetFont();
    {
      CTypeSefFont font(view.get(), &dc, true, kFaceTimes, c.size, ui::FW_NORMAL, false);
      EXPECT_EQ(font.GetHeight(), c.height) << c.dpi << " " << c.size;
      EXPECT_EQ(font.GetLineHeight(), c.height);
      EXPECT_EQ(dc.GetFont().faceName, kFaceTimes);
    }
    EXPECT_EQ(dc.GetFont(), before);  // released: the device as it was
  }
}

TEST_F(PrintItemTest, TheHoverWindowsFontsAreNotScaled) {
  ui::RecordingDC dc(kScreen * 6);
  ui::LogFont font;
  const ui::TextMetrics bold = CreatePopupFontBold(dc, font);
  EXPECT_EQ(font, (ui::LogFont{12, ui::FW_BOLD, false, false, kFaceArial}));
  EXPECT_EQ(dc.GetFont(), font);
  EXPECT_EQ(bold.height, 12);
  const ui::TextMetrics regular = CreatePopupFont(dc, font);
  EXPECT_EQ(font.weight, 0);
  EXPECT_EQ(regular.aveCharWidth, 6);
}

TEST_F(PrintItemTest, WrappedTextBreaksAtBlanksLineBreaksAndInsideLongWords) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    int32_t y;
  } cases[] = {
      {"aaaa bbbb cccc", {"aaaa bbbb", "cccc"}, 28},
      {"abcdefghijklmnop", {"abcdefghij", "klmnop"}, 28},  // longer than the line: broken inside
      {"ab\r\ncd", {"ab", "cd"}, 28},
      {"ab\r\n\r\ncd", {"ab", "cd"}, 42},  // an empty line is kept (paragraphs)
      {"one", {"one"}, 14},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    ui::RecordingDC dc;
    dc.SelectFont(ui::LogFont{-14, ui::FW_NORMAL, false, false, kFaceTimes});  // 7 wide
    int32_t y = 0;
    std::string rest = "x";
    EXPECT_EQ(Item().DrawWrappedText(c.text, dc, ui::Rect{10, 0, 80, 200}, false, y, &rest), 0);
    EXPECT_EQ(Texts(dc), c.lines) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    EXPECT_EQ(rest, "");
    for (const ui::DrawCall& call : dc.calls()) EXPECT_EQ(call.rect.left, 10);
    if (!dc.calls().empty()) {
      EXPECT_EQ(dc.calls().back().rect.top, c.y - 14);
    }
    // Measuring only: nothing drawn, the same y.
    ui::RecordingDC measure;
    measure.SelectFont(dc.GetFont());
    int32_t my = 0;
    Item().DrawWrappedText(c.text, measure, ui::Rect{10, 0, 80, 200}, true, my, nullptr);
    EXPECT_TRUE(measure.calls().empty());
    EXPECT_EQ(my, c.y) << c.text;
  }
}

TEST_F(PrintItemTest, ATabGoesToTheNextStopFromTheLeftEdge) {
  ui::RecordingDC dc;
  dc.SelectFont(ui::LogFont{-14, ui::FW_NORMAL, false, false, kFaceTimes});
  int32_t y = 5;
  Item().DrawWrappedText("a\tb", dc, ui::Rect{10, 0, 80, 200}, false, y, nullptr);
  ASSERT_EQ(dc.calls().size(), 2u);
  EXPECT_EQ(dc.calls()[0].rect.left, 10);
  EXPECT_EQ(dc.calls()[1].text, "b");
  EXPECT_EQ(dc.calls()[1].rect.left, 10 + 8 * 7);  // one stop of eight average widths
  EXPECT_EQ(dc.calls()[1].rect.top, 5);
}

TEST_F(PrintItemTest, TextPastTheBottomIsKeptAsRemainder) {
  ui::RecordingDC dc;
  dc.SelectFont(ui::LogFont{-14, ui::FW_NORMAL, false, false, kFaceTimes});
  int32_t y = 0;
  std::string rest;
  Item().DrawWrappedText("aaaa bbbb cccc dddd eeee", dc, ui::Rect{0, 0, 70, 30}, false, y, &rest);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"aaaa bbbb", "cccc dddd"}));
  EXPECT_EQ(rest, "eeee");
  EXPECT_EQ(y, 28);
  // Not even one line left: y moves on by a line, nothing placed.
  dc.Clear();
  y = 20;
  Item().DrawWrappedText("x", dc, ui::Rect{0, 0, 70, 30}, false, y, &rest);
  EXPECT_TRUE(dc.calls().empty());
  EXPECT_EQ(y, 34);
}

TEST_F(PrintItemTest, BulletsAreTwoArcsOnTheMiddleOfTheLine) {
  ui::RecordingDC dc;
  CTypeSefFont font(view.get(), &dc, true, kFaceTimes, kFontSize14, ui::FW_NORMAL, false);  // 14 high, 7 wide
  int32_t x = 0;
  font.DrawBullet(ui::Rect{100, 50, 500, 500}, 20, 10, x);
  EXPECT_EQ(x, 20 + 3 + 7);
  ASSERT_EQ(dc.calls().size(), 2u);
  for (const ui::DrawCall& c : dc.calls()) {
    EXPECT_EQ(c.kind, ui::DrawCall::Arc);
    EXPECT_EQ(c.rect, (ui::Rect{123, 64, 126, 67}));
    EXPECT_EQ(c.color, 0u);
  }
  // Not drawing: the same advance, nothing drawn.
  ui::RecordingDC quiet;
  CTypeSefFont measuring(view.get(), &quiet, false, kFaceTimes, kFontSize14, ui::FW_NORMAL, false);
  measuring.DrawBullet(ui::Rect{100, 50, 500, 500}, 20, 10, x);
  EXPECT_EQ(x, 30);
  EXPECT_TRUE(quiet.calls().empty());
  int32_t ox = 0, oy = 0;
  EXPECT_EQ(measuring.DrawTextAt(5, 7, "abc", ui::Rect{100, 50, 500, 500}, ox, oy), 0);
  EXPECT_EQ(ox, 5 + 21);
  EXPECT_EQ(oy, 7 + 14);
}

// The note's pages on a small page: the band takes 18 to 229, so 17 lines
// of 12 fit on a page; 40 lines need three.
TEST_F(PrintItemTest, ANoteOfThreePagesHasItsCaptionOnTheFirstAndABoxPerPage) {
  auto* note = new Note(view.get(), NumberedLines(1, 40));
  document.AddPrintObject(note);
  ui::RecordingDC dc(kScreen, ui::Size{400, 300});
  const ui::Rect page{0, 0, 400, 300};
  PageTable table;
  EXPECT_EQ(view->Paginate(dc, page, table, nullptr), 0);
  EXPECT_EQ(table, (PageTable{0, 0, 0}));
  EXPECT_TRUE(dc.calls().empty());  // paginating draws nothing
  EXPECT_EQ(note->GetScreenFirstPage(), 1);
  view->SetDrawing(true);
  struct Expect {
    int first;
    int last;
    bool caption;
  } pages[] = {{1, 17, true}, {18, 34, false}, {35, 40, false}};
  for (int n = 1; n <= 3; ++n) {
    const Expect& e = pages[n - 1];
    dc.Clear();
    ui::Rect r = page;
    view->DrawPage(dc, r, n, table);
    std::vector<std::string> lines;
    std::vector<const ui::DrawCall*> fills;
    int captions = 0;
    int32_t lastBottom = 0;
    for (const ui::DrawCall& c : dc.calls()) {
      if (c.kind == ui::DrawCall::Fill) fills.push_back(&c);
      if (c.kind != ui::DrawCall::Text) continue;
      if (c.text == "Purpose:") {
        ++captions;
        EXPECT_EQ(c.rect.right, 70 + 100 - 1);  // right-aligned in its column
        EXPECT_EQ(c.font.weight, ui::FW_BOLD);
      } else if (c.text.rfind("Line", 0) == 0) {
        lines.push_back(c.text);
        EXPECT_EQ(c.rect.left, 70 + 110);
        lastBottom = c.rect.bottom;
      }
    }
    EXPECT_EQ(captions, e.caption ? 1 : 0) << n;
    ASSERT_EQ(lines.size(), static_cast<size_t>(e.last - e.first + 1)) << n;
    EXPECT_EQ(lines.front(), NumberedLines(e.first, e.first)) << n;
    EXPECT_EQ(lines.back(), NumberedLines(e.last, e.last)) << n;
    ASSERT_EQ(fills.size(), 1u) << n;
    EXPECT_EQ(fills[0]->color, kNoteBoxColour);
    // The box spans exactly the lines placed on this page.
    EXPECT_EQ(fills[0]->rect, (ui::Rect{180, 18, 330, lastBottom})) << n;
    // The page number, centred under the footer rule.
    const auto number = std::find_if(dc.calls().begin(), dc.calls().end(),
                                     [&](const ui::DrawCall& c) { return c.text == std::to_string(n); });
    ASSERT_NE(number, dc.calls().end()) << n;
    EXPECT_EQ(number->rect.top, 230);
    EXPECT_EQ(number->rect.left, 70 + (260 - 7) / 2);
  }
  document.ClearPrintObjects();
  delete note;
}

TEST_F(PrintItemTest, APageBreakStartsTheNextNoteOnANewPage) {
  document.AddPrintObject(new Note(view.get(), "first"));
  document.AddPrintObject(new CNodeLayoutItem(view.get(), view.get()));
  document.AddPrintObject(new Note(view.get(), "second"));
  document.AddPrintObject(new Note(view.get(), "third"));
  ui::RecordingDC dc(kScreen, ui::Size{400, 300});
  PageTable table;
  view->Paginate(dc, ui::Rect{0, 0, 400, 300}, table, nullptr);
  EXPECT_EQ(table, (PageTable{0, 2}));
  for (uint32_t key = 0; key < 4; ++key) delete document.GetPrintObject(static_cast<int32_t>(key));
  document.ClearPrintObjects();
}

}  // namespace
}  // namespace tolvex::korvantide
