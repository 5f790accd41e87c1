#pragma once
// An engine over a recording sink, with the document's own face.
#include <memory>
#include <string>

#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Korvantide/ediStandardExchangeFormat.h"
#include "support/editor_files.h"
#include "support/recording_sink.h"

namespace tolvex::editor::testing {

struct EditorFixture {
  RecordingSink sink;
  CoSefEngine engine{&sink};
  TempFolder folder;

  CediStandardExchangeFormat& Document() { return *static_cast<CediStandardExchangeFormat*>(engine.GetDocument()); }
  // Loads text (lines joined by CR LF) and gives the load result.
  int32_t Load(const std::string& text) { return engine.Import(folder.Write("in.sef", text)); }
  // Saves and gives the file's text ("<failed>" when the save failed).
  std::string Saved() {
    const std::string out = folder.File("out.sef");
    return engine.SaveToFile(out) < 0 ? std::string("<failed>") : ReadFile(out);
  }
};

// Lines joined, each ended by CR LF.
inline std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text.append(line).append("\r\n");
  return text;
}

}  // namespace tolvex::editor::testing
