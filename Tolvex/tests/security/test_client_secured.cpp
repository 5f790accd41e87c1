// Secured groups and transaction sets as a client writes and reads them
// through the registered engine: the crypt engine registered and keyed in
// the test's own registry and key store (account "B" holds this machine's
// public key), named in CreateableInstance; sets and groups written secured,
// read back as their plain segments with their MAC verified; a changed byte
// failing the verification; the engine without a crypt engine.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex/interface/EngineEvents.h"
#include "Tolvex/tests/security/TempFolder.h"
#include "Tolvex/tests/support/GroupHeader.h"
#include "Tolvex/tests/support/InterchangeMembers.h"
#include "Tolvex/tests/support/LogFolder.h"
#include "crypt/tests/crypt_client_fixture.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;
namespace ct = tolvex::crypt::testing;

namespace {

// The build passes this folder in as a macro. Constants of one source file are initialised from
// top to bottom, so kBin has to stay above kModule and above the dlopen of the core, which both
// build their paths from it.
const std::string kBin = TOLVEX_BIN_DIR;
const std::string kModule = kBin + "/Tolvex.so";
const std::string kGuide = std::string(TOLVEX_CORPUS) + "/sef/eidx/Aps4010x.sef";  // 830
// The folder of the EDIFACT guideline is derived from this source's own path: cutting at the last
// slash leaves ".../tests/security", and "/../read/fixtures" then leads to the neighbouring test
// folder. Moving this source or the fixture breaks the path.
const std::string kSource = __FILE__;
const std::string kEdifactGuide = kSource.substr(0, kSource.rfind('/')) + "/../read/fixtures/invoic_d97b.sef";
using client::kEngineEventsIid;
// SetUp initialises the test's own crypt engine with this name and Generate hands the same one to
// the interchange, so both work on one key container.
constexpr const char* kContainer = "FUNCOT_MTZRYODOAWD";

// kCreateInterchange takes a file and a mode: Generate passes 1 to write, Read passes 0 to read.
enum : int32_t { kCreateInterchange = 3, kEngineOption = 9 };
using namespace clienttest;  // ediInterchange members (dispatch ids)
// The three key ids must stay consecutive, in the order authentication, encryption, vector: Secure
// gets only the first (21) and reaches the others as 21 + 1 and 21 + 2.
enum : int32_t {
  kGroupBeginTransactionset = 4,
  kGroupSetHeaderElement = 6,
  kGroupOptions = 12,
  kGroupAuthenticationKey = 21,
  kGroupEncryptionKey = 22,
  kGroupVectorKey = 23,
  kGroupBeginSecureTransactionset2 = 24,
};
// As for groups, the ids 27, 28 and 29 are addressed by Secure as an offset from the first, so
// their order matters.
enum : int32_t {
  kSetSegmentElement = 10,
  kSetOptions = 13,
  kSetAuthenticationKey = 27,
  kSetEncryptionKey = 28,
  kSetVectorKey = 29,
};
enum : int32_t { kSegId = 3 };
// The value kSegmentType must give for the decrypted BFR, which shows that it was read as an
// ordinary data segment.
constexpr int32_t kKindData = 1;

// Keeps the core loaded for the leak checker (its process tables).
const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

struct Finding {
  int32_t severity = 0;
  int32_t code = 0;
  std::string text;
};

// Receives the engine's events and keeps them in order of arrival. Read empties the list at its
// start, so the findings describe the latest read and whatever came after it.
class Sink : public client::EngineEvents {
 public:
  void EventNotify2(int32_t severity, int32_t code, const std::string& text) override {
    findings.push_back({severity, code, text});
  }
  std::vector<Finding> findings;
};

// Binary mode keeps the bytes of a cipher text as they are. A file that cannot be opened gives an
// empty string, so a missing output shows up as a failed search in the caller.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using securitytest::FilesIn;

// Whether a log file of the engine (in the user's log folder) written
// since a moment holds a text.
bool LogSays(time_t since, const std::string& text) {
  // The time selects whole files, not lines. It is compared in whole seconds with >=, so a file
  // written in the same second in which the caller took the time still counts.
  bool found = false;
  const std::string folder = clienttest::EngineLogFolder();
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // A backward search that starts at position 0 can match only there, so this tests for the
      // prefix.
      if (name.rfind("Tolvex", 0) != 0 || !name.ends_with(".LOG")) continue;
      struct stat st {};
      const std::string path = folder + "/" + name;
      if (stat(path.c_str(), &st) == 0 && st.st_mtime >= since && Slurp(path).find(text) != std::string::npos)
        found = true;
    }
    closedir(d);
  }
  return found;
}

