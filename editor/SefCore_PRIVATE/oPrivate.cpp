/*
 * Turns lines that begin with "." into blocks of keys and values, writes such blocks back as text
 * and gathers them in a section table. The table reads a header line into a fresh block and hands
 * out either that block or the one already holding the name. New blocks, whether from a line or
 * from an edit, go through AddBlock, which also registers the section with the owning document.
 * The comment section stands apart: it writes its one stored line and reports save progress.
 */
#include "editor/SefCore_PRIVATE/oPrivate.h"

#include <memory>

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SefOutput.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {
constexpr const char* kNameKey = "PRIVATE";
}  // namespace

// ---- CoPrivate ----

int32_t CoPrivate::ParseLine() {
  // The first blank ends the key and everything after it is the value, so ".NOTE a b" gives key
  // "NOTE" and value "a b". A line without the leading "." or with nothing behind it is passed
  // over with result 0.
  if (line_.empty() || line_[0] != '.') return 0;
  const std::string text = line_.substr(1);
  if (text.empty()) return 0;
  const size_t blank = text.find(' ');
  const std::string key = text.substr(0, blank);
  const std::string value = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  bool added = false;
  return AddItemFromLine(key, value, added, blank != std::string::npos);
}

int32_t CoPrivate::AddItemFromLine(const std::string& key, const std::string& value, bool& added, bool separated) {
  added = false;
  const std::string upper = ToUpper(key);
  if (upper.empty()) return 0;
  // The test uses the upper-cased key, so ".private x" names the block too. Once an item is
  // stored, the same key takes the item path below.
  if (upper == kNameKey && GetCount() == 0) {
    key_ = name_ = value;
    nameSeparated_ = separated;
    added = true;
    return 0;
  }
  // A nameless area keeps its lines too; the first value of a key wins.
  if (Contains(upper)) return 0;
  Add(new CoPrivateItem(GetEngine(), GetOwner(), upper, value, separated), added);
  return 0;
}

int32_t CoPrivate::SetItem(const std::string& key, const std::string& value) {
  if (auto* item = static_cast<CoPrivateItem*>(Lookup(key))) {
    item->value = value;
    return 0;
  }
  bool added = false;
  return Add(new CoPrivateItem(GetEngine(), GetOwner(), key, value), added);
}

std::string CoPrivate::GetItemKeyByNum(int32_t n) const {
  const CoObject* item = GetItem(n);
  return item ? item->GetKey() : std::string();
}

std::string CoPrivate::GetItemValueByNum(int32_t n) const {
  const auto* item = static_cast<const CoPrivateItem*>(GetItem(n));
  return item ? item->value : std::string();
}

int32_t CoPrivate::FormatLine(std::string& out, int32_t) {
  out = ".PRIVATE";
  // The remembered blank makes a nameless header come back as it was read: ".PRIVATE " keeps its
  // trailing blank and ".PRIVATE" stays bare.
  if (nameSeparated_ || !name_.empty()) out += " " + name_;
  for (int32_t n = 1; const auto* item = static_cast<const CoPrivateItem*>(GetItem(n)); ++n) {
    out += "\r\n." + item->GetKey();
    if (item->separated || !item->value.empty()) out += " " + item->value;
  }
  return 0;
}

// ---- CoPrivatesTable ----

int32_t CoPrivatesTable::ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** block) {
  if (block) *block = nullptr;
  try {
    auto fresh = std::make_unique<CoPrivate>(GetEngine(), GetOwner());
    fresh->SetLine(GetOwner(), line, lineNumber);
    int32_t result = fresh->ParseLine();
    if (result < 0) return result;
    // A second area of a name joins the block of that name.
    if (CoObject* existing = Lookup(fresh->GetKey())) {
      // The fresh block served only to work out the name and is destroyed on return; the caller
      // goes on with the stored one.
      if (block) *block = static_cast<CTypeParser*>(existing);
      return 0;
    }
    return AddBlock(std::move(fresh), block);
  } catch (const std::exception& e) {
    return GetEngine() ? GetEngine()->ReportException(e, __FILE__, __LINE__) : FailureOfCode(kMsgException);
  }
}

int32_t CoPrivatesTable::AddPrivate(const std::string& key, const std::string& value, CoPrivate** block) {
  if (block) *block = nullptr;
  auto fresh = std::make_unique<CoPrivate>(GetEngine(), GetOwner());
  bool taken = false;
  int32_t result = fresh->AddItemFromLine(key, value, taken);
  if (result < 0 || !taken) return result;
  CTypeParser* made = nullptr;
  result = AddBlock(std::move(fresh), &made);
  if (block) *block = static_cast<CoPrivate*>(made);
  return result;
}

int32_t CoPrivatesTable::AddBlock(std::unique_ptr<CoPrivate> fresh, CTypeParser** block) {
  // Add takes a raw pointer and may delete it, so the unique_ptr has to let go first, or the block
  // would be deleted twice. For the same reason raw is handed out only once added is true.
  CoPrivate* raw = fresh.release();
  bool added = false;
  int32_t result = Add(raw, added);  // a taken name deletes raw
  if (result >= 0 && added) {
    if (block) *block = raw;
    // Registered also for a block an edit adds, so that it is saved.
    if (GetOwner()) result = GetOwner()->RegisterSection(this);
  }
  return result;
}

// ---- CoCommentSection ----

int32_t CoCommentSection::WriteSection(CSefOutput& file, int32_t, int32_t done, int32_t total) {
  if (!file.WriteLine(line_)) return file.FailureResult();
  int32_t percent = 0;
  if (GetEngine() && IsPercentStep(done + 1, total, percent)) GetEngine()->Notify(kNotifySavePercent, percent, 0, "");
  return 0;
}

}  // namespace tolvex::editor
