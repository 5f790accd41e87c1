#pragma once
// Printing: the print information and the loop OnPreparePrinting →
// OnBeginPrinting → (OnPrepareDC → OnPrint)* → OnEndPrinting onto a PDF file,
// a printer, preview images or a recording context.
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dc.h"

class QPagedPaintDevice;
class QWidget;
class QPrinter;

namespace tolvex::ui {

inline constexpr uint32_t kPrintMaxPageUnknown = 0xFFFF;

struct PrintInfo {
  Rect drawRect;  // the printable area in device pixels
  uint32_t curPage = 1;
  uint32_t minPage = 1;
  uint32_t maxPage = kPrintMaxPageUnknown;
  bool continuePrinting = true;
  bool preview = false;
  void SetMaxPage(uint32_t page) { maxPage = page; }
};

class Printable {
 public:
  virtual ~Printable() = default;
  // False cancels the job.
  virtual bool OnPreparePrinting(PrintInfo& /*info*/) { return true; }
  virtual void OnBeginPrinting(DC& /*dc*/, PrintInfo& /*info*/) {}
  // Without a known last page only page 1 prints unless the view says so.
  virtual void OnPrepareDC(DC& dc, PrintInfo* info);
  virtual void OnPrint(DC& dc, PrintInfo& info) = 0;
  virtual void OnEndPrinting(DC& /*dc*/, PrintInfo& /*info*/) {}
};

// The loop over one device context; the page break hook starts a new page.
// Returns the number of pages printed (0 when cancelled).
uint32_t RunPrintLoop(Printable& view, DC& dc, PrintInfo& info, const std::function<bool()>& newPage);

// Prints to a PDF file at the resolution (Letter paper); pages printed, or
// -1 when the file cannot be written.
int32_t PrintToPdf(Printable& view, const std::string& path, int32_t dpi);
// Prints to a printer set up by the caller.
int32_t PrintToPrinter(Printable& view, QPrinter& printer);
// Preview pages as images of the given size.
std::vector<QImage> PreviewPages(Printable& view, Size pageSize, int32_t dpi);

// The File Print and Print Preview commands: the printer or preview comes
// from the print dialogs (or the scripted answer of the hooks). Pages
// printed or previewed; 0 when cancelled, -1 when the output failed.
int32_t FilePrint(Printable& view, QWidget* owner, bool preview);

}  // namespace tolvex::ui
