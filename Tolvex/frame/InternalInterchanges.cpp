/*
 * Creates, files and deletes the engine's interchange sessions. ProcessInterchange drops a session
 * of the same file through GetSession, makes a new one with the registered factory, files it
 * through Enter and wraps it in a facade through HandOut. OpenInterchange2 goes the same way
 * unless it can restart the current translating session, and ProcessTableOnly skips the search by
 * name. All of them share sessions_ and current_, which a session's destructor updates by calling
 * Remove. A factory must be set with SetSessionFactory before the first session is requested.
 */
#include "Tolvex/frame/InternalInterchanges.h"

#include <cstdio>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "platform/base/text.h"

namespace tolvex::engine {

namespace {

struct FactoryEntry {
  SessionFactory factory = nullptr;
  bool provisional = true;
};

// The entry is built on the first call, so SetSessionFactory may run during static initialisation
// of another source file.
FactoryEntry& Factory() {
  static FactoryEntry entry;
  return entry;
}

std::unique_ptr<IInterchangeSession> NewSession(CediEngine* engine);

}  // namespace

void SetSessionFactory(SessionFactory factory, bool provisional) {
  FactoryEntry& entry = Factory();
  // A provisional factory is ignored only once a real one is set; a real one replaces either kind,
  // and a provisional one replaces another provisional one.
  if (provisional && entry.factory && !entry.provisional) return;
  entry.factory = factory;
  entry.provisional = provisional;
}

std::string SessionHandleText(int32_t sessionId) {
  char text[16];
  // The id is printed as unsigned hex, so 26 gives "0x1a" and -1 gives "0xffffffff". The longest
  // text takes 11 bytes with its terminator.
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(sessionId));
  return text;
}

IInterchangeSession::IInterchangeSession(CediEngine* engine) : engine_(engine), id_(NewObjectId()) {}

IInterchangeSession::~IInterchangeSession() {
  // collection_ is null until Enter sets it, so a session that was never entered has nothing to
  // leave.
  if (collection_) collection_->Remove(this);
}

CInternalInterchanges::CInternalInterchanges(CediEngine* owner) : owner_(owner) {}

CInternalInterchanges::~CInternalInterchanges() {
  // A destructor is noexcept by default, so an exception leaving Shutdown here would end the
  // process.
  try {
    Shutdown();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalInterchanges::~CInternalInterchanges");
  }
  sessions_.clear();
}

IInterchangeSession* CInternalInterchanges::Find(int32_t sessionId) const {
  auto it = sessions_.find(sessionId);
  return it == sessions_.end() ? nullptr : it->second;
}

ole::ComPtr<ole::Dispatch> CInternalInterchanges::HandOut(IInterchangeSession* session) const {
  return HandOutFacade("CediInterchange", session, 1);
}

uint32_t CInternalInterchanges::Enter(std::unique_ptr<IInterchangeSession> session, const std::string& fileName,
                                      int16_t operation) {
  IInterchangeSession* s = session.release();  // the map holds it from here; its facade or Shutdown deletes it
  current_ = s;
  sessions_[s->SessionId()] = s;
  // Set before Initialize, so that from here on deleting the session also takes it out of the map.
  s->SetCollection(this);
  uint32_t result = s->Initialize(this, s->SessionId(), fileName, operation);
  if (result != 0) {
    // The failed session leaves the map before it is deleted; its destructor calls Remove again,
    // which then finds no entry to erase.
    Remove(s);
    current_ = nullptr;
    delete s;
  }
  return result;
}

uint32_t CInternalInterchanges::ProcessInterchange(const std::string& fileName, int16_t operation,
                                                   ole::ComPtr<ole::Dispatch>* out) {
  uint32_t result = 0;
  if (out) *out = nullptr;
  try {
    TOLVEX_LOG2(kLogInfo, 0, "CInternalInterchanges::ProcessInterchange(", "Creating Interchange %s", fileName);
    std::unique_ptr<IInterchangeSession> session;
    result = GetSession(fileName, &session);
    if (result != 0) return result;
    result = Enter(std::move(session), fileName, operation);
    if (result != 0) return result;
    TOLVEX_LOG2(kLogInfo, 0, "CInternalInterchanges::ProcessInterchange(", "ediInterchange added.  Filename %s",
                fileName);
    if (out) *out = HandOut(current_);
    return 0;
  } catch (const std::exception& e) {
    if (out) *out = nullptr;
    ErrorHandler(e, "CInternalInterchanges::CreateInterchange");
    return result;
  }
}

