/*
 * Lays the document's print objects out on pages and draws those pages on the screen or the
 * printer. Paginate runs the objects' own Paint with drawing switched off and records, for each
 * page, the key of the object it starts with; DrawPage later paints from that key until the page
 * is full. The screen and the printer keep separate page tables, since their breaks can differ. A
 * table must therefore be filled before its pages are drawn, and emptied before it is filled again
 * because Paginate appends.
 */
#include "editor/Korvantide/TypeSefViewer.h"

#include <QWidget>
#include <algorithm>

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/TypeMDIChildProgress.h"
#include "editor/tree/NodeIni.h"
#include "editor/tree/NodeRoot.h"
#include "editor/tree/TypeSefPrintItem.h"
#include "platform/base/text.h"

namespace tolvex::korvantide {
namespace {
// The header band: rules inset by ten average widths, the footer rule five
// lines above the bottom.
constexpr int32_t kRuleInsetChars = 10;
constexpr int32_t kFooterLines = 5;
constexpr int32_t kPercent = 100;

}  // namespace

CTypeSefViewer::CTypeSefViewer() = default;

CTypeSefViewer::~CTypeSefViewer() = default;

// Null when the view's document is missing or is no print document; callers check for this.
CTypeDocumentPrintObj* CTypeSefViewer::GetPrintDocument() const {
  return dynamic_cast<CTypeDocumentPrintObj*>(GetDocument());
}

editor::CoSefEngine* CTypeSefViewer::GetSefEngine() const {
  CTypeDocumentPrintObj* document = GetPrintDocument();
  return document ? document->GetSefEngine() : nullptr;
}

int32_t CTypeSefViewer::GetFontSize40() { return kFontSize40; }
int32_t CTypeSefViewer::GetFontSize20() { return kFontSize20; }
int32_t CTypeSefViewer::GetFontSize17() { return kFontSize17; }
int32_t CTypeSefViewer::GetFontSize14() { return kFontSize14; }
int32_t CTypeSefViewer::GetFontSize12() { return kFontSize12; }

int32_t CTypeSefViewer::SetPrintObject(CTypeSefPrintItem* object) {
  if (CTypeDocumentPrintObj* document = GetPrintDocument()) document->AddPrintObject(object);
  return 0;
}

// Layout passes run the same code as real drawing, and this flag keeps them from leaving lines.
void CTypeSefViewer::DrawLine(ui::DC& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!drawing_) return;
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y2);
}

// Narrows the rectangle and sets both rule positions even when nothing is drawn, because layout
// needs them. With line height 16, average width 7 and a rectangle of 800 by 1000 from 0, left
// becomes 70, right 730, the header rule lies at 20 and the footer rule at 920.
void CTypeSefViewer::DrawHeaderRule(ui::DC& dc, ui::Rect& rect) {
  CTypeSefFont font(this, &dc, drawing_, kFaceTimes, kFontSize14, ui::FW_NORMAL, false);
  const int32_t h = font.GetLineHeight();
  const int32_t w = font.GetAverageCharWidth();
  rect.left = kRuleInsetChars * w;
  rect.right -= kRuleInsetChars * w;
  headerLine_ = rect.top + h + h / 4;
  footerLine_ = rect.bottom - kFooterLines * h;
  DrawLine(dc, rect.left, headerLine_, rect.right, headerLine_);
  DrawLine(dc, rect.left, footerLine_, rect.right, footerLine_);
}

// Pages count from 1, so page 1 reads table entry 0, which must already exist. On return the
// rectangle is the body between the two rules: with rules at 20 and 920 it runs from 21 to 919. If
// the page or its object is not found, the rectangle stays as it was.
int32_t CTypeSefViewer::DrawPageHeader(ui::DC& dc, ui::Rect& rect, int32_t page, const PageTable& table) {
  CTypeSefFont font(this, &dc, drawing_, kFaceTimes, kFontSize14, ui::FW_NORMAL, false);
  CTypeDocumentPrintObj* document = GetPrintDocument();
  if (page < 1 || static_cast<size_t>(page) > table.size() || !document) return 0;
  CTypeSefPrintItem* object = document->GetPrintObject(static_cast<int32_t>(table[page - 1]));
  if (!object) return 0;
  CTypeSefTreeNode* node = nullptr;
  GetRootNode(&node);
  CNodeIni* ini = nullptr;
  if (auto* root = dynamic_cast<CNodeRoot*>(node)) root->CreateIniNode(&ini);
  if (ini) {
    ini->DrawPageHeader(dc, rect, object->GetPageSetId());
    // The ini node is made for this one header and belongs to this function, not to the tree.
    delete ini;
  } else {
    // Without a header the band still takes its place, or no body is left.
    DrawHeaderRule(dc, rect);
  }
  font.DrawTextCentered(std::to_string(page), ui::Rect{rect.left, footerLine_, rect.right, rect.bottom});
  rect.top = headerLine_ + 1;
  rect.bottom = footerLine_ - 1;
  return 0;
}

