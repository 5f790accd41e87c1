/*
 * Keeps two version lists in order of publication and answers by position in them. The constructor
 * derives one numeric key per entry, in list order, so that GetDistance compares numbers while
 * GetNextVersion compares the texts.
 */
#include "Tolvex/ImpGuideMgr/ImpGuideVersions.h"

#include <cstdlib>
#include <string_view>

namespace tolvex::engine {

namespace {

// The first five characters of both agree (all of a shorter text).
bool Matches(std::string_view entry, std::string_view version) { return entry.substr(0, 5) == version.substr(0, 5); }

// The first five characters with their count in one number: two texts
// match exactly when their keys are equal.
uint64_t PrefixKey(std::string_view text) {
  const size_t n = text.size() < 5 ? text.size() : 5;
  // Characters fill bits 0 to 39 and the count sits above them; without it, a short text and the
  // same text followed by NUL characters would share a key.
  uint64_t key = static_cast<uint64_t>(n) << 40;
  for (size_t i = 0; i < n; ++i) key |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return key;
}

}  // namespace

CImpGuideVersions::CImpGuideVersions() {
  for (const char* v : {"00200", "00201", "00204", "00300", "00301", "00302", "00303", "00304", "00305", "00306",
                        "00307", "00400", "00401", "00402", "00403", "00404"})
    x12_.push_back({"X", v});
  for (const char* v : {"S93A", "D93A", "D94A", "D94B", "D95A", "D95B", "D96A", "D96B", "D97A", "D97B", "D98A", "D98B",
                        "D99A", "D99B", "D00A", "D00B", "D01A"})
    edifact_.push_back({"UN", v});
  for (const Entry& e : x12_) x12Keys_.push_back(PrefixKey(e.version));
  for (const Entry& e : edifact_) edifactKeys_.push_back(PrefixKey(e.version));
}

void CImpGuideVersions::GetDistance(const std::string& agency, const std::string& a, const std::string& b,
                                    int32_t* distance) const {
  *distance = NoDistance();
  const std::vector<uint64_t>& keys = agency == "X" ? x12Keys_ : edifactKeys_;
  const uint64_t keyA = PrefixKey(a), keyB = PrefixKey(b);
  int32_t first = 0, number = 0;
  // One pass finds both entries, whichever comes first. "004010" matches entry 13 and "003040"
  // entry 8, so the distance is 5; two texts matching the same entry leave NoDistance.
  for (uint64_t key : keys) {
    ++number;
    if (key != keyA && key != keyB) continue;
    if (first == 0) {
      first = number;
      continue;
    }
    *distance = std::abs(number - first);
    return;
  }
}

uint32_t CImpGuideVersions::GetNextVersion(const std::string& agency, const std::string& version,
                                           std::string* next) const {
  *next = version;
  const std::vector<Entry>& list = List(agency);
  for (size_t i = 0; i < list.size(); ++i) {
    if (!Matches(list[i].version, version)) continue;
    if (i + 1 < list.size()) *next = list[i + 1].version;
    break;
  }
  // List entries have five characters, so "003070" finds 00307, moves to 00400 and gives "004000".
  if (agency == "X") *next += "0";
  return 0;
}

}  // namespace tolvex::engine
