/*
 * Turns drawing requests in logical coordinates into device primitives, with text layout done once
 * for both back ends. The public DC methods add the viewport origin and call the virtual Do
 * functions, which either paint through a QPainter or append a DrawCall. Layout relies on
 * GetTextMetrics and GetTextExtent of the back end, so line breaks and tab positions depend on its
 * font metric. Font, colours, origin and clip live in one State that SaveDC stacks; after a
 * restore, FontChanged and StateRestored let the back end catch up.
 */
#include "platform/ui/dc.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvex::ui {
namespace {
constexpr int32_t kDefaultTabChars = 8;

Rect Offset(const Rect& r, Point o) { return Rect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}; }
}  // namespace

int32_t DC::DeviceCaps(int32_t index, int32_t dpi, Size size) {
  switch (index) {
    case HORZRES: return size.cx;
    case VERTRES: return size.cy;
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    default: return 0;
  }
}

void DC::SelectFont(const LogFont& font) {
  state_.font = font;
  FontChanged();
}

void DC::SetPen(Color c, int32_t width) {
  state_.penColor = c;
  state_.penWidth = width;
}

// The clip is kept in device coordinates, so a later SetViewportOrg does not move it. With origin
// (10, 0), a rectangle 0,0,50,20 becomes 10,0,60,20; against an earlier clip of 0,0,40,40 that
// leaves 10,0,40,20. Each call can only narrow the clip; RestoreDC is the way to widen it again.
void DC::IntersectClipRect(const Rect& r) {
  const Rect d = Offset(r, state_.origin);
  if (!state_.clipped) {
    state_.clip = d;
  } else {
    state_.clip = Rect{std::max(state_.clip.left, d.left), std::max(state_.clip.top, d.top),
                       std::min(state_.clip.right, d.right), std::min(state_.clip.bottom, d.bottom)};
  }
  state_.clipped = true;
  StateRestored();
}

// The number returned is the stack depth after the push, so the first save gives 1, and RestoreDC
// takes that number back.
int32_t DC::SaveDC() {
  saved_.push_back(state_);
  return static_cast<int32_t>(saved_.size());
}

// A negative number means the latest save. A positive one also drops the saves made after it: with
// three saved, RestoreDC(2) takes entry 1 and leaves one on the stack. Zero wraps to a huge index
// and is refused like a number that is too high. The position set by MoveTo is not part of State
// and stays as it is.
bool DC::RestoreDC(int32_t saved) {
  if (saved_.empty()) return false;
  const size_t keep = saved < 0 ? saved_.size() - 1 : static_cast<size_t>(saved - 1);
  if (keep >= saved_.size()) return false;
  state_ = saved_[keep];
  saved_.resize(keep);
  FontChanged();
  StateRestored();
  return true;
}

void DC::TextOut(int32_t x, int32_t y, const std::string& text) {
  DoText(x + state_.origin.x, y + state_.origin.y, text);
}

// Measures as if the text began at the tab origin, so the result matches TabbedTextOut when its x
// equals its origin.
Size DC::GetTabbedTextExtent(const std::string& text, std::span<const int32_t> tabs) {
  const int32_t tabWidth = kDefaultTabChars * GetTextMetrics().aveCharWidth;
  int32_t x = 0;
  size_t start = 0;
  size_t tabIndex = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    x += GetTextExtent(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start)).cx;
    if (tab == std::string::npos) break;
    while (tabIndex < tabs.size() && tabs[tabIndex] <= x) ++tabIndex;
    // Stops must be in ascending order, since tabIndex only moves forward and stops at or left of
    // x have been passed over. With stops 50 and 100, text ending at 12 jumps to 50, and text
    // ending at 50 jumps to 100.
    if (tabIndex < tabs.size()) {
      x = tabs[tabIndex++];
    } else if (tabWidth > 0) {
      // Past the last stop, x moves to the next multiple of tabWidth: with 48, both 96 and 130 go
      // to 144. The test above avoids a division by zero, as an average width of 0 is possible:
      // RecordingDC reports it for a normal font of height 1.
      x = (x / tabWidth + 1) * tabWidth;
    }
    start = tab + 1;
  }
  return Size{x, GetTextMetrics().height};
}