// Returns the key of the last object tried and sets the rectangle's bottom to the height reached.
// With objects 0 to 2 and a table of 0 and 2, page 1 paints 0 and 1, stops when 2 asks for more
// room, and returns 2.
uint32_t CTypeSefViewer::DrawPage(ui::DC& dc, ui::Rect& rect, int32_t page, const PageTable& table) {
  const int32_t saved = dc.SaveDC();
  CTypeDocumentPrintObj* document = GetPrintDocument();
  uint32_t key = page >= 1 && static_cast<size_t>(page) <= table.size() ? table[page - 1] : 0;
  CTypeSefPrintItem* object = document && page >= 1 && static_cast<size_t>(page) <= table.size()
                                  ? document->GetPrintObject(static_cast<int32_t>(key))
                                  : nullptr;
  int32_t y = rect.top;
  if (object) {
    DrawPageHeader(dc, rect, page, table);
    y = rect.top;
    object->PaintPageTop(dc, rect, y);
    while (object) {
      int32_t more = 0;
      const int32_t result = object->Paint(dc, rect, page, y, more);
      if (result < 0 || more) break;
      object = document->GetPrintObject(static_cast<int32_t>(key + 1));
      if (object) ++key;
    }
  }
  dc.RestoreDC(saved);
  rect.bottom = y;
  return key;
}

// Screen and printer pages are kept apart. Zero means not yet recorded and the first number stays,
// so an object running over several pages keeps the one it began on.
void CTypeSefViewer::RecordFirstPage(CTypeSefPrintItem* item, ui::DC& dc, int32_t page) {
  if (dc.IsPrinting()) {
    if (item->GetPrintFirstPage() == 0) item->SetPrintFirstPage(page);
  } else if (item->GetScreenFirstPage() == 0) {
    item->SetScreenFirstPage(page);
  }
}

