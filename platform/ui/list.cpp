/*
 * Presents a flat, multi-column report list on top of a QTreeWidget, with rows as top-level items
 * and columns as tree columns. Columns come first, since setting a cell's text fails for a column
 * that does not exist. The tree widget holds all the state, so each call reads or changes it
 * directly.
 */
#include "platform/ui/list.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidget>

namespace tolvex::ui {

ListCtrl::ListCtrl(QWidget* parent) : list_(new QTreeWidget(parent)) {
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  // A new QTreeWidget has one column; starting from none makes the first InsertColumn return 0.
  list_->setColumnCount(0);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Otherwise Qt would widen the last column to fill the view and ignore its set width.
  list_->header()->setStretchLastSection(false);
}

// A negative or too large position appends, so callers should use the returned index and not the
// one they passed.
int32_t ListCtrl::InsertColumn(int32_t column, const std::string& heading, int32_t format, int32_t width) {
  const int count = list_->columnCount();
  const int at = column < 0 || column > count ? count : column;
  QTreeWidgetItem* header = list_->headerItem();
  list_->setColumnCount(count + 1);
  // Runs from the right so that no heading is overwritten before it is copied: inserting at 1
  // among three columns copies heading 2 to 3, then 1 to 2.
  for (int i = count; i > at; --i) header->setText(i, header->text(i - 1));
  header->setText(at, QString::fromStdString(heading));
  const Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                              : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
  header->setTextAlignment(at, align | Qt::AlignVCenter);
  list_->setColumnWidth(at, width);
  return at;
}

int32_t ListCtrl::GetColumnCount() const { return list_->columnCount(); }

int32_t ListCtrl::GetColumnWidth(int32_t column) const { return list_->columnWidth(column); }

// Measures in pixels with the list's own font; cell margins are not included.
int32_t ListCtrl::GetStringWidth(const std::string& text) const {
  return QFontMetrics(list_->font()).horizontalAdvance(QString::fromStdString(text));
}

bool ListCtrl::SetColumnWidth(int32_t column, int32_t width) {
  if (column < 0 || column >= list_->columnCount()) return false;
  list_->setColumnWidth(column, width);
  return true;
}

// Like InsertColumn, an index out of range appends, and the real row is returned.
int32_t ListCtrl::InsertItem(int32_t index, const std::string& text) {
  const int count = list_->topLevelItemCount();
  const int at = index < 0 || index > count ? count : index;
  auto* item = new QTreeWidgetItem();
  item->setText(0, QString::fromStdString(text));
  // The tree takes ownership of the item here.
  list_->insertTopLevelItem(at, item);
  return at;
}

bool ListCtrl::SetItemText(int32_t row, int32_t column, const std::string& text) {
  // Qt returns null for a row out of range, which the row methods here turn into false or an empty
  // string.
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item || column < 0 || column >= list_->columnCount()) return false;
  item->setText(column, QString::fromStdString(text));
  return true;
}

std::string ListCtrl::GetItemText(int32_t row, int32_t column) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->text(column).toStdString() : std::string();
}

int32_t ListCtrl::GetItemCount() const { return list_->topLevelItemCount(); }

bool ListCtrl::DeleteAllItems() {
  // Removes the rows only; the columns and their headings stay.
  list_->clear();
  return true;
}

bool ListCtrl::EnsureVisible(int32_t row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return false;
  list_->scrollToItem(item);
  return true;
}

bool ListCtrl::SetSelected(int32_t row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return false;
  // In single selection mode, making an item current also selects it and drops the previous
  // selection.
  list_->setCurrentItem(item);
  return true;
}

// Reads the current item, the one SetSelected sets, and gives -1 when there is none.
int32_t ListCtrl::GetSelected() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item ? list_->indexOfTopLevelItem(item) : -1;
}

}  // namespace tolvex::ui
