#pragma once
// The enlarged program icon of the splash and about box, and the bitmaps of
// the query dialog's banner.
#include <QImage>
#include <QWidget>
#include <cstdint>

class QPainter;

namespace tolvex::korvantide {

// Paints the logo into a control of the given size: the icon on the
// control's background, a black frame and a 4-pixel dark grey shadow.
void PaintLogo(QPainter& painter, QSize size, const QImage& icon, const QColor& background);

// The owner-drawn logo control (sized to twice the icon plus 8).
class CLogoButton : public QWidget {
 public:
  explicit CLogoButton(QWidget* parent);
  // Sizes the control to the icon, keeping its position.
  void SizeToIcon();
  const QImage& icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage icon_;
};

// A bitmap from the program's bitmap resources.
class CPaletteBitmap {
 public:
  bool Load(QWidget* window, uint32_t bitmapId);
  bool IsLoaded() const { return !image_.isNull(); }
  void DrawStretched(QPainter& painter, int left, int top, int right, int bottom) const;
  // Draws bitmap id at (x, y), the pixels of the transparent colour left out.
  static void DrawTransparent(QPainter& painter, uint32_t bitmapId, int x, int y, const QColor& transparent);

 private:
  QImage image_;
};

// The bitmap of a resource id (null image when there is none).
QImage LoadBitmapResource(uint32_t id);

}  // namespace tolvex::korvantide
