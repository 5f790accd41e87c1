#pragma once
// What the document's print-object map holds: a printable tree item that
// adds its printable children through the document.
namespace tolvex::korvantide {

class CTypeDocumentPrintObj;

class CTypeSefPrintItem {
 public:
  virtual ~CTypeSefPrintItem() = default;
  virtual void BuildPrintChildren(CTypeDocumentPrintObj* document) = 0;
};

}  // namespace tolvex::korvantide
