/*
 * Declares four dialogs that keep their values in public fields, so a caller can read or preset
 * them around the exchange with the controls. The three that edit a node borrow its pointer, which
 * must stay valid until OnOK has finished. They also hold a private copy of what SetNode loaded,
 * and OnOK decides by it whether a commit is needed.
 */
#pragma once
// The dialogs of the one-line sections: an .INI field, the functional group
// version in its three parts, the SEF version, the three standard flags.
#include <array>
#include <cstdint>
#include <string>

#include "editor/dialogs/DialogLinks.h"
#include "editor/dialogs/TypeSefDialog.h"

namespace tolvex::korvantide {

// Dialog and control ids.
inline constexpr uint32_t IDD_STANDARD_FLAGS = 136;
inline constexpr uint32_t IDD_SEF_VERSION = 138;
inline constexpr uint32_t IDD_INI_INFORMATION = 139;
inline constexpr uint32_t IDD_FUNCTIONAL_GROUP_VERSION = 280;
// Shared by the three dialogs with a main edit field; a control id has to be unique within its own
// dialog only.
inline constexpr int32_t IDC_VALUE_EDIT = 1014;
inline constexpr int32_t IDC_INI_CAPTION = 1025;
inline constexpr int32_t IDC_FLAG_LS = 1029;
inline constexpr int32_t IDC_FLAG_RE = 1030;
inline constexpr int32_t IDC_FLAG_FX = 1031;
inline constexpr int32_t IDC_RELEASE_EDIT = 1047;
inline constexpr int32_t IDC_INDUSTRY_EDIT = 1048;

class CDlgIniInformation : public CTypeSefDialog {
 public:
  explicit CDlgIniInformation(CTypeSefTreeView* view, QWidget* parent = nullptr);
  void SetNode(CIniItemLink* node);
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

  CIniItemLink* node = nullptr;
  std::string value;
  std::string caption;

 private:
  std::string opened_;
};

class CDlgFunctionalGroupVersion : public CTypeSefDialog {
 public:
  explicit CDlgFunctionalGroupVersion(CTypeSefTreeView* view, QWidget* parent = nullptr);
  // Splits the node's value at blanks into version, release, industry code.
  void SetNode(CIniItemLink* node);
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

  CIniItemLink* node = nullptr;
  std::string industry;
  std::string release;
  std::string version;

 private:
  // Version, release and industry code in this order, which differs from the order of the fields
  // above.
  std::array<std::string, 3> opened_;
};

class CDlgSefVersion : public CTypeSefDialog {
 public:
  explicit CDlgSefVersion(CTypeSefTreeView* view, QWidget* parent = nullptr);
  void SetNode(CVersionLink* node);
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;

  CVersionLink* node = nullptr;
  std::string version;

 private:
  // Held upper-cased and without trailing blanks, unlike version, which starts with the node's
  // text as it stands.
  std::string opened_;
};

// Has no link to a node: storing the flags is left to the caller, who reads them with GetFlags.
class CDlgStandardFlags : public CTypeSefDialog {
 public:
  explicit CDlgStandardFlags(CTypeSefTreeView* view, QWidget* parent = nullptr);
  void SetFlags(int32_t ls, int32_t re, int32_t fx);
  void GetFlags(int32_t& ls, int32_t& re, int32_t& fx) const;
  void DoDataExchange(ui::DataExchange& dx) override;

  int32_t loopSequence = 0;
  int32_t repeatingElements = 0;
  int32_t fixedLength = 0;
};

}  // namespace tolvex::korvantide
