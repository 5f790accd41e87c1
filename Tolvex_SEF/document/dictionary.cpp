/*
 * Binds the automation server that belongs to an agency code and asks it for descriptions. Load
 * picks the ProgID, releases the earlier server, creates the new one and fetches its directories;
 * the description methods then call the fetched directory late-bound, by dispatch id. A server or
 * directory that could not be had stays null, and a lookup in it gives an empty string, so callers
 * need not check whether a server is bound.
 */
#include "Tolvex_SEF/document/dictionary.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef {

namespace {

// Server methods 1..4 hand out the directories; a directory's method 1 gives
// the description of a code.
enum : DispId { kElementDirectory = 1, kSegmentDirectory = 2, kCompositeDirectory = 3, kSetDirectory = 4 };
constexpr DispId kDescribe = 1;

// Runs a method without arguments and takes the object it returns. A null object and a failed call
// both end as nullptr, so Load has a single case to test.
ole::ComPtr<ole::Dispatch> CallForObject(ole::Dispatch* object, DispId id) {
  if (!object) return nullptr;
  ole::Variant result;
  ole::ExcepInfo info;
  uint32_t argErr = 0;
  HResult hr = object->Invoke(id, ole::DISPATCH_METHOD, ole::DispParams{}, &result, &info, &argErr);
  if (Failed(hr)) return nullptr;
  return ole::ComPtr<ole::Dispatch>(result.dispatch());
}

// An empty string covers a missing directory as well as a failed call; ElementDescription relies
// on this to try its second directory.
std::string Describe(ole::Dispatch* directory, const std::string& code) {
  if (!directory) return std::string();
  ole::Variant result;
  ole::ExcepInfo info;
  uint32_t argErr = 0;
  HResult hr = directory->Invoke(kDescribe, ole::DISPATCH_METHOD, ole::DispParams::Natural({ole::Variant(code)}),
                                 &result, &info, &argErr);
  if (Failed(hr)) return std::string();
  return result.ToString();
}

}  // namespace

// Defined here so that dictionary.h needs no automation headers.
struct CSefDictionary::Server {
  ole::ComPtr<ole::Dispatch> server;
  ole::ComPtr<ole::Dispatch> elements;
  ole::ComPtr<ole::Dispatch> segments;
  ole::ComPtr<ole::Dispatch> composites;
  ole::ComPtr<ole::Dispatch> sets;
};

CSefDictionary::CSefDictionary() : server_(std::make_unique<Server>()) {}

// Defaulted in this file because unique_ptr needs the complete Server type to delete it.
CSefDictionary::~CSefDictionary() = default;

void CSefDictionary::Log(int level, int flag, const char* method, int line, const std::string& text) {
  if (host_) host_->Log(level, flag, method, __FILE__, line, text);
}

// Can run many times for one document, as each .INI body line leads here. An agency other than "X"
// or "UN" leaves progId_ empty, so the old server is released, the failure is logged and nothing
// is bound.
void CSefDictionary::Load(const std::string& agencyCode) {
  static const char* const kMethod = "CediStandardExchangeFormat::LoadDirectory";
  try {
    progId_.clear();
    if (agencyCode == "X")
      progId_ = kX12ProgId;
    else if (agencyCode == "UN")
      progId_ = kEdifactProgId;
    else
      Unload();
    // Releases the earlier server before the new one is created. For an unknown agency Unload has
    // already run and cleared loaded_, so this does nothing.
    if (loaded_) Unload();

    ole::ComPtr<ole::Dispatch> server;
    if (progId_.empty() || Failed(ole::CreateByProgID(progId_, &server)) || !server) {
      Log(kLogError, 0, kMethod, __LINE__, "DadeveveDovo failed to create dispatch. " + progId_);
      return;
    }
    server_->server = server;
    // Set before the directories are fetched, so that Unload releases the server even when some of
    // them are missing. Each directory is fetched on its own, and one that fails does not stop the
    // rest.
    loaded_ = true;

    server_->elements = CallForObject(server.get(), kElementDirectory);
    if (!server_->elements) {
      Log(kLogError, 0, kMethod, __LINE__, "DadeveveDovo failed to attach dispatch. " + progId_);
    } else {
      Log(kLogInfo, 0, kMethod, __LINE__, "Data Element directory successfully loaded. " + progId_);
      server_->composites = CallForObject(server.get(), kCompositeDirectory);
      if (server_->composites)
        Log(kLogInfo, 0, kMethod, __LINE__, "Composite Element directory successfully loaded. " + progId_);
    }
    server_->segments = CallForObject(server.get(), kSegmentDirectory);
    if (!server_->segments)
      Log(kLogError, 0, kMethod, __LINE__, "DadeveveDovo failed to attach dispatch. " + progId_);
    else
      Log(kLogInfo, 0, kMethod, __LINE__, "Data Segment directory successfully loaded. " + progId_);
    server_->sets = CallForObject(server.get(), kSetDirectory);
    if (!server_->sets)
      Log(kLogError, 0, kMethod, __LINE__, "DadeveveDovo failed to attach dispatch. " + progId_);
    else
      Log(kLogInfo, 0, kMethod, __LINE__, "Transaction set directory successfully loaded. " + progId_);
  } catch (const std::exception& e) {
    ErrorHandler(e, kMethod);
  }
}

// A second call returns at once, so Close and the document's destructor can both call it.
void CSefDictionary::Unload() {
  static const char* const kMethod = "CediStandardExchangeFormat::UnloadDirectory";
  if (!loaded_) return;
  Log(kLogInfo, 1, kMethod, __LINE__, "Releasing DadeveveDovo...");
  // The directories came from the server and are released before it.
  server_->elements = nullptr;
  server_->segments = nullptr;
  server_->composites = nullptr;
  server_->sets = nullptr;
  Log(kLogInfo, 1, kMethod, __LINE__, "Element driver dispatch detached.");
  server_->server = nullptr;
  Log(kLogInfo, 1, kMethod, __LINE__, "DadeveveDovo dispatch released.");
  loaded_ = false;
}

std::string CSefDictionary::ElementDescription(const std::string& code) {
  try {
    std::string text = Describe(server_->elements.get(), code);
    // Composites share the description property with elements.
    if (text.empty()) text = Describe(server_->composites.get(), code);
    return text;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediStandardExchangeFormat::GetElementDescription");
    return std::string();
  }
}

std::string CSefDictionary::SegmentDescription(const std::string& code) {
  try {
    return Describe(server_->segments.get(), code);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediStandardExchangeFormat::GetSegmentDescription");
    return std::string();
  }
}

std::string CSefDictionary::TransactionsetDescription(const std::string& code) {
  try {
    return Describe(server_->sets.get(), code);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediStandardExchangeFormat::GetTransactionsetDescription");
    return std::string();
  }
}

}  // namespace tolvex::sef
