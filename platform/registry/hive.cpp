// Hive tree and its REGEDIT4 text form.
#include "platform/registry/hive.h"

#include <algorithm>
#include <cstdio>

namespace tolvex::reg {

namespace {

// Only ASCII a to z change; bytes from 0x80 up stay as they are, so names outside ASCII compare
// byte by byte.
inline unsigned char Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1..8 hex digits that make up all of s.
bool ParseHex32(std::string_view s, uint32_t& out) {
  // Eight digits at most keep the shifts below within 32 bits. out is written only on success;
  // "1f" gives 1 and then 16 + 15 = 31.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

std::string_view TrimWs(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Leaves leading blanks in place, so that "dword: 5" still fails on the blank instead of being
// accepted.
std::string_view TrimWsRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(0, e);
}

// Reads a quoted string starting at s[pos] == '"'; escapes \\ and \".
// On success pos is just past the closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out, std::string& why) {
  // A quote ends the text unless a backslash escapes it, and a backslash before any other
  // character is an error. On failure pos stays where it was and out may hold the part read so
  // far.
  out.clear();
  size_t i = pos + 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
        out.push_back(s[i + 1]);
        i += 2;
        continue;
      }
      why = "bad escape in quoted text";
      return false;
    }
    out.push_back(c);
    ++i;
  }
  why = "unterminated quoted text";
  return false;
}

// Writes the form ReadQuoted undoes. It has no escape for line breaks, so s must hold none: the
// parser works line by line.
void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// A REG_SZ that the quoted form carries exactly: one trailing NUL, no other
// NUL, no line breaks.
bool QuotedFormFits(const Value& v) {
  // The parser adds exactly one NUL to quoted text, so data without that NUL, or with another
  // inside, must go out as hex(1) to come back unchanged.
  if (v.type != 1 || v.data.empty() || v.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < v.data.size(); ++i) {
    uint8_t b = v.data[i];
    if (b == 0 || b == '\n' || b == '\r') return false;
  }
  return true;
}

void FormatValue(std::string& out, const Value& v) {
  size_t lineStart = out.size();
  if (v.name.empty()) {
    out += "@";
  } else {
    AppendQuoted(out, v.name);
  }
  out += "=";
  char buf[32];
  if (QuotedFormFits(v)) {
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
  } else if (v.type == 4 && v.data.size() == 4) {
    // Stored low byte first: 0a 00 00 00 is written as dword:0000000a. A type 4 value of another
    // length takes the hex(4) form instead.
    uint32_t d = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
                 static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    out += buf;
  } else {
    if (v.type == 3) {
      out += "hex:";
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      out += buf;
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%02x", v.data[i]);
      out += buf;
      if (i + 1 < v.data.size()) {
        out += ",";
        // A continuation line starts with 2 blanks and each byte takes 3 characters with its
        // comma, so it breaks after 25 bytes, at 77. The blanks count as part of the new line,
        // hence the - 2 below.
        if (out.size() - lineStart > 76) {  // wrap long lines as regedit does
          out += "\\\n  ";
          lineStart = out.size() - 2;
        }
      }
    }
  }
  out += "\n";
}

void FormatNode(std::string& out, const Node& n, const std::string& path, bool isRoot) {
  // A key without values still gets its section, or an empty key would vanish on re-reading. Only
  // a root without values is left out, since ParseHive has the root node anyway.
  if (!isRoot || !n.values.empty()) {
    out += "[";
    out += path;
    out += "]\n";
    for (const Value& v : n.values) FormatValue(out, v);
    out += "\n";
  }
  for (const auto& c : n.children) FormatNode(out, *c, path + "\\" + c->name, false);
}

}  // namespace

