/*
 * Forwards the session's questions about its translator to the core services, looked up anew
 * through the global manager on each call, so a missing manager gives the same answers as a
 * missing handle.
 */
#include "Tolvex/tasks/TranslatorHandle.h"

#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"

namespace tolvex::engine {

namespace {
CCoreServices* Core() {
  CManager* manager = TheManager();
  return manager ? &manager->Core() : nullptr;
}
}  // namespace

int32_t CTranslatorHandle::Initialize(CediEngine* engine) {
  // Must run before engine_ is replaced: Translate_End takes the engine the old handle was
  // obtained with.
  Close();
  CCoreServices* core = Core();
  if (!core || !engine) return 0;
  engine_ = engine;
  void* handle = nullptr;
  int32_t r = core->Translate_Init(engine, &handle);
  // A handle is kept only on code 0, so Close never ends a failed start.
  handle_ = r == 0 ? handle : nullptr;
  return r;
}

void CTranslatorHandle::Close() {
  if (!handle_) return;
  if (CCoreServices* core = Core()) core->Translate_End(engine_, handle_);
  handle_ = nullptr;
}

int32_t CTranslatorHandle::IsOpen() const {
  CCoreServices* core = Core();
  return handle_ && core ? core->Translate_IsOpen(handle_) : 0;
}

int32_t CTranslatorHandle::NoMoreSegments() const {
  CCoreServices* core = Core();
  return handle_ && core ? core->Translate_NoMoreSegments(handle_) : 1;
}

int32_t CTranslatorHandle::IsBinaryExists() const {
  CCoreServices* core = Core();
  return handle_ && core ? core->Translate_IsBinaryExists(handle_) : 0;
}

}  // namespace tolvex::engine
