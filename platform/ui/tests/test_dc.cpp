// The device context's recording back end, the painter back end and the
// print loop onto a PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/print.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::ui {
namespace {

TEST(RecordingDC, TextLayoutFollowsTheSyntheticMetric) {
  RecordingDC dc;
  // A negative height is the em height in pixels. The synthetic metric derives the rest from it:
  // for 20 an ascent of 16 and a width of 10 for each character.
  dc.SelectFont(LogFont{-20, FW_NORMAL, false, false, "Arial"});
  const TextMetrics tm = dc.GetTextMetrics();
  EXPECT_EQ(tm.height, 20);
  EXPECT_EQ(tm.ascent, 16);
  EXPECT_EQ(tm.aveCharWidth, 10);
  // With 10 pixels a character "abc" is 30 wide, so in a 100 by 40 box it is centred at (100 - 30)
  // / 2 = 35 and (40 - 20) / 2 = 10, and the right and bottom flags put it at 70 and 20. In a
  // width of 55 "aa bb" needs 50 and fits, while adding " cc" would need 80, so "cc" moves one
  // line height down.
  struct Case {
    const char* text;
    uint32_t flags;
    Rect rect;
    std::vector<std::pair<std::string, Point>> drawn;
  } cases[] = {
      {"abc", DT_LEFT | DT_SINGLELINE, {0, 0, 100, 40}, {{"abc", {0, 0}}}},
      {"abc", DT_CENTER | DT_SINGLELINE | DT_VCENTER, {0, 0, 100, 40}, {{"abc", {35, 10}}}},
      {"abc", DT_RIGHT | DT_SINGLELINE | DT_BOTTOM, {0, 0, 100, 40}, {{"abc", {70, 20}}}},
      {"aa bb cc", DT_WORDBREAK, {0, 0, 55, 100}, {{"aa bb", {0, 0}}, {"cc", {0, 20}}}},
      {"one\r\ntwo", DT_LEFT, {5, 5, 100, 100}, {{"one", {5, 5}}, {"two", {5, 25}}}},
  };
  for (Case& c : cases) {
    // Drops the recorded calls but keeps the selected font, on which the later cases rely.
    dc.Clear();
    dc.DrawText(c.text, c.rect, c.flags);
    ASSERT_EQ(dc.calls().size(), c.drawn.size()) << c.text;
    for (size_t i = 0; i < c.drawn.size(); ++i) {
      EXPECT_EQ(dc.calls()[i].text, c.drawn[i].first) << c.text;
      EXPECT_EQ(dc.calls()[i].rect.left, c.drawn[i].second.x) << c.text;
      EXPECT_EQ(dc.calls()[i].rect.top, c.drawn[i].second.y) << c.text;
    }
  }
  // The rectangle starts with no height; measuring wraps to two lines of 20 and writes the bottom
  // back as 40.
  Rect calc{0, 0, 55, 0};
  EXPECT_EQ(dc.DrawText("aa bb cc", calc, DT_WORDBREAK | DT_CALCRECT), 40);
  EXPECT_EQ(calc.bottom, 40);
  // The two calls are those of the last case above.
  EXPECT_EQ(dc.calls().size(), 2u);  // measuring draws nothing
}

TEST(RecordingDC, TabsOriginSaveAndRestore) {
  RecordingDC dc;
  dc.SelectFont(LogFont{-10});  // 5 pixels a character, default tabs every 40
  const int32_t tabs[] = {30, 100};
  // Stops count from the tab origin 10, so they lie at 40 and 110. "ef" ends at 120, past both,
  // and the next default stop is 10 + 3 * 40 = 130. "g" ends at 135, which makes the extent 135 -
  // 10 = 125.
  const Size s = dc.TabbedTextOut(10, 0, "ab\tcd\tef\tg", tabs, 10);
  std::vector<int32_t> lefts;
  for (const DrawCall& c : dc.calls()) lefts.push_back(c.rect.left);
  EXPECT_EQ(lefts, (std::vector<int32_t>{10, 40, 110, 130}));  // past the stops: next multiple of 40
  EXPECT_EQ(s.cx, 125);
  EXPECT_EQ(dc.GetTabbedTextExtent("ab\tcd", tabs).cx, 40);
  dc.Clear();
  // Saved before the origin and font change, so the restore has both to bring back.
  const int32_t saved = dc.SaveDC();
  dc.SetViewportOrg(Point{100, 200});
  dc.SelectFont(LogFont{-30, FW_BOLD});
  dc.MoveTo(0, 0);
  dc.LineTo(10, 5);
  dc.Rectangle(Rect{1, 2, 3, 4});
  dc.RestoreDC(saved);
  dc.TextOut(0, 0, "x");
  // MoveTo records nothing by itself; the three calls are the line, the rectangle and the text.
  ASSERT_EQ(dc.calls().size(), 3u);
  // Calls are recorded with the viewport origin added: (0, 0) to (10, 5) becomes (100, 200) to
  // (110, 205).
  EXPECT_EQ(dc.calls()[0].rect, (Rect{100, 200, 110, 205}));
  EXPECT_EQ(dc.calls()[1].rect, (Rect{101, 202, 103, 204}));
  EXPECT_EQ(dc.calls()[2].rect, (Rect{0, 0, 5, 10}));
  // The restore brought back the font of height 10, not the bold one of 30.
  EXPECT_EQ(dc.calls()[2].font.height, -10);
}

TEST(PainterDC, EmHeightInPixelsAndMeasuringAgreesWithDrawing) {
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PainterDC dc(&painter, 96, Size{200, 60});
  dc.SelectFont(LogFont{-20, FW_NORMAL, false, false, "Liberation Sans"});
  const TextMetrics tm = dc.GetTextMetrics();
  // A real font's ascent and descent together may exceed the em height, so a range is checked
  // instead of one value.
  EXPECT_GE(tm.height, 20);
  EXPECT_LE(tm.height, 26);
  EXPECT_EQ(dc.GetTextExtent("WW").cx, 2 * dc.GetTextExtent("W").cx);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
  dc.TextOut(5, 5, "Korvantide");
  // Something dark was drawn inside the measured box, nothing right of it.
  const int32_t width = 5 + dc.GetTextExtent("Korvantide").cx;
  // Painting has to be finished before the pixels are read.
  painter.end();
  bool inside = false, outside = false;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The threshold ignores light antialiased edge pixels, and the margin of two pixels below
      // allows for dark ones just past the measured width.
      const bool dark = qGray(image.pixel(x, y)) < 128;
      if (dark && x < width + 1) inside = true;
      if (dark && x > width + 2) outside = true;
    }
  }
  EXPECT_TRUE(inside);
  EXPECT_FALSE(outside);
  image.save(QString::fromStdString(testing::ScreenshotFolder() + "/PainterDC_Text.png"));
}

