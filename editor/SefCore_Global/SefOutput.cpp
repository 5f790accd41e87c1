/*
 * Writes through one File and remembers the first failure: Open clears that state, Write and Close
 * record into it through Fail, and FailureResult turns the stored cause into a result code.
 */
#include "editor/SefCore_Global/SefOutput.h"

#include "Tolvex_SEF/shared/MessageText.h"
#include "Tolvex_SEF/shared/ModelReporter.h"
#include "editor/SefCore_Global/EditorCodes.h"

namespace tolvex::editor {

namespace {
constexpr int kGenericCause = 1;
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

bool CSefOutput::Fail() {
  // Later failures keep the first cause. A file cause of 0 or less becomes 1, so a failure has a
  // nonzero cause.
  if (!failed_) {
    failed_ = true;
    cause_ = file_.cause() > 0 ? file_.cause() : kGenericCause;
  }
  return false;
}

bool CSefOutput::Open(const std::string& path) {
  failed_ = false;
  cause_ = 0;
  if (!file_.Open(path, File::kWrite)) return Fail();
  return true;
}

bool CSefOutput::Write(std::string_view text) {
  if (failed_ || !file_.IsOpen()) return Fail();
  if (!file_.Write(text)) return Fail();
  return true;
}

bool CSefOutput::WriteLine(std::string_view text) { return Write(text) && Write(kLineEnd); }

bool CSefOutput::Close() {
  if (!file_.IsOpen()) return !failed_;
  // After a failure the flush is skipped, but the file is still closed.
  const bool flushed = failed_ || file_.Flush();
  if (!flushed) Fail();
  if (!file_.Close()) Fail();
  return !failed_;
}

int32_t CSefOutput::FailureResult() const {
  return FailureOf(sef::MessageNumber(sef::kTextFileErrorBase + static_cast<uint32_t>(cause_)));
}

}  // namespace tolvex::editor
