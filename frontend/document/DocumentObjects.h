#pragma once
// The objects a document hands out over its model: segments, their
// elements and components, the contents of envelopes, sets and loops with
// their cursors, the enclosing units and the agency of a file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/document/DocumentModel.h"
#include "frontend/document/EngineLink.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

namespace tolvex::document {

// An object of the module: it keeps the module loaded while it lives.
class ServedObject : public ole::AutoObject {
 public:
  explicit ServedObject(const ole::DispatchMap& map) : AutoObject(map) {}

 private:
  ole::ModuleLock lock_{ThisModule()};
};

// What the objects of one load share.
struct Loaded {
  ModelPtr model;
  std::shared_ptr<EngineLink> engine;  // checks assigned values
};

// A segment by its index in the model, or null for none.
ole::ComPtr<ole::Dispatch> MakeSegment(const Loaded& loaded, int32_t index);

}  // namespace tolvex::document
