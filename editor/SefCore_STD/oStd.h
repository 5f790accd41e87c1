#pragma once
// The .STD section: three format flags, read from and written on the header
// line itself (".STD ,LS,RE,FX").
#include <string>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CoSTD : public CTypeParser {
 public:
  CoSTD(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".STD") {}
  int32_t PrepareForSave() override { return ReturnZero(); }
  // Empty when no flag is set.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;

  int32_t loopSequence = 0, repeatingElements = 0, fixedLength = 0;
};

class CoStdSection : public CTypeSection {
 public:
  CoStdSection(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".STD") {}
  int32_t WriteKeywordLine(CSefOutput&) override { return 0; }
  int32_t Save(const std::string& path) override { return WriteNothing(path); }
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;

  int32_t GetLoopSequenceFlag() const;
  void SetLoopSequenceFlag(int32_t v);
  int32_t GetRepeatingElementsFlag() const;
  void SetRepeatingElementsFlag(int32_t v);
  int32_t GetFixedLengthFlag() const;
  void SetFixedLengthFlag(int32_t v);

 private:
  CoSTD* First() const;
};

}  // namespace tolvex::editor
