// The .INI node's page header and footer and its description block, as
// recorded draw lists (Times 14 is 14 high and 7 wide, 17 is 17 and 8 on
// the recording device), and the shortening of a long path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/tree/NodeIni.h"
#include "platform/ui/hooks.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide {
namespace {

using editor::testing::Lines;
using testing::TreeFixture;

// 2026-03-05 12:00 UTC: the same day in every time zone of a test machine.
constexpr int64_t kMarch5 = 1772712000;
const std::string kLongPath = "/home/user/Guidelines/Electronic/Interchange/X12/850.sef";

struct HeaderTest : TreeFixture {
  void SetUp() override {
    TreeFixture::SetUp();
    auto clock = std::make_unique<ui::VirtualClock>();
    clock->SetNow(kMarch5);
    oldClock = ui::ReplaceClock(std::move(clock));
    ASSERT_GE(LoadText(Lines({".VER 1.3", ".INI", "APS4010X,,004 010,X,X12-4010,EIDX 830 Version 4010"})), 0);
    document.SetPathName(kLongPath, false);
  }
  void TearDown() override {
    ui::ReplaceClock(std::move(oldClock));
    TreeFixture::TearDown();
  }
  // The header of one page drawn on an 850 by 1100 page.
  std::vector<ui::DrawCall> Header(const std::string& setId, ui::Rect* band = nullptr) {
    CNodeIni ini(view.get(), view.get());
    ini.BuildPrintChildren();
    ui::RecordingDC dc;
    ui::Rect rect{0, 0, 850, 1100};
    view->SetDrawing(true);
    ini.DrawPageHeader(dc, rect, setId);
    if (band) *band = rect;
    return dc.calls();
  }
  static std::vector<std::string> TextsAt(const std::vector<ui::DrawCall>& calls) {
    std::vector<std::string> out;
    for (const ui::DrawCall& c : calls) {
      if (c.kind == ui::DrawCall::Text)
        out.push_back(c.text + "@" + std::to_string(c.rect.left) + "," + std::to_string(c.rect.top));
    }
    return out;
  }
  static size_t Arcs(const std::vector<ui::DrawCall>& calls) {
    size_t n = 0;
    for (const ui::DrawCall& c : calls) n += c.kind == ui::DrawCall::Arc;
    return n;
  }
  std::unique_ptr<ui::Clock> oldClock;
};

TEST_F(HeaderTest, APageHeaderAndFooter) {
  ui::Rect band;
  const std::vector<ui::DrawCall> calls = Header("830", &band);
  // The rules: ten average widths in from each side, under the header line
  // and five lines above the bottom.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, ui::DrawCall::Line);
  EXPECT_EQ(calls[0].rect, (ui::Rect{70, 17, 780, 17}));
  EXPECT_EQ(calls[1].rect, (ui::Rect{70, 1030, 780, 1030}));
  EXPECT_EQ(band, (ui::Rect{70, 0, 780, 1100}));
  EXPECT_EQ(view->GetHeaderLine(), 17);
  EXPECT_EQ(view->GetFooterLine(), 1030);
  EXPECT_EQ(TextsAt(calls),
            (std::vector<std::string>{"ASC/X12@70,0", "004 010@129,0", "TRANSACTION SET@640,0",
                                      "830@755,0",  // the id where it starts on every page
                                      "APS4010X@70,1032", "/../Electronic/Interchange/X12/850.sef@136,1032",
                                      "March 05, 2026@682,1032"}));
  // Bullets after the standard, the set word and the name.
  EXPECT_EQ(Arcs(calls), 6u);
  std::vector<ui::Rect> boxes;
  for (const ui::DrawCall& c : calls) {
    if (c.kind == ui::DrawCall::Arc) boxes.push_back(c.rect);
  }
  EXPECT_EQ(boxes[0], (ui::Rect{122, 4, 125, 7}));
  EXPECT_EQ(boxes[2], (ui::Rect{748, 4, 751, 7}));
  EXPECT_EQ(boxes[4], (ui::Rect{129, 1036, 132, 1039}));
  const ui::LogFont times14{14, ui::FW_NORMAL, false, false, "Times New Roman"};
  for (const ui::DrawCall& c : calls) {
    if (c.kind == ui::DrawCall::Text) {
      EXPECT_EQ(c.font, times14) << c.text;
    }
  }
}

TEST_F(HeaderTest, TheStandardNameAndSetWordFollowTheAgency) {
  struct Case {
    const char* agency;
    const char* standard;
    const char* word;
  } cases[] = {{"X", "ASC/X12", "TRANSACTION SET"},    {"UN", "UN/EDIFACT", "MESSAGE"},
               {"GC", "GENDOD", "TRANSACTION SET"},    {"T", "T.D.C.C. (EDIA)", "TRANSACTION SET"},
               {"TD", "TRADACOMS", "TRANSACTION SET"}, {"x", "ASC/X12", "TRANSACTION SET"},
               {"", "ASC/X12", "TRANSACTION SET"}};
  for (const Case& c : cases) {
    model.engine.SetAgency(c.agency);
    const std::vector<std::string> texts = TextsAt(Header("ORDERS"));
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0].substr(0, texts[0].find('@')), c.standard) << c.agency;
    EXPECT_EQ(texts[2].substr(0, texts[2].find('@')), c.word) << c.agency;
    // The id starts at the same place whatever the word.
    const std::string word = c.word;
    EXPECT_EQ(texts[2], word + "@" + std::to_string(70 + 710 - static_cast<int>(word.size() + 5) * 7) + ",0");
  }
}