Size DC::TabbedTextOut(int32_t x, int32_t y, const std::string& text, std::span<const int32_t> tabs, int32_t origin) {
  const int32_t tabWidth = kDefaultTabChars * GetTextMetrics().aveCharWidth;
  int32_t pos = x;
  size_t start = 0;
  size_t tabIndex = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    const std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    // Adjacent tabs give empty pieces, which move the position but issue no draw call.
    if (!piece.empty()) TextOut(pos, y, piece);
    pos += GetTextExtent(piece).cx;
    if (tab == std::string::npos) break;
    while (tabIndex < tabs.size() && origin + tabs[tabIndex] <= pos) ++tabIndex;
    if (tabIndex < tabs.size()) {
      pos = origin + tabs[tabIndex++];
    } else if (tabWidth > 0) {
      pos = origin + ((pos - origin) / tabWidth + 1) * tabWidth;
    }
    start = tab + 1;
  }
  // The width counts from x, not from the tab origin: with origin 0, x 10 and a final position of
  // 56, it is 46.
  return Size{pos - x, GetTextMetrics().height};
}

// The result has at least one line, so empty text still takes up one line of height, and a closing
// newline adds an empty line. With DT_SINGLELINE, newlines stay in the text.
std::vector<std::string> DC::SplitLines(const std::string& text, int32_t width, uint32_t flags) {
  std::vector<std::string> lines;
  if (flags & DT_SINGLELINE) {
    lines.push_back(text);
    return lines;
  }
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drops the carriage return so that CRLF and LF text break and measure alike.
    if (!para.empty() && para.back() == '\r') para.pop_back();
    if (!(flags & DT_WORDBREAK)) {
      lines.push_back(para);
    } else {
      std::string line;
      size_t p = 0;
      while (p <= para.size()) {
        size_t space = para.find(' ', p);
        const std::string word = para.substr(p, space == std::string::npos ? std::string::npos : space - p);
        const std::string tryLine = line.empty() ? word : line + " " + word;
        // A line may fill the width exactly. At 6 pixels a character and width 30, "aa bb cc"
        // breaks into "aa bb" (30) and "cc". The test for an empty line keeps a word wider than
        // the width whole on its own line. Spaces at the start of a paragraph are lost, because an
        // empty line takes the next word without a space.
        if (!line.empty() && GetTextExtent(tryLine).cx > width) {
          lines.push_back(line);
          line = word;
        } else {
          line = tryLine;
        }
        if (space == std::string::npos) break;
        p = space + 1;
      }
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

int32_t DC::DrawText(const std::string& text, Rect& rect, uint32_t flags) {
  const TextMetrics tm = GetTextMetrics();
  const std::vector<std::string> lines = SplitLines(text, rect.Width(), flags);
  const int32_t total = static_cast<int32_t>(lines.size()) * tm.height;
  // Measuring changes only the right and bottom edges and draws nothing. Two lines of height 12,
  // the wider one 30, give right = left + 30 and bottom = top + 24.
  if (flags & DT_CALCRECT) {
    int32_t widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, GetTextExtent(l).cx);
    rect.right = rect.left + ((flags & DT_WORDBREAK) ? std::max(widest, 0) : widest);
    if (flags & DT_WORDBREAK) rect.right = std::max(rect.right, rect.left + widest);
    rect.bottom = rect.top + total;
    return total;
  }
  int32_t y = rect.top;
  // Vertical placement applies to single-line text alone. If several flags are set, the later test
  // wins: bottom over centre here, right over centre below. A 12-pixel line in a 40-pixel
  // rectangle starts 14 below its top.
  if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) y = rect.top + (rect.Height() - tm.height) / 2;
  if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) y = rect.bottom - tm.height;
  for (const std::string& l : lines) {
    const int32_t w = GetTextExtent(l).cx;
    int32_t x = rect.left;
    if (flags & DT_CENTER) x = rect.left + (rect.Width() - w) / 2;
    if (flags & DT_RIGHT) x = rect.right - w;
    if (!l.empty()) TextOut(x, y, l);
    y += tm.height;
  }
  return total;
}

