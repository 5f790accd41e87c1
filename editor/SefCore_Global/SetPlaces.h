#pragma once
// What the sections whose objects name places of transaction sets (.OBJVARS,
// .VALREFS, .SEMREFS) ask of the .SETS table: to hand the object to the model object
// at its path; and what .SEGS tells it: a segment goes. The table implements it.
#include <cstdint>

namespace tolvex::editor {

class CTypeParser;

class CSetPlaces {
 public:
  virtual ~CSetPlaces() = default;
  // 0; an object whose place does not exist stays unattached.
  virtual int32_t AttachObjectVariable(CTypeParser& group) = 0;
  virtual int32_t AttachValueReference(CTypeParser& group) = 0;
  virtual int32_t AttachSemanticReference(CTypeParser& reference) = 0;
  // The references to the segment lose their link and their overrides.
  virtual void ForgetSegment(const CTypeParser* segment) = 0;
};

}  // namespace tolvex::editor
