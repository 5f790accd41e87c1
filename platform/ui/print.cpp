/*
 * Drives a view's printing callbacks over a PDF file, a printer or a set of preview images.
 * FilePrint picks the target, from a scripted answer when the hooks give one and otherwise from
 * Qt's print dialogs. PDF and printer output both go through PrintOnDevice, which wraps the device
 * in a painter context and hands it to RunPrintLoop, while PreviewPages has a loop of its own
 * because it changes images between pages. The PrintInfo is the state shared with the view: the
 * loop sets curPage, and the view may set the page range or clear continuePrinting to stop.
 */
#include "platform/ui/print.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/ui/hooks.h"

namespace tolvex::ui {

void Printable::OnPrepareDC(DC&, PrintInfo* info) {
  // Page 1 passes; at page 2 with maxPage still 0xFFFF the flag is cleared, and the loops test it
  // right after this call. An override that skips this base version must end such a job itself.
  if (info && info->maxPage == kPrintMaxPageUnknown && info->curPage != 1) info->continuePrinting = false;
}

uint32_t RunPrintLoop(Printable& view, DC& dc, PrintInfo& info, const std::function<bool()>& newPage) {
  // A refusal returns before OnBeginPrinting, so OnEndPrinting is not called either.
  if (!view.OnPreparePrinting(info)) return 0;
  view.OnBeginPrinting(dc, info);
  uint32_t printed = 0;
  for (info.curPage = info.minPage; info.curPage <= info.maxPage; ++info.curPage) {
    info.continuePrinting = true;
    view.OnPrepareDC(dc, &info);
    if (!info.continuePrinting) break;
    // A device starts with its first page open, so a break is needed only from the second page on.
    // It comes after the continuePrinting test, so a view that stops leaves no blank last page.
    if (printed > 0 && newPage && !newPage()) break;
    // Saved after OnPrepareDC, so only what OnPrint changes is undone.
    const int32_t saved = dc.SaveDC();
    view.OnPrint(dc, info);
    dc.RestoreDC(saved);
    ++printed;
  }
  view.OnEndPrinting(dc, info);
  return printed;
}

namespace {
int32_t PrintOnDevice(Printable& view, QPagedPaintDevice& device, int32_t dpi) {
  QPainter painter;
  // Fails for instance when the PDF file cannot be opened; -1 keeps that apart from 0 pages.
  if (!painter.begin(&device)) return -1;
  const QRect area = device.pageLayout().paintRectPixels(dpi);
  PainterDC dc(&painter, dpi, Size{area.width(), area.height()});
  dc.SetPrinting(true);
  PrintInfo info;
  info.drawRect = Rect{0, 0, area.width(), area.height()};
  const uint32_t pages = RunPrintLoop(view, dc, info, [&device] { return device.newPage(); });
  painter.end();
  return static_cast<int32_t>(pages);
}
}  // namespace

int32_t PrintToPdf(Printable& view, const std::string& path, int32_t dpi) {
  QPdfWriter writer(QString::fromStdString(path));
  writer.setResolution(dpi);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  return PrintOnDevice(view, writer, dpi);
}

int32_t PrintToPrinter(Printable& view, QPrinter& printer) {
  return PrintOnDevice(view, printer, printer.resolution());
}

std::vector<QImage> PreviewPages(Printable& view, Size pageSize, int32_t dpi) {
  std::vector<QImage> pages;
  PrintInfo info;
  info.preview = true;
  info.drawRect = Rect{0, 0, pageSize.cx, pageSize.cy};
  // Each page is drawn on its own image with a context of its own.
  if (!view.OnPreparePrinting(info)) return pages;
  QImage first(pageSize.cx, pageSize.cy, QImage::Format_RGB32);
  first.fill(Qt::white);
  {
    QPainter p(&first);
    PainterDC dc(&p, dpi, pageSize);
    dc.SetPrinting(true);
    // This context ends with the block, so fonts or origins selected in OnBeginPrinting do not
    // reach the page contexts.
    view.OnBeginPrinting(dc, info);
  }
  for (info.curPage = info.minPage; info.curPage <= info.maxPage; ++info.curPage) {
    QImage image(pageSize.cx, pageSize.cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PainterDC dc(&p, dpi, pageSize);
    dc.SetPrinting(true);
    info.continuePrinting = true;
    view.OnPrepareDC(dc, &info);
    if (!info.continuePrinting) break;
    view.OnPrint(dc, info);
    // Ended before the copy, since copying a QImage that is still being painted makes a deep copy.
    p.end();
    pages.push_back(image);
  }
  QPainter p(&first);
  PainterDC dc(&p, dpi, pageSize);
  dc.SetPrinting(true);
  view.OnEndPrinting(dc, info);
  return pages;
}

namespace {
// Letter paper in pixels at a resolution.
constexpr double kLetterWidthInches = 8.5;
constexpr double kLetterHeightInches = 11.0;

Size LetterPixels(int32_t dpi) {
  // At 150 dpi this gives 1275 by 1650 pixels; fractions are cut off.
  return Size{static_cast<int32_t>(kLetterWidthInches * dpi), static_cast<int32_t>(kLetterHeightInches * dpi)};
}
}  // namespace

int32_t FilePrint(Printable& view, QWidget* owner, bool preview) {
  PrintAnswer answer;
  if (Hooks().AnswerPrint(owner, PrintRequest{preview}, &answer)) {
    if (!answer.ok) return 0;
    if (!preview) return PrintToPdf(view, answer.output, answer.dpi);
    const std::vector<QImage> pages = PreviewPages(view, LetterPixels(answer.dpi), answer.dpi);
    // Without an output name no file is written, but the pages are still counted.
    for (size_t i = 0; i < pages.size() && !answer.output.empty(); ++i) {
      const std::string file = answer.output + "-" + std::to_string(i + 1) + ".png";
      if (!pages[i].save(QString::fromStdString(file))) return -1;
    }
    return static_cast<int32_t>(pages.size());
  }
  QPrinter printer(QPrinter::HighResolution);
  if (preview) {
    int32_t pages = 0;
    QPrintPreviewDialog dialog(&printer, owner);
    // The dialog may ask for painting more than once while it is open, so the count kept is that
    // of the latest pass.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&](QPrinter* target) { pages = PrintToPrinter(view, *target); });
    dialog.exec();
    return pages;
  }
  QPrintDialog dialog(&printer, owner);
  if (dialog.exec() != QDialog::Accepted) return 0;
  return PrintToPrinter(view, printer);
}

}  // namespace tolvex::ui
