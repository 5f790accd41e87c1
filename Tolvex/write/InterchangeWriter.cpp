/*
 * Runs the envelope writers of a generate session and puts the XML frame around their output.
 * Writing and closing both pass through PrepareForWrite, which on first use prepares the guideline
 * and creates a writer if there is none. The writers sit in a map by ascending key, and current_
 * points at the newest without owning it. The output state in the host's controls links the two
 * ends of the frame: WriteToFile sets it to 2 when it begins the root, and CloseWrite ends the
 * root on finding that value.
 */
#include "Tolvex/write/InterchangeWriter.h"

#include <exception>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/Controls.h"
#include "Tolvex/write/PrepareSegment.h"

namespace tolvex::engine {

namespace {
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
}

uint32_t CInterchangeWriter::InitWrite(const std::string& fileName) {
  (void)fileName;
  TOLVEX_LOG(1, 1, "CInternalInterchange::InitWrite", "Initializing EDI file generate.");
  host_.ReplaceTaskDependency(2046, 2047);
  host_.ReplaceTaskDependency(2048, 2049);
  return 0;
}

uint32_t CInterchangeWriter::PrepareForWrite(const char* caller) {
  // Runs until the host says its control header is analysed. A writer that already exists is kept,
  // so repeated calls do not add another.
  if (!host_.ControlHeaderAnalysed()) {
    if (const uint32_t r = host_.PrepareGuideForWrite()) return r;
    if (!current_) {
      if (const uint32_t r = AddNewGenInterchange()) return r;
    }
  }
  // A translate operation is refused even with a current writer, and so is an analysed header
  // without one. Past this line a result of 0 guarantees that current_ is set, which WriteToFile
  // relies on.
  if (host_.Operation() != kOperationTranslate && current_) return 0;
  InterchangeContext* context = host_.Context();
  const uint32_t r = context ? context->ReportError(kSeverityError, "CInternalInterchange::PrepareForWrite", __FILE__,
                                                    __LINE__, codes::kWriteNoSession, caller)
                             : 0;
  return r ? r : codes::MessageNumber(codes::kWriteNoSession);
}

uint32_t CInterchangeWriter::AddNewGenInterchange() {
  const char* method = "CInternalInterchange::AddNewGenInterchange";
  return Guarded(method, [&]() -> uint32_t {
    // The key follows the number of writers: the first gets 1, the second 2, and the same number
    // as text becomes its control number source. A failure further down returns before the map is
    // changed, so the next attempt uses the same key.
    const auto key = static_cast<int32_t>(writers_.size()) + 1;
    auto writer = std::make_unique<CGenInterchange>(host_);
    writer->SetControlNumberSource(std::to_string(key));
    if (clock_) writer->SetClock(clock_);
    CControls& controls = host_.Controls();
    writer->SetXmlOutput(controls.XmlOutput());
    int32_t standard = kStandardUnknown;
    if (const uint32_t r = host_.GuideStandard(&standard)) return r;
    if (const uint32_t r = controls.SetStandard(standard)) return r;
    InterchangeContext* context = host_.Context();
    const int32_t option11 = context ? context->Option(kOptStrictVersion) : 0;
    const int32_t option12 = context ? context->Option(kOptOnDemandGuides) : 0;
    if (const uint32_t r = writer->Initialize(host_.InterchangeStream(), standard, option11, option12)) return r;
    // Read after Initialize has succeeded, so a writer that failed to initialize does not change
    // the host's control number.
    host_.SetControlNumber(writer->ControlNumber());
    // Must come before the move, which leaves the local pointer empty.
    current_ = writer.get();
    writers_[key] = std::move(writer);
    return 0;
  });
}

std::string CInterchangeWriter::RootName() const {
  const std::string& implementation = host_.StandardImplementation();
  // An implementation "ABC" gives the root "EDI-ABC". Start and end tag both come from here, so
  // the implementation must not change between them.
  return implementation.empty() ? std::string("EDI") : "EDI-" + implementation;
}

uint32_t CInterchangeWriter::WriteXmlTag(const std::string& name, CTempStream* stream, int32_t xmlFlag, int32_t kind) {
  if (!xmlFlag || !stream) return 0;
  if (kind == 1) return stream->WriteString("<" + name + ">");
  if (kind == 2) return stream->WriteString("</" + name + ">");
  return 0;
}

uint32_t CInterchangeWriter::WriteToFile(int32_t xmlFlag, int32_t commitFlag) {
  return Guarded("CInternalInterchange::WriteToFile", [&]() -> uint32_t {
    if (const uint32_t r = PrepareForWrite("WriteToFile()")) return r;
    CControls& controls = host_.Controls();
    CTempStream* stream = host_.InterchangeStream();
    if (controls.XmlOutput()) {
      if (controls.OutputState() != 2) {
        // Set before anything is written, so the declaration is not tried again after a failed
        // write. The state also becomes 2 when there is no stream and nothing goes out.
        controls.SetOutputState(2);
        if (stream) {
          if (const uint32_t r = stream->WriteString(kDeclaration)) return r;
        }
        if (const uint32_t r = WriteXmlTag(RootName(), stream, controls.XmlOutput(), 1)) return r;
      }
    } else {
      controls.SetOutputState(1);
    }
    for (auto& [key, writer] : writers_) {
      // The current writer has the highest key, so the loop writes the older ones in creation
      // order and the newest follows after it. The first failure ends the run, and later writers
      // are not reached.
      if (writer.get() == current_) break;
      if (const uint32_t r = writer->WriteToFile(xmlFlag, commitFlag)) return r;
    }
    return current_->WriteToFile(xmlFlag, commitFlag);
  });
}

uint32_t CInterchangeWriter::CloseWrite(int32_t xmlFlag) {
  return Guarded("CInternalInterchange::CloseWrite", [&]() -> uint32_t {
    if (const uint32_t r = PrepareForWrite("CloseWrite()")) return r;
    uint32_t result = 0;
    for (auto& [key, writer] : writers_) {
      result = writer->CloseWrite(xmlFlag);
      // The first failure stops the closing of further writers, but control still goes on to the
      // root's end tag.
      if (result) break;
    }
    // The root ends once per session, and only where it was begun.
    CControls& controls = host_.Controls();
    if (controls.XmlOutput() && controls.OutputState() == 2 && !rootEnded_) {
      // Marked before the write, so a failed end tag is not repeated by a later call.
      rootEnded_ = true;
      const uint32_t r = WriteXmlTag(RootName(), host_.InterchangeStream(), controls.XmlOutput(), 2);
      // An error from a writer takes precedence; the tag's own error counts only when the writers
      // closed without one.
      if (!result) result = r;
    }
    return result;
  });
}

uint32_t CInterchangeWriter::PrepareSegment(const std::string& segmentId, std::unique_ptr<CInternalDataSegment>* out) {
  // The qualification is needed: inside the class the member's name hides the free function, and
  // an unqualified call would find the member and not match its parameters.
  return engine::PrepareSegment(host_.Context(), segmentId, out);
}

void CInterchangeWriter::Clear() {
  // Reset along with the writers it points into. Keys start again at 1 after this.
  current_ = nullptr;
  writers_.clear();
}

}  // namespace tolvex::engine
