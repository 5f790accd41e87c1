/*
 * Builds the description of one report from its code and up to four insertion texts, and settles
 * its severity when no text is found.
 */
#include "Tolvex/frame/MessageTexts.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InternalErrors.h"
#include "Tolvex/frame/Manager.h"

namespace tolvex::engine {

uint32_t ComposeMessage(std::string* description, int32_t* severity, uint32_t code, std::string_view t1,
                        std::string_view t2, std::string_view t3, std::string_view t4) {
  uint32_t number =
      FormatErrorText(description, code, std::string(t1), std::string(t2), std::string(t3), std::string(t4));
  if (number == codes::kNoText) {
    // Without the message library every report counts as an error.
    CManager* manager = TheManager();
    // A loaded library that merely lacks this number leaves the caller's severity as it was.
    if (!manager || !manager->ErrorTexts().IsLoaded()) *severity = kSeverityError;
  }
  return number;
}

}  // namespace tolvex::engine
