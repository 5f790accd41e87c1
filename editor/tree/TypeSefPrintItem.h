#pragma once
// The printable side of the layout: items the viewer places page by page
// (continuing an item on the next page when it does not fit), the font
// object of the painters and the shared text routines. Every routine only
// measures while the viewer's drawing flag is clear; positions advance the
// same either way.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dc.h"

namespace tolvex::korvantide {

class CTypeSefViewer;

// The grey of note boxes and the description block (RGB 222, 222, 222).
inline constexpr ui::Color kNoteBoxColour = 0xdedede;

// Font sizes, in screen pixels, scaled to the device.
enum FontSize : int32_t {
  kFontSize40 = 40,
  kFontSize20 = 20,
  kFontSize17 = 17,
  kFontSize14 = 14,
  kFontSize12 = 12,
};

inline constexpr const char* kFaceTimes = "Times New Roman";
inline constexpr const char* kFaceArial = "Arial";

// The framework's MulDiv: a * b / c rounded, -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
// A font of size (screen pixels) scaled to dc's vertical resolution.
ui::LogFont MakeScaledFont(const CTypeSefViewer* viewer, ui::DC& dc, const std::string& face, int32_t size,
                           int32_t weight, bool italic);

// The font of one painting call: selected on construction (or by Create),
// the previous font selected back on release.
class CTypeSefFont {
 public:
  CTypeSefFont() = default;
  CTypeSefFont(CTypeSefViewer* viewer, ui::DC* dc, bool drawing, const std::string& face, int32_t size, int32_t weight,
               bool italic);
  virtual ~CTypeSefFont();
  CTypeSefFont(const CTypeSefFont&) = delete;
  CTypeSefFont& operator=(const CTypeSefFont&) = delete;

  void Bind(CTypeSefViewer* viewer, ui::DC* dc, bool drawing);
  void Create(const std::string& face, int32_t size, int32_t weight, bool italic);
  // Selects a font given from outside; the metrics stay as they were.
  void SelectFont(const ui::LogFont& font);
  void Release();

  void DrawTextLeft(const std::string& text, const ui::Rect& rect);
  void DrawTextRight(const std::string& text, const ui::Rect& rect);
  void DrawTextCentered(const std::string& text, const ui::Rect& rect);
  // Left-aligned at (left + x, top + y) when the line fits above the bottom;
  // outX, outY always advance by the text's width and one line.
  int32_t DrawTextAt(int32_t x, int32_t y, const std::string& text, const ui::Rect& rect, int32_t& outX, int32_t& outY);
  void DrawBullet(const ui::Rect& rect, int32_t x, int32_t y, int32_t& outX);

  int32_t GetLineHeight() const { return lineHeight_; }
  int32_t GetAverageCharWidth() const { return averageCharWidth_; }
  int32_t GetDescent() const { return descent_; }
  int32_t GetExternalLeading() const { return externalLeading_; }
  int32_t GetHeight() const { return height_; }
  bool IsDrawing() const { return drawing_; }
  const ui::LogFont& GetLogFont() const { return own_; }

 private:
  void Draw(const std::string& text, const ui::Rect& rect, uint32_t flags);
  void ReadMetrics();

  ui::DC* dc_ = nullptr;
  CTypeSefViewer* viewer_ = nullptr;
  ui::LogFont own_;
  bool hasOwn_ = false;
  bool hasGiven_ = false;
  ui::LogFont previous_;
  bool hasPrevious_ = false;
  int32_t lineHeight_ = 0;
  int32_t averageCharWidth_ = 0;
  int32_t descent_ = 0;
  int32_t externalLeading_ = 0;
  int32_t height_ = 0;
  bool drawing_ = false;
};

// The hover window's fonts: Arial 12 (not scaled), bold or regular,
// selected into dc; the metrics of the new font.
ui::TextMetrics CreatePopupFontBold(ui::DC& dc, ui::LogFont& font);
ui::TextMetrics CreatePopupFont(ui::DC& dc, ui::LogFont& font);

// The text of one item that must head a later page.
struct CContinuation {
  int32_t page = 0;
  std::string text;
};

class CTypeSefPrintItem {
 public:
  explicit CTypeSefPrintItem(CTypeSefViewer* viewer);
  virtual ~CTypeSefPrintItem();
  CTypeSefPrintItem(const CTypeSefPrintItem&) = delete;
  CTypeSefPrintItem& operator=(const CTypeSefPrintItem&) = delete;

