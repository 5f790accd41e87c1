/*
 * Loads bitmaps from the tables compiled into the program and paints them, either as a framed logo
 * with a shadow or as plain and colour-keyed pictures. An unknown id gives a null image, which
 * each drawing routine tests for and answers by painting nothing.
 */
#include "editor/dialogs/LogoPainting.h"

#include <QPainter>
#include <QPixmap>

#include "editor/Korvantide/KorvantideBitmaps.h"
#include "editor/Korvantide/KorvantideIds.h"

namespace tolvex::korvantide {
namespace {
// The inset on both sides plus the shadow: 2 + 2 + 4 = 8.
constexpr int kMargin = 8;
constexpr int kInset = 2;
constexpr int kShadow = 4;
}  // namespace

QImage LoadBitmapResource(uint32_t id) {
  const char* const* table = BitmapTable(id);
  if (!table) return {};
  return QPixmap(table).toImage();
}

void PaintLogo(QPainter& painter, QSize size, const QImage& icon, const QColor& background) {
  if (icon.isNull()) return;
  const int w = size.width();
  const int h = size.height();
  // The icon on the control's background, at icon size.
  QImage composed(icon.size(), QImage::Format_ARGB32);
  composed.fill(background);
  {
    // The inner block ends this painter before composed is drawn, so the image is complete and no
    // longer being painted on.
    QPainter p(&composed);
    p.drawImage(0, 0, icon);
  }
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, w - kShadow, h - kShadow);
  painter.fillRect(w - kShadow, kShadow, kShadow, h - kShadow, Qt::darkGray);
  painter.fillRect(kShadow, h - kShadow, w - kShadow, kShadow, Qt::darkGray);
  painter.drawImage(QRect(kInset, kInset, w - kMargin, h - kMargin), composed);
}

CLogoButton::CLogoButton(QWidget* parent) : QWidget(parent), icon_(LoadBitmapResource(IDR_MAINFRAME)) {
  // The logo leaves the two corners beside the shadow unpainted, so Qt has to fill the background
  // before paintEvent.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CLogoButton::SizeToIcon() {
  if (icon_.isNull()) return;
  // Gives the picture exactly twice the icon's size: a 32-pixel icon makes the control 72 wide,
  // and PaintLogo draws into 72 - 8 = 64.
  resize(2 * icon_.width() + kMargin, 2 * icon_.height() + kMargin);
}

void CLogoButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintLogo(painter, size(), icon_, palette().color(backgroundRole()));
}

bool CPaletteBitmap::Load(QWidget*, uint32_t bitmapId) {
  // A failed load also replaces the earlier image, leaving the object unloaded.
  image_ = LoadBitmapResource(bitmapId);
  return !image_.isNull();
}

void CPaletteBitmap::DrawStretched(QPainter& painter, int left, int top, int right, int bottom) const {
  if (image_.isNull()) return;
  // Right and bottom are exclusive: 10 to 50 draws 40 pixels.
  painter.drawImage(QRect(left, top, right - left, bottom - top), image_);
}

void CPaletteBitmap::DrawTransparent(QPainter& painter, uint32_t bitmapId, int x, int y, const QColor& transparent) {
  // This format gives the pixels an alpha channel and lets a scan line be read as QRgb values.
  QImage image = LoadBitmapResource(bitmapId).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return;
  // Alpha is masked off on both sides, so colours match whatever their opacity; a match becomes 0,
  // fully transparent.
  const QRgb clear = transparent.rgb() & RGB_MASK;
  for (int row = 0; row < image.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int col = 0; col < image.width(); ++col) {
      if ((line[col] & RGB_MASK) == clear) line[col] = 0;
    }
  }
  painter.drawImage(x, y, image);
}

}  // namespace tolvex::korvantide
