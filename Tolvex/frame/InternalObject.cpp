/*
 * Detaches the facades still fronting a dying object and keeps exceptions inside its destructor.
 */
#include "Tolvex/frame/InternalObject.h"

#include "Tolvex/frame/General.h"

namespace tolvex::engine {

CInternalObject::~CInternalObject() {
  try {
    DetachFacades();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalObject::~CInternalObject");
  }
}

}  // namespace tolvex::engine