// Leaves drawing switched off; the callers switch it on again. A negative paint result ends the
// layout and is returned, with the pages found so far left in the table.
int32_t CTypeSefViewer::Paginate(ui::DC& dc, const ui::Rect& rect, PageTable& table, int32_t* wantedPage) {
  drawing_ = false;
  // The wanted page goes in as a screen page and comes out as the printed page where its anchor
  // object landed, or 0 if none was found.
  const int32_t wanted = wantedPage ? *wantedPage : 0;
  if (wantedPage) *wantedPage = 0;
  CTypeDocumentPrintObj* document = GetPrintDocument();
  uint32_t key = 0;
  CTypeSefPrintItem* object = document ? document->GetPrintObject(0) : nullptr;
  if (!object) return 0;
  const auto count = static_cast<int32_t>(document->PrintObjectCount());
  int32_t percent = 0;
  if (progress_) progress_->ProgressStart(kPaginateTask);
  object->ResetContinuations(dc);
  bool pending = true;
  bool found = false;
  int32_t result = 0;
  ui::Rect page = rect;
  int32_t y = 0;
  while (object && result >= 0) {
    const int32_t saved = dc.SaveDC();
    const bool fresh = pending;
    if (pending) {
      // The entry must be in the table before the header is drawn, because DrawPageHeader finds
      // the page's object through it.
      table.push_back(key);
      page = rect;
      DrawPageHeader(dc, page, static_cast<int32_t>(table.size()), table);
      y = page.top;
      object->PaintPageTop(dc, page, y);
      pending = false;
    }
    const auto number = static_cast<int32_t>(table.size());
    int32_t more = 0;
    result = object->Paint(dc, page, number, y, more);
    // An item that does not fit even on a page of its own would ask for
    // new pages without end: it is taken as placed.
    if (result >= 0 && more && fresh && object->GetRemainder().empty()) more = 0;
    if (result >= 0 && more) {
      // A remainder means part of the object was placed: this page counts as its first and the
      // rest is stored for the next one. Without a remainder the whole object moves on. The key
      // stays either way, so an object 3 split on page 2 also starts page 3.
      if (!object->GetRemainder().empty()) {
        RecordFirstPage(object, dc, number);
        object->AddContinuation(dc, number + 1, object->GetRemainder());
      }
      pending = true;
    } else if (result >= 0) {
      RecordFirstPage(object, dc, number);
      if (dc.IsPrinting() && wanted > 0 && !found && object->GetScreenFirstPage() == wanted && object->IsPageAnchor()) {
        found = true;
        if (wantedPage) *wantedPage = number;
      }
      object = document->GetPrintObject(static_cast<int32_t>(++key));
      // Pieces stored by an earlier layout must go before the object is painted at its new place.
      if (object) object->ResetContinuations(dc);
      // Widened to 64 bits so that the product cannot overflow: key 50 of 200 gives 25. The bar is
      // only updated when the whole percentage changes.
      const int32_t now = count > 0 ? static_cast<int32_t>(static_cast<int64_t>(key) * kPercent / count) : kPercent;
      if (now != percent) {
        percent = now;
        if (progress_) progress_->ProgressUpdate(kPaginateTask, percent);
      }
    }
    dc.RestoreDC(saved);
  }
  if (progress_) progress_->ProgressComplete(kPaginateTask);
  return result;
}

int32_t CTypeSefViewer::PaginateScreen(ui::DC& dc, const ui::Rect& rect) {
  layoutPages_.clear();
  const int32_t result = Paginate(dc, rect, layoutPages_, nullptr);
  drawing_ = true;
  return result;
}

void CTypeSefViewer::DrawScreenPage(ui::DC& dc, ui::Rect& rect) {
  drawing_ = true;
  dc.SetBkMode(ui::TRANSPARENT);
  if (currentPage_ == 0) currentPage_ = 1;
  DrawPage(dc, rect, currentPage_, layoutPages_);
}

void CTypeSefViewer::RepaintWindow() {
  if (QWidget* w = widget()) w->update();
}

void CTypeSefViewer::NextPage() {
  const auto count = static_cast<int32_t>(layoutPages_.size());
  if (currentPage_ < count) {
    if (currentPage_ == 0) currentPage_ = 1;
    ++currentPage_;
    RepaintWindow();
  } else {
    currentPage_ = count;
  }
  if (CTypeDocumentPrintObj* document = GetPrintDocument()) document->OnShowPage(currentPage_);
}

void CTypeSefViewer::PreviousPage() {
  if (currentPage_ >= 2) {
    --currentPage_;
    RepaintWindow();
  } else {
    currentPage_ = 1;
  }
  if (CTypeDocumentPrintObj* document = GetPrintDocument()) document->OnShowPage(currentPage_);
}

// Out-of-range pages are clamped: with five pages, -1 gives 1 and 9 gives 5.
void CTypeSefViewer::GoToPage(int32_t page) {
  if (page == currentPage_) return;
  const auto count = static_cast<int32_t>(layoutPages_.size());
  if (page < 1) {
    currentPage_ = 1;
  } else if (page < count) {
    currentPage_ = page;
  } else {
    currentPage_ = count;
  }
  RepaintWindow();
}

int32_t CTypeSefViewer::SkipToPage(ui::DC& dc, ui::PrintInfo& info) {
  const ui::Rect rect = info.drawRect;
  const uint32_t requested = info.curPage;
  const int32_t saved = dc.SaveDC();
  dc.IntersectClipRect(ui::Rect{});
  for (auto page = static_cast<uint32_t>(printPages_.size()); page < requested; ++page) {
    info.curPage = page;
    OnPrint(dc, info);
    if (page == printPages_.size()) break;
  }
  dc.RestoreDC(saved);
  info.drawRect = rect;
  info.curPage = requested;
  return 0;
}