// What a secured section is asked for: by a group or by a set, its form
// (1 or 2), encryption and authentication.
struct Secured {
  // form is looked at only for groups; Write begins a secured set with the second form whatever it
  // says. header and trailer are the tags expected in the file and are not passed to the engine.
  bool group;
  int form;
  bool encrypt, authenticate;
  const char *header, *trailer;
};

// Turns a dispatch exception into its code, so that a refusal can be compared as a number; 0 means
// the call went through. Other exception types pass on and fail the test.
template <class F>
int Raised(F call) {
  try {
    call();
  } catch (const ole::DispatchException& e) {
    return e.code();
  }
  return 0;
}

// Fixture with the engine under test and a second, direct crypt engine that prepares the keys.
// SetUp does not start the engine: a case calls StartEngine with the crypt engine it wants, and
// must do so before Generate, Write or Read.
class ClientSecured : public ::testing::Test {
 protected:
  static const ct::Machine& Here() {
    static const ct::Machine m{"C"};
    return m;
  }
  static std::string Tmp(const std::string& name) { return ct::TestTmp() + "/" + name; }

  // The crypt engine, the SEF engine and the engine, registered once for all
  // the suite's cases.
  static void SetUpTestSuite() {
    // The machine is selected before registering, so that the entries go into the test's registry.
    // The loop stops at the first module that fails and leaves registered_ false, which SetUp then
    // asserts in each case.
    Here().Use();
    for (const std::string& m : {ct::kModule, kBin + "/Tolvex_SEF.so", kModule}) {
      registered_ = ct::Regsvr(m) == 0;
      if (!registered_) return;
    }
  }
  static inline bool registered_ = false;

  void SetUp() override {
    ASSERT_TRUE(kCoreHeld);
    Here().Use();
    ASSERT_TRUE(registered_);
    temp_ = Tmp("temp");
    // The result is not checked, so a folder left by an earlier case is accepted. TMPDIR must
    // point here before the engine starts writing, because the cases count the files in this
    // folder to find leftovers.
    mkdir(temp_.c_str(), 0700);
    setenv("TMPDIR", temp_.c_str(), 1);
    // This machine's public key as account B's: it encrypts for itself.
    crypt_ = std::make_unique<ct::Engine>(Here());
    // The order matters: the container is opened first, then its public key is exported, and that
    // file is imported for account B. The result of adding the account is not asserted; the import
    // after it is what has to succeed.
    ASSERT_EQ(crypt_->Call(ct::kInitialize, kContainer), 0);
    ASSERT_EQ(crypt_->Call(ct::kExportPublicKeyToFile, Tmp("own.pub")), 0);
    crypt_->Call(ct::kAddAccountEntry, "B");
    ASSERT_EQ(crypt_->Call(ct::kImportPublicKeyFromFile, "B", Tmp("own.pub")), 0);
  }
  // Runs even when an assertion in SetUp failed, hence the test of crypt_. Both engines are
  // released before the unused libraries are freed, as a module with live objects cannot be
  // unloaded.
  void TearDown() override {
    StopEngine();
    if (crypt_) crypt_->Call(ct::kTerminate);
    crypt_.reset();
    ole::FreeUnusedLibraries();
    unsetenv("TMPDIR");
  }