// When the names agree up to the shorter length, the shorter one comes first: "Ab" sorts before
// "abc", while "ABC" equals "abc".
int CompareName(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Up(static_cast<unsigned char>(a[i]));
    unsigned char y = Up(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The binary search depends on children staying sorted, so a node's name must not be altered in
// place.
Node* Node::Child(std::string_view n) const {
  auto it =
      std::lower_bound(children.begin(), children.end(), n,
                       [](const std::unique_ptr<Node>& c, std::string_view k) { return CompareName(c->name, k) < 0; });
  if (it != children.end() && SameName((*it)->name, n)) return it->get();
  return nullptr;
}

// lower_bound gives the place of a match or the place where n belongs, so one search serves both
// and the insert keeps the order. An existing child keeps the case of its name. Nodes are held by
// pointer, so a Node* stays valid when siblings are added.
Node* Node::AddChild(std::string_view n, bool* created) {
  auto it =
      std::lower_bound(children.begin(), children.end(), n,
                       [](const std::unique_ptr<Node>& c, std::string_view k) { return CompareName(c->name, k) < 0; });
  if (it != children.end() && SameName((*it)->name, n)) {
    if (created) *created = false;
    return it->get();
  }
  auto node = std::make_unique<Node>();
  node->name = std::string(n);
  Node* raw = node.get();
  children.insert(it, std::move(node));
  if (created) *created = true;
  return raw;
}

// Drops the child with everything below it; Node pointers into that subtree are dead afterwards.
bool Node::RemoveChild(std::string_view n) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (SameName((*it)->name, n)) {
      children.erase(it);
      return true;
    }
  }
  return false;
}

// The pointer leads into the values vector: adding or removing a value can make it invalid.
Value* Node::FindValue(std::string_view n) {
  for (Value& v : values)
    if (SameName(v.name, n)) return &v;
  return nullptr;
}

bool Node::SetValue(std::string_view n, uint32_t type, std::vector<uint8_t> data) {
  if (Value* v = FindValue(n)) {
    // False lets the caller skip writing the hive when nothing is different.
    if (v->type == type && v->data == data) return false;
    v->type = type;
    v->data = std::move(data);
    return true;
  }
  values.push_back(Value{std::string(n), type, std::move(data)});
  return true;
}