TEST_F(HeaderTest, EmptyFieldsAreLeftOutWithTheirBullets) {
  model.engine.SetFunctionalGroupVersion("");
  model.engine.SetIniName("");
  const std::vector<ui::DrawCall> calls = Header("");
  EXPECT_EQ(TextsAt(calls), (std::vector<std::string>{"ASC/X12@70,0", "/../Electronic/Interchange/X12/850.sef@70,1032",
                                                      "March 05, 2026@682,1032"}));
  EXPECT_EQ(Arcs(calls), 0u);
  // Not drawing (paginating): the band still takes its place, nothing drawn.
  CNodeIni ini(view.get(), view.get());
  ini.BuildPrintChildren();
  ui::RecordingDC dc(96, ui::Size{400, 300});
  ui::Rect rect{0, 0, 400, 300};
  view->SetDrawing(false);
  ini.DrawPageHeader(dc, rect, "850");
  EXPECT_TRUE(dc.calls().empty());
  EXPECT_EQ(view->GetFooterLine(), 230);
}

TEST_F(HeaderTest, ALongPathKeepsTheLastFoldersThatFit) {
  struct Case {
    const char* path;
    size_t room;  // characters of 7 that fit
    const char* shown;
  } cases[] = {
      {"/home/user/Guides/Edi/X12/850.sef", 17, "/../X12/850.sef"},
      {"/home/user/Guides/Edi/X12/850.sef", 15, "/../X12/850.sef"},
      {"/home/user/Guides/Edi/X12/850.sef", 14, "/../850.sef"},
      {"/home/user/Guides/Edi/X12/850.sef", 3, "/../850.sef"},  // the file stays
      {"/home/user/Guides/Edi/X12/850.sef", 33, "/../user/Guides/Edi/X12/850.sef"},
      {"/a/850.sef", 5, "/../850.sef"},
      {"850.sef", 3, "850.sef"},  // no folder: as it is
      {"Edi/X12/850.sef", 14, "../X12/850.sef"},
      {"Edi/X12/850.sef", 12, "../850.sef"},
  };
  for (const Case& c : cases) {
    const auto fits = [&](const std::string& text) { return text.size() <= c.room; };
    EXPECT_EQ(ShortenPath(c.path, fits), c.shown) << c.path << " " << c.room;
  }
  // A path that fits is drawn unchanged.
  document.SetPathName("/g/850.sef", false);
  EXPECT_EQ(TextsAt(Header(""))[3], "/g/850.sef@136,1032");
}

TEST_F(HeaderTest, TheDescriptionBlockOnTheFirstPage) {
  CNodeIni ini(view.get(), view.get());
  ini.BuildPrintChildren();
  ui::RecordingDC dc;
  view->SetDrawing(true);
  int32_t y = 18;
  int32_t more = 1;
  EXPECT_EQ(ini.Paint(dc, ui::Rect{70, 18, 780, 1029}, 1, y, more), 0);
  EXPECT_EQ(more, 0);
  EXPECT_EQ(y, 69 + 17);
  ASSERT_EQ(dc.calls().size(), 3u);
  EXPECT_EQ(dc.calls()[0].kind, ui::DrawCall::Fill);
  EXPECT_EQ(dc.calls()[0].rect, (ui::Rect{70, 22, 780, 69}));
  EXPECT_EQ(dc.calls()[0].color, 0xdedede);
  EXPECT_EQ(dc.calls()[1].text, "Implementation Guideline Description");
  EXPECT_EQ(dc.calls()[1].rect.left, 77);
  EXPECT_EQ(dc.calls()[1].rect.top, 22);
  EXPECT_TRUE(dc.calls()[1].font.italic);
  EXPECT_EQ(dc.calls()[2].text, "EIDX 830 Version 4010");
  EXPECT_EQ(dc.calls()[2].rect.left, 78);
  EXPECT_EQ(dc.calls()[2].rect.top, 18 + 14 + 4);
  EXPECT_EQ(dc.calls()[2].font.height, 17);
  // A description longer than the page is cut at the page's bottom.
  std::string lengthy;
  for (int i = 0; i < 200; ++i) lengthy += "word ";
  model.engine.SetIniDescription(lengthy);
  ini.BuildPrintChildren();
  dc.Clear();
  y = 0;
  ini.Paint(dc, ui::Rect{0, 0, 200, 100}, 1, y, more);
  EXPECT_EQ(more, 0);
  for (const ui::DrawCall& c : dc.calls()) EXPECT_LE(c.rect.bottom, 100) << c.text;
  // No description: nothing placed.
  model.engine.SetIniDescription("");
  ini.BuildPrintChildren();
  dc.Clear();
  y = 40;
  ini.Paint(dc, ui::Rect{0, 0, 200, 100}, 1, y, more);
  EXPECT_TRUE(dc.calls().empty());
  EXPECT_EQ(y, 40);
}

}  // namespace
}  // namespace tolvex::korvantide