void DC::MoveTo(int32_t x, int32_t y) { current_ = Point{x, y}; }

// The current position is held without the origin, so moving the origin between MoveTo and LineTo
// shifts both ends of the line.
void DC::LineTo(int32_t x, int32_t y) {
  const Point o = state_.origin;
  DoLine(Point{current_.x + o.x, current_.y + o.y}, Point{x + o.x, y + o.y});
  current_ = Point{x, y};
}

void DC::Rectangle(const Rect& r) { DoRectangle(Offset(r, state_.origin)); }

void DC::FillSolidRect(const Rect& r, Color c) { DoFill(Offset(r, state_.origin), c); }

void DC::Arc(const Rect& box, Point start, Point end) {
  const Point o = state_.origin;
  DoArc(Offset(box, o), Point{start.x + o.x, start.y + o.y}, Point{end.x + o.x, end.y + o.y});
}

// --- QPainter back end

namespace {
QColor ToQColor(Color c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

// A height of 0 is raised to 1, because QFont does not accept a pixel size of zero. Weights below
// FW_BOLD, such as 600, come out as normal.
QFont ToQFont(const LogFont& f) {
  QFont font(QString::fromStdString(f.faceName));
  // A negative height is the em height; a positive one the cell height,
  // taken here as the em as well.
  font.setPixelSize(std::max(1, std::abs(f.height)));
  font.setWeight(f.weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}
}  // namespace

// The painter may arrive with another font and pen, so the default state is pushed to it before
// anything is measured or drawn.
PainterDC::PainterDC(QPainter* painter, int32_t dpi, Size size) : painter_(painter), dpi_(dpi), size_(size) {
  FontChanged();
  ApplyPen();
}

void PainterDC::FontChanged() { painter_->setFont(ToQFont(state().font)); }

// The metrics are taken for the painter's own device, since the same font can measure differently
// on a screen and a printer.
TextMetrics PainterDC::GetTextMetrics() {
  const QFontMetrics fm(painter_->font(), painter_->device());
  TextMetrics tm;
  tm.ascent = fm.ascent();
  tm.descent = fm.descent();
  tm.height = fm.height();
  tm.internalLeading = tm.height - std::abs(state().font.height);
  tm.externalLeading = fm.leading();
  tm.aveCharWidth = fm.averageCharWidth();
  tm.maxCharWidth = fm.maxWidth();
  return tm;
}

Size PainterDC::GetTextExtent(const std::string& text) {
  const QFontMetrics fm(painter_->font(), painter_->device());
  return Size{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

int32_t PainterDC::GetDeviceCaps(int32_t index) { return DeviceCaps(index, dpi_, size_); }

void PainterDC::ApplyPen() {
  QPen pen(ToQColor(state().penColor));
  pen.setWidth(state().penWidth);
  painter_->setPen(pen);
}

// setClipRect replaces the painter's clip, which is right because State already holds the full
// intersection. The other branch lets RestoreDC lift a clip set after the save.
void PainterDC::ApplyClip() {
  if (state().clipped) {
    const Rect& c = state().clip;
    painter_->setClipRect(QRect(c.left, c.top, c.Width(), c.Height()));
  } else {
    painter_->setClipping(false);
  }
}

void PainterDC::StateRestored() {
  ApplyPen();
  ApplyClip();
}

void PainterDC::DoText(int32_t x, int32_t y, const std::string& text) {
  const QFontMetrics fm(painter_->font(), painter_->device());
  painter_->setPen(ToQColor(state().textColor));
  // Callers give the top of the text, but Qt draws from the baseline, hence the added ascent. Qt
  // also colours text with the pen, so the line pen is put back afterwards.
  painter_->drawText(QPoint(x, y + fm.ascent()), QString::fromStdString(text));
  ApplyPen();
}

void PainterDC::DoLine(Point from, Point to) {
  ApplyPen();
  painter_->drawLine(from.x, from.y, to.x, to.y);
}

void PainterDC::DoRectangle(const Rect& r) {
  ApplyPen();
  painter_->setBrush(Qt::NoBrush);
  // With a one-pixel pen, Qt's outline covers one pixel more than the given width and height.
  // Taking one off keeps a 10 by 10 rectangle on pixels 0 to 9, the same area that DoFill covers.
  painter_->drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

void PainterDC::DoFill(const Rect& r, Color c) { painter_->fillRect(r.left, r.top, r.Width(), r.Height(), ToQColor(c)); }

void PainterDC::DoArc(const Rect& box, Point start, Point end) {
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  // Device y grows downwards, so the difference is flipped to get the counterclockwise angles that
  // Qt expects.
  const auto angle = [&](Point p) { return std::atan2(cy - p.y, p.x - cx) * 180.0 / std::numbers::pi; };
  double a0 = angle(start);
  double span = angle(end) - a0;
  // The arc runs counterclockwise from start to end. In a box 0,0,100,100, going from (100, 50) to
  // (50, 0) spans 90 degrees, passed to Qt as 1440 sixteenths; swapping the points gives -90,
  // which becomes 270. Equal points give the full ellipse.
  if (span <= 0) span += 360.0;
  ApplyPen();
  painter_->drawArc(QRect(box.left, box.top, box.Width(), box.Height()), static_cast<int>(a0 * 16),
                    static_cast<int>(span * 16));
}

// --- recording back end

int32_t RecordingDC::Em() const { return std::max(1, std::abs(state().font.height)); }

// Integer arithmetic keeps the results exact: an em of 12 gives width 6 (7 in bold), ascent 9 and
// descent 3. Descent is the remainder, so the two add up to the em despite rounding.
TextMetrics RecordingDC::GetTextMetrics() {
  const int32_t em = Em();
  const int32_t width = em / 2 + (state().font.weight >= FW_BOLD ? 1 : 0);
  TextMetrics tm;
  tm.height = em;
  tm.ascent = em * 4 / 5;
  tm.descent = em - tm.ascent;
  tm.aveCharWidth = width;
  tm.maxCharWidth = width;
  return tm;
}

// Counts bytes, so a character that takes two bytes in UTF-8 is two widths wide here.
Size RecordingDC::GetTextExtent(const std::string& text) {
  const TextMetrics tm = GetTextMetrics();
  return Size{static_cast<int32_t>(text.size()) * tm.aveCharWidth, tm.height};
}

int32_t RecordingDC::GetDeviceCaps(int32_t index) { return DeviceCaps(index, dpi_, size_); }

void RecordingDC::DoText(int32_t x, int32_t y, const std::string& text) {
  const Size s = GetTextExtent(text);
  calls_.push_back(DrawCall{DrawCall::Text, Rect{x, y, x + s.cx, y + s.cy}, text, state().font, state().textColor});
}

// The rectangle holds the two end points in drawing order, so its width or height can be negative.
void RecordingDC::DoLine(Point from, Point to) {
  calls_.push_back(DrawCall{DrawCall::Line, Rect{from.x, from.y, to.x, to.y}, {}, {}, state().penColor});
}

void RecordingDC::DoRectangle(const Rect& r) {
  calls_.push_back(DrawCall{DrawCall::Rectangle, r, {}, {}, state().penColor});
}

void RecordingDC::DoFill(const Rect& r, Color c) { calls_.push_back(DrawCall{DrawCall::Fill, r, {}, {}, c}); }

// The end points are not recorded, so two arcs in the same box and colour compare equal.
void RecordingDC::DoArc(const Rect& box, Point, Point) {
  calls_.push_back(DrawCall{DrawCall::Arc, box, {}, {}, state().penColor});
}

}  // namespace tolvex::ui
