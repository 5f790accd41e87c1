// Appended files, sending, acknowledgements and delivery notices of a
// session that writes an interchange.
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine {

uint32_t CInternalInterchange::DeliveryTask(int32_t code, TaskRecord*, TaskResult&) {
  return NotBuilt(TaskMethodName(code));
}

}  // namespace tolvex::engine
