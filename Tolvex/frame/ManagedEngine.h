#pragma once
// What the manager and the library bindings need of an engine object, and of
// the objects the manager keeps alive or starts. The engine object, the
// facade base and the security manager implement these.
#include <cstdint>
#include <string>

namespace tolvex::engine {

class IManagedEngine {
 public:
  // The engine's identity: the key of the manager's engine map (as "%d") and
  // the context the core hands back in every report. Never changes.
  virtual int32_t EngineId() const = 0;
  // The core's per-engine handle (from EngineInstance), null when none.
  virtual void* CoreHandle() const = 0;
  virtual void SetCoreHandle(void* handle) = 0;
  // The central error report: files the error, fires the events, logs it;
  // returns the message code when the engine stops on that severity, else 0.
  virtual int32_t ReportEngineError(int32_t severity, const std::string& method, const std::string& sourceFile,
                                    int32_t line, uint32_t code, const std::string& t1, const std::string& t2,
                                    const std::string& t3, const std::string& t4) = 0;
  // Fires a notification (3025..3037) as the engine's event.
  virtual void NotifyEvent(int32_t message, int32_t value1, int32_t value2, const std::string& text1,
                           const std::string& text2) = 0;
  // The library is unloaded while the engine is still filed: the engine is
  // destroyed (its destruction unregisters it and counts the manager down).
  virtual void DestroyByManager() = 0;

 protected:
  ~IManagedEngine() = default;
};

// An automation facade in the manager's list of live objects.
class ILiveObject {
 public:
  // Called by the manager's destruction; the object removes itself from the
  // list (RemoveLiveObject) and is gone afterwards.
  virtual void DestroyLiveObject() = 0;

 protected:
  ~ILiveObject() = default;

 private:
  friend class CManager;
  // The manager's list runs through its objects (no node of its own).
  const void* liveList_ = nullptr;  // the manager whose list holds this object
  ILiveObject* livePrev_ = nullptr;
  ILiveObject* liveNext_ = nullptr;
};

// The process's security object, created by the manager's start-up.
class ISecurityManager {
 public:
  virtual ~ISecurityManager() = default;
  virtual int32_t Initialize(IManagedEngine* engine) = 0;
  virtual void Terminate() = 0;
};

}  // namespace tolvex::engine
