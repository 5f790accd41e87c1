// Appended files, sending, acknowledgements and delivery notices of a
// session that writes an interchange (the write precondition has run).
#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tasks/InternalInterchange.h"
#include "Tolvex/write/InterchangeAck.h"
#include "Tolvex/write/InterchangeWriter.h"

namespace tolvex::engine {

// The six set and create codes differ only in the InterchangeExtra they pick, so they leave the
// switch and share one RunInterchangeExtra call; appending and sending return from inside it.
uint32_t CInternalInterchange::DeliveryTask(int32_t code, TaskRecord* record, TaskResult&) {
  // A call without a record reads this empty one instead; being static, it outlives the reference
  // bound to it.
  static const TaskRecord kNoRecord;
  const TaskRecord& rec = record ? *record : kNoRecord;
  const char* method = TaskMethodName(code);
  // Stays null when the session has no writers, and is handed to RunInterchangeExtra in that
  // state.
  CGenInterchange* writer = writer_ ? writer_->Current() : nullptr;
  InterchangeExtra extra{};
  switch (code) {
    case TASK_APPEND_FILE:
      if (!interchangeStream_) return ReportTask(__LINE__, codes::kStreamFailure);
      return interchangeStream_->AppendFileByName(rec.firstText);
    case TASK_SEND: {
      // The whole interchange is written and closed; Send sends the file.
      if (!controlHeaderAnalysed_ || !HasWriter()) return 0;
      // Closing runs only after a write that returned 0, so the first failure is the result and a
      // failed write is not followed by a close.
      uint32_t r = WriteToFile(controls_.XmlOutput(), 0);
      if (r == 0) r = CloseWrite(controls_.XmlOutput());
      return r;
    }
    case TASK_SET_GRADE_OF_SERVICE: extra = InterchangeExtra::kGradeOfService; break;
    case TASK_SET_DEFERRED_DELIVERY: extra = InterchangeExtra::kDeferredDelivery; break;
    case TASK_SET_ACKNOWLEDGMENT: extra = InterchangeExtra::kAcknowledgment; break;
    case TASK_CREATE_ACKNOWLEDGMENT: extra = InterchangeExtra::kCreateAcknowledgment; break;
    case TASK_CREATE_DELIVERYNOTICE: extra = InterchangeExtra::kCreateDeliveryNotice; break;
    case TASK_SET_DELIVERYNOTICE: extra = InterchangeExtra::kDeliveryNotice; break;
    default: return NotBuilt(method);
  }
  return RunInterchangeExtra(writer, this, extra, method, rec.elementKey, rec.value, rec.compositeKey);
}

}  // namespace tolvex::engine
