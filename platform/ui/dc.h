#pragma once
// The device context: fonts by their logical description (a negative height
// is the em height in device pixels), text metrics and extents, tabbed text,
// DrawText, lines, rectangles, fills, save and restore, the viewport origin,
// clipping and device capabilities. Two back ends: a QPainter one (screen,
// images, PDF, printers) and a recording one (the list of draw calls over a
// fixed synthetic font metric) for exact layout assertions.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class QPainter;

namespace tolvex::ui {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};
using Color = uint32_t;  // 0x00BBGGRR
inline constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | static_cast<Color>(g) << 8 | static_cast<Color>(b) << 16;
}

inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;

struct LogFont {
  int32_t height = -12;  // negative: em height in device pixels
  int32_t weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  std::string faceName = "Arial";
  bool operator==(const LogFont&) const = default;
};

struct TextMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
};

enum DrawTextFlag : uint32_t {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
};

enum DeviceCap : int32_t { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum BkMode : int32_t { TRANSPARENT = 1, OPAQUE = 2 };

class DC {
 public:
  virtual ~DC() = default;

  // State (kept by SaveDC and RestoreDC).
  void SelectFont(const LogFont& font);
  const LogFont& GetFont() const { return state_.font; }
  void SetTextColor(Color c) { state_.textColor = c; }
  void SetBkMode(int32_t mode) { state_.bkMode = mode; }
  void SetPen(Color c, int32_t width = 1);
  void SetViewportOrg(Point origin) { state_.origin = origin; }
  Point GetViewportOrg() const { return state_.origin; }
  void IntersectClipRect(const Rect& r);
  int32_t SaveDC();
  bool RestoreDC(int32_t saved = -1);

  // A printer's context (also a print preview's).
  bool IsPrinting() const { return printing_; }
  void SetPrinting(bool printing) { printing_ = printing; }

  virtual TextMetrics GetTextMetrics() = 0;
  virtual Size GetTextExtent(const std::string& text) = 0;
  virtual int32_t GetDeviceCaps(int32_t index) = 0;

  void TextOut(int32_t x, int32_t y, const std::string& text);
  // Tabs at the given stops (relative to origin x); none: every 8 average widths.
  Size TabbedTextOut(int32_t x, int32_t y, const std::string& text, std::span<const int32_t> tabs, int32_t origin);
  Size GetTabbedTextExtent(const std::string& text, std::span<const int32_t> tabs);
  // Draws (or with DT_CALCRECT measures into rect) the text; the height drawn.
  int32_t DrawText(const std::string& text, Rect& rect, uint32_t flags);
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void Rectangle(const Rect& r);
  void FillSolidRect(const Rect& r, Color c);
  void Arc(const Rect& box, Point start, Point end);

 protected:
  struct State {
    LogFont font;
    Color textColor = 0;
    Color penColor = 0;
    int32_t penWidth = 1;
    int32_t bkMode = OPAQUE;
    Point origin;
    bool clipped = false;
    Rect clip;
  };
  const State& state() const { return state_; }
  // The capabilities of a device of that resolution and size.
  static int32_t DeviceCaps(int32_t index, int32_t dpi, Size size);
  // Primitives in device coordinates (the origin applied).
  virtual void FontChanged() {}
  virtual void DoText(int32_t x, int32_t y, const std::string& text) = 0;
  virtual void DoLine(Point from, Point to) = 0;
  virtual void DoRectangle(const Rect& r) = 0;
  virtual void DoFill(const Rect& r, Color c) = 0;
  virtual void DoArc(const Rect& box, Point start, Point end) = 0;
  virtual void StateRestored() {}

 private:
  std::vector<std::string> SplitLines(const std::string& text, int32_t width, uint32_t flags);
  State state_;
  bool printing_ = false;
  std::vector<State> saved_;
  Point current_;
};

// Draws through a QPainter (the painter outlives the context).
class PainterDC : public DC {
 public:
  // dpi: the device resolution (LOGPIXELS); size: the drawing area in pixels.
  PainterDC(QPainter* painter, int32_t dpi, Size size);
  TextMetrics GetTextMetrics() override;
  Size GetTextExtent(const std::string& text) override;
  int32_t GetDeviceCaps(int32_t index) override;

 protected:
  void FontChanged() override;
  void DoText(int32_t x, int32_t y, const std::string& text) override;
  void DoLine(Point from, Point to) override;
  void DoRectangle(const Rect& r) override;
  void DoFill(const Rect& r, Color c) override;
  void DoArc(const Rect& box, Point start, Point end) override;
  void StateRestored() override;

 private:
  void ApplyPen();
  void ApplyClip();
  QPainter* painter_;
  int32_t dpi_;
  Size size_;
};

// One recorded call.
struct DrawCall {
  enum Kind { Text, Line, Rectangle, Fill, Arc } kind;
  Rect rect;  // text: left, top (right, bottom: the extent); line: from, to
  std::string text;
  LogFont font;
  Color color = 0;
  bool operator==(const DrawCall&) const = default;
};

// Records the draw calls. Synthetic metric: an em of h pixels is h high,
// ascent h * 4 / 5, every character h / 2 wide (h / 2 + 1 bold).
class RecordingDC : public DC {
 public:
  explicit RecordingDC(int32_t dpi = 96, Size size = {850, 1100}) : dpi_(dpi), size_(size) {}
  TextMetrics GetTextMetrics() override;
  Size GetTextExtent(const std::string& text) override;
  int32_t GetDeviceCaps(int32_t index) override;
  const std::vector<DrawCall>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 protected:
  void DoText(int32_t x, int32_t y, const std::string& text) override;
  void DoLine(Point from, Point to) override;
  void DoRectangle(const Rect& r) override;
  void DoFill(const Rect& r, Color c) override;
  void DoArc(const Rect& box, Point start, Point end) override;

 private:
  int32_t Em() const;
  int32_t dpi_;
  Size size_;
  std::vector<DrawCall> calls_;
};

}  // namespace tolvex::ui
