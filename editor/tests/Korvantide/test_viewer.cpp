// The printable view: a guideline paginated onto a printer of six times
// the screen's resolution (recorded), the same pages to a PDF file (page
// count, text positions through pdftotext where installed) and to PNG,
// the print and preview commands, the on-screen page moves, an empty print
// list and a page asked for beyond the last.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "editor/tree/NodeRoot.h"
#include "platform/ui/hooks.h"
#include "platform/ui/print.h"
#include "platform/ui/testing/ui_test.h"
#include "tree/note_item.h"
#include "tree/tree_fixture.h"

namespace tolvex::korvantide {
namespace {

namespace fs = std::filesystem;
using testing::kScreen;
using testing::Note;
using testing::NumberedLines;
using testing::TreeFixture;

const std::string kGuideline = std::string(TOLVEX_CORPUS) + "/sef/eidx/Aps4010x.sef";
constexpr int32_t kPrinter = kScreen * 6;
constexpr double kPointsPerInch = 72.0;

// Output of a command, or "" when it failed.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

bool HasTool(const char* tool) { return !Run(std::string("command -v ") + tool).empty(); }

int PdfPages(const std::string& pdf) {
  std::smatch m;
  const std::string info = Run("pdfinfo '" + pdf + "'");
  const std::regex pages("Pages:\\s+(\\d+)");
  return std::regex_search(info, m, pages) ? std::stoi(m[1]) : -1;
}

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// The words of a PDF with their boxes (points), from pdftotext -bbox.
std::vector<Word> PdfWords(const std::string& pdf) {
  std::vector<Word> words;
  const std::string html = Run("pdftotext -bbox '" + pdf + "' -");
  const std::regex token(
      "<page |<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>");
  int page = 0;
  for (std::sregex_iterator i(html.begin(), html.end(), token), end; i != end; ++i) {
    const std::smatch& m = *i;
    if (m.str(0) == "<page ") {
      ++page;
      continue;
    }
    words.push_back(Word{page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return words;
}

struct ViewerTest : TreeFixture {
  void SetUp() override {
    TreeFixture::SetUp();
    auto hooks = std::make_unique<ui::ScriptedHooks>();
    scripted = hooks.get();
    oldHooks = ui::ReplaceHooks(std::move(hooks));
  }
  void TearDown() override {
    EXPECT_TRUE(scripted->unexpected().empty());
    ui::ReplaceHooks(std::move(oldHooks));
    TreeFixture::TearDown();
  }
  // The whole guideline as a print job (a fresh root builds the header and
  // the sets), then a note of 200 lines: a guideline of several pages.
  void PrepareGuideline() {
    auto* root = new CNodeRoot(view.get(), view.get());
    view->SetPrintJobObject(root);
    ASSERT_TRUE(document.SetPrintObject(root, true));
    note = std::make_unique<Note>(view.get(), NumberedLines(1, 200));
    document.AddPrintObject(note.get());
  }
  ui::ScriptedHooks* scripted = nullptr;
  std::unique_ptr<ui::UserHooks> oldHooks;
  std::unique_ptr<Note> note;
};

TEST_F(ViewerTest, AGuidelinePaginatedOntoAPrinter) {
  ASSERT_GE(Open(kGuideline), 0);
  PrepareGuideline();
  ASSERT_EQ(document.PrintObjectCount(), 4u);  // root, .INI, .SETS, the note
  // Letter at six times the screen: fonts and lines six times as large.
  ui::RecordingDC dc(kPrinter, ui::Size{8 * kPrinter + kPrinter / 2, 11 * kPrinter});
  dc.SetPrinting(true);
  ui::PrintInfo info;
  std::vector<size_t> pageStarts{0};
  const uint32_t pages = ui::RunPrintLoop(*view, dc, info, [&] {
    pageStarts.push_back(dc.calls().size());
    return true;
  });
  // The band: Times 14 is 84 high there; 200 lines of 72 need three pages.
  EXPECT_EQ(pages, 3u);
  EXPECT_EQ(note->GetPrintFirstPage(), 1);
  EXPECT_EQ(note->GetScreenFirstPage(), 0);       // printing leaves the screen layout alone
  EXPECT_EQ(view->GetPrintPages().size(), 0u);    // emptied at the end
  EXPECT_EQ(view->GetPrintJobObject(), nullptr);  // the job went with its pages
  EXPECT_EQ(document.PrintObjectCount(), 0u);
  const std::vector<ui::DrawCall>& calls = dc.calls();
  const int32_t h = 84;
  const int32_t w = 42;
  EXPECT_EQ(calls[0].rect, (ui::Rect{10 * w, h + h / 4, 816 * 6 - 10 * w, h + h / 4}));
  EXPECT_EQ(calls[1].rect.top, 1056 * 6 - 5 * h);
  int numbers = 0;
  for (size_t p = 0; p < pageStarts.size(); ++p) {
    const size_t end = p + 1 < pageStarts.size() ? pageStarts[p + 1] : calls.size();
    bool header = false, number = false, caption = false, description = false;
    for (size_t i = pageStarts[p]; i < end; ++i) {
      const ui::DrawCall& c = calls[i];
      if (c.kind != ui::DrawCall::Text) continue;
      if (c.text == "ASC/X12") {
        header = true;
        EXPECT_EQ(c.font.height, h);
      }
      if (c.text == std::to_string(p + 1) && c.rect.top == 1056 * 6 - 5 * h) number = true;
      if (c.text == "Purpose:") caption = true;
      if (c.text == "Implementation Guideline Description") description = true;
    }
    EXPECT_TRUE(header) << p;
    EXPECT_TRUE(number) << p;
    numbers += number;
    EXPECT_EQ(caption, p == 0) << p;
    EXPECT_EQ(description, p == 0) << p;
  }
  EXPECT_EQ(numbers, 3);
}

TEST_F(ViewerTest, TheSamePagesToPdfAndPng) {
  ASSERT_GE(Open(kGuideline), 0);
  PrepareGuideline();
  const std::string pdf = ui::testing::ScreenshotFolder() + "/Viewer_Guideline.pdf";
  fs::remove(pdf);
  const int32_t printed = ui::PrintToPdf(*view, pdf, kScreen);
  ASSERT_GT(printed, 1);
  ASSERT_TRUE(fs::exists(pdf));
  if (HasTool("pdfinfo")) {
    EXPECT_EQ(PdfPages(pdf), printed);
  }
  if (HasTool("pdftotext")) {
    const std::vector<Word> words = PdfWords(pdf);
    std::vector<const Word*> lines;
    const Word* first = nullptr;
    const Word* transaction = nullptr;
    int pageNumbers = 0;
    for (const Word& w : words) {
      if (w.page == 1 && w.text == "Line") lines.push_back(&w);
      if (w.page == 1 && w.text == "ASC/X12") first = &w;
      if (w.page == 1 && w.text == "TRANSACTION") transaction = &w;
      // Page numbers centred on the page (816 pixels: 306 points).
      if (w.text == std::to_string(w.page) && w.yMin > 700) {
        EXPECT_NEAR((w.xMin + w.xMax) / 2, 816 * kPointsPerInch / kScreen / 2, 3.0) << w.page;
        ++pageNumbers;
      }
    }
    EXPECT_EQ(pageNumbers, printed);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(transaction, nullptr);  // the root's pages carry no set id
    ASSERT_GT(lines.size(), 10u);
    // One left edge; one line height apart, as laid out.
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i]->xMin, lines[0]->xMin, 0.5);
      EXPECT_NEAR(lines[i]->yMin - lines[i - 1]->yMin, lines[1]->yMin - lines[0]->yMin, 0.5);
    }
    EXPECT_GT(lines[0]->xMin, first->xMin);  // the note's column is right of the band's edge
  }
  // Preview pages as images: as many as printed, not blank.
  PrepareGuideline();
  const std::vector<QImage> images = ui::PreviewPages(*view, ui::Size{816, 1056}, kScreen);
  ASSERT_EQ(static_cast<int32_t>(images.size()), printed);
  EXPECT_TRUE(images[0].save(QString::fromStdString(ui::testing::ScreenshotFolder() + "/Viewer_GuidelinePage1.png")));
  int dark = 0;
  for (int y = 0; y < images[0].height(); y += 2) {
    for (int x = 0; x < images[0].width(); x += 2) dark += qGray(images[0].pixel(x, y)) < 128;
  }
  EXPECT_GT(dark, 100);
}

TEST_F(ViewerTest, ThePrintCommandsGoThroughTheDialogs) {
  ASSERT_GE(Open(kGuideline), 0);
  const std::string pdf = ui::testing::ScreenshotFolder() + "/Viewer_PrintCommand.pdf";
  fs::remove(pdf);
  scripted->ExpectPrint(ui::PrintAnswer{true, pdf, kScreen});
  view->OnFilePrint();
  EXPECT_EQ(view->GetLastPrintedPages(), 1);  // the header and the description
  EXPECT_TRUE(fs::exists(pdf));
  const std::string png = ui::testing::ScreenshotFolder() + "/Viewer_Preview";
  scripted->ExpectPrint(ui::PrintAnswer{true, png, kScreen});
  view->OnFilePrintPreview();
  EXPECT_EQ(view->GetLastPrintedPages(), 1);
  EXPECT_TRUE(fs::exists(png + "-1.png"));
  ASSERT_EQ(scripted->prints().size(), 2u);
  EXPECT_FALSE(scripted->prints()[0].preview);
  EXPECT_TRUE(scripted->prints()[1].preview);
  // Cancelled: nothing printed.
  scripted->ExpectPrint(ui::PrintAnswer{});
  view->OnFilePrint();
  EXPECT_EQ(view->GetLastPrintedPages(), 0);
}

TEST_F(ViewerTest, ScreenPagesMoveWithinTheLayout) {
  auto* n = new Note(view.get(), NumberedLines(1, 40));
  document.AddPrintObject(n);
  ui::RecordingDC dc(kScreen, ui::Size{400, 300});
  view->PaginateScreen(dc, ui::Rect{0, 0, 400, 300});
  ASSERT_EQ(view->GetLayoutPages().size(), 3u);
  struct Step {
    const char* move;
    int32_t arg;
    int32_t page;
  } steps[] = {{"next", 0, 2},     {"next", 0, 3}, {"next", 0, 3}, {"previous", 0, 2}, {"previous", 0, 1},
               {"previous", 0, 1}, {"goto", 5, 3}, {"goto", 0, 1}, {"goto", 2, 2}};
  for (const Step& s : steps) {
    if (std::string(s.move) == "next") view->NextPage();
    if (std::string(s.move) == "previous") view->PreviousPage();
    if (std::string(s.move) == "goto") view->GoToPage(s.arg);
    EXPECT_EQ(view->GetCurrentPage(), s.page) << s.move << " " << s.arg;
  }
  EXPECT_EQ(document.shownPage, 1);  // told by the last next or previous
  dc.Clear();
  ui::Rect r{0, 0, 400, 300};
  view->DrawScreenPage(dc, r);
  EXPECT_EQ(testing::Texts(dc).front(), "2");  // the page number first, then its lines
  EXPECT_EQ(testing::Texts(dc)[1], "Line 18");
  document.ClearPrintObjects();
  delete n;
}

TEST_F(ViewerTest, PrintingStartsAtTheScreensPageAndEndsAfterTheLast) {
  // Three notes of one page each, anchored: the layout's page 2 is the
  // printer's page 2, and printing starts there.
  std::vector<std::unique_ptr<Note>> notes;
  for (int i = 0; i < 3; ++i) {
    notes.push_back(std::make_unique<Note>(view.get(), NumberedLines(1, 17), true));
    document.AddPrintObject(notes.back().get());
  }
  ui::RecordingDC screen(kScreen, ui::Size{400, 300});
  view->PaginateScreen(screen, ui::Rect{0, 0, 400, 300});
  ASSERT_EQ(view->GetLayoutPages().size(), 3u);
  view->GoToPage(2);
  ui::RecordingDC printer(kScreen, ui::Size{400, 300});
  printer.SetPrinting(true);
  ui::PrintInfo info;
  EXPECT_EQ(ui::RunPrintLoop(*view, printer, info, {}), 2u);
  EXPECT_EQ(view->GetStartPage(), 2);
  // A page asked for beyond the laid-out ones ends the job at once.
  view->ResetPrintState();
  ui::PrintInfo beyond;
  beyond.minPage = 7;
  printer.Clear();
  EXPECT_EQ(ui::RunPrintLoop(*view, printer, beyond, {}), 0u);
  document.ClearPrintObjects();
}

TEST_F(ViewerTest, AnEmptyPrintListPrintsNothing) {
  ui::RecordingDC dc(kPrinter, ui::Size{5100, 6600});
  dc.SetPrinting(true);
  ui::PrintInfo info;
  EXPECT_EQ(ui::RunPrintLoop(*view, dc, info, {}), 0u);
  EXPECT_TRUE(dc.calls().empty());
  PageTable table;
  EXPECT_EQ(view->Paginate(dc, ui::Rect{0, 0, 5100, 6600}, table, nullptr), 0);
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace tolvex::korvantide
