#pragma once
// A note item of the layout for the printing tests: a caption column of
// 100, the text from 110, in Arial 12 (12 high, 6 wide when recorded).
#include <string>
#include <vector>

#include "editor/tree/TypeSefPrintItem.h"
#include "platform/ui/dc.h"

namespace tolvex::korvantide::testing {

// The recording metric: an em of h is h high, each character h / 2 wide.
inline constexpr int32_t kScreen = 96;

// A note: caption column of 100, text from 110, Arial 12 (12 high, 6 wide).
class Note : public CTypeSefPrintItem {
 public:
  Note(CTypeSefViewer* viewer, std::string text, bool anchor = false)
      : CTypeSefPrintItem(viewer), text_(std::move(text)) {
    SetPageAnchor(anchor);
  }
  std::string GetPageSetId() override { return "850"; }
  int32_t BuildPrintChildren() override { return 0; }
  int32_t Paint(ui::DC& dc, const ui::Rect& page, int32_t pageNumber, int32_t& y, int32_t& more) override {
    CTypeSefFont font(GetViewer(), &dc, IsDrawing(), kFaceArial, kFontSize12, ui::FW_NORMAL, false);
    const ui::Rect caption{page.left, y, page.left + 100, page.bottom};
    const ui::Rect body{page.left + 110, y, page.right, page.bottom};
    return PlaceText(dc, caption, body, text_, "purpose", pageNumber, y, more);
  }
  void PaintPageTop(ui::DC&, const ui::Rect&, int32_t&) override {}

 private:
  std::string text_;
};

inline std::vector<std::string> Texts(const ui::RecordingDC& dc) {
  std::vector<std::string> out;
  for (const ui::DrawCall& c : dc.calls()) {
    if (c.kind == ui::DrawCall::Text) out.push_back(c.text);
  }
  return out;
}

inline std::string NumberedLines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (!text.empty()) text += "\r\n";
    text += (i < 10 ? "Line 0" : "Line ") + std::to_string(i);
  }
  return text;
}

}  // namespace tolvex::korvantide::testing