uint32_t CInternalInterchanges::ProcessTableOnly(int16_t operation, ole::ComPtr<ole::Dispatch>* out) {
  uint32_t result = 0;
  if (out) *out = nullptr;
  try {
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchanges::ProcessTableOnly", "Creating Interchange for SEF only");
    // No search for an existing session comes first: this one has no file name to match, so
    // several table sessions can exist side by side.
    result = Enter(NewSession(owner_), std::string(), operation);
    if (result != 0) return result;
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchanges::ProcessTableOnly", "ediInterchange added (for SEF Table only)");
    if (out) *out = HandOut(current_);
    return 0;
  } catch (const std::exception& e) {
    if (out) *out = nullptr;
    ErrorHandler(e, "CInternalInterchanges::ProcessTableOnly");
    return result;
  }
}

uint32_t CInternalInterchanges::OpenInterchange2(const std::string& fileName, ole::ComPtr<ole::Dispatch>* out) {
  uint32_t result = 0;
  if (out) *out = nullptr;
  try {
    const char* method = "CInternalInterchanges::OpenInterchange";
    TOLVEX_LOG2(kLogInfo, 0, method, "Opening Interchange %s", fileName);
    // ProcessInterchange looks the file up again and deletes the session found here, so reopening
    // a file starts it afresh.
    if (GetExistingInterchange(fileName)) {
      TOLVEX_LOG2(kLogInfo, 0, method, "Interchange session already exists: %s", fileName);
      return result = ProcessInterchange(fileName, kOperationTranslate, out);
    }
    // Only a reading session is taken over for another file: a generating
    // one may hold output that is not written yet.
    if (!current_ || current_->GetOperation() != kOperationTranslate) {
      TOLVEX_LOG2(kLogInfo, 0, method, "Opening new session with %s", fileName);
      return result = ProcessInterchange(fileName, kOperationTranslate, out);
    }
    TOLVEX_LOG2(kLogInfo, 0, method, "Current session exists, using current session with %s", fileName);
    // The session object and its id stay the same, so its map entry needs no change; only a new
    // facade is handed out.
    result = current_->StartWithNewFile(fileName);
    if (result == 0 && out) *out = HandOut(current_);
    return result;
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    if (out) *out = nullptr;
    ErrorHandler(e, "CInternalInterchanges::OpenInterchange");
    return result;
  }
}

IInterchangeSession* CInternalInterchanges::GetExistingInterchange(const std::string& fileName) const {
  try {
    TOLVEX_LOG(kLogInfo, 1, "CInternalInterchanges::GetExistingInterchange", "Looking for an existing Interchange.");
    for (const auto& [id, session] : sessions_) {
      // Sessions without a file name are passed over, otherwise an empty fileName would match a
      // table session. Case is ignored, so "A.EDI" finds "a.edi".
      std::string name = session->GetFileName();
      if (!name.empty() && EqualsNoCase(name, fileName)) return session;
    }
    return nullptr;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalInterchanges::GetExistingInterchange");
    return nullptr;
  }
}

uint32_t CInternalInterchanges::GetSession(const std::string& fileName, std::unique_ptr<IInterchangeSession>* out) {
  try {
    if (IInterchangeSession* existing = GetExistingInterchange(fileName)) {
      TOLVEX_LOG(kLogInfo, 0, "CInternalInterchanges::GetSession", "Deleting exisitng Interchange");
      // Cleared before the delete, so current_ does not point at the session while it is being
      // destroyed.
      if (existing == current_) current_ = nullptr;
      delete existing;  // leaves the map; its facade is detached
    }
    *out = NewSession(owner_);
    return 0;
  } catch (const std::exception&) {
    // Exceptions become a code here, including the one NewSession throws when no factory is set.
    return codes::kFrameworkException;
  }
}

// Only unfiles the session and deletes nothing. It reads the session's id, so the object must
// still be alive; an id that is not in the map is ignored.
void CInternalInterchanges::Remove(IInterchangeSession* session) {
  if (!session) return;
  sessions_.erase(session->SessionId());
  if (session == current_) current_ = nullptr;
}

void CInternalInterchanges::Shutdown() {
  TOLVEX_LOG(kLogInfo, 0, "CInternalInterchanges::Shutdown", "Shutting down interchanges.");
  if (sessions_.empty()) {
    TOLVEX_LOG(kLogInfo, 0, "CInternalInterchanges::Shutdown", "No Interchanges to shutdown.");
    return;
  }
  while (!sessions_.empty()) {
    IInterchangeSession* session = sessions_.begin()->second;
    // Each session leaves the map before Terminate and delete, so the Remove call in its
    // destructor changes nothing. Taking begin() afresh each round keeps the loop valid even if a
    // session's end removes others.
    sessions_.erase(sessions_.begin());
    if (session == current_) current_ = nullptr;
    session->Terminate();
    delete session;
  }
}

namespace {

std::unique_ptr<IInterchangeSession> NewSession(CediEngine* engine) {
  SessionFactory factory = Factory().factory;
  if (!factory) throw std::runtime_error("no interchange session class");
  return factory(engine);
}

}  // namespace

}  // namespace tolvex::engine
