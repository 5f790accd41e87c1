#pragma once
// The maker of an engine's document.
#include <functional>
#include <memory>

#include "Tolvex_SEF/model/oDocument.h"

namespace tolvex::sef {

using SefDocumentFactory = std::function<std::unique_ptr<CSefDocument>(CsefEngine*)>;
// Replaces the maker of the engine's document (tests: nullptr makes engines
// without a document); returns true.
bool SetSefDocumentFactory(SefDocumentFactory factory);
// The document for a new engine: the SEF document (MakeDefaultSefDocument,
// engine/SefWiring.cpp) unless a maker was set; nullptr when the maker set is
// nullptr.
std::unique_ptr<CSefDocument> MakeSefDocument(CsefEngine* engine);
std::unique_ptr<CSefDocument> MakeDefaultSefDocument(CsefEngine* engine);

}  // namespace tolvex::sef
