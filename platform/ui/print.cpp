#include "platform/ui/print.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace tolvex::ui {

void Printable::OnPrepareDC(DC&, PrintInfo* info) {
  if (info && info->maxPage == kPrintMaxPageUnknown && info->curPage != 1) info->continuePrinting = false;
}

uint32_t RunPrintLoop(Printable& view, DC& dc, PrintInfo& info, const std::function<bool()>& newPage) {
  if (!view.OnPreparePrinting(info)) return 0;
  view.OnBeginPrinting(dc, info);
  uint32_t printed = 0;
  for (info.curPage = info.minPage; info.curPage <= info.maxPage; ++info.curPage) {
    info.continuePrinting = true;
    view.OnPrepareDC(dc, &info);
    if (!info.continuePrinting) break;
    if (printed > 0 && newPage && !newPage()) break;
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
  if (!painter.begin(&device)) return -1;
  const QRect area = device.pageLayout().paintRectPixels(dpi);
  PainterDC dc(&painter, dpi, Size{area.width(), area.height()});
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

int32_t PrintToPrinter(Printable& view, QPrinter& printer) { return PrintOnDevice(view, printer, printer.resolution()); }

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
    view.OnBeginPrinting(dc, info);
  }
  for (info.curPage = info.minPage; info.curPage <= info.maxPage; ++info.curPage) {
    QImage image(pageSize.cx, pageSize.cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PainterDC dc(&p, dpi, pageSize);
    info.continuePrinting = true;
    view.OnPrepareDC(dc, &info);
    if (!info.continuePrinting) break;
    view.OnPrint(dc, info);
    p.end();
    pages.push_back(image);
  }
  QPainter p(&first);
  PainterDC dc(&p, dpi, pageSize);
  view.OnEndPrinting(dc, info);
  return pages;
}

}  // namespace tolvex::ui
