/*
 * Builds two-column report lists for a guideline window and hands each to the document, which can
 * then reach it. The message list appends rows through AddMessage and empties them through
 * ClearMessages, both repainting at once.
 */
#include "editor/Korvantide/SefTreeDetail.h"

#include <QTreeWidget>

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideIds.h"

namespace tolvex::korvantide {

CSefListView::CSefListView(QWidget* parent, const char* first, const char* second) : list_(parent) {
  list_.InsertColumn(0, first, ui::LVCFMT_LEFT, kFirstColumnWidth);
  list_.InsertColumn(1, second, ui::LVCFMT_LEFT, kSecondColumnWidth);
}

QWidget* CSefListView::widget() { return list_.widget(); }

CSefTreeDetail::CSefTreeDetail(QWidget* parent, CKorvantideDoc* document) : CSefListView(parent, "Type", "Message") {
  if (document) document->SetMessageList(this);
}

const char* CSefTreeDetail::SeverityText(int32_t severity) {
  switch (severity) {
    case kNotify: return "NOTIFY";
    case kWarning: return "WARNING";
    case kSevere: return "SEVERE";
    case kSystem: return "SYSTEM";
    default: return "UNKNOWN";
  }
}

// The row count is the insert position, so each message lands below the last one and is scrolled
// into view. A severity outside the four known values shows as UNKNOWN.
void CSefTreeDetail::AddMessage(int32_t severity, const std::string& text) {
  ui::ListCtrl& list = GetListCtrl();
  const int32_t row = list.InsertItem(rows_, SeverityText(severity));
  list.SetItemText(row, 1, text);
  list.EnsureVisible(row);
  ++rows_;
  // Rows show while a long operation still runs.
  list.widget()->viewport()->repaint();
}

// The count must go back to 0 together with the rows, or the next message would ask for a position
// past the end.
void CSefTreeDetail::ClearMessages() {
  GetListCtrl().DeleteAllItems();
  GetListCtrl().widget()->viewport()->repaint();
  rows_ = 0;
}

CSefTreeDetail2::CSefTreeDetail2(QWidget* parent, CKorvantideDoc* document)
    : CSefListView(parent, "Enable", "Description") {
  if (document) document->SetSecondList(this);
}

CSefTreeDetail3::CSefTreeDetail3(QWidget* parent, CKorvantideDoc* document)
    : CSefListView(parent, "Result", "Description") {
  if (document) document->SetThirdList(this);
}

}  // namespace tolvex::korvantide
