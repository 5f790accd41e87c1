#pragma once
// The common body of a segment and a composite line: "ID=" references in
// brackets, optionally grouped in braces with a repeat count, syntax
// relations after "+" and masks after ",". The parsed references are kept as
// read; the components are the unrolled, numbered list that edits change and
// the writer folds back into groups.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_ELMS/oElementRef.h"
#include "editor/SefCore_SEGS/oMask.h"
#include "editor/SefCore_SEGS/oSegRelation.h"

namespace tolvex::editor {

// A text kind and the letter of its key.
struct KindLetter {
  int32_t kind;
  const char* letter;
};
template <size_t N>
const char* LetterOf(const KindLetter (&table)[N], int32_t kind) {
  for (const KindLetter& row : table)
    if (row.kind == kind) return row.letter;
  return nullptr;
}
// The value of an ordinal text; 0 for none.
int32_t OrdinalOf(const std::string& text);
// A code text of a position: kept when the position's code use holds the code.
bool TakeCodeText(CTypeComponentElement& element, CoTextObj* record);
// The same for any holder with the code use of its place.
bool TakeCodeText(CoCodeUse* use, CTypeTextHolder& holder, CoTextObj* record);

class CComposite : public CTypeTextHolder, public CElementBodyLink {
 public:
  // Most components the groups of one line may unroll to; a larger line is
  // refused (keys "01" to "999").
  static constexpr int32_t kMaxComponents = 999;

  CComposite(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword, CoTextObjTable* texts);
  ~CComposite() override;

  bool SetLine(CSefDocumentLink* owner, const std::string& line, int32_t lineNumber);
  int32_t InitNew(CSefDocumentLink* owner, const std::string& id);

  int32_t PrepareForSave() override { return ReturnZero(); }
  // id=references, relations and (not compact) masks.
  int32_t FormatLine(std::string& out, int32_t compact) override;
  int32_t ParseLine() override;

  // A new reference for the parser; a component copied from a reference
  // (the segment decides element or composite); a copy of a component; a
  // component for a dictionary element at a sequence key and ordinal.
  virtual std::unique_ptr<CTypeElement> NewElementRef() = 0;
  virtual std::unique_ptr<CTypeElement> NewExpandedComponent(const CTypeElement& reference) = 0;
  virtual std::unique_ptr<CTypeElement> NewComponentCopy(const CTypeElement& reference) = 0;
  virtual std::unique_ptr<CTypeElement> NewComponentFromElement(CoElement& element, const std::string& sequenceKey,
                                                                const std::string& explicitOrdinal,
                                                                int32_t ordinal) = 0;
  // Links every component to its data element.
  virtual int32_t MatchElements() = 0;

  // Unrolls the references into the components, then marks relation items.
  void ExpandComponents();
  void MarkRelationItems();
  // The component under the ordinal text padded to two digits.
  CTypeElement* GetComponent(const std::string& ordinal) const;
  CTypeElement* GetComponentAt(int32_t sequence) const;
  int32_t GetNextOrdinalNumber(int32_t& next) const;
  int32_t GetNextOrdinalNumber() const;
  // Inserts a component for the element at ordinal number n (0: append).
  int32_t InsertComponent(uint32_t n, const std::string& elementId);
  int32_t InsertElement(int32_t n, const std::string& elementId) {
    return InsertComponent(static_cast<uint32_t>(n < 0 ? 0 : n), elementId);
  }
  // Removes the component at sequence n; the followers move up a key and
  // every ordinal becomes what the written line reads back to.
  int32_t RemoveComponent(int32_t sequence);

  // Masks keyed by number.
  int32_t AddMask(std::unique_ptr<CoMasks> mask);
  CoMasks* GetMaskByNum(int32_t n) const;
  int32_t GetMaskByNum(int32_t n, CoMasks** mask) const;
  int32_t GetMaskCount() const { return static_cast<int32_t>(masks_.size()); }
  // Stores or reuses a mask for a set reference; number: the mask it uses
  // (0 when it overrides nothing). The given mask stays the caller's.
  int32_t ShareMask(CoMasks& mask, int32_t& number);

  // Relations edits: the code must have a kind word of the agency.
  int32_t AddRelation(const std::string& code, const std::vector<std::string>& items);
  int32_t RemoveRelation(int32_t n);
  static std::string GetRelationWord(const std::string& code) { return RelationWordOf(code); }
  static std::string GetDependencyWord(const std::string& code) { return DependencyWordOf(code); }

  std::string GetName() const;
  int32_t SetName(const std::string& text);

  const std::string& GetId() const { return id_; }
  std::string GetSegmentId() const { return id_; }
  int32_t GetElementCount() const { return static_cast<int32_t>(components_.size()); }
  int32_t GetReferenceCount() const { return static_cast<int32_t>(references_.size()); }
  CTypeElement* GetReference(int32_t n) const;
  CoSegRelations* GetRelations() const { return relations_.get(); }
  bool IsChanged() const { return changed_ != 0; }

  // CElementBodyLink
  std::string GetBodyId() const override { return id_; }
  void SetChanged() override { changed_ = 1; }

  // A parse report: severity 3, source "Composite", the line number text and
  // the kept line as arguments.
  int32_t ReportLine(uint32_t code, int32_t sourceLine) const;
  // The cap on components (line number, cap, line).
  int32_t ReportCap(int32_t sourceLine) const;

 protected:
  // The name the dictionary gives the id.
  virtual std::string DictionaryName() const;

  std::string id_;
  std::vector<std::unique_ptr<CTypeElement>> components_;  // [n - 1] has sequence key n

 private:
  struct Cursor;
  int32_t ParseBody(Cursor& at);
  int32_t ParseGroupRepeat(Cursor& at, int32_t& state);
  int32_t ParseElementId(Cursor& at, int32_t& state);
  int32_t ParseRequirement(Cursor& at, int32_t& state);
  int32_t ParseRepeatCount(Cursor& at, int32_t& state);
  int32_t ParseExplicitOrdinal(Cursor& at, int32_t& state);
  int32_t ParseLengths(Cursor& at, int32_t& state);
  int32_t ParseRelationsX12(Cursor& at, int32_t& state);
  int32_t ParseRelationsEdifact(Cursor& at, int32_t& state);
  int32_t Parse(const std::string& text);
  int32_t AddReference(int32_t depth);
  // The number of components the references unroll to (held above the cap).
  int64_t UnrolledCount() const;
  void Renumber();
  std::string CollapseRepeats(int32_t compact) const;

  std::unique_ptr<CoSegRelations> relations_;
  std::vector<std::unique_ptr<CTypeElement>> references_;  // as parsed, in line order
  int32_t changed_ = 0;
  std::map<int32_t, std::unique_ptr<CoMasks>> masks_;  // by number, in number order

  // What the parser collects for the next reference.
  struct Collected {
    std::string id, requirement, mark, explicitOrdinal;
    int32_t repeat = 0, groupRepeat = 0, minimum = -1, maximum = -1;
  } collected_;
};

// The section of segment or composite lines.
class CBodySection : public CTypeSection {
 public:
  using CTypeSection::CTypeSection;
  // Every body unrolls its groups.
  void ExpandAll();
  // Every body links its components, after a log line with their count;
  // the last failure or 0.
  int32_t MatchAllElements(const char* method, const char* countFormat);
};

}  // namespace tolvex::editor
