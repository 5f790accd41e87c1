/*
 * Carries the five .INI fields between the engine and the guideline tree, and draws the page
 * header, footer and description block of the printed layout. In the tree, expanding the section
 * creates one node per field, which reads its value from the engine, is edited in a modal dialog
 * and writes back on commit. For printing, BuildPrintChildren fills a separate map of field nodes,
 * and it must run before DrawPageHeader and Paint, which would otherwise find those fields empty.
 * The agency, the document path and the date are not taken from that map but read at the time of
 * drawing.
 */
#include "editor/tree/NodeIni.h"

#include <ctime>

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/dialogs/InformationDialogs.h"
#include "editor/tree/NodeDialogs.h"
#include "editor/tree/NodeKinds.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

using Getter = std::string (editor::CoSefEngine::*)() const;
using Setter = void (editor::CoSefEngine::*)(const std::string&);

// Ties a field number to its caption and to the engine methods that read and write it. A further
// field needs a row here and a new kIniLastField, because the loops run over the numbers and not
// over the rows.
struct FieldRow {
  IniField field;
  const char* caption;
  Getter read;
  Setter write;
};

// clang-format off
constexpr FieldRow kFields[] = {
    {kIniName,           "Name: ",                     &editor::CoSefEngine::GetIniName,                &editor::CoSefEngine::SetIniName},
    {kIniGroupVersion,   "Functional Group Version: ", &editor::CoSefEngine::GetFunctionalGroupVersion, &editor::CoSefEngine::SetFunctionalGroupVersion},
    {kIniAgency,         "Agency: ",                   &editor::CoSefEngine::GetAgency,                 &editor::CoSefEngine::SetAgency},
    {kIniImplementation, "Standard Implementaion: ",   &editor::CoSefEngine::GetStandardImplementation, &editor::CoSefEngine::SetStandardImplementation},
    {kIniDescription,    "Description: ",              &editor::CoSefEngine::GetIniDescription,         &editor::CoSefEngine::SetIniDescription},
};

struct StandardRow {
  const char* agency;
  const char* name;
};
constexpr StandardRow kStandards[] = {
    {"X", "ASC/X12"}, {"UN", "UN/EDIFACT"}, {"GC", "GENDOD"}, {"T", "T.D.C.C. (EDIA)"}, {"TD", "TRADACOMS"},
};
// clang-format on
constexpr const char* kDefaultStandard = "ASC/X12";

// Returns null for a number without a row; callers test for that before using the result.
const FieldRow* RowOf(int32_t field) {
  for (const FieldRow& row : kFields) {
    if (row.field == field) return &row;
  }
  return nullptr;
}

constexpr const char* kIniLabel = "Information (.INI)";
constexpr const char* kDescriptionCaption = "Implementation Guideline Description";
constexpr const char* kMessageWord = "MESSAGE";
constexpr const char* kSetWord = "TRANSACTION SET";
// Five wide letters kept for the set id, so it starts at one place.
constexpr const char* kIdReserve = "MMZZZ";
constexpr const char* kDateFormat = "%B %d, %Y";
constexpr int32_t kPathMarginChars = 3;
constexpr int32_t kFooterGap = 2;
constexpr size_t kDateSize = 64;
// One width for each byte value from 0 to 255, so an unsigned char cannot index outside the table.
constexpr int kByteValues = 256;

// Takes the time from the application's clock, which a test can set, and converts it to local
// time. The day is padded to two digits, as in "March 05, 2026".
std::string CurrentDate() {
  const auto now = static_cast<time_t>(ui::TheClock().Now());
  tm local{};
  localtime_r(&now, &local);
  char text[kDateSize] = {};
  strftime(text, sizeof text, kDateFormat, &local);
  return text;
}

}  // namespace

std::string IniFieldCaption(int32_t field) {
  const FieldRow* row = RowOf(field);
  return row ? row->caption : "";
}

// The comparison is case-sensitive: "UN" gives "UN/EDIFACT", while "un" and an empty code both
// give "ASC/X12". The result is never empty.
std::string StandardNameOf(const std::string& agency) {
  for (const StandardRow& row : kStandards) {
    if (agency == row.agency) return row.name;
  }
  return kDefaultStandard;
}

// Replaces the leading folders with "..". For "/a/b/c/f.sef" it tries "/../f.sef", "/../c/f.sef"
// and "/../b/c/f.sef" in turn and returns the last one that fits. When none fits it still returns
// "/../f.sef", so the result can be wider than the caller's limit. A path without a separator
// comes back unchanged.
std::string ShortenPath(const std::string& path, const std::function<bool(const std::string&)>& fits) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  const std::string folder = path.substr(0, slash + 1);
  const std::string file = path.substr(slash + 1);
  const std::string prefix = path.front() == '/' ? "/.." : "..";
  // The file stays at least under its last separator.
  std::string kept = "/";
  // Walks from the last separator to the left, so each candidate is one folder longer than the one
  // before and the first that does not fit ends the search. Stopping at 1 also keeps the unsigned
  // index from wrapping below zero.
  for (size_t i = folder.size() - 1; i >= 1; --i) {
    if (folder[i] != '/') continue;
    const std::string candidate = prefix + folder.substr(i) + file;
    if (candidate == path || !fits(candidate)) break;
    kept = folder.substr(i);
  }
  return prefix + kept + file;
}

