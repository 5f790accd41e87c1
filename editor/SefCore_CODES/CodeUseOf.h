#pragma once
// The common part of the code uses of one kind of place (a segment
// position, a component, a position in a set) and of their working values:
// each knows the place object it serves.
#include <string>
#include <utility>

#include "editor/SefCore_CODES/oCode.h"

namespace tolvex::editor {

template <class Place>
class CoCodeUseOf : public CoCodeUse {
 public:
  CoCodeUseOf(CoSefEngine* engine, CSefDocumentLink* owner, CoCode* code, Place* element)
      : CoCodeUse(engine, owner, code), element_(element) {}
  Place* GetElement() const { return element_; }

 protected:
  Place* element_;
};

template <class Use>
class CoCodeValueOf : public CoCodeValue {
 public:
  CoCodeValueOf(CoSefEngine* engine, CSefDocumentLink* owner, std::string code, Use* use)
      : CoCodeValue(engine, owner, nullptr, std::move(code), false), use_(use) {}
  Use* GetCodeUse() const { return use_; }

 protected:
  Use* use_;
};

}  // namespace tolvex::editor