  // The engine, with the crypt engine named (or not) in CreateableInstance.
  void StartEngine(const std::string& progId) {
    // The name goes into the registry before the engine object is created, so that its start-up
    // finds it. An empty progId gives an engine without security.
    RegKey key;
    ASSERT_EQ(key.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Security"), 0u);
    ASSERT_EQ(key.SetString("CreateableInstance", progId), 0u);
    ASSERT_TRUE(engine_.CreateDispatch("Tolvex.ediEngine"));
    sink_ = ole::MakeObject<Sink>();
    // The cookie identifies this connection and is needed again by StopEngine to end it.
    ASSERT_EQ(ole::ConnectionAdvise(engine_.get(), kEngineEventsIid, sink_.get(), true, &cookie_), S_OK);
    engine_.Put(kEngineOption, int16_t(1), int16_t(0));
    engine_.Put(kEngineOption, int16_t(2), int16_t(0));
  }
  // May be called twice: a case stops the engine itself and TearDown calls this again, which then
  // returns at once. The sink is disconnected while the engine still exists, and its findings go
  // with it.
  void StopEngine() {
    if (!engine_) return;
    ole::ConnectionUnadvise(engine_.get(), kEngineEventsIid, sink_.get(), true, cookie_);
    engine_.ReleaseDispatch();
    sink_ = nullptr;
  }

  // Opens an interchange for writing and prepares it up to its header, leaving groups and sets to
  // the caller. If the engine gives no object, the empty driver is returned, and Write stops there
  // only because its own calls depend on a valid one.
  DispatchDriver Generate(const std::string& file, const std::string& guide = kGuide) {
    DispatchDriver ic(engine_.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(1)));
    EXPECT_TRUE(ic);
    if (!ic) return ic;
    EXPECT_EQ(ic.Call<int32_t>(kInclude, guide, int16_t(0)), 1);
    EXPECT_EQ(ic.Call<int32_t>(kImport), 1);
    // The cases search the file for texts such as "BFR*", so their searches depend on these
    // separators.
    ic.Put(kElementTerminator, std::string("*"));
    ic.Put(kSegmentTerminator, std::string("~"));
    ic.Put(kCompositeTerminator, std::string(">"));
    // Property 5 is the account whose keys are used and 6 the key container. Read has to give the
    // same account again.
    ic.Put(kProperty, int16_t(5), Variant("B"));
    ic.Put(kProperty, int16_t(6), Variant(kContainer));
    // Only the first pair names its type; the braces after it take theirs from it, so the first
    // entry must keep std::pair.
    for (auto [id, value] : {std::pair{"I06", "SENDERID"}, {"I07", "RECEIVERID"}, {"I08", "261217"}, {"I09", "0304"}})
      EXPECT_EQ(ic.Call<int32_t>(kSetHeaderElement, Variant(id), Variant(value), Variant()), 1) << id;
    return ic;
  }

  // Serves groups and sets alike, because the option numbers agree and only the property ids
  // differ. Option 0 is put to 1 for both; 1 follows authenticate and 2 follows encrypt. The three
  // key names are set even if the form asks for just one of the two.
  static void Secure(DispatchDriver& unit, int32_t options, int32_t keys, const Secured& s) {
    unit.Put(options, int32_t(0), int16_t(1));
    unit.Put(options, int32_t(1), int16_t(s.authenticate ? 1 : 0));
    unit.Put(options, int32_t(2), int16_t(s.encrypt ? 1 : 0));
    unit.Put(keys, std::string("MACKEY"));
    unit.Put(keys + 1, std::string("SESSION"));
    unit.Put(keys + 2, std::string("IV"));
  }

