#pragma once
// The engine's interchange sessions: CInternalInterchanges creates the
// session of CreateInterchange and OpenInterchange, keeps every live one
// under its immutable id, finds a session by its EDI file name and hands
// out a new ediInterchange for the session it made or reused.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tolvex/frame/InternalObject.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

class CediEngine;
class CInternalInterchanges;

// The collection's view of one session (the internal interchange).
class IInterchangeSession : public CInternalObject {
 public:
  // The id is the session's handle: a per-process counter value that never
  // changes, the key of the collection's map ("0x%x" in texts).
  explicit IInterchangeSession(CediEngine* engine);
  // Leaves the collection it was entered in.
  ~IInterchangeSession() override;

  int32_t SessionId() const { return id_; }
  CediEngine* GetEngine() const { return engine_; }

  // Refuses an empty file name unless the operation is kOperationTablesOnly
  // (12460); keeps the name and the operation and begins the session. 0 or
  // a code.
  virtual uint32_t Initialize(CInternalInterchanges* collection, int32_t handle, const std::string& fileName,
                              int16_t operation) = 0;
  // Ends the session's work on its file.
  virtual void Terminate() = 0;
  // Ends the work on the old file and begins again on fileName (to translate).
  virtual uint32_t StartWithNewFile(const std::string& fileName) = 0;
  virtual std::string GetFileName() const = 0;  // as given
  virtual int16_t GetOperation() const = 0;     // a SessionOperation

  // The collection the session is entered in (set when it is entered).
  void SetCollection(CInternalInterchanges* collection) { collection_ = collection; }

 protected:
  CInternalInterchanges* collection_ = nullptr;

 private:
  CediEngine* engine_;
  int32_t id_;
};

// Makes a new session for an engine; the interchange area supplies it (set
// by WireEngine). A provisional factory never replaces the real one.
using SessionFactory = std::unique_ptr<IInterchangeSession> (*)(CediEngine* engine);
void SetSessionFactory(SessionFactory factory, bool provisional = false);

class CInternalInterchanges {
 public:
  explicit CInternalInterchanges(CediEngine* owner);
  ~CInternalInterchanges();
  CInternalInterchanges(const CInternalInterchanges&) = delete;
  CInternalInterchanges& operator=(const CInternalInterchanges&) = delete;

  // Operations 0 and 1: replaces a session of the same file by a new one.
  uint32_t ProcessInterchange(const std::string& fileName, int16_t operation, ole::ComPtr<ole::Dispatch>* out);
  // Operation 2: a session for guideline tables only, without a file.
  uint32_t ProcessTableOnly(int16_t operation, ole::ComPtr<ole::Dispatch>* out);
  // The engine's OpenInterchange: replaces the file's session, reuses the
  // current reading session for a new file, or creates one.
  uint32_t OpenInterchange2(const std::string& fileName, ole::ComPtr<ole::Dispatch>* out);
  IInterchangeSession* GetExistingInterchange(const std::string& fileName) const;
  uint32_t GetSession(const std::string& fileName, std::unique_ptr<IInterchangeSession>* out);
  void Remove(IInterchangeSession* session);
  void Shutdown();

  int32_t Count() const { return static_cast<int32_t>(sessions_.size()); }
  IInterchangeSession* Current() const { return current_; }
  IInterchangeSession* Find(int32_t sessionId) const;

 private:
  // Enters the new session, makes it current and initialises it; on failure
  // removes and deletes it. 0 or the initialisation's code.
  uint32_t Enter(std::unique_ptr<IInterchangeSession> session, const std::string& fileName, int16_t operation);
  ole::ComPtr<ole::Dispatch> HandOut(IInterchangeSession* session) const;

  CediEngine* owner_;
  IInterchangeSession* current_ = nullptr;
  std::map<int32_t, IInterchangeSession*> sessions_;  // by id: creation order
};

// "0x%x" of a session id.
std::string SessionHandleText(int32_t sessionId);

}  // namespace tolvex::engine
