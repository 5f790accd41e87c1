// The reading and writing work behind the tasks that this engine does not
// do yet: each refuses with "not built yet", never with success.
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine {

uint32_t CInternalInterchange::GetNextSegment() { return reader_->GetNextSegment(); }
uint32_t CInternalInterchange::GetFirstRecord() { return reader_->GetFirstRecord(); }
uint32_t CInternalInterchange::LoadSEF() { return reader_->LoadSEF(); }
uint32_t CInternalInterchange::ExportBlock(int32_t size) { return reader_->ExportBlock(size); }
uint32_t CInternalInterchange::CreateDataSegment(const SegmentControl&, ole::ComPtr<ole::Dispatch>* out) {
  *out = nullptr;
  return NotBuilt("CreateDataSegment()");
}
uint32_t CInternalInterchange::SelectGuideByVersion(const std::string& agency, const std::string& version,
                                                    const std::string& industry) {
  return reader_->SelectGuideByVersion(agency, version, industry);
}
uint32_t CInternalInterchange::VerifyValue(const std::string&, const std::string&) {
  return NotBuilt("VerifyValue()");
}

uint32_t CInternalInterchange::PrepareForWrite(const char* methodName) {
  // Outside a generate session every write task is refused, whatever the
  // engine's break settings say.
  if (operation_ != 1) {
    ReportTask(__LINE__, codes::kTaskNotGenerating, methodName);
    return codes::MessageNumber(codes::kTaskNotGenerating);
  }
  if (!controlHeaderAnalysed_ || !HasWriter()) return NotBuilt(methodName);
  return 0;
}

uint32_t CInternalInterchange::WriteTask(int32_t code, TaskRecord*, TaskResult&) {
  return NotBuilt(TaskMethodName(code));
}
uint32_t CInternalInterchange::WriteToFile(int32_t, int32_t) { return NotBuilt("WriteToFile()"); }
uint32_t CInternalInterchange::CloseWrite(int32_t) { return NotBuilt("CloseWrite()"); }

}  // namespace tolvex::engine
