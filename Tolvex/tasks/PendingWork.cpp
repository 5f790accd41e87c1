// The reading and writing work behind the tasks that this engine does not
// do yet: each refuses with "not built yet", never with success.
#include "Tolvex/frame/Codes.h"
#include "Tolvex/tasks/InternalInterchange.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/read/VerifyingReader.h"

namespace tolvex::engine {

uint32_t CInternalInterchange::GetNextSegment() { return reader_->GetNextSegment(); }
uint32_t CInternalInterchange::GetFirstRecord() { return reader_->GetFirstRecord(); }
uint32_t CInternalInterchange::LoadSEF() { return reader_->LoadSEF(); }
uint32_t CInternalInterchange::ExportBlock(int32_t size) { return reader_->ExportBlock(size); }
uint32_t CInternalInterchange::CreateDataSegment(const SegmentControl& record, ole::ComPtr<ole::Dispatch>* out) {
  *out = nullptr;
  std::unique_ptr<CInternalDataSegment> segment;
  const uint32_t rc = static_cast<CVerifyingReader&>(*reader_).Verifier().CreateDataSegment(record, &segment);
  if (segment) {
    *out = HandOutFacade("CediDataSegment", segment.get(), 1);
    if (*out) segment.release();  // the facade owns it
  }
  return rc;
}
uint32_t CInternalInterchange::SelectGuideByVersion(const std::string& agency, const std::string& version,
                                                    const std::string& industry) {
  return reader_->SelectGuideByVersion(agency, version, industry);
}
uint32_t CInternalInterchange::VerifyValue(const std::string& value, const std::string& dataType) {
  return CSegmentVerifier::VerifyValue(this, value, dataType);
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
