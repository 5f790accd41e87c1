// Resource compiler: turns a string table source into C++ that registers the
// module's strings and version block at load.
//   tolvex-rescomp <strings.txt> <out.cpp> [--version a.b.c.d] [--product text]
//                  [--company text] [--description text]
// Source lines: id "text" (decimal id, C escapes \" \\ \n \t \r \xHH);
// lines starting with '#' and blank lines are ignored.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  unsigned long id;
  std::string text;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": error: " << what << "\n";
  std::exit(1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Parses one non-comment line; calls Fail with the reason when malformed.
Entry ParseLine(const std::string& line, const std::string& where) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  size_t digits = i;
  unsigned long id = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    id = id * 10 + static_cast<unsigned long>(line[i] - '0');
    if (id > 65535) Fail(where, "string id out of range (0-65535)");
    ++i;
  }
  if (i == digits) Fail(where, "expected a decimal string id at the start of the line");
  if (i >= line.size() || !IsSpace(line[i])) Fail(where, "expected white space after the id");
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i >= line.size() || line[i] != '"') Fail(where, "expected a text in double quotes after the id");
  ++i;
  std::string text;
  bool closed = false;
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i >= line.size()) Fail(where, "backslash at the end of the line");
    char e = line[i++];
    switch (e) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case 'x': {
        int hi = i < line.size() ? HexValue(line[i]) : -1;
        int lo = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) Fail(where, "\\x needs two hex digits");
        text += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: Fail(where, std::string("unknown escape \\") + e);
    }
  }
  if (!closed) Fail(where, "missing closing double quote");
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i != line.size()) Fail(where, "unexpected text after the closing quote");
  return {id, text};
}

// A C++ string literal for any bytes (octal escapes never run into the next character).
std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool ValidVersion(const std::string& v) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    unsigned long n = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
      n = n * 10 + static_cast<unsigned long>(v[i] - '0');
      if (n > 65535) return false;
      ++i;
    }
    if (i == start) return false;
    ++parts;
    if (i == v.size()) break;
    if (v[i] != '.') return false;
    ++i;
  }
  return parts == 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tolvex-rescomp <strings.txt> <out.cpp> [--version a.b.c.d] "
                 "[--product text] [--company text] [--description text] [--include more.txt]...\n";
    return 2;
  }
  std::string in = argv[1], out = argv[2];
  std::optional<std::string> version, product, company, description;
  std::vector<std::string> inputs{in};
  for (int a = 3; a < argc; a += 2) {
    std::string opt = argv[a];
    if (a + 1 >= argc) Fail("tolvex-rescomp", "missing value for " + opt);
    std::string val = argv[a + 1];
    if (opt == "--version")
      version = val;
    else if (opt == "--product")
      product = val;
    else if (opt == "--company")
      company = val;
    else if (opt == "--description")
      description = val;
    else if (opt == "--include")
      inputs.push_back(val);
    else
      Fail("tolvex-rescomp", "unknown option " + opt);
  }
  if (version && !ValidVersion(*version))
    Fail(in, "VERSION must be four numbers 0-65535 separated by dots, got \"" + *version + "\"");

  std::vector<Entry> entries;
  std::set<unsigned long> seen;
  for (const std::string& file : inputs) {
    std::ifstream src(file, std::ios::binary);
    if (!src) Fail(file, "cannot read the resource source");
    std::string line;
    int lineNo = 0;
    while (std::getline(src, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      std::string where = file + ":" + std::to_string(lineNo);
      Entry e = ParseLine(line, where);
      if (!seen.insert(e.id).second) Fail(where, "string id " + std::to_string(e.id) + " appears twice");
      entries.push_back(std::move(e));
    }
  }

  std::ostringstream o;
  o << "// Generated by tolvex-rescomp from " << in << ". Do not edit.\n"
    << "#include \"platform/module/module.h\"\n\n"
    << "namespace {\n\n";
  if (!entries.empty()) {
    o << "const tolvex::ResourceString kStrings[] = {\n";
    for (const auto& e : entries) o << "    {" << e.id << "u, " << Literal(e.text) << "},\n";
    o << "};\n\n";
  }
  auto opt = [](const std::optional<std::string>& v) { return v ? Literal(*v) : std::string("nullptr"); };
  o << "const tolvex::ResourceBlock kBlock = {" << (entries.empty() ? "nullptr" : "kStrings") << ", " << entries.size()
    << "u, " << opt(version) << ", " << opt(product) << ", " << opt(company) << ", " << opt(description) << "};\n\n"
    << "const char kAnchor = 0;\n\n"
    << "struct ResourceRegistration {\n"
    << "  ResourceRegistration() { tolvex::RegisterModuleResources(&kAnchor, &kBlock); }\n"
    << "  ~ResourceRegistration() { tolvex::UnregisterModuleResources(&kAnchor); }\n"
    << "} registration;\n\n"
    << "}  // namespace\n";

  std::ofstream dst(out, std::ios::binary | std::ios::trunc);
  dst << o.str();
  dst.close();
  if (!dst) Fail(out, "cannot write the generated source");
  return 0;
}
