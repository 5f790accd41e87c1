/*
 * Reads whole interchanges through a real engine and keeps what the engine reports, so that tests
 * can compare segments and findings. A global environment wires the engine and installs the
 * manager once, before the first test. Each test then gets its own engine, an event sink connected
 * to it and a session, which is the context the reader calls back into. ReadAll drives the reader
 * from Start through LoadSEF to the end of the input, while findings travel through the session to
 * the engine and come back as events. The session uses the engine until it is destroyed, so it has
 * to go first.
 */
#pragma once
// The parts of a reading session around a reader (engine, controls,
// delimiters, step table, guideline link) and a fixture that reads corpus
// files and temporary copies with them, recording the engine's events. The
// reader class is a parameter: the plain reader or the verifying one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/read/InterchangeReader.h"
#include "Tolvex/tests/support/GuideTestHost.h"
#include "platform/module/module.h"

namespace tolvex::engine::testing {

using codes::MessageNumber;

class ManagerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The wiring comes first, as the calls below rely on it. A failed ASSERT leaves SetUp at once,
    // and then no manager is installed.
    WireEngine();
    ASSERT_TRUE(RegisterServerModule(kGuideSefModule));
    {
      // The inner block releases this trial object before the libraries are loaded and the manager
      // is made.
      ole::DispatchDriver d;
      HResult hr = S_OK;
      EXPECT_TRUE(d.CreateDispatch("Tolvex.sefEngine", &hr)) << "at start " << std::hex << hr;
    }
    // The result of LoadLibrary is not checked, so a library that does not load does not stop the
    // set-up.
    for (const char* name : {"Tolvex_Core.DLL", "Tolvex_Service.DLL", "Tolvex_Comm.DLL", "TOLVEX_SEC.DLL"})
      LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/" + name);
    manager_ = std::make_unique<CManager>();
    manager_->SetModuleHandle(ThisModule());
    // The global pointer only borrows the manager; manager_ owns it until TearDown.
    SetTheManager(manager_.get());
  }
  void TearDown() override {
    // The global pointer is cleared before the object goes, so that it does not dangle while the
    // manager is being destroyed.
    SetTheManager(nullptr);
    manager_.reset();
  }

 private:
  std::unique_ptr<CManager> manager_;
};
// Initialising this variable registers the environment before main runs. Being inline, it exists
// once however many sources include the header, so set-up happens once. gtest takes ownership of
// the object, so it is not deleted here.
inline const auto* kReadingEnvironment = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

// EventNotify2 of the engine: severity, code, text.
struct Event {
  // The dispatch id of the event and its first two integer arguments; an argument that was not
  // sent stays 0.
  int32_t id, a, b;
  std::string text;
};
class EngineEvents : public ole::Dispatch {
 public:
  std::vector<Event> events;
  // The sink resolves no names; events reach it by their dispatch id.
  HResult GetIDsOfNames(std::span<const std::string>, DispId*) override { return DISP_E_UNKNOWNNAME; }
  HResult Invoke(DispId id, uint16_t, const ole::DispParams& params, ole::Variant*, ole::ExcepInfo*,
                 uint32_t*) override {
    Event e{id, 0, 0, {}};
    if (params.size() >= 1) e.a = params.Arg(0).i4();
    // For id 10 the second argument is not read as a number, so b stays 0.
    if (params.size() >= 2 && id != 10) e.b = params.Arg(1).i4();
    if (id == 11 && params.size() == 3) e.text = params.Arg(2).ToString();
    events.push_back(e);
    return S_OK;
  }

 protected:
  // The sink must answer to the event interface's id as well, or it could not be connected under
  // that id.
  bool SupportsInterface(const ole::Guid& iid) const override {
    return iid == kEngineEventsIid || ole::Dispatch::SupportsInterface(iid);
  }
};

