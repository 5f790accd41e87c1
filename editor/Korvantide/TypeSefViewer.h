#pragma once
// The printable view: lays the document's print objects out on pages (the
// page tables), paints the page header and footer band, paginates with
// progress, runs the print and preview cycle and keeps the current page of
// the on-screen layout.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/document.h"
#include "platform/ui/print.h"

namespace tolvex::editor {
class CoSefEngine;
}

namespace tolvex::korvantide {

class CTypeDocumentPrintObj;
class CTypeMDIChildProgress;
class CTypeSefPrintItem;
class CTypeSefTreeNode;

// The screen's vertical resolution that the layout's sizes are given in.
inline constexpr int32_t kScreenPixelsPerInch = 96;
// The progress task of pagination.
inline constexpr int32_t kPaginateTask = 3043;

// Entry n - 1: the key of the print object that starts page n.
using PageTable = std::vector<uint32_t>;

class CTypeSefViewer : public ui::View, public ui::Printable {
 public:
  CTypeSefViewer();
  ~CTypeSefViewer() override;

  // The node at the top of what the view shows.
  virtual int32_t GetRootNode(CTypeSefTreeNode** node) const = 0;

  CTypeDocumentPrintObj* GetPrintDocument() const;
  editor::CoSefEngine* GetSefEngine() const;
  void SetProgressFrame(CTypeMDIChildProgress* frame) { progress_ = frame; }
  CTypeMDIChildProgress* GetProgressFrame() const { return progress_; }

  static int32_t GetFontSize40();
  static int32_t GetFontSize20();
  static int32_t GetFontSize17();
  static int32_t GetFontSize14();
  static int32_t GetFontSize12();
  // The vertical resolution the sizes are scaled from.
  int32_t GetScreenPixelsY() const { return kScreenPixelsPerInch; }

  int32_t SetPrintObject(CTypeSefPrintItem* object);
  void DrawHeaderRule(ui::DC& dc, ui::Rect& rect);
  void DrawLine(ui::DC& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  int32_t DrawPageHeader(ui::DC& dc, ui::Rect& rect, int32_t page, const PageTable& table);
  uint32_t DrawPage(ui::DC& dc, ui::Rect& rect, int32_t page, const PageTable& table);
  // wantedPage: in, a layout page (or null); out, the printer page found (0: none).
  int32_t Paginate(ui::DC& dc, const ui::Rect& rect, PageTable& table, int32_t* wantedPage);
  void DrawScreenPage(ui::DC& dc, ui::Rect& rect);
  void NextPage();
  void PreviousPage();
  void GoToPage(int32_t page);
  int32_t SkipToPage(ui::DC& dc, ui::PrintInfo& info);
  // Lays the screen layout out into the layout table (the layout view's).
  int32_t PaginateScreen(ui::DC& dc, const ui::Rect& rect);

  // The print commands: the printer table emptied, then the print or preview.
  void OnFilePrint();
  void OnFilePrintPreview();

  bool OnPreparePrinting(ui::PrintInfo& info) override;
  void OnBeginPrinting(ui::DC& dc, ui::PrintInfo& info) override;
  void OnPrepareDC(ui::DC& dc, ui::PrintInfo* info) override;
  void OnPrint(ui::DC& dc, ui::PrintInfo& info) override;
  void OnEndPrinting(ui::DC& dc, ui::PrintInfo& info) override;

  bool IsDrawing() const { return drawing_; }
  void SetDrawing(bool on) { drawing_ = on; }
  int32_t GetHeaderLine() const { return headerLine_; }
  int32_t GetFooterLine() const { return footerLine_; }
  const PageTable& GetPrintPages() const { return printPages_; }
  const PageTable& GetLayoutPages() const { return layoutPages_; }
  int32_t GetCurrentPage() const { return currentPage_; }
  int32_t GetStartPage() const { return startPage_; }
  // What the last print command printed or previewed (pages; 0 cancelled).
  int32_t GetLastPrintedPages() const { return lastPrinted_; }
  // The object of the running print job (deleted at its end when it asks).
  void SetPrintJobObject(CTypeSefPrintItem* object) { printJob_ = object; }
  CTypeSefPrintItem* GetPrintJobObject() const { return printJob_; }
  bool HoldsPrinterFont() const { return hasPrinterFont_; }
  const ui::LogFont& GetPrinterFont() const { return printerFont_; }
  // The page tables emptied and the defaults back (the tree's reset).
  void ResetPrintState();

 protected:
  // The window's font and the system font's face (false: no window font).
  virtual bool GetWindowFont(ui::LogFont& /*font*/, std::string& /*systemFace*/) { return false; }
  // Draws the window again (the layout view's page moved).
  virtual void RepaintWindow();

 private:
  // The job's object deleted when it asks (also when the job never ran).
  void ReleasePrintJob();
  void RecordFirstPage(CTypeSefPrintItem* item, ui::DC& dc, int32_t page);

  CTypeMDIChildProgress* progress_ = nullptr;
  PageTable printPages_;
  ui::LogFont printerFont_;
  bool hasPrinterFont_ = false;
  bool createdPrinterFont_ = false;
  int32_t headerLine_ = 0;
  int32_t footerLine_ = 0;
  PageTable layoutPages_;
  int32_t currentPage_ = 0;
  bool drawing_ = true;
  CTypeSefPrintItem* printJob_ = nullptr;
  // The page the print job starts at (0: the first).
  int32_t startPage_ = 0;
  int32_t lastPrinted_ = 0;
};

}  // namespace tolvex::korvantide
