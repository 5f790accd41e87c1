#pragma once
// The shape of an XML document as expat parses it: its elements' names with
// their depths, in document order, and whether it is well formed.
#include <expat.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvex::engine::testing {

struct XmlShape {
  std::vector<std::pair<int, std::string>> elements;
  int depth = 0;
  int roots = 0;
  bool ok = false;
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : elements) n += e.second == name;
    return n;
  }
};

inline XmlShape ParseXml(const std::string& text) {
  XmlShape shape;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &shape);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<XmlShape*>(data);
        if (s->depth == 0) ++s->roots;
        s->elements.emplace_back(s->depth++, name);
      },
      [](void* data, const XML_Char*) { --static_cast<XmlShape*>(data)->depth; });
  shape.ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return shape;
}

}  // namespace tolvex::engine::testing
