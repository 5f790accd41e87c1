#pragma once
// The report-style list control: columns, rows of texts, selection.
#include <cstdint>
#include <string>

class QTreeWidget;
class QWidget;

namespace tolvex::ui {

enum ListColumnFormat : int32_t { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

class ListCtrl {
 public:
  explicit ListCtrl(QWidget* parent = nullptr);
  QTreeWidget* widget() const { return list_; }

  int32_t InsertColumn(int32_t column, const std::string& heading, int32_t format, int32_t width);
  int32_t GetColumnCount() const;
  int32_t GetColumnWidth(int32_t column) const;
  // The width the text needs in the list's font (a column sized to its texts).
  int32_t GetStringWidth(const std::string& text) const;
  bool SetColumnWidth(int32_t column, int32_t width);
  // Inserts a row at index (clamped to the end) with the first column's text.
  int32_t InsertItem(int32_t index, const std::string& text);
  bool SetItemText(int32_t row, int32_t column, const std::string& text);
  std::string GetItemText(int32_t row, int32_t column) const;
  int32_t GetItemCount() const;
  bool DeleteAllItems();
  bool EnsureVisible(int32_t row);
  bool SetSelected(int32_t row);
  int32_t GetSelected() const;

 private:
  QTreeWidget* list_;
};

}  // namespace tolvex::ui
