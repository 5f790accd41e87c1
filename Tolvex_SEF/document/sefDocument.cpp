/*
 * Keeps one process-wide document maker behind a mutex; replacing it affects only later requests.
 */
#include "Tolvex_SEF/document/sefDocument.h"

#include <mutex>

namespace tolvex::sef {

namespace {
std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}
SefDocumentFactory& Factory() {
  static SefDocumentFactory f = &MakeDefaultSefDocument;
  return f;
}
}  // namespace

bool SetSefDocumentFactory(SefDocumentFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
  return true;
}

std::unique_ptr<CSefDocument> MakeSefDocument(CsefEngine* engine) {
  SefDocumentFactory f;
  {
    // Copied under the lock but called outside it, so a maker may itself call
    // SetSefDocumentFactory without blocking.
    std::lock_guard<std::mutex> lock(FactoryMutex());
    f = Factory();
  }
  return f ? f(engine) : nullptr;
}

}  // namespace tolvex::sef
