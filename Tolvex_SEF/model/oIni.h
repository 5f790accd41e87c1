#pragma once
// The .INI line: implementation name, a second field, functional group
// version, agency, standard implementation and description.
#include <string>

#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CoINI : public CoObject {
 public:
  explicit CoINI(CsefEngine* engine) : CoObject(engine, "") {}
  // Fields before the first five commas, the rest is the description; an
  // empty field leaves the earlier value. Never refuses a line.
  int32_t ParseLine() override;
  int32_t FormatLine(std::string& out, int32_t flag) override;

  const std::string& GetImplementationName() const { return implementationName_; }
  const std::string& GetSecondField() const { return secondField_; }
  const std::string& GetFunctionalGroupVersion() const { return functionalGroupVersion_; }
  const std::string& GetAgencyCode() const { return iniAgencyCode_; }
  const std::string& GetStandard() const { return standardImplementation_; }
  const std::string& GetStandardImplementation() const { return standardImplementation_; }
  const std::string& GetDescription() const { return description_; }

  void SetImplementationName(const std::string& v) { implementationName_ = v; }
  void SetFunctionalGroupVersion(const std::string& v) { functionalGroupVersion_ = v; }
  // Stored as given (no change of case).
  void SetAgencyCode(const std::string& v) { iniAgencyCode_ = v; }
  void SetStandard(const std::string& v) { standardImplementation_ = v; }
  void SetDescription(const std::string& v) { description_ = v; }

 private:
  std::string implementationName_;
  std::string secondField_;
  std::string functionalGroupVersion_;
  std::string iniAgencyCode_;  // upper case when read
  std::string standardImplementation_;
  std::string description_;
};

}  // namespace tolvex::sef
