#pragma once
// Vorpa.ediDocument: one EDI file read through the engine, its segments
// walked and changed, written back as EDI or XML and sent; and the folder
// component the about boxes ask for the library's folder.
#include "platform/ole/unknown.h"

namespace tolvex::document {

ole::ComPtr<ole::Unknown> MakeDocument();
ole::ComPtr<ole::Unknown> MakeFolderComponent();

}  // namespace tolvex::document
