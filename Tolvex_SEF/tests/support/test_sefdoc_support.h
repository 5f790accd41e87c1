#pragma once
// Test support for the SEF document: a host that records what the document
// reports, fires and logs, and the canonical dump of a loaded model (every
// record of every table with its fields, in a fixed order).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oRaw.h"
#include "Tolvex_SEF/tests/support/test_sefcodes_support.h"
#include "Tolvex_SEF/tests/support/test_sefelms_dump.h"
#include "Tolvex_SEF/tests/support/test_sefsets_dump.h"
#include "platform/base/text.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef::testing {

struct Report {
  int32_t severity;
  uint32_t number;  // message number without its argument bit
  std::vector<std::string> args;
};

struct Event {
  int32_t id;
  int32_t a;
  int32_t b;
  std::string text;
};

class FakeHost : public CSefHost {
 public:
  bool options[4] = {false, false, false, false};
  std::vector<Report> reports;
  std::vector<Event> events;
  std::vector<std::string> logs;
  uint32_t lastCode = 0;
  std::string lastText;

  bool Option(int32_t id) override { return id >= 1 && id <= 3 && options[id]; }
  int32_t ReportError(int32_t severity, uint32_t code, const std::vector<std::string>& args) override {
    uint32_t number = MessageNumber(code);
    reports.push_back({severity, number, args});
    lastCode = number;
    lastText = "[DESCRIPTION:]" + std::string("[CODE:") + std::to_string(number) + "]";
    events.push_back({kNotifyClient, severity, 0, lastText});
    return severity == 1 ? 0 : static_cast<int32_t>(0x80000000u | number);
  }
  int32_t ReportException(const std::exception& e, const char* sourceFile, int32_t line) override {
    return ReportError(3, 0x40002FACu, {SourceTag(sourceFile, line), e.what()});
  }
  void FireEvent(int32_t id, int32_t a, int32_t b, const std::string& text) override {
    events.push_back({id, a, b, text});
  }
  void GetLastErrorInfo(uint32_t& code, std::string& text) override {
    code = lastCode;
    text = lastText;
  }
  void Log(int32_t, int32_t, const std::string&, const char*, int32_t, const std::string& text) override {
    logs.push_back(text);
  }
  [[noreturn]] void ThrowLastError() override { throw ole::DispatchException(lastCode, lastText); }

  int CountReports(uint32_t number) const {
    int n = 0;
    for (const auto& r : reports) n += r.number == number;
    return n;
  }
  int CountSevere() const {
    int n = 0;
    for (const auto& r : reports) n += r.severity >= 3;
    return n;
  }
  // Ids of the events other than the report notices, in order.
  std::vector<int32_t> EventIds() const {
    std::vector<int32_t> ids;
    for (const auto& e : events)
      if (e.id != kNotifyClient) ids.push_back(e.id);
    return ids;
  }
};

// A document with a host of ours; the host stays owned by the document.
struct TestDocument {
  FakeHost* host;
  std::unique_ptr<CediStandardExchangeFormat> doc;
  explicit TestDocument(bool option1 = true, bool option2 = false, bool option3 = false) {
    auto h = std::make_unique<FakeHost>();
    host = h.get();
    host->options[1] = option1;
    host->options[2] = option2;
    host->options[3] = option3;
    doc = std::make_unique<CediStandardExchangeFormat>(nullptr, std::move(h));
  }
  int32_t Load(const std::string& path) {
    doc->SetFileName(path);
    return doc->TaskOnLoadSEF();
  }
  CediStandardExchangeFormat* operator->() const { return doc.get(); }
};

// A .CODES line read by a code list of its own (in no table) of document d,
// as line number of the file.
struct ParsedCode {
  std::unique_ptr<CoCode> code;
  int32_t status = 0;
};

inline ParsedCode ParseCode(TestDocument& d, const std::string& line, int32_t number) {
  ParsedCode p;
  p.code = std::make_unique<CoCode>(nullptr);
  p.code->SetLine(d.doc.get(), line, &number);
  p.status = p.code->ParseLine();
  return p;
}

// The line a code list writes.
inline std::string CodeLine(CoCode& code) {
  std::string out;
  code.FormatLine(out, 0);
  return out;
}

// A report as "severity number: arg|arg|...", for comparing it whole.
inline std::string Described(const Report& r) {
  std::string out = std::to_string(r.severity) + " " + std::to_string(r.number) + ":";
  for (size_t i = 0; i < r.args.size(); ++i) out += (i ? "|" : " ") + r.args[i];
  return out;
}

inline std::string Esc(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c == 0x7f)
      out += Format("\\x%02x", static_cast<unsigned>(c));
    else
      out += static_cast<char>(c);
  }
  return out;
}

inline void DumpRecordBase(const CoObject* r, std::string& out) {
  out += "  [" + std::to_string(r->GetPosition()) + "] key=" + Esc(r->GetKey()) +
         " line#=" + std::to_string(r->GetLineNumber()) + " kind=" + Esc(r->GetKind()) +
         " agency=" + Esc(r->GetAgencyCode());
}

