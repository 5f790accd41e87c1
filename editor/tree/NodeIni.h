#pragma once
// The information section: the directory "Information (.INI)" with its five
// field nodes, and in the printed layout the page header and footer of
// every page and the shaded description block.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "editor/dialogs/DialogLinks.h"
#include "editor/tree/TypeSefNodeBases.h"

namespace tolvex::korvantide {

// The .INI fields by number.
enum IniField : int32_t {
  kIniName = 1,
  kIniGroupVersion = 2,
  kIniAgency = 3,
  kIniImplementation = 4,
  kIniDescription = 5,
};
inline constexpr int32_t kIniFirstField = kIniName;
inline constexpr int32_t kIniLastField = kIniDescription;

// One field of the .INI section.
class CNodeIniItem : public CTypeSefTreeNode, public CIniItemLink {
 public:
  explicit CNodeIniItem(CTypeSefTreeView* view);
  const std::string& GetLabel() override;
  // The field's caption ("" outside 1 to 5).
  std::string GetCaption() const override;
  // Writes the value into the model and marks the node; 0.
  int32_t Commit() override;
  // Command 32775: the version dialog for field 2, the information dialog
  // for the others; the dialog commits on a change.
  int32_t ChangeInformation();
  // Takes the field's value from the model.
  void ReadFromModel();

  int32_t GetField() const { return field_; }
  void SetField(int32_t field) { field_ = field; }
  const std::string& GetValue() const override { return value_; }
  void SetValue(const std::string& value) override { value_ = value; }

 private:
  int32_t field_ = 0;
  std::string value_;
};

class CNodeIni : public CTypeSefLayoutNode {
 public:
  CNodeIni(CTypeSefTreeView* view, CTypeSefViewer* viewer);
  ~CNodeIni() override;

  int32_t Expand() override;
  const std::string& GetLabel() override;
  void UpdateHasChildren() override { SetHasChildren(1); }
  int32_t BuildLayoutChildren() override { return BuildPrintChildren(); }

  std::string GetPageSetId() override { return {}; }
  int32_t BuildPrintChildren() override;
  // The description block, on the layout's first page only.
  int32_t Paint(ui::DC& dc, const ui::Rect& page, int32_t pageNumber, int32_t& y, int32_t& more) override;
  void PaintPageTop(ui::DC& /*dc*/, const ui::Rect& /*page*/, int32_t& /*y*/) override {}

  // The value the layout's field map holds ("" without an entry).
  std::string GetItemValue(int32_t field) const;
  // The standard's name for the model's agency code.
  std::string GetStandardName() const;
  // The header and footer lines of one page; rect becomes the ruled band.
  void DrawPageHeader(ui::DC& dc, ui::Rect& rect, const std::string& setId);
  // (0, 0, width, height) of the text, from the character width table.
  void MeasureText(ui::DC& dc, const std::string& text, ui::Rect& rect);

 private:
  std::map<int32_t, CNodeIniItem*> fields_;
};

// The standard's name of an agency code (exact codes; others "ASC/X12").
std::string StandardNameOf(const std::string& agency);
// The path shortened to the last folders that fit: the part of the folder
// from a separator on is kept while fits(candidate) holds.
std::string ShortenPath(const std::string& path, const std::function<bool(const std::string&)>& fits);
// The caption of an .INI field ("" outside 1 to 5).
std::string IniFieldCaption(int32_t field);

}  // namespace tolvex::korvantide