// --- CNodeIniItem

CNodeIniItem::CNodeIniItem(CTypeSefTreeView* view) : CTypeSefTreeNode(view, kKindIniItem, kMenuIniItem) {}

std::string CNodeIniItem::GetCaption() const { return IniFieldCaption(field_); }

const std::string& CNodeIniItem::GetLabel() {
  label_ = GetCaption() + ": " + value_;
  return label_;
}

// An unknown field number or a missing engine empties the value instead of keeping the old one.
void CNodeIniItem::ReadFromModel() {
  const FieldRow* row = RowOf(field_);
  editor::CoSefEngine* engine = GetSefEngine();
  value_ = row && engine ? (engine->*row->read)() : std::string();
}

// The new value must already be set through SetValue. The node is marked as modified without
// comparing old and new, so call this only for a real change.
int32_t CNodeIniItem::Commit() {
  const FieldRow* row = RowOf(field_);
  editor::CoSefEngine* engine = GetSefEngine();
  if (row && engine) (engine->*row->write)(value_);
  SetModified();
  return 0;
}

int32_t CNodeIniItem::ChangeInformation() {
  if (field_ == kIniGroupVersion) return EditInDialog<CDlgFunctionalGroupVersion>(this);
  return EditInDialog<CDlgIniInformation>(this);
}

// --- CNodeIni

CNodeIni::CNodeIni(CTypeSefTreeView* view, CTypeSefViewer* viewer)
    : CTypeSefLayoutNode(view, viewer, kKindIni, kNoMenu) {}

// Frees only the nodes made for printing. Those made by Expand were passed to InsertChild and are
// not in this map.
CNodeIni::~CNodeIni() {
  for (auto& [field, item] : fields_) delete item;
}

const std::string& CNodeIni::GetLabel() {
  label_ = kIniLabel;
  return label_;
}

// The field number is set first because ReadFromModel finds its row by it, and the value is read
// before the node joins the tree.
int32_t CNodeIni::Expand() {
  for (int32_t field = kIniFirstField; field <= kIniLastField; ++field) {
    auto* item = new CNodeIniItem(GetView());
    item->SetField(field);
    item->ReadFromModel();
    item->UpdateHasChildren();
    InsertChild(item);
  }
  return 0;
}

// Can be called again: the earlier nodes are deleted before the map is refilled. The values are a
// copy taken now, so a later edit reaches the page only after another call.
int32_t CNodeIni::BuildPrintChildren() {
  for (auto& [field, item] : fields_) delete item;
  fields_.clear();
  for (int32_t field = kIniFirstField; field <= kIniLastField; ++field) {
    auto* item = new CNodeIniItem(GetView());
    item->SetField(field);
    if (const FieldRow* row = RowOf(field); row && GetSefEngine()) item->SetValue((GetSefEngine()->*row->read)());
    fields_[field] = item;
  }
  return 0;
}

// Uses find because indexing the map would insert a null node for a missing field.
std::string CNodeIni::GetItemValue(int32_t field) const {
  auto it = fields_.find(field);
  return it == fields_.end() ? std::string() : it->second->GetValue();
}

std::string CNodeIni::GetStandardName() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return StandardNameOf(engine ? engine->GetAgency() : std::string());
}

// Adds up table widths byte by byte instead of asking for the text's extent. "A" followed by a
// two-byte letter measures widths['A'] plus one average width.
void CNodeIni::MeasureText(ui::DC& dc, const std::string& text, ui::Rect& rect) {
  const ui::TextMetrics tm = dc.GetTextMetrics();
  int32_t widths[kByteValues] = {};
  GetCharWidths(dc, widths);
  int32_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0xC0 up start a multi-byte sequence; the bytes after it, 0x80 to 0xBF, are
    // skipped so that they add no width.
    if (c >= 0xC0) {
      // A UTF-8 sequence counts as one average character.
      width += tm.aveCharWidth;
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    } else {
      width += widths[c];
      ++i;
    }
  }
  rect = ui::Rect{0, 0, width, tm.height};
}

