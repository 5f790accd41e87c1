#pragma once
// The options a code generator reports, and the dialog "Source Code Maker
// Options" in which the user sets them before a run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace tolvex::korvantide {

// An object a caller may attach to an option: released and deleted with it.
class CSrcMakerAttachment {
 public:
  virtual ~CSrcMakerAttachment() = default;
  virtual void Release() = 0;
};

// One option of a generator (its texts 1 and 2 are kept, never shown).
struct CSrcMakerOption {
  std::string text1;
  std::string name;
  std::string text2;
  std::string value;
  CSrcMakerAttachment* attached = nullptr;
};

// The options of one run, in the generator's order; freed in list order.
class CSrcMakerOptionList {
 public:
  CSrcMakerOptionList() = default;
  CSrcMakerOptionList(const CSrcMakerOptionList&) = delete;
  CSrcMakerOptionList& operator=(const CSrcMakerOptionList&) = delete;
  ~CSrcMakerOptionList() { Free(); }
  void Append(std::unique_ptr<CSrcMakerOption> option) { options_.push_back(std::move(option)); }
  // Each attached object is released and deleted, then each option.
  void Free();
  const std::vector<std::unique_ptr<CSrcMakerOption>>& options() const { return options_; }

 private:
  std::vector<std::unique_ptr<CSrcMakerOption>> options_;
};

// What the generator is to make.
enum class SrcMakerKind : int32_t { kTranslate = 0, kGenerate = 1, kTransactSql = 2, kDocSample = 3 };

inline constexpr const char* kOptionOutputFile = "OUTPUTGENFILE";
inline constexpr const char* kOptionComments = "OPTCOMMENTS";
inline constexpr const char* kOptionTrue = "TRUE";
inline constexpr const char* kOptionFalse = "FALSE";

class CDlgSrcMakerOptions : public ui::Dialog {
 public:
  explicit CDlgSrcMakerOptions(QWidget* parent = nullptr);

  // Takes the options (not owned; attachments cleared) and the name shown.
  void SetOptions(const CSrcMakerOptionList& list, const std::string& generatorName);
  // The first option of that name (case-sensitive), or null.
  CSrcMakerOption* FindOption(const std::string& name) const;

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

  int32_t showComment = 1;
  std::string outputFile;
  std::string generatorName;
  SrcMakerKind kind = SrcMakerKind::kTranslate;

 private:
  void SetOption(const char* name, const std::string& value) const;
  std::vector<CSrcMakerOption*> options_;
};

}  // namespace tolvex::korvantide