bool Node::RemoveValue(std::string_view n) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (SameName(it->name, n)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

bool ParseHive(std::string_view text, const std::string& rootName, const std::string& fileName, Node& root,
               std::string& error) {
  root.children.clear();
  root.values.clear();

  std::vector<std::string_view> lines;
  // Lines are views into text. A final newline adds no empty line, and a last line without one
  // still counts.
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  for (auto& l : lines)
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);

  size_t lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = fileName + ":" + std::to_string(lineNo) + ": " + why;
    root.children.clear();
    root.values.clear();
    return false;
  };

  if (lines.empty()) return true;  // an empty file is an empty hive
  lineNo = 1;
  std::string_view first = lines[0];
  if (first.size() >= 3 && first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
  if (TrimWs(first) != "REGEDIT4") return fail("missing REGEDIT4 header");

  Node* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    // For a value with continuation lines this stays at its first line while i moves on, so errors
    // in later lines report where the value began.
    lineNo = i + 1;
    std::string_view line = lines[i];
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    std::string_view t = TrimWs(line);
    if (t.empty() || t[0] == ';') continue;

    if (line[0] == '[') {
      // The last ']' closes the section, which lets key names contain one themselves.
      size_t close = line.rfind(']');
      if (close == std::string_view::npos || !TrimWs(line.substr(close + 1)).empty())
        return fail("section without closing ']'");
      std::string_view path = line.substr(1, close - 1);
      std::vector<std::string_view> parts;
      for (size_t s = 0;;) {
        size_t bs = path.find('\\', s);
        parts.push_back(path.substr(s, bs == std::string_view::npos ? std::string_view::npos : bs - s));
        if (bs == std::string_view::npos) break;
        s = bs + 1;
      }
      Node* n = &root;
      size_t from = 1;
      if (SameName(parts[0], rootName)) {
        // the hive's own root
      } else if (rootName == "HKEY_LOCAL_MACHINE" && SameName(parts[0], "HKEY_CLASSES_ROOT")) {
        // The rest of the path hangs below this node: [HKEY_CLASSES_ROOT\.txt] becomes
        // SOFTWARE\Classes\.txt, and FormatHive later writes it under HKEY_LOCAL_MACHINE.
        n = n->AddChild("SOFTWARE")->AddChild("Classes");
      } else {
        return fail("section outside " + rootName + ": '" + std::string(parts[0]) + "'");
      }
      for (size_t k = from; k < parts.size(); ++k) {
        if (parts[k].empty()) return fail("empty key name in section");
        // AddChild returns a key that is already there, so a section that appears twice is merged.
        n = n->AddChild(parts[k]);
      }
      current = n;
      continue;
    }

    if (line[0] != '"' && line[0] != '@') return fail("unexpected text '" + std::string(t.substr(0, 40)) + "'");
    if (!current) return fail("value outside a section");
    size_t pos = 0;
    std::string name, why;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, name, why)) {
      return fail(why);
    }
    // No blanks are allowed around '='; one after it ends as an unknown value form.
    if (pos >= line.size() || line[pos] != '=') return fail("'=' expected after value name");
    ++pos;
    std::string_view rest = line.substr(pos);

    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (!rest.empty() && rest[0] == '"') {
      size_t p = 0;
      std::string s;
      if (!ReadQuoted(rest, p, s, why)) return fail(why);
      if (!TrimWs(rest.substr(p)).empty()) return fail("text after quoted value");
      type = 1;
      data.assign(s.begin(), s.end());
      data.push_back(0);
    } else if (rest.substr(0, 6) == "dword:") {
      uint32_t d = 0;
      if (!ParseHex32(TrimWsRight(rest.substr(6)), d)) return fail("bad dword value");
      type = 4;
      data = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
              static_cast<uint8_t>(d >> 24)};
    } else if (rest.substr(0, 3) == "hex") {
      std::string_view r = rest.substr(3);
      if (!r.empty() && r[0] == '(') {
        size_t close = r.find(')');
        if (close == std::string_view::npos || !ParseHex32(r.substr(1, close - 1), type)) return fail("bad hex(type)");
        r = r.substr(close + 1);
      } else {
        type = 3;
      }
      if (r.empty() || r[0] != ':') return fail("':' expected after hex");
      r.remove_prefix(1);
      // Gather continuation lines ("...,\" then the next line).
      std::string bytes;
      // Pieces are joined as they are, and the comma before the backslash keeps the bytes apart:
      // "01,\" and "  02" give "01,  02". Moving i here keeps the outer loop from reading these
      // lines again.
      for (;;) {
        std::string_view seg = TrimWsRight(r);
        if (!seg.empty() && seg.back() == '\\') {
          seg.remove_suffix(1);
          bytes.append(seg);
          if (i + 1 >= lines.size()) return fail("hex continuation at end of file");
          r = lines[++i];
          continue;
        }
        bytes.append(seg);
        break;
      }
      std::string_view b = TrimWs(bytes);
      // No bytes at all is valid: "hex:" stands for empty data.
      if (!b.empty()) {
        for (size_t s = 0;;) {
          size_t comma = b.find(',', s);
          std::string_view tok =
              TrimWs(b.substr(s, comma == std::string_view::npos ? std::string_view::npos : comma - s));
          uint32_t v = 0;
          // One or two digits make a byte; an empty token, as after a trailing comma, fails.
          if (tok.size() > 2 || !ParseHex32(tok, v)) return fail("bad hex byte '" + std::string(tok) + "'");
          data.push_back(static_cast<uint8_t>(v));
          if (comma == std::string_view::npos) break;
          s = comma + 1;
        }
      }
    } else {
      return fail("unknown value form");
    }
    // A name given twice in a key ends with the later data in the earlier place.
    current->SetValue(name, type, std::move(data));
  }
  return true;
}

std::string FormatHive(const Node& root, const std::string& rootName) {
  std::string out = "REGEDIT4\n\n";
  FormatNode(out, root, rootName, true);
  return out;
}

}  // namespace tolvex::reg
