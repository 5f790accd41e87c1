/*
 * Opens one file for reading or writing and turns a failed open into an error code that is both
 * reported to the engine and returned.
 */
#include "Tolvex/frame/TextFile.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"

namespace tolvex::engine {

uint32_t CTextFile::Open(const std::string& fileName, int32_t writeFlag) {
  return Guarded("CTextFile::Open", [&]() -> uint32_t {
    fileName_ = fileName;
    file_.Close();
    if (file_.Open(fileName, writeFlag ? File::kWrite : File::kRead)) {
      length_ = file_.Length();
      return 0;
    }
    uint32_t code = FileExceptionToErrorCode(file_.cause());
    // A cause without a code of its own gets the generic one, so a failed open does not return 0.
    if (code == 0) code = codes::kFileErrorBase + kCauseGeneric;
    ReportEngineError(engine_, kSeverityError, "CTextFile::Open", "TextFile", __LINE__, code | codes::kOneArgument,
                      fileName);
    return code;
  });
}

bool CTextFile::Close() {
  if (file_.IsOpen()) file_.Close();
  return true;
}

}  // namespace tolvex::engine
