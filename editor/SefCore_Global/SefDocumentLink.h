#pragma once
// What the engine and the section objects ask of the SEF document
// (CediStandardExchangeFormat implements it). Sections never include the
// document's own header.
#include <cstdint>
#include <memory>
#include <string>

namespace tolvex::editor {

class CoSefEngine;
class CTypeParser;
class CTypeSection;

// The document's tables, in construction order.
enum class SectionId : int32_t {
  kElms = 1,
  kSegs,
  kComs,
  kSets,
  kCodes,
  kObjVars,
  kTextComs,
  kTextElms,
  kTextSegs,
  kTextSets,
  kValLists,
  kValRefs,
  kSemRefs,
  kPrivates,
  kVer,
  kIni,
  kStd,
};
inline constexpr int32_t kSectionCount = 17;

// Fields of the header sections that the engine reads and sets.
enum class HeaderField : int32_t {
  kIniName,
  kIniGroupVersion,
  kIniAgency,
  kIniImplementation,
  kIniDescription,
  kVersion
};
enum class StdFlag : int32_t { kLoopSequence, kRepeatingElements, kFixedLength };

class CSefDocumentLink {
 public:
  virtual ~CSefDocumentLink() = default;

  // Enters a section in the save order when it is not there yet; 0.
  virtual int32_t RegisterSection(CTypeSection* section) = 0;
  // The element is leaving .ELMS: the positions of segments and composites
  // that name it lose their link.
  virtual void ForgetElement(const CTypeParser* element) = 0;
  // A message-list row of severity 1.
  virtual void PostMessageLine(const std::string& text) = 0;
  virtual CTypeSection* GetSection(SectionId id) const = 0;

  virtual int32_t SetFileName(const std::string& path) = 0;
  virtual int32_t TaskOnLoadSEF() = 0;
  virtual int32_t SaveToFile(const std::string& path) = 0;
  virtual int32_t Close() = 0;
  // NULL while the engine is being destroyed: closing then notifies nothing.
  virtual void SetEngine(CoSefEngine* engine) = 0;

  virtual std::string GetHeaderField(HeaderField field) const = 0;
  virtual void SetHeaderField(HeaderField field, const std::string& value) = 0;
  virtual int32_t GetStdFlag(StdFlag flag) const = 0;
  virtual void SetStdFlag(StdFlag flag, int32_t value) = 0;

  virtual std::string GetElementDescription(const std::string& id) const = 0;
  virtual std::string GetSegmentDescription(const std::string& id) const = 0;
  virtual std::string GetTransactionsetDescription(const std::string& id) const = 0;
  virtual std::string GetCodeDescription(const std::string& elementId, const std::string& code) const = 0;
};

// The engine's document (editor/SefCore_Korvantide/, its wiring).
std::unique_ptr<CSefDocumentLink> MakeSefDocument(CoSefEngine* engine);

}  // namespace tolvex::editor
