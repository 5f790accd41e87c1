#pragma once
// Masks: numbered variants of a segment or composite in which each position
// may carry a usage mark, a requirement, lengths and the number of a
// composite's own mask ("..@M[2:5]+*2#" after a "," of the body line).
#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CComposite;
class CoMasks;

class CoMask : public CoObject {
 public:
  CoMask(CoSefEngine* engine, CSefDocumentLink* owner, CoMasks* masks) : CoObject(engine, owner), masks_(masks) {}

  int32_t FormatLine(std::string& out, int32_t compact) const;
  // Every field but the position.
  bool IsEqual(const CoMask& other) const;
  bool HasOverride() const;
  void CopyFrom(const CoMask& other);
  // The word of the usage mark ("." takes the body's own).
  std::string GetUserRequirement() const;

  int32_t GetElementNumber() const { return ElementNumber; }
  const std::string& GetText1() const { return Requirement; }
  int32_t GetMinimum() const { return MinimumLength; }
  int32_t GetMaximum() const { return MaximumLength; }
  const std::string& GetUsageMark() const { return UseRequirement; }
  int32_t GetCompositeMask() const { return CompositeMask; }
  CoMasks* GetMasks() const { return masks_; }

  int32_t ElementNumber = 0;
  std::string Requirement;
  int32_t MinimumLength = 0;
  int32_t MaximumLength = 0;
  std::string UseRequirement;
  int32_t CompositeMask = 0;
  std::string extraText;

 private:
  CoMasks* masks_;
};

class CoMasks : public CoObject {
 public:
  CoMasks(CoSefEngine* engine, CSefDocumentLink* owner, CComposite* composite)
      : CoObject(engine, owner), composite_(composite) {}

  CoMask* AddMask(int32_t elementNumber, const std::string& requirement, int32_t minimum, int32_t maximum,
                  const std::string& usageMark, const std::string& compositeMask);
  CoMask* AddMask2(int32_t elementNumber, const std::string& usageMark);
  // Entry n (1-based) or nullptr.
  CoMask* GetEntry(int32_t n) const;
  int32_t GetMaskByNum(int32_t n, CoMask** entry) const;
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  int32_t GetMaskCount() const { return GetCount(); }
  int32_t FormatLine(std::string& out, int32_t compact) const;
  bool IsEqual(const CoMasks& other) const;
  bool HasOverrides() const;
  void FillEmptyMarks();
  void CopyFrom(const CoMasks& other);
  // One use fewer (never below 0); the count left.
  int32_t ReleaseUse();
  void AddUse() { ++usageCount_; }

  int32_t GetMaskNumber() const { return maskNumber_; }
  void SetMaskNumber(int32_t n) { maskNumber_ = n; }
  const std::string& GetSegmentId() const { return segmentId_; }
  void SetSegmentId(const std::string& id) { segmentId_ = id; }
  int32_t GetUsageCount() const { return usageCount_; }
  CComposite* GetComposite() const { return composite_; }

 private:
  CComposite* composite_;
  int32_t maskNumber_ = 0;
  std::string segmentId_;
  int32_t usageCount_ = 0;
  std::vector<std::unique_ptr<CoMask>> entries_;  // [n - 1] is entry n
};

// Reads one mask text of the composite's line: 0 and the mask, or a
// negative report result and none.
int32_t ElementMaskParser(CComposite* composite, const std::string& text, std::unique_ptr<CoMasks>& mask);

}  // namespace tolvex::editor