// A view of n pages that tells its page count when printing starts, or
// ends the job itself when it does not know it.
class PagesView : public Printable {
 public:
  PagesView(uint32_t pages, bool known) : pages_(pages), known_(known) {}
  bool OnPreparePrinting(PrintInfo& info) override {
    log.push_back("prepare");
    if (known_) info.SetMaxPage(pages_);
    return true;
  }
  void OnBeginPrinting(DC&, PrintInfo&) override { log.push_back("begin"); }
  void OnPrepareDC(DC& dc, PrintInfo* info) override {
    // With 2 pages and no known end, curPage 3 clears the flag and the loop stops there. This
    // replaces the base rule, which would stop after page 1.
    if (!known_) info->continuePrinting = info->curPage <= pages_;
    else Printable::OnPrepareDC(dc, info);
  }
  void OnPrint(DC& dc, PrintInfo& info) override {
    log.push_back("page " + std::to_string(info.curPage));
    dc.SelectFont(LogFont{-24});
    dc.TextOut(info.drawRect.left + 50, 50, "Page " + std::to_string(info.curPage));
  }
  void OnEndPrinting(DC&, PrintInfo&) override { log.push_back("end"); }
  std::vector<std::string> log;

 private:
  uint32_t pages_;
  bool known_;
};

// Runs one job that ends through maxPage and one that ends through continuePrinting; both must
// give the same callback order.
TEST(Printing, LoopOrderAndPageCountOntoPdf) {
  const std::string dir = testing::ScreenshotFolder();
  struct Case {
    uint32_t pages;
    bool known;
  } cases[] = {{3, true}, {2, false}};
  for (const Case& c : cases) {
    PagesView view(c.pages, c.known);
    const std::string pdf = dir + "/Printing_" + std::to_string(c.pages) + ".pdf";
    EXPECT_EQ(PrintToPdf(view, pdf, 150), static_cast<int32_t>(c.pages));
    // Page preparation is not logged, so the extra OnPrepareDC call that ends the second job
    // leaves no trace here.
    std::vector<std::string> expected{"prepare", "begin"};
    for (uint32_t p = 1; p <= c.pages; ++p) expected.push_back("page " + std::to_string(p));
    expected.push_back("end");
    EXPECT_EQ(view.log, expected);
    // The file holds as many page objects as pages printed.
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The character after "/Page" is part of each pattern so that the "/Type /Pages" tree node is
    // not counted.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
              static_cast<qsizetype>(c.pages));
  }
  PagesView view(1, true);
  // The folder does not exist, so the painter cannot begin and the result is -1 rather than 0.
  EXPECT_EQ(PrintToPdf(view, "/nonexistent-folder/x.pdf", 150), -1);
}

TEST(Printing, PreviewPagesAreImages) {
  PagesView view(2, true);
  // 425 by 550 pixels is Letter paper at 50 dpi: 8.5 * 50 and 11 * 50.
  const std::vector<QImage> pages = PreviewPages(view, Size{425, 550}, 50);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pages[1].save(QString::fromStdString(testing::ScreenshotFolder() + "/Printing_Preview2.png")));
}

}  // namespace
}  // namespace tolvex::ui
