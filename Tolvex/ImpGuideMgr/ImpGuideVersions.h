#pragma once
// CImpGuideVersions: the standard versions the engine knows, in order of
// publication, one list for X12 and one for EDIFACT: the distance of two
// versions and the version that follows one.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::engine {

class CImpGuideVersions {
 public:
  struct Entry {
    std::string agency;
    std::string version;
  };

  CImpGuideVersions();
  virtual ~CImpGuideVersions() = default;

  static constexpr int32_t NoDistance() { return 99999; }
  // Positions apart in the agency's list ("X": X12, else EDIFACT); 99999
  // unless two different entries match (first 5 characters compared).
  void GetDistance(const std::string& agency, const std::string& a, const std::string& b, int32_t* distance) const;
  // The entry after the one matching version (the version itself when none
  // or the last); for "X" a "0" is appended. Returns 0.
  uint32_t GetNextVersion(const std::string& agency, const std::string& version, std::string* next) const;

  const std::vector<Entry>& List(const std::string& agency) const { return agency == "X" ? x12_ : edifact_; }

 private:
  std::vector<Entry> x12_;
  std::vector<Entry> edifact_;
  // The entries' first five characters, as the distance compares them.
  std::vector<uint64_t> x12Keys_;
  std::vector<uint64_t> edifactKeys_;
};

}  // namespace tolvex::engine