  // One interchange with one group and one 830, secured as asked.
  std::string Write(const Secured& s) {
    // The counter keeps the files of one case apart; the changed copy made later takes its number,
    // so secured_1.x12 goes with broken_1.x12.
    const std::string file = Tmp("secured_" + std::to_string(++files_) + ".x12");
    DispatchDriver ic = Generate(file);
    // If a set is to be secured, its group is a plain one; otherwise the form chooses between the
    // two secured begins. Just one level is secured in each file.
    const int32_t groupBegin =
        !s.group ? kBeginFunctionalGroup : (s.form == 1 ? kBeginSecureFunctionalGroup : kBeginSecureFunctionalGroup2);
    DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(groupBegin, std::string("SS")));
    EXPECT_TRUE(group);
    if (!group) return file;
    // The settings are made before the unit gets its content.
    if (s.group) Secure(group, kGroupOptions, kGroupAuthenticationKey, s);
    for (auto [id, value] : engine::testing::GroupHeaderValues("SS"))
      EXPECT_EQ(group.Call<int32_t>(kGroupSetHeaderElement, Variant(id), Variant(value), Variant()), 1) << id;
    const int32_t setBegin = s.group ? kGroupBeginTransactionset : kGroupBeginSecureTransactionset2;
    DispatchDriver set(group.Call<ComPtr<ole::Dispatch>>(setBegin, std::string("830")));
    EXPECT_TRUE(set);
    if (!set) return file;
    if (!s.group) Secure(set, kSetOptions, kSetAuthenticationKey, s);
    // Position 3 is left out and stays empty, so the plain segment begins "BFR*00*1**DL*A*". The
    // "DL" is what the test later looks for to change a byte.
    for (auto [position, value] :
         {std::pair{1, "00"}, {2, "1"}, {4, "DL"}, {5, "A"}, {6, "19990101"}, {7, "19991231"}, {8, "19990101"}})
      EXPECT_EQ(set.Call<int32_t>(kSetSegmentElement, int16_t(1), Variant("BFR"), Variant(int32_t(position)),
                                  Variant(value), Variant(), int32_t(1)),
                1)
          << position;
    EXPECT_EQ(ic.Call<int32_t>(kCommit), 1);
    EXPECT_EQ(ic.Call<int32_t>(kClose), 1);
    return file;
  }

  // The segments read (tag and kind) and the findings on the way.
  std::vector<std::pair<std::string, int32_t>> Read(const std::string& file) {
    // Drops the findings of the writing, so that Found answers for this read alone.
    sink_->findings.clear();
    std::vector<std::pair<std::string, int32_t>> out;
    try {
      DispatchDriver ic(engine_.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, file, int16_t(0)));
      ic.Put(kProperty, int16_t(5), Variant("B"));
      ic.Call<int32_t>(kInclude, kGuide, int16_t(0));
      ic.Call<int32_t>(kImport);
      // The import already leaves the first segment current, so the first pass must not move on;
      // later passes go on while kMoveNext gives a value other than 0. The end is tested after the
      // segment is stored, so the last one is kept.
      for (bool first = true; first || ic.Call<int32_t>(kMoveNext); first = false) {
        const int32_t kind = ic.Get<int32_t>(kSegmentType);
        DispatchDriver segment(ic.Get<ComPtr<ole::Dispatch>>(kSegment));
        if (!segment) break;
        out.emplace_back(segment.Get<std::string>(kSegId), kind);
        if (ic.Get<int32_t>(kEOF)) break;
      }
      ic.Call<int32_t>(kClose);
    } catch (const ole::DispatchException& e) {
      // An exception ends the reading but not the test: it becomes a finding of severity 3, and
      // the segments read so far are still returned, so a caller can check both.
      sink_->findings.push_back({3, e.code(), e.description()});
    }
    return out;
  }
  // Joins the tags, each followed by a space, and drops one that repeats its predecessor. For "ISA
  // GS " the search starts at index 5, finds the space at 3 and compares "GS "; with one tag
  // nothing is found, and npos + 1 wraps to 0, the start of the string.
  static std::string Tags(const std::vector<std::pair<std::string, int32_t>>& read) {
    std::string s;
    for (const auto& [tag, kind] : read)
      if (s.empty() || s.substr(s.rfind(' ', s.size() - 2) + 1) != tag + " ") s += tag + " ";
    return s;
  }
  // Events may carry the full code or just its low 16 bits, so both match: 0x40003037 is also
  // found as 0x3037, which is 12343. The severity does not matter here.
  bool Found(int32_t code) const {
    for (const Finding& f : sink_->findings)
      if (f.code == code || f.code == (code & 0xFFFF)) return true;
    return false;
  }
  // Text for failure messages, limited to severity 2 and above.
  std::string Findings() const {
    std::string s;
    for (const Finding& f : sink_->findings)
      if (f.severity >= 2) s += std::to_string(f.code) + " " + f.text + "; ";
    return s;
  }

  std::unique_ptr<ct::Engine> crypt_;
  DispatchDriver engine_;
  ComPtr<Sink> sink_;
  uint32_t cookie_ = 0;
  std::string temp_;
  int files_ = 0;
};

