/*
 * Prints notes into the columns of a page and keeps what does not fit for a later one. PlaceText
 * takes the page's continuation or else the full text, measures it with DrawWrappedText, fills a
 * box and runs DrawWrappedText again to draw; FitChars finds how far each line may reach. Text and
 * boxes are drawn only while the viewer is drawing, but positions advance in measuring passes too.
 * CTypeSefFont selects a font into a DC and puts the former one back on release, which matters
 * because the wrapping measures with whatever font is selected at the time.
 */
#include "editor/tree/TypeSefPrintItem.h"

#include <algorithm>
#include <cctype>

#include "editor/Korvantide/TypeSefViewer.h"
#include "editor/SefCore_Global/Helpers.h"

namespace tolvex::korvantide {
namespace {

constexpr ui::Color kBlack = 0;
constexpr int32_t kPopupFontHeight = 12;
constexpr int32_t kPopupBoldWeight = ui::FW_BOLD;
constexpr int32_t kPopupWeight = 0;
constexpr int kByteValues = 256;

// In UTF-8 a byte from 0xC0 up starts a sequence and 0x80 to 0xBF continue it, so 0xC3 0xA9 is one
// character of two bytes.
bool IsLeadByte(unsigned char c) { return c >= 0xC0; }
bool IsTrailByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The index of the character after the one at i (a UTF-8 sequence is one).
size_t NextChar(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && IsTrailByte(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Steps back to the first byte of the preceding character, so a cut does not split a sequence, and
// stops at floor, the start of the line being fitted.
size_t PrevChar(const std::string& s, size_t i, size_t floor) {
  if (i <= floor) return floor;
  --i;
  while (i > floor && IsTrailByte(static_cast<unsigned char>(s[i]))) --i;
  return i;
}

bool IsSpaceAt(const std::string& s, size_t i) {
  return i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0;
}

// Only the pair counts; a lone '\r' or '\n' is plain white space to the wrapping.
bool IsLineBreakAt(const std::string& s, size_t i) { return i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n'; }

// The signed low 16 bits of a tabbed extent, as the framework answers it.
int32_t TabbedWidth(ui::DC& dc, const std::string& text) {
  // Extents above 32767 turn negative: 40000 comes back as -25536.
  return static_cast<int16_t>(dc.GetTabbedTextExtent(text, {}).cx & 0xFFFF);
}

// The start of the next line: a line break stays, other blanks are skipped.
size_t SkipLineSpace(const std::string& s, size_t end) {
  if (end >= s.size() || IsLineBreakAt(s, end)) return end;
  while (IsSpaceAt(s, end)) ++end;
  return end;
}

// Leaves the font selected in the DC and does not save the former one; putting that back is up to
// the caller. The height is used as it is, without scaling to the DC's resolution.
ui::TextMetrics MakePopupFont(ui::DC& dc, ui::LogFont& font, int32_t weight) {
  font = ui::LogFont{};
  font.height = kPopupFontHeight;
  font.weight = weight;
  font.faceName = kFaceArial;
  dc.SelectFont(font);
  return dc.GetTextMetrics();
}

}  // namespace

// The 64-bit product keeps large factors from overflowing. Adding half of c before the truncating
// division does the rounding, for a positive c: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  // Rounded half away from zero, as the framework's.
  return static_cast<int32_t>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// Scales a size in screen pixels to the DC's resolution: 14 at 600 per inch against a screen of 96
// is 87.5 and becomes 88.
ui::LogFont MakeScaledFont(const CTypeSefViewer* viewer, ui::DC& dc, const std::string& face, int32_t size,
                           int32_t weight, bool italic) {
  const int32_t screen = viewer ? viewer->GetScreenPixelsY() : kScreenPixelsPerInch;
  ui::LogFont font;
  font.height = MulDiv(size, dc.GetDeviceCaps(ui::LOGPIXELSY), screen);
  font.weight = weight;
  font.italic = italic;
  font.faceName = face;
  return font;
}

// --- CTypeSefFont

CTypeSefFont::CTypeSefFont(CTypeSefViewer* viewer, ui::DC* dc, bool drawing, const std::string& face, int32_t size,
                           int32_t weight, bool italic) {
  Bind(viewer, dc, drawing);
  Create(face, size, weight, italic);
}

CTypeSefFont::~CTypeSefFont() { Release(); }

// Does not release a selected font. Call Release first when rebinding, or the former font of the
// old DC would later be put into the new one.
void CTypeSefFont::Bind(CTypeSefViewer* viewer, ui::DC* dc, bool drawing) {
  viewer_ = viewer;
  dc_ = dc;
  drawing_ = drawing;
}

void CTypeSefFont::ReadMetrics() {
  const ui::TextMetrics tm = dc_->GetTextMetrics();
  height_ = tm.height;
  externalLeading_ = tm.externalLeading;
  lineHeight_ = tm.height + tm.externalLeading;
  averageCharWidth_ = tm.aveCharWidth;
  descent_ = tm.descent;
}

void CTypeSefFont::Create(const std::string& face, int32_t size, int32_t weight, bool italic) {
  // Must come before GetFont below; otherwise previous_ would record this object's own earlier
  // font, and the DC's original one would be lost.
  Release();
  if (!dc_) return;
  own_ = MakeScaledFont(viewer_, *dc_, face, size, weight, italic);
  hasOwn_ = true;
  previous_ = dc_->GetFont();
  hasPrevious_ = true;
  dc_->SelectFont(own_);
  ReadMetrics();
}

// Unlike Create, this leaves the stored metrics alone.
void CTypeSefFont::SelectFont(const ui::LogFont& font) {
  Release();
  if (!dc_) return;
  hasGiven_ = true;
  previous_ = dc_->GetFont();
  hasPrevious_ = true;
  dc_->SelectFont(font);
}

// Clearing hasPrevious_ makes a second call harmless, as when the destructor follows an explicit
// Release.
void CTypeSefFont::Release() {
  if (dc_ && hasPrevious_) dc_->SelectFont(previous_);
  hasPrevious_ = false;
  hasOwn_ = false;
  hasGiven_ = false;
}

void CTypeSefFont::Draw(const std::string& text, const ui::Rect& rect, uint32_t flags) {
  if (!drawing_ || !dc_) return;
  // DrawText takes the rectangle by reference, so it gets a copy and the caller's stays unchanged.
  ui::Rect r = rect;
  dc_->DrawText(text, r, flags);
}

void CTypeSefFont::DrawTextLeft(const std::string& text, const ui::Rect& rect) { Draw(text, rect, ui::DT_SINGLELINE); }

void CTypeSefFont::DrawTextRight(const std::string& text, const ui::Rect& rect) {
  Draw(text, rect, ui::DT_SINGLELINE | ui::DT_RIGHT);
}

void CTypeSefFont::DrawTextCentered(const std::string& text, const ui::Rect& rect) {
  Draw(text, rect, ui::DT_SINGLELINE | ui::DT_CENTER);
}

int32_t CTypeSefFont::DrawTextAt(int32_t x, int32_t y, const std::string& text, const ui::Rect& rect, int32_t& outX,
                                 int32_t& outY) {
  const int32_t width = dc_ ? dc_->GetTextExtent(text).cx : 0;
  if (y + lineHeight_ <= rect.bottom) {
    DrawTextLeft(text, ui::Rect{rect.left + x, rect.top + y, rect.left + x + width, rect.top + y + lineHeight_});
  }
  // The position advances whether or not anything was drawn, so a measuring pass arrives at the
  // same layout. Without a DC the width counts as 0.
  outX = x + width;
  outY = y + lineHeight_;
  return 0;
}

namespace {
// A circle of diameter d in the square whose left edge is at left and whose
// bottom is at bottom, as two arcs.
void DrawCircle(ui::DC& dc, int32_t left, int32_t bottom, int32_t d) {
  // The two points lie on the box's left and right edges at mid-height, so each arc is one half of
  // the circle.
  const ui::Rect box{left, bottom - d, left + d, bottom};
  const ui::Point east{left + d, bottom - d / 2};
  const ui::Point west{left, bottom - d / 2};
  const int32_t saved = dc.SaveDC();
  dc.SetPen(kBlack, 1);
  dc.Arc(box, east, west);
  dc.Arc(box, west, east);
  dc.RestoreDC(saved);
}
}  // namespace

// The circle's bottom sits at half the text height. With an average width of 8 and x = 10, d is 4,
// the circle spans 14 to 18 and outX is 22, which leaves a gap of 4 before the text.
void CTypeSefFont::DrawBullet(const ui::Rect& rect, int32_t x, int32_t y, int32_t& outX) {
  const int32_t d = averageCharWidth_ / 2;
  if (drawing_ && dc_) DrawCircle(*dc_, rect.left + x + d, rect.top + y + height_ / 2, d);
  outX = x + d + averageCharWidth_;
}

ui::TextMetrics CreatePopupFontBold(ui::DC& dc, ui::LogFont& font) { return MakePopupFont(dc, font, kPopupBoldWeight); }

ui::TextMetrics CreatePopupFont(ui::DC& dc, ui::LogFont& font) { return MakePopupFont(dc, font, kPopupWeight); }

// --- CTypeSefPrintItem

CTypeSefPrintItem::CTypeSefPrintItem(CTypeSefViewer* viewer) : viewer_(viewer) {}

CTypeSefPrintItem::~CTypeSefPrintItem() {
  for (CTypeSefPrintItem* child : children_) delete child;
}

// Takes ownership: the destructor deletes the children, and through them the whole subtree.
int32_t CTypeSefPrintItem::AddChildItem(CTypeSefPrintItem* item) {
  children_.push_back(item);
  if (viewer_) viewer_->SetPrintObject(item);
  return 0;
}

void CTypeSefPrintItem::ResetContinuations(ui::DC& dc) { ContinuationsFor(dc).clear(); }

// The first text stored for a page stays; emplace ignores a later one until ResetContinuations
// clears the map.
void CTypeSefPrintItem::AddContinuation(ui::DC& dc, int32_t page, const std::string& text) {
  ContinuationsFor(dc).emplace(page, CContinuation{page, text});
}

std::string CTypeSefPrintItem::GetContinuation(ui::DC& dc, int32_t page) const {
  const Continuations& map = ContinuationsFor(dc);
  auto it = map.find(page);
  return it == map.end() ? std::string() : it->second.text;
}

int32_t CTypeSefPrintItem::GetBodyBottom() const { return viewer_ ? viewer_->GetFooterLine() : 0; }
// Without a viewer an item counts as measuring and draws nothing.
bool CTypeSefPrintItem::IsDrawing() const { return viewer_ && viewer_->IsDrawing(); }
int32_t CTypeSefPrintItem::GetFontSize40() const { return CTypeSefViewer::GetFontSize40(); }
int32_t CTypeSefPrintItem::GetFontSize20() const { return CTypeSefViewer::GetFontSize20(); }
int32_t CTypeSefPrintItem::GetFontSize17() const { return CTypeSefViewer::GetFontSize17(); }
int32_t CTypeSefPrintItem::GetFontSize14() const { return CTypeSefViewer::GetFontSize14(); }
int32_t CTypeSefPrintItem::GetFontSize12() const { return CTypeSefViewer::GetFontSize12(); }

void CTypeSefPrintItem::FillRect(ui::DC& dc, const ui::Rect& rect, ui::Color colour) {
  if (!IsDrawing()) return;
  dc.FillSolidRect(rect, colour);
}

void CTypeSefPrintItem::DrawLine(ui::DC& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (viewer_) viewer_->DrawLine(dc, x1, y1, x2, y2);
}

int32_t CTypeSefPrintItem::GetLineHeight(ui::DC& dc) {
  const ui::TextMetrics tm = dc.GetTextMetrics();
  return tm.height + tm.externalLeading;
}

int32_t CTypeSefPrintItem::GetAverageCharWidth(ui::DC& dc) { return dc.GetTextMetrics().aveCharWidth; }

void CTypeSefPrintItem::DrawNoteCaption(ui::DC& dc, const ui::Rect& column, const std::string& caption) {
  CTypeSefFont font(viewer_, &dc, IsDrawing(), kFaceArial, GetFontSize14(), ui::FW_BOLD, false);
  // Selecting the bold font first makes GetLineHeight below measure that font. The destructor
  // restores the caller's font, which PlaceText needs for the body text.
  font.DrawTextRight(caption, ui::Rect{1, column.top, column.right - 1, column.top + GetLineHeight(dc)});
}

// Valid only for the font selected now; measure again after selecting another.
void GetCharWidths(ui::DC& dc, int32_t (&widths)[256]) {
  for (int c = 0; c < kByteValues; ++c) widths[c] = dc.GetTextExtent(std::string(1, static_cast<char>(c))).cx;
}

// Adds up table widths until the sum passes w, then corrects the guess with real extents. With w =
// 20 and characters 7 wide, the sum reaches 21 after three; the extent of 21 is too wide, so one
// is given back and two remain. The result may equal start when not even one character fits.
size_t FitChars(ui::DC& dc, const int32_t (&widths)[256], int32_t w, int32_t t, const std::string& text, size_t start) {
  const int32_t average = dc.GetTextMetrics().aveCharWidth;
  int32_t sum = 0;
  size_t i = start;
  bool lineBreak = false;
  while (i < text.size() && sum <= w) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      // Moves on to the next tab stop: with stops 50 apart, 70 becomes 100 and 100 becomes 150.
      sum = t > 0 ? (sum / t + 1) * t : sum;
      ++i;
    } else if (IsLineBreakAt(text, i)) {
      i += 2;
      lineBreak = true;
      break;
    } else if (IsLeadByte(c)) {
      // The table is indexed by single bytes, so a multi-byte character is estimated at the
      // average width; the extents below make up for the error.
      sum += average;
      i = NextChar(text, i);
    } else {
      sum += widths[c];
      ++i;
    }
  }
  const bool atEnd = i >= text.size();
  // The measured extent of start..i, a line break not counted.
  const auto extent = [&](size_t end) {
    size_t stop = end;
    if (lineBreak && end == i && stop >= start + 2) stop -= 2;
    return TabbedWidth(dc, text.substr(start, stop - start));
  };
  int32_t width = extent(i);
  if (width > w) {
    // Once the end moves back it no longer lies behind a line break, so the flag is cleared and
    // extent stops leaving out two bytes.
    while (i > start && width > w) {
      i = PrevChar(text, i, start);
      lineBreak = false;
      width = extent(i);
    }
  } else if (width < w && !lineBreak && !atEnd) {
    for (size_t next = NextChar(text, i); next <= text.size() && extent(next) <= w; next = NextChar(text, i)) {
      i = next;
      // NextChar stays at the size once it is reached, so without this test the loop would not end
      // on a text that fits.
      if (i >= text.size() || IsLineBreakAt(text, i)) break;
    }
  }
  return i;
}

int32_t CTypeSefPrintItem::DrawWrappedText(const std::string& text, ui::DC& dc, const ui::Rect& rect, bool measureOnly,
                                           int32_t& y, std::string* remainder) {
  if (remainder) remainder->clear();
  if (text.empty()) return 0;
  const ui::TextMetrics tm = dc.GetTextMetrics();
  const int32_t h = tm.height + tm.externalLeading;
  // Not even one line fits: y ends up past rect.bottom while the remainder stays empty. After a
  // placed text y is at most rect.bottom, which tells the two cases apart.
  if (y + h > rect.bottom) {
    y += h;
    return 0;
  }
  const int32_t t = dc.GetTabbedTextExtent("\t", {}).cx;
  int32_t widths[kByteValues] = {};
  GetCharWidths(dc, widths);
  const int32_t w = rect.right - rect.left;
  const int32_t saved = dc.SaveDC();
  size_t start = 0;
  int32_t lineTop = y;
  for (;;) {
    size_t end = FitChars(dc, widths, w, t, text, start);
    if (end < text.size() && end > start) {
      // Steps back to a blank so that words stay whole: "alpha beta" cut at 8 goes back to 5. If
      // the blank search reaches the start, the word is longer than the line and is split where
      // FitChars ended.
      size_t back = end;
      while (!IsSpaceAt(text, back) && back > start) back = PrevChar(text, back, start);
      if (back > start) end = back;
    }
    // A line narrower than one character still takes one.
    if (end == start && start < text.size() && !IsLineBreakAt(text, start)) end = NextChar(text, start);
    if (!measureOnly && IsDrawing()) {
      // The slice may still hold part of its line break: in "ab\r\ncd" the step back ends at the
      // '\n' and leaves "ab\r". These characters are cut off before the output.
      std::string line = text.substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (!line.empty()) dc.TabbedTextOut(rect.left, lineTop, line, {}, rect.left);
    }
    lineTop += h;
    // Blanks at the wrap are dropped, so the next line begins with a word; a line break found here
    // is kept and yields an empty line.
    const size_t next = SkipLineSpace(text, end);
    // A line break at the start of a line is taken with it.
    start = next == start && IsLineBreakAt(text, start) ? start + 2 : next;
    if (start >= text.size() || lineTop + h > rect.bottom) break;
  }
  dc.RestoreDC(saved);
  if (remainder && start < text.size()) *remainder = text.substr(start);
  y = lineTop;
  return 0;
}

// Same geometry as CTypeSefFont::DrawBullet, but measured from the font now selected in the DC.
void CTypeSefPrintItem::DrawBullet(ui::DC& dc, const ui::Rect& rect, int32_t x, int32_t y, int32_t& outX) {
  const ui::TextMetrics tm = dc.GetTextMetrics();
  const int32_t d = tm.aveCharWidth / 2;
  if (IsDrawing()) DrawCircle(dc, rect.left + x + d, rect.top + y + tm.height / 2, d);
  outX = x + d + tm.aveCharWidth;
}

// Expects the body font to be selected already. Sets more to 1 when text is left for another page;
// remainder_ then holds the rest if part of it was placed.
int32_t CTypeSefPrintItem::PlaceText(ui::DC& dc, const ui::Rect& captionRect, const ui::Rect& textRect,
                                     const std::string& text, const std::string& noteKind, int32_t page, int32_t& y,
                                     int32_t& more) {
  more = 0;
  const int32_t y0 = y;
  if (y0 + GetLineHeight(dc) > textRect.bottom) {
    more = 1;
    return 0;
  }
  // A stored rest means that the note began earlier, so it is printed without the caption. An
  // empty rest counts as none and starts the note from its beginning.
  std::string s = GetContinuation(dc, page);
  if (s.empty()) {
    s = text;
    DrawNoteCaption(dc, captionRect, editor::GetNoteKindCaption(noteKind) + ":");
  }
  if (!s.empty()) {
    // Measured from y0, so that the box ends with the last line this page takes.
    int32_t measured = y0;
    // The measuring run comes first because the box must be filled before the text is drawn;
    // filling afterwards would cover it.
    DrawWrappedText(s, dc, textRect, true, measured, nullptr);
    const int32_t height = measured - y0;
    FillRect(dc, ui::Rect{textRect.left, y0, textRect.right, std::min(textRect.top + height, textRect.bottom)},
             kNoteBoxColour);
    // The drawing run starts again from the same height and leaves y below the last line for the
    // caller.
    y = y0;
    DrawWrappedText(s, dc, textRect, false, y, &remainder_);
    if (!remainder_.empty()) more = 1;
  }
  return 0;
}

}  // namespace tolvex::korvantide
