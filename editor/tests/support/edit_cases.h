#pragma once
// A table of edits on a loaded document: each edit's result, the rows it
// gives the notification sink and the file saved afterwards.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/editor_engine.h"
#include "support/report_codes.h"

namespace tolvex::editor::testing {

struct EditCase {
  const char* name;
  int32_t (*edit)(EditorFixture& f);
  bool fails;
  std::vector<std::string> rows;
  std::string saved;         // as the view gives it
  const char* more = nullptr;  // a line loaded after the document's
};

// Each case on a fresh load of document (and its line more); view picks
// what of the saved file is compared.
inline void RunEditCases(const std::string& document, const std::vector<EditCase>& cases,
                         std::string (*view)(const std::string& saved) = nullptr) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    ASSERT_GE(f.Load(document + (c.more ? std::string(c.more) + "\r\n" : std::string())), 0);
    f.sink.calls.clear();
    EXPECT_EQ(c.edit(f) < 0, c.fails);
    EXPECT_EQ(CallRows(f.sink), c.rows);
    const std::string saved = f.Saved();
    EXPECT_EQ(view ? view(saved) : saved, c.saved);
  }
}

}  // namespace tolvex::editor::testing
