#pragma once
// The session's translator handle of the translation core: obtained when the
// session starts, released when it ends. The segment reader builds on it; the
// tasks ask it only whether a file is open, whether segments remain and
// whether binary segments were met.
#include <cstdint>

namespace tolvex::engine {

class CediEngine;

class CTranslatorHandle {
 public:
  CTranslatorHandle() = default;
  ~CTranslatorHandle() { Close(); }
  CTranslatorHandle(const CTranslatorHandle&) = delete;
  CTranslatorHandle& operator=(const CTranslatorHandle&) = delete;

  // Translate_Init (a handle still held is released first). The core's code.
  int32_t Initialize(CediEngine* engine);
  // Translate_End; harmless without a handle.
  void Close();
  void* Handle() const { return handle_; }

  // The core's flags; 0 without a handle (no more segments: 1).
  int32_t IsOpen() const;
  int32_t NoMoreSegments() const;
  int32_t IsBinaryExists() const;

 private:
  CediEngine* engine_ = nullptr;
  void* handle_ = nullptr;
};

}  // namespace tolvex::engine