// Draws in coordinates relative to rect, passing x along so that each piece starts where the
// previous one ended. The standard and version go top left, the set id top right, the name and
// path bottom left and the date bottom right.
void CNodeIni::DrawPageHeader(ui::DC& dc, ui::Rect& rect, const std::string& setId) {
  CTypeSefFont font(GetViewer(), &dc, IsDrawing(), kFaceTimes, GetFontSize14(), ui::FW_NORMAL, false);
  if (GetViewer()) GetViewer()->DrawHeaderRule(dc, rect);
  // Taken after the header rule is drawn, because that call changes rect to the ruled band.
  const int32_t width = rect.right - rect.left;
  int32_t x = 0;
  int32_t y = 0;
  const std::string standard = GetStandardName();
  if (!standard.empty()) {
    font.DrawTextAt(0, 0, standard, rect, x, y);
    const std::string version = GetItemValue(kIniGroupVersion);
    if (!version.empty()) {
      font.DrawBullet(rect, x, 0, x);
      font.DrawTextAt(x, 0, version, rect, x, y);
    }
  }
  if (!setId.empty()) {
    editor::CoSefEngine* engine = GetSefEngine();
    const std::string word = engine && engine->IsEdifact() ? kMessageWord : kSetWord;
    ui::Rect measured;
    // The reserve is measured in place of the real id, so the word starts at the same x for every
    // set. With a width of 800 and a measure of 210 it starts at 590.
    MeasureText(dc, word + kIdReserve, measured);
    x = width - measured.right;
    font.DrawTextAt(x, 0, word, rect, x, y);
    font.DrawBullet(rect, x, 0, x);
    font.DrawTextAt(x, 0, setId, rect, x, y);
  }
  // The footer line is a page position, so rect.top is subtracted: a line at 1000 with rect.top at
  // 50 gives 1000 + 2 - 50 = 952.
  const int32_t footerY = (GetViewer() ? GetViewer()->GetFooterLine() : rect.bottom) + kFooterGap - rect.top;
  x = 0;
  const std::string name = GetItemValue(kIniName);
  if (!name.empty()) {
    font.DrawTextAt(0, footerY, name, rect, x, y);
    font.DrawBullet(rect, x, footerY, x);
  }
  CTypeSefTreeView* view = GetView();
  std::string path = view && view->GetDocument() ? view->GetDocument()->GetPathName() : std::string();
  // The name and path together may use the left half less three average characters: 800 wide with
  // 6 per character gives 400 - 18 = 382. The fits test counts from x, which already lies behind
  // the name.
  const int32_t limit = width / 2 - kPathMarginChars * font.GetAverageCharWidth();
  const auto fits = [&](const std::string& text) { return x + dc.GetTextExtent(text).cx <= limit; };
  if (!path.empty() && !fits(path)) path = ShortenPath(path, fits);
  if (!path.empty()) font.DrawTextAt(x, footerY, path, rect, x, y);
  const std::string date = CurrentDate();
  font.DrawTextAt(width - dc.GetTextExtent(date).cx, footerY, date, rect, x, y);
}

// Text continued from an earlier page takes precedence over the description. With neither, nothing
// is drawn and y stays where it was. In every case more is 0, so the block asks for no further
// page.
int32_t CNodeIni::Paint(ui::DC& dc, const ui::Rect& page, int32_t pageNumber, int32_t& y, int32_t& more) {
  more = 0;
  std::string text = GetContinuation(dc, pageNumber);
  if (text.empty()) text = GetItemValue(kIniDescription);
  if (text.empty()) return 0;
  CTypeSefFont body(GetViewer(), &dc, IsDrawing(), kFaceTimes, GetFontSize17(), ui::FW_NORMAL, false);
  const int32_t h = body.GetLineHeight();
  int32_t measured = 0;
  // This pass only measures, since the box must be sized and filled before the text goes on top of
  // it.
  DrawWrappedText(text, dc, page, true, measured, nullptr);
  // The block ends at the page's bottom: a longer description is cut there.
  const ui::Rect box{page.left, page.top + h / 4, page.right, std::min(page.top + 2 * h + measured, page.bottom)};
  // With page.top 100, h 20 and a measured height of 60, the box runs from 105 to 200, and y ends
  // at 220, one line below it.
  FillRect(dc, box, kNoteBoxColour);
  int32_t captionHeight = 0;
  {
    // The caption font lives only inside this block, so it is destroyed before the description is
    // drawn.
    CTypeSefFont caption(GetViewer(), &dc, IsDrawing(), kFaceTimes, GetFontSize14(), ui::FW_NORMAL, true);
    captionHeight = caption.GetLineHeight();
    caption.DrawTextLeft(kDescriptionCaption, ui::Rect{box.left + caption.GetAverageCharWidth(), box.top, box.right,
                                                       box.top + captionHeight});
  }
  int32_t textY = y + captionHeight + h / 4;
  DrawWrappedText(text, dc, ui::Rect{box.left + body.GetAverageCharWidth(), box.top, box.right, box.bottom}, false,
                  textY, &remainder_);
  y = box.bottom + h;
  return 0;
}

}  // namespace tolvex::korvantide
