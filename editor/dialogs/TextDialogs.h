#pragma once
// The "Edit Text Information" dialog of a text record, the "Text" page of the
// item sheets, and the two combo-box routines they use.
#include <cstdint>
#include <string>

#include "editor/dialogs/DialogLinks.h"
#include "editor/dialogs/TypeSefDialog.h"

class QComboBox;

namespace tolvex::korvantide {

inline constexpr uint32_t IDD_EDIT_TEXT = 137;
inline constexpr uint32_t IDD_TEXT_PAGE = 163;
inline constexpr int32_t IDC_TEXT_TYPE = 1007;
inline constexpr int32_t IDC_TEXT_EDIT = 1014;

// The selected entry's text of a dialog's combo box, empty when none is.
void GetComboSelectedText(const ui::Dialog* dialog, int32_t id, std::string& text);
// Selects the first entry equal to text ignoring case; else no change.
void SelectComboText(QComboBox* combo, const std::string& text);

class CDlgEditText : public CTypeSefDialog {
 public:
  explicit CDlgEditText(CTypeSefTreeView* view, QWidget* parent = nullptr);
  void SetNode(CTextItemLink* item);
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

  CTextItemLink* node = nullptr;
  std::string textType;
  std::string text;

 private:
  std::string openedType_;
  std::string openedText_;
};

class CDlgTextPage : public ui::PropertyPage {
 public:
  CDlgTextPage();
  void SetTitle(const std::string& title) { SetCaption(title); }
  void SetText(const std::string& value);
  const std::string& GetText() const { return text_; }
  bool IsTextSet() const { return textSet_ != 0; }
  void DoDataExchange(ui::DataExchange& dx) override;
  CTypeSefViewLink& viewLink() { return viewLink_; }

 private:
  void OnUpdateText();

  CTypeSefViewLink viewLink_;
  std::string text_;
  int32_t textSet_ = 0;
  bool loading_ = false;
};

}  // namespace tolvex::korvantide