class ClientSecuredForms : public ClientSecured, public ::testing::WithParamInterface<Secured> {};

}  // namespace

TEST_P(ClientSecuredForms, AreReadBackAsPlainSegmentsWithTheirMacVerified) {
  const Secured& s = GetParam();
  StartEngine(ct::kProgId);
  const std::string file = Write(s);
  const std::string text = Slurp(file);
  ASSERT_NE(text.find(std::string(s.header) + "*"), std::string::npos) << text << Findings();
  // The BFR must be legible in the file exactly when encryption was not asked for.
  EXPECT_EQ(text.find("BFR*") != std::string::npos, !s.encrypt) << text;
  EXPECT_EQ(FilesIn(temp_), 0u) << "a temporary file is left after writing";

  const auto read = Read(file);
  // The security pair stands directly inside the unit it secures: for a group between GS and GE,
  // for a set between ST and SE. With S4S the expected text is "ISA GS ST S4S BFR S4E SE GE IEA ".
  const std::string h = s.header, t = s.trailer;
  EXPECT_EQ(Tags(read),
            s.group ? "ISA GS " + h + " ST BFR SE " + t + " GE IEA " : "ISA GS ST " + h + " BFR " + t + " SE GE IEA ")
      << Findings();
  // The plain BFR is verified against the guideline as any data segment.
  for (const auto& [tag, kind] : read) {
    if (tag == "BFR") {
      EXPECT_EQ(kind, kKindData);
    }
  }
  EXPECT_FALSE(Found(0x40003037)) << Findings();
  EXPECT_EQ(FilesIn(temp_), 0u) << "a temporary file is left after reading";

  // One byte changed: the verification fails and the plain text is not read.
  if (s.authenticate) {
    std::string changed = text;
    // In an encrypted file the changed byte is the first one after the trailer's tag and
    // separator, in its MAC; in a readable one it is the D of "DL" in the BFR, which the MAC
    // covers.
    const size_t at = s.encrypt ? changed.find(t + "*") + t.size() + 1 : changed.find("DL");
    ASSERT_NE(at, std::string::npos);
    // The replacement must differ from the old byte, so an A becomes B. Both letters are also
    // hexadecimal digits, so a changed MAC stays well formed.
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    const std::string broken = Tmp("broken_" + std::to_string(files_) + ".x12");
    std::ofstream(broken, std::ios::binary) << changed;
    const auto again = Read(broken);
    EXPECT_TRUE(Found(0x40003037)) << Findings();
    for (const auto& [tag, kind] : again) EXPECT_NE(tag, "BFR");
    EXPECT_EQ(FilesIn(temp_), 0u) << "a temporary file is left after a failed read";
  }
}