void CTypeSefViewer::OnFilePrint() {
  printPages_.clear();
  lastPrinted_ = ui::FilePrint(*this, widget(), false);
  // Also covers a print run that ended without OnEndPrinting; after a release there the job
  // pointer is null and this does nothing.
  ReleasePrintJob();
}

void CTypeSefViewer::OnFilePrintPreview() {
  printPages_.clear();
  lastPrinted_ = ui::FilePrint(*this, widget(), true);
  ReleasePrintJob();
}

// The job is deleted only if it asks for it, but the pointer is dropped in both cases.
void CTypeSefViewer::ReleasePrintJob() {
  if (printJob_ && printJob_->GetDeleteAfterPrinting()) {
    // The document's list points into the job's objects: it goes first.
    if (CTypeDocumentPrintObj* document = GetPrintDocument()) document->ClearPrintObjects();
    delete printJob_;
  }
  printJob_ = nullptr;
}

bool CTypeSefViewer::OnPreparePrinting(ui::PrintInfo&) { return true; }

void CTypeSefViewer::OnBeginPrinting(ui::DC& dc, ui::PrintInfo& info) {
  if (!hasPrinterFont_) {
    ui::LogFont window;
    std::string systemFace;
    // Only a window face other than the system's is carried over to the printer, scaled by
    // resolution: 16 pixels at 96 dpi become 100 at 600 dpi. Otherwise OnPrint makes its default
    // font.
    if (GetWindowFont(window, systemFace) && !EqualsNoCase(window.faceName, systemFace)) {
      printerFont_ = window;
      printerFont_.height = MulDiv(window.height, dc.GetDeviceCaps(ui::LOGPIXELSY), GetScreenPixelsY());
      hasPrinterFont_ = true;
      createdPrinterFont_ = true;
    }
  }
  info.drawRect = ui::Rect{0, 0, dc.GetDeviceCaps(ui::HORZRES), dc.GetDeviceCaps(ui::VERTRES)};
  // Printing starts where the current screen page begins: if its anchor object falls on printed
  // page 4, that becomes the first page. Without a match the screen's page number is used as it
  // is.
  if (currentPage_ >= 1) {
    int32_t wanted = currentPage_;
    Paginate(dc, info.drawRect, printPages_, &wanted);
    startPage_ = wanted > 0 ? wanted : currentPage_;
  } else {
    Paginate(dc, info.drawRect, printPages_, nullptr);
    startPage_ = 0;
  }
  if (startPage_ > 0) info.minPage = static_cast<uint32_t>(startPage_);
  drawing_ = true;
}

void CTypeSefViewer::OnPrepareDC(ui::DC& dc, ui::PrintInfo* info) {
  if (!info) return;
  info->continuePrinting = true;
  if (info->curPage > printPages_.size()) {
    SkipToPage(dc, *info);
    info->continuePrinting = false;
  }
}

void CTypeSefViewer::OnPrint(ui::DC& dc, ui::PrintInfo& info) {
  dc.SelectFont(hasPrinterFont_ ? printerFont_
                                : MakeScaledFont(this, dc, kFaceTimes, kFontSize14, ui::FW_NORMAL, false));
  dc.SetBkMode(ui::TRANSPARENT);
  // DrawPage shrinks its rectangle, so it gets a copy and the next page still starts from the full
  // print area.
  ui::Rect rect = info.drawRect;
  DrawPage(dc, rect, static_cast<int32_t>(info.curPage), printPages_);
}

void CTypeSefViewer::OnEndPrinting(ui::DC&, ui::PrintInfo&) {
  printPages_.clear();
  ReleasePrintJob();
  // The font was scaled for this printer's resolution, so it is dropped and the next job scales
  // its own.
  if (createdPrinterFont_) {
    createdPrinterFont_ = false;
    hasPrinterFont_ = false;
  }
}

void CTypeSefViewer::ResetPrintState() {
  printPages_.clear();
  layoutPages_.clear();
  drawing_ = true;
  // Zero means no page chosen yet; DrawScreenPage turns it into 1.
  currentPage_ = 0;
  headerLine_ = 0;
  footerLine_ = 0;
  hasPrinterFont_ = false;
  createdPrinterFont_ = false;
}

}  // namespace tolvex::korvantide