// The parts of a reading session around the reader.
template <class Reader>
class ReadSession : public InterchangeContext, public GuideUser {
 public:
  // The controls and the step table keep a pointer to this session, so it must stay at one address
  // for its whole life.
  explicit ReadSession(CediEngine* engine) : engine_(engine) {
    controls.SetOwner(this);
    setsTable.Bind(this);
  }
  // The reader ends first, then the steps are released, and last the manager lets go of this
  // interchange's guidelines. The engine is still needed here, to find the manager.
  ~ReadSession() override {
    reader.End();
    setsTable.ReleaseSteps();
    if (CImpGuideManager* m = GuideManagerOf(engine_)) m->ReleaseInterchange(this);
  }
  int32_t Standard() const override { return controls.Standard(); }
  int32_t Option(int32_t index) const override { return controls.Option(index); }
  DelimiterView Delimiters() const override { return delimiters.View(); }
  GuidelineLookup* Guideline() override { return link.GetCurrentGuideObject(); }
  // Findings are passed on to the engine and not kept here; the fixture sees them again as events.
  uint32_t ReportError(int32_t severity, const char* method, const char* file, int32_t line, uint32_t code,
                       std::string_view t1, std::string_view t2, std::string_view t3, std::string_view t4) override {
    return ReportEngineError(engine_, severity, method, file, line, code, t1, t2, t3, t4);
  }
  void LastError(uint32_t& code, std::string& text) override { engine_->GetLastError(&code, &text); }
  void AckGroupError(std::string_view key, uint32_t n) override { FunctionalAck_FunctionalGroupError(engine_, key, n); }
  void AckTransactionSetError(std::string_view key, uint32_t n) override {
    FunctionalAck_TransactionsetError(engine_, key, n);
  }
  void AckSegmentError(std::string_view id, int32_t position, std::string_view count, std::string_view loop,
                       int32_t loopPosition, uint32_t n) override {
    FunctionalAck_SegmentError(engine_, id, position, count, loop, loopPosition, n);
  }
  void AckElementError(std::string_view id, std::string_view position, std::string_view count,
                       std::string_view elementPosition, std::string_view componentPosition, std::string_view reference,
                       std::string_view value, uint32_t n) override {
    FunctionalAck_ElementError(engine_, id, position, count, elementPosition, componentPosition, reference, value, n);
  }
  CImpGuideLink& GuideLink() override { return link; }
  bool GuideOption(int32_t index) const override { return controls.Option(index) != 0; }
  void ClearGuideSteps() override { setsTable.ReleaseSteps(); }

  // The link changes only on success. With several guidelines, the one included last is the
  // current one when reading starts.
  uint32_t Include(const std::string& sef) {
    CImpGuideSet* set = nullptr;
    uint32_t r = GuideManagerOf(engine_)->IncludeGuide(sef, 0, this, &set);
    if (r == 0 && set) link.SetCurrentGuideSet(set);
    return r;
  }

  // Not owned: the engine has to outlive the session.
  CediEngine* engine_;
  CControls controls;
  InterchangeDelimiters delimiters;
  CInternalSetsTable setsTable;
  CImpGuideLink link{this};
  // Declared last because it receives the addresses of the members above. They are built before it
  // and destroyed after it.
  Reader reader{ReaderParts{engine_, this, this, &controls, &delimiters, &setsTable}};
};

struct Handed {
  // A copy of the id, so the list stays valid when the reader moves on to other segments.
  std::string tag;
  int32_t kind;
};

inline std::string Corpus(const std::string& relative) { return std::string(TOLVEX_CORPUS) + "/" + relative; }
inline std::string Sef(const std::string& relative) { return kGuideCorpus + relative; }

