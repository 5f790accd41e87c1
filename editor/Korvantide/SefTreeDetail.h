#pragma once
// The report-style lists of a guideline window: the message list and the
// two lists of the four-pane frame.
#include <cstdint>
#include <string>

#include "platform/ui/document.h"
#include "platform/ui/list.h"

namespace tolvex::korvantide {

class CKorvantideDoc;

// Column widths of every list: the first 75, the second 1000.
inline constexpr int32_t kFirstColumnWidth = 75;
inline constexpr int32_t kSecondColumnWidth = 1000;

class CSefListView : public ui::View {
 public:
  CSefListView(QWidget* parent, const char* first, const char* second);
  QWidget* widget() override;
  ui::ListCtrl& GetListCtrl() { return list_; }

 private:
  ui::ListCtrl list_;
};

// The message list: one row per message, type and text.
class CSefTreeDetail : public CSefListView {
 public:
  CSefTreeDetail(QWidget* parent, CKorvantideDoc* document);
  static const char* SeverityText(int32_t severity);
  void AddMessage(int32_t severity, const std::string& text);
  void ClearMessages();
  int32_t RowCount() const { return rows_; }

 private:
  int32_t rows_ = 0;
};

class CSefTreeDetail2 : public CSefListView {
 public:
  CSefTreeDetail2(QWidget* parent, CKorvantideDoc* document);
};

class CSefTreeDetail3 : public CSefListView {
 public:
  CSefTreeDetail3(QWidget* parent, CKorvantideDoc* document);
};

}  // namespace tolvex::korvantide
