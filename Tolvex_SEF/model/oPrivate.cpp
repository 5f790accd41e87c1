/*
 * Keeps a private area as an ordered list of field and value pairs with an index by field name
 * beside it, and writes it back as header lines. The list owns the items and the index points into
 * them, so adding or removing an item has to touch both. A CoPrivateLine holds no copy of the
 * block's current values: it looks them up when it is formatted, so the block must outlive it.
 */
#include "Tolvex_SEF/model/oPrivate.h"

namespace tolvex::sef {

int32_t CoPrivate::ParseLine() {
  if (line_.empty() || line_[0] != '.') return 0;
  std::string rest = line_.substr(1);
  if (rest.empty()) return 0;
  size_t blank = rest.find(' ');
  std::string field = rest.substr(0, blank);
  // Only the first blank splits the line: ".PRIVATE A B" gives the field "PRIVATE" and the value
  // "A B". Without a blank the value is empty.
  std::string value = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
  if (!byField_.Contains(field)) {
    items_.push_back(std::make_unique<CoPrivateItem>(CoPrivateItem{field, value}));
    byField_.Insert(field, items_.back().get());
  }
  return 0;
}

int32_t CoPrivate::FormatLine(std::string& out, int32_t /*flag*/) {
  out.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += "\r\n";
    out += "." + items_[i]->field + " " + items_[i]->value;
  }
  return 0;
}

std::string CoPrivate::GetPrivateItem(const std::string& field) const {
  CoPrivateItem* const* item = byField_.Find(field);
  return item ? (*item)->value : std::string();
}

void CoPrivate::SetPrivateItem(const std::string& field, const std::string& value) {
  if (CoPrivateItem** item = byField_.Find(field)) {
    (*item)->value = value;
    return;
  }
  items_.push_back(std::make_unique<CoPrivateItem>(CoPrivateItem{field, value}));
  byField_.Insert(field, items_.back().get());
}

std::string CoPrivate::GetPrivateFieldByNum(int32_t n) const {
  if (n < 1 || n > GetCount()) return std::string();
  return items_[static_cast<size_t>(n - 1)]->field;
}

std::string CoPrivate::GetPrivateValueByNum(int32_t n) const {
  if (n < 1 || n > GetCount()) return std::string();
  return items_[static_cast<size_t>(n - 1)]->value;
}

int32_t CoPrivate::RemovePrivateItemByNum(int32_t n) {
  if (n < 1 || n > GetCount()) return 0;
  // The index entry goes first, because its key is read from the item that the next line frees.
  byField_.Erase(items_[static_cast<size_t>(n - 1)]->field);
  items_.erase(items_.begin() + (n - 1));
  return 0;
}

void CoPrivate::RemoveAll() {
  byField_.Clear();
  items_.clear();
  placed_.Clear();
}

void CoPrivateLine::FormatField(const std::string& field, const std::string& value, std::string& out) const {
  // original_ is the text of one field only, so the name must match too when the head line formats
  // several fields.
  if (value == value_ && field == field_)
    out += original_;
  else
    out += "." + field + " " + value;
}

int32_t CoPrivateLine::FormatLine(std::string& out, int32_t /*flag*/) {
  out.clear();
  if (!block_) return 0;
  if (!head_) {
    // A field removed since writes nothing.
    for (int32_t n = 1; n <= block_->GetCount(); ++n)
      if (block_->GetPrivateFieldByNum(n) == field_) FormatField(field_, block_->GetPrivateValueByNum(n), out);
    return 0;
  }
  // The separator can't depend on n, since item 1 may be a placed field that is skipped.
  bool first = true;
  for (int32_t n = 1; n <= block_->GetCount(); ++n) {
    std::string field = block_->GetPrivateFieldByNum(n);
    if (block_->IsPlaced(field)) continue;
    if (!first) out += "\r\n";
    first = false;
    FormatField(field, block_->GetPrivateValueByNum(n), out);
  }
  return 0;
}

}  // namespace tolvex::sef