// The sets appear with S4S alone, as Write begins them in the second form; the groups cover S1S
// for form 1 and S3S for form 2. The three sets take authentication, encryption and then both.
INSTANTIATE_TEST_SUITE_P(
    Forms, ClientSecuredForms,
    ::testing::Values(Secured{false, 2, false, true, "S4S", "S4E"}, Secured{false, 2, true, false, "S4S", "S4E"},
                      Secured{false, 2, true, true, "S4S", "S4E"}, Secured{true, 1, true, true, "S1S", "S1E"},
                      Secured{true, 2, true, true, "S3S", "S3E"}, Secured{true, 1, false, true, "S1S", "S1E"}));

TEST_F(ClientSecured, WithoutACryptEngineSecuredFormsAreRefused) {
  // An encrypted set written while the crypt engine is there.
  StartEngine(ct::kProgId);
  // Encryption without authentication, so that the failure of the later read comes from the
  // decryption and not from a MAC.
  const std::string file = Write(Secured{false, 2, true, false, "S4S", "S4E"});
  StopEngine();

  // With the debug log on, the start-up says security is off.
  RegKey setup;
  ASSERT_EQ(setup.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), 0u);
  ASSERT_EQ(setup.SetString("EnableDebugLogging", "YES"), 0u);
  // Taken before the start, so that the log written by the start-up passes the time test of
  // LogSays.
  const time_t started = time(nullptr);
  StartEngine("");
  // A crypt request: the encrypted section cannot be decrypted.
  const auto read = Read(file);
  EXPECT_TRUE(Found(static_cast<int32_t>(0x80003038u))) << Findings();
  for (const auto& [tag, kind] : read) EXPECT_NE(tag, "BFR");

  // Secured begins of groups and sets: 12442.
  DispatchDriver ic = Generate(Tmp("disabled.x12"));
  // Both secured begins of the interchange and the one of a plain group must be refused with the
  // same code. The plain group in between still opens, so only the secured forms are affected.
  EXPECT_EQ(Raised([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginSecureFunctionalGroup, std::string("SS")); }), 12442);
  DispatchDriver group(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("SS")));
  ASSERT_TRUE(group);
  EXPECT_EQ(Raised([&] { group.Call<ComPtr<ole::Dispatch>>(kGroupBeginSecureTransactionset2, std::string("830")); }),
            12442);
  EXPECT_EQ(Raised([&] { ic.Call<ComPtr<ole::Dispatch>>(kBeginSecureTransactionset, std::string("830")); }), 12442);
  ic.Call<int32_t>(kClose);
  EXPECT_EQ(FilesIn(temp_), 0u);
  StopEngine();
  // The registry is shared by the cases of this suite, so the debug log is switched off again for
  // those that follow.
  setup.SetString("EnableDebugLogging", "NO");
  EXPECT_TRUE(LogSays(started, "No Security object was specified.  Security disabled."));
}

TEST_F(ClientSecured, EdifactSecuredFormsAreRefused) {
  // The crypt engine is present here, so the refusal comes from the standard: 12434 is expected,
  // not the 12442 of an engine without security.
  StartEngine(ct::kProgId);
  DispatchDriver ic(engine_.Call<ComPtr<ole::Dispatch>>(kCreateInterchange, Tmp("secured.edi"), int16_t(1)));
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic.Call<int32_t>(kInclude, kEdifactGuide, int16_t(0)), 1);
  EXPECT_EQ(ic.Call<int32_t>(kImport), 1);
  ic.Put(kElementTerminator, std::string("+"));
  ic.Put(kSegmentTerminator, std::string("'"));
  ic.Put(kCompositeTerminator, std::string(":"));
  // The four begins run on one open interchange, so a refusal must leave it usable for the next.
  // Nothing is committed.
  for (int32_t begin : {kBeginSecureFunctionalGroup, kBeginSecureFunctionalGroup2, kBeginSecureTransactionset,
                        kBeginSecureTransactionset2})
    EXPECT_EQ(Raised([&] { ic.Call<ComPtr<ole::Dispatch>>(begin, std::string("INVOIC")); }), 12434)
        << begin << Findings();
  ic.Call<int32_t>(kClose);
}
