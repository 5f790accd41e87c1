#pragma once
// One private area of an SEF file: its ".PRIVATE" header and the headers of
// the sections inside it, each a field name with a value, numbered in file
// order.
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/model/oObject.h"
#include "platform/base/ordered_map.h"

namespace tolvex::sef {

struct CoPrivateItem {
  std::string field;
  std::string value;
};

class CoPrivate : public CoObject {
 public:
  explicit CoPrivate(CsefEngine* engine) : CoObject(engine, "") {}
  ~CoPrivate() override { RemoveAll(); }

  // ".FIELD value": a new field is added; a field already there keeps its
  // first value. Other lines are ignored. Never refuses a line.
  int32_t ParseLine() override;
  // ".FIELD value" for every item, CR LF between them.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  std::string GetPrivateItem(const std::string& field) const;
  void SetPrivateItem(const std::string& field, const std::string& value);
  std::string GetPrivateFieldByNum(int32_t n) const;
  std::string GetPrivateValueByNum(int32_t n) const;
  int32_t RemovePrivateItemByNum(int32_t n);
  void RemoveAll();

  // A field whose header line is kept on a line of its own (CoPrivateLine),
  // so that the block's head line leaves it out.
  void PlaceField(const std::string& field) { placed_.Insert(field, true); }
  bool IsPlaced(const std::string& field) const { return placed_.Contains(field); }

 private:
  OrderedMap<std::string, bool> placed_;
  OrderedMap<std::string, CoPrivateItem*> byField_;
  std::vector<std::unique_ptr<CoPrivateItem>> items_;  // item n at index n - 1
};

// A kept line of a private area. The head line (no field) writes the
// ".PRIVATE" header and the fields that have no line of their own; a field
// line writes one header of the area where it stood, so that the lines of the
// area's sections stay under their own header. A header whose value is
// unchanged is written as it was read.
class CoPrivateLine : public CoObject {
 public:
  // original is the header of field as read, with its value.
  CoPrivateLine(CsefEngine* engine, CoPrivate* block, bool head, std::string field, std::string original,
                std::string value)
      : CoObject(engine, ""),
        block_(block),
        head_(head),
        field_(std::move(field)),
        original_(std::move(original)),
        value_(std::move(value)) {}
  int32_t FormatLine(std::string& out, int32_t flag) override;

 private:
  // The header of field: as read while its value is unchanged.
  void FormatField(const std::string& field, const std::string& value, std::string& out) const;

  CoPrivate* block_;  // not owned
  bool head_;
  std::string field_;     // the field of the original line
  std::string original_;  // the header line as read
  std::string value_;     // the value as read
};

}  // namespace tolvex::sef
