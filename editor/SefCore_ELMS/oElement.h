#pragma once
// The .ELMS section: one data element a line ("98=ID,2,3": id, data type,
// minimum and maximum length), keyed by element id. Elements that the
// composite table makes for composite ids are never written.
#include <string>

#include "editor/SefCore_CODES/oCode.h"
#include "editor/SefCore_VALREF/oValRef.h"

namespace tolvex::editor {

class CoElement : public CTypeValRefHolder {
 public:
  CoElement(CoSefEngine* engine, CSefDocumentLink* owner);

  int32_t PrepareForSave() override { return ReturnZero(); }
  // id=type,minimum,maximum
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;
  // "0" name, "1" description, "2" to "4" level 1 to 3 notes; empty otherwise.
  std::string GetTextKey(int32_t kind) const override;

  // The stored name, else the dictionary's description of the id.
  std::string GetName() const;
  // Stored only when it differs from the dictionary's description.
  int32_t SetName(const std::string& name);
  // Attaches an element text of this id, or a code text of this id to its
  // code value; false when neither takes the record.
  bool AttachText(CoTextObj* record);
  // Attaches the element texts of its id that the .TEXT,ELMS section holds,
  // then the texts of its code list's values.
  void MatchTexts();
  // Links the .CODES list of its id, when there is one.
  int32_t MatchCode();
  // The list of its id in .CODES (looked up, so that a removed list is
  // never used), or nullptr.
  CoCode* GetCode() const;
  // Code edits; the two adds make the list when it is missing.
  int32_t AddCodeToPart(int32_t n, const std::string& code, CoCodeValue** value = nullptr);
  int32_t AddCodesByRange(int32_t n, const std::string& from, const std::string& to);
  int32_t RemoveCodeFromPart(int32_t n, const std::string& code);
  int32_t RemoveCodePartValues(int32_t n);

  const std::string& GetElementId() const { return elementId_; }
  const std::string& GetDataType() const { return dataType_; }
  int32_t GetMinimumLength() const { return minimum_; }
  int32_t GetMaximumLength() const { return maximum_; }
  int32_t GetStateFlag() const { return compositeFlag_; }
  void SetStateFlag(int32_t composite) { compositeFlag_ = composite; }
  bool IsCompositeElement() const override { return compositeFlag_ != 0; }

 private:
  bool AttachCodeText(CoTextObj* record);
  // The list of its id, made when missing.
  int32_t PrepareCode(CoCode** list);
  void MatchCodeTexts(CoCode& list, const CoCodePart& part);

  int32_t compositeFlag_ = 0;
  std::string elementId_;
  std::string dataType_;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
};

class CoElementTable : public CTypeSection {
 public:
  CoElementTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".ELMS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  // Composite elements are not written.
  bool AcceptsItem(CTypeParser* item) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  // The element of id; error 0x80002FA4 when there is none.
  int32_t GetElement(const std::string& id, CoElement** element);
  // A new element (the lengths' whole parts); warning 0x800030CD when the
  // id exists.
  int32_t AddElement(const std::string& id, const std::string& dataType, double minimum, double maximum,
                     const std::string& name, CoElement** element);
  int32_t RemoveElement(const std::string& id);
  // Hands a .TEXT,ELMS record to the element of its id; warning 0x800030D3
  // when the element exists and neither it nor its code list takes it.
  int32_t MatchText(CoTextObj& record);
};

}  // namespace tolvex::editor
