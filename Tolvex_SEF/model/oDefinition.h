#pragma once
// CComposite: what a composite (.COMS) and a segment (.SEGS) definition have
// in common. A definition line is
//   id=references[+syntax rules][,mask,mask...]
// with references in brackets ("[0116,M,5]") and repeated groups in braces
// with their count ("{3[0117][0118]}"). The definition keeps the references
// as written and expanded to one reference per element position, its masks
// and its syntax rules, and writes itself back as one line.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oObject.h"
#include "Tolvex_SEF/model/oSegEleObj.h"
#include "Tolvex_SEF/model/oSyntaxRule.h"

namespace tolvex::sef {

class CoSemRef;

// The position key of position n: "01" … "99", then "100" ….
std::string PositionKey(int32_t n);

// Bounds of a definition: expanded positions and nested groups.
inline constexpr int32_t kMaxExpandedPositions = 999;
inline constexpr int32_t kMaxGroupDepth = 32;

class CComposite : public CoObject {
 public:
  CComposite(CsefEngine* engine, std::string kind);
  ~CComposite() override;

  // Gives the rules the document, then keeps document, line, number and the
  // document's agency code. 1.
  int32_t SetLine(CSefDocument* document, const std::string& line, int32_t lineNumber);
  // 0, or the negative result of the first error report.
  int32_t ParseLine() override;
  // Expands the references: one per element position, groups repeated.
  void Prepare();
  // id "=" references (groups re-formed) rules, then (flag 0) the masks.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  // Undoes every mask or setter change. 0.
  int32_t Reset();

  // The expanded reference of a position text ("3", "03", "100"), or nullptr.
  CoSegEleObj* GetElementByOrdinal(const std::string& position) const;
  // Expanded reference n (from 1), or nullptr.
  CoSegEleObj* GetExpandedByNum(int32_t n) const;
  int32_t GetElementsCount() const { return static_cast<int32_t>(expanded_.size()); }
  // Reference n as written (from 1), or nullptr.
  CoSegEleObj* GetParsedByNum(int32_t n) const;
  int32_t GetParsedCount() const { return static_cast<int32_t>(parsed_.size()); }

  // ---- masks ----
  int32_t ParseMask(const std::string& text, std::unique_ptr<CoSegMasks>* out);
  void AddMask(std::unique_ptr<CoSegMasks> masks);
  // *out := mask n when there is one. 0.
  int32_t GetMask(int32_t n, CoSegMasks** out) const;
  // The mask filed under exactly that key ("1", "2", …), or nullptr.
  CoSegMasks* GetMasks(const std::string& key) const;
  int32_t GetMasksCount() const { return static_cast<int32_t>(masks_.size()); }

  // ---- syntax rules ----
  // Each "[...]" of text is a present position; 0 when no rule is violated.
  int32_t CheckSyntaxRules(const std::string& text, int32_t* violated);
  CoSegRelations* GetDependencies() const { return relations_.get(); }

  // ---- fields ----
  const std::string& GetId() const { return id_; }
  const std::string& GetSyntaxRule() const { return syntaxRule_; }
  int32_t GetCurrentMask() const { return currentMask_; }
  int32_t IsChangedByMask() const { return changedByMask_; }
  void SetChangedByMask(int32_t v) { changedByMask_ = v; }
  CoSemRef* GetSemanticReference() const { return semanticReference_; }
  void SetSemanticReference(CoSemRef* reference) { semanticReference_ = reference; }
  CTextLinks& Texts() { return texts_; }
  const CTextLinks& Texts() const { return texts_; }

  // ---- texts of the definition itself ----
  int32_t AddText(CoTextObj* record, int32_t* found);
  std::string GetText(const std::string& kind) const;
  void SetText(const std::string& kind, const std::string& text);
  int32_t RemoveText(const std::string& kind);
  CoTextObj* GetTextByNum(int32_t n) const;
  int32_t GetTextCount() const;
  // id "," the kind's number; "" for another kind.
  std::string MakeTextKey(const std::string& kind) const;
  // The .TEXT,COMS or .TEXT,SEGS table of the document.
  virtual CoTextTable* TextTable() const = 0;

  // ---- what the derived classes make ----
  virtual int32_t CopyElement(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) = 0;
  virtual int32_t CreateElement(std::unique_ptr<CoSegEleObj>* out) = 0;
  virtual int32_t CopyElementForExpansion(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) = 0;
  virtual int32_t MatchElements() = 0;

 protected:
  struct Cursor;
  int32_t Fail(uint32_t code);
  int32_t ParseReferences(Cursor& in);
  int32_t ParseX12Relations(char& c, bool& end, int32_t& state, Cursor& in);
  int32_t ParseEdifactRelations(char& c, bool& end, int32_t& state, Cursor& in);
  int32_t Parse(char& c, bool& end, int32_t& state, Cursor& in);
  int32_t ParseMaskText(const std::string& text);
  std::string BuildElementRuns(int32_t flag) const;
  void ClearDefinition();

  CTextLinks texts_;
  std::unique_ptr<CoSegRelations> relations_;
  CoSemRef* semanticReference_ = nullptr;
  int32_t changedByMask_ = 0;
  std::string id_;
  std::string syntaxRule_;
  int32_t currentMask_ = 0;
  std::vector<std::unique_ptr<CoSegEleObj>> expanded_;    // position n at index n - 1
  std::vector<std::unique_ptr<CoSegEleObj>> parsed_;      // as written
  std::map<int32_t, std::unique_ptr<CoSegMasks>> masks_;  // by mask number
  int32_t maskCounter_ = 0;
};

}  // namespace tolvex::sef