inline void DumpRecord(CoObject* r, std::string& out) {
  DumpRecordBase(r, out);
  if (auto* t = dynamic_cast<CoTextObj*>(r)) {
    out += " path=" + Esc(t->GetPathField()) + " kindField=" + Esc(t->GetKindField()) +
           " level=" + std::to_string(t->GetLevel()) + " owner=" + Esc(t->GetOwnerId()) +
           " seg=" + Esc(t->GetSegmentPart()) + " elm=" + Esc(t->GetElementPart()) +
           " sub=" + Esc(t->GetSubElementPart()) + " code=" + Esc(t->GetCodePart()) + " x1=" + Esc(t->GetExtraPart1()) +
           " x2=" + Esc(t->GetExtraPart2()) + " parts=" + std::to_string(t->GetPartCount()) +
           " type=" + Esc(t->GetDescriptionType()) + " text=" + Esc(t->GetText());
  } else if (auto* v = dynamic_cast<CoValList*>(r)) {
    out += " name=" + Esc(v->GetName()) + " desc=" + Esc(v->GetDescription()) + " values=";
    for (int32_t n = 1; n <= v->GetValueCount(); ++n) out += "{" + Esc(v->GetStoredValueByNum(n)) + "}";
  } else if (DumpSetsRecord(r, out)) {
  } else if (DumpDefinitionsRecord(r, out)) {
  } else if (auto* c = dynamic_cast<CoCode*>(r)) {
    out += " " + Esc(DescribeCode(*c));
  } else {
    // Records of sections without a dump of their own: their line.
    std::string line;
    r->FormatLine(line, 0);
    out += " line=" + Esc(line);
  }
  out += "\n";
}

// The whole model of a document in a fixed order.
inline std::string DumpModel(CediStandardExchangeFormat& doc) {
  std::string out;
  out += "VER version=" + Esc(doc.GetVer()->GetVersion()) + " line#=" + std::to_string(doc.GetVer()->GetLineNumber()) +
         "\n";
  CoSTD* s = doc.GetStd();
  out += "STD LS=" + std::to_string(s->GetLoopSequenceFlag()) + " RE=" + std::to_string(s->GetRepeatingElementsFlag()) +
         " FX=" + std::to_string(s->GetFixedLengthFlag()) + " other=";
  for (const auto& p : s->GetOtherPieces()) out += "{" + Esc(p) + "}";
  out += "\n";
  CoINI* i = doc.GetIni();
  out += "INI name=" + Esc(i->GetImplementationName()) + " second=" + Esc(i->GetSecondField()) +
         " fgv=" + Esc(i->GetFunctionalGroupVersion()) + " agency=" + Esc(i->GetAgencyCode()) +
         " std=" + Esc(i->GetStandardImplementation()) + " desc=" + Esc(i->GetDescription()) + "\n";
  for (int32_t n = 1; n <= doc.GetPrivateCount(); ++n) {
    CoPrivate* p = nullptr;
    doc.GetPrivateByNum(n, &p);
    out += "PRIVATE " + std::to_string(n) + " line#=" + std::to_string(p->GetLineNumber()) + "\n";
    for (int32_t k = 1; k <= p->GetCount(); ++k)
      out += "  " + Esc(p->GetPrivateFieldByNum(k)) + "=" + Esc(p->GetPrivateValueByNum(k)) + "\n";
  }
  for (CoSectionTable* table : doc.GetTables()) {
    out += "TABLE " + table->GetSectionName() + " count=" + std::to_string(table->Count()) + "\n";
    for (int32_t n = 1; n <= table->Count(); ++n) {
      CoObject* r = nullptr;
      table->GetByNum(n, &r);
      if (r) DumpRecord(r, out);
    }
  }
  for (int32_t n = 0; n < doc.GetSectionCount(); ++n) {
    const CSefSection* section = doc.GetSection(n);
    // A section kept for the .STD line is named by the line as read; the
    // writer puts its flags in a fixed order, so only the keyword counts.
    const std::string name = section->GetName().rfind(".STD ,", 0) == 0 ? std::string(".STD ,") : section->GetName();
    out += "SECTION " + std::to_string(n) + " " + Esc(name) + "\n";
    std::string text;
    for (int32_t k = 1; k <= section->GetLineCount(); ++k) {
      const CSefLine* line = section->GetLine(k);
      const CoObject* record = line->GetObject();
      if (record && record->GetTable()) {
        // A table record, dumped with its table: its place is enough here.
        out += "  R " + record->GetTable()->GetSectionName() + " #" + std::to_string(record->GetPosition()) + "\n";
        continue;
      }
      line->GetText(text, 0);
      out += std::string(record ? "  R " : "  T ") + Esc(text) + "\n";
    }
  }
  return out;
}

}  // namespace tolvex::sef::testing