  // A caption in the left column, the wrapped text in the right one, the
  // text continued on later pages; more = 1 when text is left.
  virtual int32_t PlaceText(ui::DC& dc, const ui::Rect& captionRect, const ui::Rect& textRect, const std::string& text,
                            const std::string& noteKind, int32_t page, int32_t& y, int32_t& more);
  virtual void SetScreenFirstPage(int32_t page) { firstScreenPage_ = page; }
  virtual void SetPrintFirstPage(int32_t page) { firstPrintPage_ = page; }
  // The set or message id of the page header ("" outside a set).
  virtual std::string GetPageSetId() = 0;
  virtual int32_t BuildPrintChildren() = 0;
  // Places the item's body from y; more = 1 when it goes on next page.
  virtual int32_t Paint(ui::DC& dc, const ui::Rect& page, int32_t pageNumber, int32_t& y, int32_t& more) = 0;
  // What heads every page on which the item continues.
  virtual void PaintPageTop(ui::DC& dc, const ui::Rect& page, int32_t& y) = 0;

  int32_t AddChildItem(CTypeSefPrintItem* item);
  const std::vector<CTypeSefPrintItem*>& GetChildItems() const { return children_; }
  void ResetContinuations(ui::DC& dc);
  // The first record of a page stays.
  void AddContinuation(ui::DC& dc, int32_t page, const std::string& text);
  std::string GetContinuation(ui::DC& dc, int32_t page) const;

  int32_t GetPrintFirstPage() const { return firstPrintPage_; }
  int32_t GetScreenFirstPage() const { return firstScreenPage_; }
  const std::string& GetRemainder() const { return remainder_; }
  bool IsPageAnchor() const { return pageAnchor_ != 0; }
  bool GetDeleteAfterPrinting() const { return deleteAfterPrinting_ != 0; }
  void SetDeleteAfterPrinting(bool on) { deleteAfterPrinting_ = on ? 1 : 0; }
  CTypeSefViewer* GetViewer() const { return viewer_; }

  int32_t GetBodyBottom() const;
  bool IsDrawing() const;
  int32_t GetFontSize40() const;
  int32_t GetFontSize20() const;
  int32_t GetFontSize17() const;
  int32_t GetFontSize14() const;
  int32_t GetFontSize12() const;

  void FillRect(ui::DC& dc, const ui::Rect& rect, ui::Color colour);
  void DrawLine(ui::DC& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  static int32_t GetLineHeight(ui::DC& dc);
  static int32_t GetAverageCharWidth(ui::DC& dc);
  void DrawNoteCaption(ui::DC& dc, const ui::Rect& column, const std::string& caption);
  // Wraps text into rect from y; remainder (when given) takes what did not fit.
  int32_t DrawWrappedText(const std::string& text, ui::DC& dc, const ui::Rect& rect, bool measureOnly, int32_t& y,
                          std::string* remainder);
  void DrawBullet(ui::DC& dc, const ui::Rect& rect, int32_t x, int32_t y, int32_t& outX);

 protected:
  void SetPageAnchor(bool on) { pageAnchor_ = on ? 1 : 0; }
  std::string remainder_;

 private:
  using Continuations = std::map<int32_t, CContinuation>;
  Continuations& ContinuationsFor(ui::DC& dc) { return dc.IsPrinting() ? print_ : screen_; }
  const Continuations& ContinuationsFor(ui::DC& dc) const { return dc.IsPrinting() ? print_ : screen_; }

  CTypeSefViewer* viewer_;
  std::vector<CTypeSefPrintItem*> children_;
  int32_t firstPrintPage_ = 0;
  int32_t firstScreenPage_ = 0;
  int32_t pageAnchor_ = 0;
  int32_t deleteAfterPrinting_ = 1;
  Continuations screen_;
  Continuations print_;
};

// The widths of the 256 single-byte characters in dc's font.
void GetCharWidths(ui::DC& dc, int32_t (&widths)[256]);

// The index up to which the characters of text from start fit in width w
// (tabs every t, CR LF ends a line, a UTF-8 sequence one average width).
size_t FitChars(ui::DC& dc, const int32_t (&widths)[256], int32_t w, int32_t t, const std::string& text, size_t start);

}  // namespace tolvex::korvantide