// Binary mode keeps line ends and delimiters byte for byte. A file that cannot be opened gives an
// empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class Reader>
class ReadingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = ole::MakeObject<CediEngine>();
    engine->SetOption(1, 0);  // reports do not stop the read
    events = ole::MakeObject<EngineEvents>();
    // The sink is connected before the session exists, so reports made while guidelines are
    // included are recorded too. The cookie is needed to disconnect it.
    ASSERT_EQ(ole::ConnectionAdvise(engine.get(), kEngineEventsIid, events.get(), true, &cookie), S_OK);
    session = std::make_unique<ReadSession<Reader>>(engine.get());
  }
  void TearDown() override {
    // The session's destructor calls the engine and may end an open read, so it runs before the
    // sink is disconnected and the temporary files are removed.
    session.reset();
    ole::ConnectionUnadvise(engine.get(), kEngineEventsIid, events.get(), true, cookie);
    for (const std::string& f : temps) std::remove(f.c_str());
  }
  // A name in the temporary folder no other test process uses at the same time.
  static std::string TempName(const std::string& tail) {
    return ::testing::TempDir() + "reader_" + std::to_string(getpid()) + "_" + tail;
  }
  // A file made for the test (in the temporary folder).
  std::string Temp(const std::string& text) {
    // The number of files made so far keeps names apart within a test: the first gets 0, the
    // second 1.
    std::string name = TempName(std::to_string(temps.size()) + "_" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".edi");
    // The unnamed stream closes at the end of this statement, so the file is complete before a
    // reader opens it.
    std::ofstream(name, std::ios::binary) << text;
    temps.push_back(name);
    return name;
  }
  // Includes the guidelines, imports and reads the whole file; every segment
  // handed out with its kind.
  std::vector<Handed> ReadAll(const std::string& file, const std::vector<std::string>& sefs) {
    for (const std::string& s : sefs) EXPECT_EQ(session->Include(Sef(s)), 0u) << s;
    EXPECT_EQ(session->reader.Start(7, file, 0), 0u);
    std::vector<Handed> out;
    uint32_t r = session->reader.LoadSEF();
    EXPECT_EQ(r, 0u) << file;
    // The current segment is recorded before the next is fetched, so the one LoadSEF left current
    // is not lost. The guard ends a read that makes no progress after 100000 rounds.
    for (int guard = 0; r == 0 && !session->reader.EndReached() && guard < 100000; ++guard) {
      if (SegmentControl* s = session->reader.CurrentSegment())
        out.push_back({s->GetSegmentId(), session->reader.LastSegmentKind()});
      r = session->reader.GetNextSegment();
    }
    // Running out of input comes back as a code of its own, and counts as success only if the
    // reader has also reached the end.
    if (r == codes::kNothingMore && session->reader.EndReached()) r = 0;  // the end of the input
    EXPECT_EQ(r, 0u) << file << ReportList();
    return out;
  }
  std::vector<uint32_t> Reported() const {
    std::vector<uint32_t> out;
    // Events with code 0 are notices, such as the keys of sets, and are left out.
    for (const Event& e : events->events)
      if (e.id == 11 && e.b != 0) out.push_back(static_cast<uint32_t>(e.b));
    return out;
  }
  bool HasReport(uint32_t code) const {
    // Events carry the message number and not the full code, so the code is reduced before
    // comparing.
    for (uint32_t c : Reported())
      if (c == MessageNumber(code)) return true;
    return false;
  }
  bool HasNotice(const std::string& part) const {
    for (const Event& e : events->events)
      if (e.id == 11 && e.text.find(part) != std::string::npos) return true;
    return false;
  }
  std::string ReportList() const {
    std::string s;
    for (const Event& e : events->events)
      if (e.id == 11 && e.b != 0) s += std::to_string(e.b) + " (" + e.text + ") ";
    return s;
  }
  static std::string Tags(const std::vector<Handed>& h) {
    std::string s;
    // One entry per segment, such as "ST:2 " for tag ST with kind 2; the trailing blank is part of
    // the result.
    for (const Handed& x : h) s += x.tag + ":" + std::to_string(x.kind) + " ";
    return s;
  }

  ole::ComPtr<CediEngine> engine;
  ole::ComPtr<EngineEvents> events;
  uint32_t cookie = 0;
  std::unique_ptr<ReadSession<Reader>> session;
  std::vector<std::string> temps;
};

}  // namespace tolvex::engine::testing
