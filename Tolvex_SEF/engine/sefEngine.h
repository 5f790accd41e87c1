#pragma once
// CsefEngine: the creatable automation object of the SEF engine
// ("Tolvex.sefEngine"). It owns one SEF document, keeps the last reported
// message, fires the engine's eight events and carries three option flags.
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oDocument.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/guid.h"

namespace tolvex::sef {

class CManager;

inline constexpr ole::Guid kEngineClsid = ole::MakeGuid("{94248821-DE6D-11D3-A1FC-9AA6815E2E44}");
inline constexpr ole::Guid kEngineIid = ole::MakeGuid("{C590A9C0-EE21-11D3-A1FE-93121150DC46}");
inline constexpr ole::Guid kEngineEventsIid = ole::MakeGuid("{3DFD02C1-DC8C-11D3-A1FC-821155F9D544}");
inline constexpr const char* kEngineProgId = "Tolvex.sefEngine";

// Notification ids of FireEvent and the events' dispatch ids.
enum : int32_t {
  kNoteImportComplete = 3025,  // ImportComplete (1)
  kNoteBeforeImport = 3026,    // BeforeImport (2)
  kNotePercentImport = 3027,   // PercentImport (3)
  kNoteNotify = 3028,          // EventNotify (4)
  kNoteSaveComplete = 3029,    // SaveComplete (5)
  kNoteBeforeSave = 3030,      // BeforeSave (6)
  kNotePercentSave = 3031,     // PercentSave (7)
  kNoteNotify2 = 3032,         // EventNotify2 (8)
};

// Message code helpers: the argument count of a code (the first of bits 31,
// 30, 29, 28 that is set gives 1 to 4) and its message number (that one bit
// removed).
int32_t MessageArgumentCount(uint32_t code);
// The longest message text handed out; a longer one is cut.
inline constexpr size_t kMessageTextLimit = 1024;
uint32_t MessageNumber(uint32_t code);

// Makers of the facades the engine hands out, by class name ("CsefSegmentTable",
// "CsefPrivate", ...): the facade class table (engine/SefWiring.cpp).
using FacadeMaker = ole::ComPtr<ole::Dispatch> (*)(CsefEngine* engine, CInternalObject* model);
// A new facade (the caller owns its one reference), or null when the model
// is null or there is no facade class of that name.
ole::ComPtr<ole::Dispatch> MakeFacade(const std::string& className, CsefEngine* engine, CInternalObject* model);

class CsefEngine : public ole::AutoObject {
 public:
  CsefEngine();
  ~CsefEngine() override;
  static const ole::DispatchMap& Map();

  // ---- reports, events, options (for the document and the model) ----
  // Reports one message; up to four text arguments, as many as the code
  // says (missing ones are empty). 0 for a final severity 1, otherwise the
  // message number with bit 31 set.
  int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args = {});
  // Message 12204 (location, the exception's text) at severity 3.
  int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line);
  // The formatted text of a code with its arguments.
  std::string GetMessageText(uint32_t code, const std::vector<std::string>& args) const;
  // Raises the event of notification id 3025..3032; other ids do nothing.
  void FireEvent(int32_t notificationId, int32_t a, int32_t b, const std::string& text);
  void GetLastErrorInfo(uint32_t* code, std::string* text) const;
  // Throws the dispatch exception of the last message (code: its low 16 bits).
  [[noreturn]] void RaiseLastError() const;
  // Option flag 1, 2 or 3: 1 or 0 (0 for other ids, without a report).
  int32_t GetOption(int32_t id) const;
  CManager* GetManager() const { return manager_; }
  CSefDocument* GetDocument() const { return document_.get(); }
  int32_t GetOperatingSystemCode() const { return osCode_; }

  // ---- automation members (dispatch ids are their positions in Map()) ----
  ole::ComPtr<ole::Dispatch> GetErrors();
  std::string GetVersion();
  int32_t GetOperatingSystem();
  std::string GetWorkingDirectory();
  void SetWorkingDirectory(const std::string& folder);
  ole::ComPtr<ole::Dispatch> GetSegmentTable();
  ole::ComPtr<ole::Dispatch> GetElementTable();
  ole::ComPtr<ole::Dispatch> GetCompositeTable();
  ole::ComPtr<ole::Dispatch> GetTransactionsetTable();
  ole::ComPtr<ole::Dispatch> GetCodeTable();
  std::string GetAgencyCode();
  void SetAgencyCode(const std::string& v);
  std::string GetFunctionalGroupVersion();
  void SetFunctionalGroupVersion(const std::string& v);
  int32_t Import(const std::string& file);
  int16_t GetOptionProperty(int16_t id);
  void SetOptionProperty(int16_t id, int16_t value);
  ole::Variant GetProperty(int16_t id);
  void SetProperty(int16_t id, const ole::Variant& value);
  std::string GetStandardImplementation();
  void SetStandardImplementation(const std::string& v);
  std::string GetDescription();
  void SetDescription(const std::string& v);
  int32_t Close();
  ole::SCode LoadServices(const std::string& a, const std::string& b);
  int32_t Save(const std::string& file);
  std::string GetSefVersion();
  void SetSefVersion(const std::string& v);
  std::string GetImplementationName();
  void SetImplementationName(const std::string& v);
  int32_t LoadSet(const std::string& a, const std::string& b, const std::string& c);
  int32_t LoadControl(const std::string& a, const std::string& b);
  int32_t LoadVersion(const std::string& a, const std::string& b);
  ole::ComPtr<ole::Dispatch> ObjectVariableTable();
  ole::ComPtr<ole::Dispatch> TextInElementsTable();
  ole::ComPtr<ole::Dispatch> TextInTransactionsetsTable();
  ole::ComPtr<ole::Dispatch> TextInCompositeTable();
  ole::ComPtr<ole::Dispatch> TextInSegmentsTable();
  ole::ComPtr<ole::Dispatch> ValueListTable();
  ole::ComPtr<ole::Dispatch> ValueReferenceTable();
  ole::ComPtr<ole::Dispatch> SemanticReferenceTable();
  int32_t GetStdLoopSequence();
  void SetStdLoopSequence(int32_t v);
  int32_t GetStdRepeatingElement();
  void SetStdRepeatingElement(int32_t v);
  int32_t GetStdFixedLength();
  void SetStdFixedLength(int32_t v);
  int32_t GetPrivateCount();
  ole::ComPtr<ole::Dispatch> GetPrivateByNum(int32_t n);
  std::string QueryLastVersion(const std::string& s);
  bool QueryVersionSupported(const std::string& agency, const std::string& version);

  // Fills the operating system code.
  void OSVersion(int32_t* code);

 protected:
  void OnFinalRelease() override;

 private:
  ole::ComPtr<ole::Dispatch> TableFacade(const char* className, const char* keyword);
  static void RebuildSet(const std::string& text, std::set<std::string>* set);
  int32_t ReportMissingDocument(const char* sourceFile, int32_t line);

  uint32_t lastCode_ = 0;
  std::string lastText_;
  std::string promotionText_;
  std::string suppressionText_;
  std::set<std::string> promotion_;
  std::set<std::string> suppression_;
  CManager* manager_ = nullptr;
  int32_t osCode_ = 0;
  int32_t options_[3] = {0, 0, 0};
  std::unique_ptr<CSefDocument> document_;
  int32_t exceptionDepth_ = 0;  // a report of an exception that is itself failing
};

}  // namespace tolvex::sef
