// The temporary compound file: named in-memory streams and injected failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ole/storage.h"

using namespace tolvex;
using namespace tolvex::ole;

namespace {

constexpr uint32_t kDocMode = STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr uint32_t kStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
// Pins the combined bits at compile time: 0x1000 for create, 0x10 for exclusive sharing and 0x2
// for read and write, with 0x04000000 for delete on release added in the document mode.
static_assert(kDocMode == 0x04001012 && kStreamMode == 0x1012);

// Returns the whole contents from the start and leaves the position at the end, so a caller that
// goes on at some other place has to seek afterwards.
std::string ReadAll(Stream* s) {
  s->Seek(0, STREAM_SEEK_SET);
  std::string out;
  // Small on purpose of the loop: ten bytes come as 7 and then 3, and the short read ends it.
  // Contents of exactly 7 bytes take one more read, which returns 0.
  char buf[7];
  uint32_t n = 0;
  do {
    EXPECT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
    out.append(buf, n);
  } while (n == sizeof buf);
  return out;
}

// Writes at the current position and hands the code back, so callers can expect failures too. The
// byte count is checked only after a success.
HResult Put(Stream* s, const std::string& text) {
  uint32_t written = 0;
  HResult hr = s->Write(text.data(), static_cast<uint32_t>(text.size()), &written);
  if (Succeeded(hr)) {
    EXPECT_EQ(written, text.size());
  }
  return hr;
}

class OleStorage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(StgCreateDocfile(nullptr, kDocMode, &stg_), S_OK); }
  // Injected failures belong to no storage object, so they are cleared after each test; one left
  // unused would otherwise hit a later test.
  void TearDown() override { ClearStorageFailures(); }
  ComPtr<Storage> stg_;
};

}  // namespace

TEST_F(OleStorage, StreamsReadWriteSeekAndGrow) {
  ComPtr<Stream> s;
  ASSERT_EQ(stg_->CreateStream("e~m1", kStreamMode, &s), S_OK);
  EXPECT_EQ(s->name(), "e~m1");
  ASSERT_EQ(Put(s.get(), "ISA*00*"), S_OK);
  ASSERT_EQ(Put(s.get(), "ZZ~"), S_OK);
  EXPECT_EQ(ReadAll(s.get()), "ISA*00*ZZ~");
  uint64_t pos = 0;
  // Ten bytes are stored, so three back from the end is position 7, where "ZZ" begins. The two
  // bytes written next replace it and leave the "~" at 9.
  ASSERT_EQ(s->Seek(-3, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 7u);
  ASSERT_EQ(Put(s.get(), "AB"), S_OK);  // overwrites in place
  EXPECT_EQ(ReadAll(s.get()), "ISA*00*AB~");
  // The size is 10, so bytes 10 and 11 become zeros and "!" lands at 12, 13 bytes in all. The
  // expected string states its length because a plain literal would be cut at the first zero.
  ASSERT_EQ(s->Seek(12, STREAM_SEEK_SET), S_OK);  // past the end: the gap is zeros
  ASSERT_EQ(Put(s.get(), "!"), S_OK);
  EXPECT_EQ(ReadAll(s.get()), std::string("ISA*00*AB~\0\0!", 13));
  // Starts at 99 to prove that a read at the end sets the count to 0. Such a read succeeds, and
  // ReadAll depends on that for contents that fill its last buffer exactly.
  uint32_t n = 99;
  char c;
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_END), S_OK);
  EXPECT_EQ(s->Read(&c, 1, &n), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(0, 7), STG_E_INVALIDFUNCTION);
  ASSERT_EQ(s->SetSize(3), S_OK);
  EXPECT_EQ(ReadAll(s.get()), "ISA");
  uint64_t size = 0;
  ASSERT_EQ(s->Size(&size), S_OK);
  EXPECT_EQ(size, 3u);
}

TEST_F(OleStorage, NamesAndOpenRules) {
  ComPtr<Stream> a, b;
  ASSERT_EQ(stg_->CreateStream("e~g2", kStreamMode, &a), S_OK);
  EXPECT_EQ(stg_->CreateStream("E~G2", kStreamMode, &b), STG_E_ACCESSDENIED);  // open: names ignore case
  // Without STGM_CREATE the existing name is reported, even though the element is open as well;
  // with the flag, one line up, it is the open element that causes the refusal.
  EXPECT_EQ(stg_->CreateStream("e~g2", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &b), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(stg_->OpenStream("e~g2", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &b), STG_E_ACCESSDENIED);
  EXPECT_EQ(stg_->CreateStream("x", STGM_CREATE | STGM_READWRITE, &b), STG_E_INVALIDFLAG);  // not exclusive
  // An empty name, the four forbidden characters, and a name of 32 characters, one more than the
  // 31 that a compound file allows.
  for (const char* bad : {"", "a/b", "a\\b", "a:b", "a!b", "12345678901234567890123456789012"})
    EXPECT_EQ(stg_->CreateStream(bad, kStreamMode, &b), STG_E_INVALIDNAME) << bad;
  EXPECT_EQ(stg_->OpenStream("nothing", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &b), STG_E_FILENOTFOUND);
  ASSERT_EQ(Put(a.get(), "kept"), S_OK);
  // Dropping the only stream closes the element but keeps its data, so it can now be opened again.
  a = nullptr;
  ASSERT_EQ(stg_->OpenStream("E~G2", STGM_SHARE_EXCLUSIVE | STGM_READ, &b), S_OK);
  EXPECT_EQ(ReadAll(b.get()), "kept");
  EXPECT_EQ(Put(b.get(), "no"), STG_E_ACCESSDENIED);  // opened for reading
  b = nullptr;
  // STGM_CREATE over a closed element replaces it with an empty one
  ASSERT_EQ(stg_->CreateStream("e~g2", kStreamMode, &a), S_OK);
  EXPECT_EQ(ReadAll(a.get()), "");
  ASSERT_EQ(stg_->CreateStream("e~t3", kStreamMode, &b), S_OK);
  EXPECT_EQ(stg_->ElementNames(), (std::vector<std::string>{"e~g2", "e~t3"}));
  // The mode is the one that succeeds in SetUp; the file name alone causes the refusal.
  EXPECT_EQ(StgCreateDocfile("named.stg", kDocMode, &stg_), STG_E_INVALIDNAME);
  ComPtr<Storage> ro;
  EXPECT_EQ(StgCreateDocfile(nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, &ro), STG_E_INVALIDFLAG);
}

TEST_F(OleStorage, CopyToAndCloneShareTheData) {
  ComPtr<Stream> a, b, clone;
  ASSERT_EQ(stg_->CreateStream("e~t1", kStreamMode, &a), S_OK);
  ASSERT_EQ(stg_->CreateStream("e~u2", kStreamMode, &b), S_OK);
  ASSERT_EQ(Put(a.get(), "ST*850*0001~BEG~"), S_OK);
  ASSERT_EQ(Put(b.get(), "head:"), S_OK);
  ASSERT_EQ(a->Seek(0, STREAM_SEEK_SET), S_OK);
  uint64_t read = 0, written = 0;
  // The source holds 16 bytes. Copying 12 leaves 4, which is why the request for 1000 reads 4 and
  // still succeeds.
  ASSERT_EQ(a->CopyTo(b.get(), 12, &read, &written), S_OK);
  EXPECT_EQ(read, 12u);
  EXPECT_EQ(written, 12u);
  ASSERT_EQ(a->CopyTo(b.get(), 1000, &read, &written), S_OK);  // only what is left
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(ReadAll(b.get()), "head:ST*850*0001~BEG~");
  ASSERT_EQ(a->CopyTo(b.get(), 10, &read, &written), S_OK);  // at the end: nothing
  EXPECT_EQ(read, 0u);

  // Position 3 is the start of "850". The clone takes over that position, reads three bytes to
  // reach 6, and its "X" then replaces the "*" there.
  ASSERT_EQ(a->Seek(3, STREAM_SEEK_SET), S_OK);
  ASSERT_EQ(a->Clone(&clone), S_OK);
  char buf[4] = {};
  uint32_t n = 0;
  ASSERT_EQ(clone->Read(buf, 3, &n), S_OK);  // its own position, copied from the source
  EXPECT_EQ(std::string(buf, n), "850");
  ASSERT_EQ(Put(clone.get(), "X"), S_OK);
  EXPECT_EQ(ReadAll(a.get()), "ST*850X0001~BEG~");  // same data
  EXPECT_EQ(stg_->OpenStream("e~t1", STGM_SHARE_EXCLUSIVE | STGM_READ, &b), STG_E_ACCESSDENIED);
  a = nullptr;  // the clone keeps the element open
  EXPECT_EQ(stg_->OpenStream("e~t1", STGM_SHARE_EXCLUSIVE | STGM_READ, &b), STG_E_ACCESSDENIED);
  // copying a stream into itself through its clone
  ASSERT_EQ(clone->Seek(0, STREAM_SEEK_SET), S_OK);
  ComPtr<Stream> tail;
  ASSERT_EQ(clone->Clone(&tail), S_OK);
  ASSERT_EQ(tail->Seek(0, STREAM_SEEK_END), S_OK);
  // Reader and writer stand at different places in the same data: "ST" is read from the start and
  // appended at the end, so the stream grows while it is its own source.
  ASSERT_EQ(clone->CopyTo(tail.get(), 2, &read, &written), S_OK);
  EXPECT_EQ(ReadAll(clone.get()), "ST*850X0001~BEG~ST");
}

TEST_F(OleStorage, CopyToLandsAtTheTargetsPosition) {
  // From another element: over the target's bytes, at its end, or past it
  // (the gap zero-filled); the target stands after what was copied.
  struct Case {
    int64_t at;
    uint64_t count;
    std::string expected;
    // Where the target must stand afterwards: at plus the bytes really copied. With at 2 and count
    // 6 just 5 bytes exist, giving 7. The last case copies nothing from position 7, yet the target
    // still grows to 7 bytes with two zeros.
    uint64_t position;
  };
  const Case cases[] = {
      {0, 3, std::string("ABCde"), 3},          {2, 3, std::string("abABC"), 5},
      {2, 6, std::string("abABCDE"), 7},        {5, 5, std::string("abcdeABCDE"), 10},
      {7, 2, std::string("abcde\0\0AB", 9), 9}, {7, 0, std::string("abcde\0\0", 7), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    ComPtr<Stream> from, to;
    ASSERT_EQ(stg_->CreateStream("e~f1", kStreamMode, &from), S_OK);
    ASSERT_EQ(stg_->CreateStream("e~t2", kStreamMode, &to), S_OK);
    ASSERT_EQ(Put(from.get(), "ABCDE"), S_OK);
    ASSERT_EQ(Put(to.get(), "abcde"), S_OK);
    // Put left the source at its end, and copying starts at the current position, so without this
    // seek nothing would be copied.
    ASSERT_EQ(from->Seek(0, STREAM_SEEK_SET), S_OK);
    ASSERT_EQ(to->Seek(c.at, STREAM_SEEK_SET), S_OK);
    uint64_t read = 0, written = 0, position = 0;
    ASSERT_EQ(from->CopyTo(to.get(), c.count, &read, &written), S_OK);
    EXPECT_EQ(read, std::min<uint64_t>(c.count, 5));
    EXPECT_EQ(written, read);
    // A move by 0 from the current place reports the position. It has to come before ReadAll,
    // which moves it.
    ASSERT_EQ(to->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(ReadAll(to.get()), c.expected);
    from = nullptr;
    to = nullptr;
    // Frees both names, so the next case starts on new elements.
    ASSERT_EQ(stg_->DestroyElement("e~f1"), S_OK);
    ASSERT_EQ(stg_->DestroyElement("e~t2"), S_OK);
  }
}

TEST_F(OleStorage, ADetachedElementComesBackUnderANewNameEmptied) {
  ComPtr<Stream> s, other;
  ASSERT_EQ(stg_->CreateStream("e~t1", kStreamMode, &s), S_OK);
  ASSERT_EQ(stg_->CreateStream("e~u2", kStreamMode, &other), S_OK);
  ASSERT_EQ(Put(s.get(), "ST*850~"), S_OK);
  EXPECT_EQ(stg_->AttachStream(*s, "e~x3"), STG_E_INVALIDFUNCTION);  // not detached
  ASSERT_EQ(stg_->DetachElement("E~T1"), S_OK);
  EXPECT_FALSE(stg_->HasElement("e~t1"));
  // The detached element is gone from the list although its stream is still held; e~u2 is
  // unaffected.
  EXPECT_EQ(stg_->ElementNames(), std::vector<std::string>{"e~u2"});
  EXPECT_EQ(stg_->DetachElement("e~t1"), STG_E_FILENOTFOUND);
  EXPECT_EQ(ReadAll(s.get()), "ST*850~");                            // still usable
  EXPECT_EQ(stg_->CreateStream("e~t1", kStreamMode, &other), S_OK);  // the name is free
  struct Case {
    const char* name;
    HResult expected;
  };
  // The first name was taken again by the element just created, the second differs from e~u2 only
  // in case, and the third holds a forbidden character. None of the refusals uses the stream up:
  // it is attached further down.
  const Case cases[] = {
      {"e~t1", STG_E_FILEALREADYEXISTS}, {"E~U2", STG_E_FILEALREADYEXISTS}, {"e:x", STG_E_INVALIDNAME}};
  for (const Case& c : cases) EXPECT_EQ(stg_->AttachStream(*s, c.name), c.expected) << c.name;
  // Attaching answers to the failure set for CreateStream. The failure is spent by one call, so
  // the same attachment succeeds on the next line.
  InjectStorageFailure(StorageOp::CreateStream, STG_E_INSUFFICIENTMEMORY);
  EXPECT_EQ(stg_->AttachStream(*s, "e~x3"), STG_E_INSUFFICIENTMEMORY);
  ASSERT_EQ(stg_->AttachStream(*s, "e~x3"), S_OK);
  EXPECT_EQ(s->name(), "e~x3");
  // Creation order, with the returning element counted as new: e~x3 comes last although its stream
  // is the oldest.
  EXPECT_EQ(stg_->ElementNames(), (std::vector<std::string>{"e~u2", "e~t1", "e~x3"}));
  // Both start at 1 so that the zeros must come from the calls. Before the attachment the stream
  // held 7 bytes and stood at its end.
  uint64_t size = 1, position = 1;
  ASSERT_EQ(s->Size(&size), S_OK);
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(position, 0u);
  ASSERT_EQ(Put(s.get(), "SE~"), S_OK);
  EXPECT_EQ(ReadAll(s.get()), "SE~");
  EXPECT_EQ(stg_->AttachStream(*s, "e~y4"), STG_E_INVALIDFUNCTION);  // attached again
  // Back in the storage: destroyed as any other.
  ASSERT_EQ(stg_->DestroyElement("e~x3"), S_OK);
  EXPECT_EQ(s->Size(&size), STG_E_REVERTED);
  // Being reverted is final: a stream whose element was destroyed cannot be attached again, unlike
  // a detached one.
  EXPECT_EQ(stg_->AttachStream(*s, "e~y4"), STG_E_REVERTED);
}

// Removed elements leave their nodes to the next elements filed: names,
// order and lookups stay as with nodes made anew, past the nodes kept too.
TEST_F(OleStorage, ElementsFiledAfterManyRemovedKeepTheirNamesAndOrder) {
  // Holds the streams of all rounds, so those of removed elements are still alive while later
  // rounds file new elements.
  std::vector<ComPtr<Stream>> open;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
      const std::string name = "E~r" + std::to_string(round) + "n" + std::to_string(i);
      ComPtr<Stream> s;
      ASSERT_EQ(stg_->CreateStream(name, kStreamMode, &s), S_OK) << name;
      ASSERT_EQ(Put(s.get(), name), S_OK);
      names.push_back(name);
      open.push_back(s);
    }
    EXPECT_EQ(stg_->ElementNames(), names);
    ComPtr<Stream> taken;
    EXPECT_EQ(stg_->CreateStream(names[3], STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &taken), STG_E_FILEALREADYEXISTS);
    for (const std::string& name : names) EXPECT_TRUE(stg_->HasElement(name)) << name;
    // Every other one destroyed, the rest detached and put back under new names.
    for (size_t i = 0; i < names.size(); ++i)
      ASSERT_EQ(i % 2 ? stg_->DestroyElement(names[i]) : stg_->DetachElement(names[i]), S_OK) << names[i];
    EXPECT_TRUE(stg_->ElementNames().empty());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_FALSE(stg_->HasElement(names[i])) << names[i];
    // Index in open of this round's first stream: in the second round open holds 40 streams and
    // names 20, so it is 20.
    const size_t first = open.size() - names.size();
    std::vector<std::string> back;
    for (size_t i = 0; i < names.size(); i += 2) {
      const std::string name = "e~b" + std::to_string(round) + "n" + std::to_string(i);
      ASSERT_EQ(stg_->AttachStream(*open[first + i], name), S_OK) << name;
      // The odd neighbour was destroyed. It is refused as reverted even though the name is now
      // taken too, so the stream's state is reported ahead of the name clash.
      EXPECT_EQ(stg_->AttachStream(*open[first + i + 1], name), STG_E_REVERTED);
      back.push_back(name);
    }
    // Two reasons to refuse, an attached stream and a name in use in other letter case; the
    // expected code is the one for the attached stream.
    EXPECT_EQ(stg_->AttachStream(*open[first + 2], "E~B" + std::to_string(round) + "N0"), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stg_->ElementNames(), back);
    for (const std::string& name : back) EXPECT_TRUE(stg_->HasElement(name)) << name;
    EXPECT_EQ(ReadAll(open[first].get()), "");  // emptied
    // Empties the storage, since the next round compares the complete list of names with its own.
    for (const std::string& name : back) ASSERT_EQ(stg_->DestroyElement(name), S_OK) << name;
  }
}

TEST_F(OleStorage, DestroyingAnElementRevertsItsStreams) {
  ComPtr<Stream> s, clone;
  ASSERT_EQ(stg_->CreateStream("e~s4", kStreamMode, &s), S_OK);
  ASSERT_EQ(s->Clone(&clone), S_OK);
  // Destroying works while streams are open, and the clone is reverted along with the stream it
  // came from.
  ASSERT_EQ(stg_->DestroyElement("E~S4"), S_OK);
  EXPECT_FALSE(stg_->HasElement("e~s4"));
  EXPECT_EQ(Put(s.get(), "x"), STG_E_REVERTED);
  char c;
  uint32_t n = 0;
  EXPECT_EQ(clone->Read(&c, 1, &n), STG_E_REVERTED);
  EXPECT_EQ(stg_->DestroyElement("e~s4"), STG_E_FILENOTFOUND);
  // the name can be used again
  ComPtr<Stream> again;
  // Created without STGM_CREATE, so this would fail with STG_E_FILEALREADYEXISTS if anything of
  // the destroyed element remained under the name.
  ASSERT_EQ(stg_->CreateStream("e~s4", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &again), S_OK);
  // releasing the storage reverts what is still open, without harm
  stg_ = nullptr;
  EXPECT_EQ(Put(again.get(), "x"), STG_E_REVERTED);
  uint64_t size = 1;
  EXPECT_EQ(again->Size(&size), STG_E_REVERTED);
}

TEST_F(OleStorage, InjectedFailures) {
  ComPtr<Stream> s, t;
  ASSERT_EQ(stg_->CreateStream("e~m1", kStreamMode, &s), S_OK);
  ASSERT_EQ(stg_->CreateStream("e~m2", kStreamMode, &t), S_OK);

  // Skipping one call and failing one makes the second of the next three writes fail.
  InjectStorageFailure(StorageOp::Write, STG_E_MEDIUMFULL, /*skip*/ 1, /*times*/ 1);
  EXPECT_EQ(Put(s.get(), "ok"), S_OK);
  EXPECT_EQ(Put(s.get(), "fails"), STG_E_MEDIUMFULL);
  EXPECT_EQ(Put(s.get(), "ok again"), S_OK);
  // The two good writes adjoin, so the failed one changed neither the data nor the position.
  EXPECT_EQ(ReadAll(s.get()), "okok again");  // the failed write left nothing

  // A times value of 0 means that calls go on failing until ClearStorageFailures.
  InjectStorageFailure(StorageOp::CopyTo, STG_E_READFAULT, 0, 0);  // every call
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET), S_OK);
  // Starts at 7 to show that a failed copy still sets the count to 0. The written count may be
  // null.
  uint64_t read = 7;
  EXPECT_EQ(s->CopyTo(t.get(), 4, &read, nullptr), STG_E_READFAULT);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(s->CopyTo(t.get(), 4, &read, nullptr), STG_E_READFAULT);
  ClearStorageFailures();
  EXPECT_EQ(s->CopyTo(t.get(), 4, &read, nullptr), S_OK);

  struct Case {
    StorageOp op;
    HResult code;
  };
  for (const Case& c :
       {Case{StorageOp::Seek, STG_E_INVALIDFUNCTION}, Case{StorageOp::Read, STG_E_READFAULT},
        Case{StorageOp::Clone, STG_E_INSUFFICIENTMEMORY}, Case{StorageOp::CreateStream, STG_E_INSUFFICIENTMEMORY},
        Case{StorageOp::DestroyElement, STG_E_ACCESSDENIED},
        Case{StorageOp::CreateDocfile, STG_E_INSUFFICIENTMEMORY}}) {
    // Without skip and times the failure hits the next call of that kind and is then used up, so
    // one case does not disturb the next.
    InjectStorageFailure(c.op, c.code);
    ComPtr<Stream> out;
    ComPtr<Storage> other;
    char buf[2];
    uint32_t n = 0;
    HResult hr = S_OK;
    switch (c.op) {
      case StorageOp::Seek: hr = s->Seek(0, STREAM_SEEK_SET); break;
      case StorageOp::Read: hr = s->Read(buf, 2, &n); break;
      case StorageOp::Clone: hr = s->Clone(&out); break;
      case StorageOp::CreateStream: hr = stg_->CreateStream("e~x9", kStreamMode, &out); break;
      case StorageOp::DestroyElement: hr = stg_->DestroyElement("e~m2"); break;
      case StorageOp::CreateDocfile: hr = StgCreateDocfile(nullptr, kDocMode, &other); break;
      default: break;
    }
    EXPECT_EQ(hr, c.code) << static_cast<int>(c.op);
    // A failed call must leave its output pointer empty; for the operations without one these
    // checks hold trivially.
    EXPECT_FALSE(out);
    EXPECT_FALSE(other);
  }
  // The refused removal kept its element, and the refused creation left none behind.
  EXPECT_TRUE(stg_->HasElement("e~m2"));
  EXPECT_FALSE(stg_->HasElement("e~x9"));
  EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET), S_OK);  // one failure each, then normal again
}

// Elements put back unfiled (their names filed at the next look-up) answer
// every later call as elements put back filed do: names, creation order,
// look-ups, refusals, removals before and after a look-up, injected failures.
TEST_F(OleStorage, ElementsPutBackUnfiledAnswerAsFiledOnes) {
  // Plays one fixed script and returns a log of the codes, names and contents it saw. The flag
  // changes nothing but the attach call, so any difference between two logs comes from filing
  // late.
  auto run = [](bool unfiled) {
    ComPtr<Storage> stg;
    EXPECT_EQ(StgCreateDocfile(nullptr, kDocMode, &stg), S_OK);
    std::vector<std::string> log;
    auto note = [&log](const std::string& what, HResult hr) { log.push_back(what + "=" + std::to_string(hr)); };
    auto names = [&] {
      std::string all;
      for (const std::string& n : stg->ElementNames()) all += n + ",";
      log.push_back(all);
    };
    std::vector<ComPtr<Stream>> open(20);
    std::vector<std::string> named(open.size());
    for (size_t i = 0; i < open.size(); ++i) {
      named[i] = "e~a" + std::to_string(i);
      note("create", stg->CreateStream(named[i], kStreamMode, &open[i]));
      note("put", Put(open[i].get(), named[i]));
    }
    for (int round = 0; round < 3; ++round) {
      // From the second round on the streams are not all alike: number 9 was destroyed in the
      // round before. The codes are logged and not asserted, as what counts is that both runs
      // agree.
      for (size_t i = 0; i < open.size(); ++i) note("detach " + named[i], stg->DetachStream(*open[i], named[i]));
      names();
      for (size_t i = 0; i < open.size(); ++i) {
        // A new name in each round, so a look-up that still found an entry of an earlier round
        // would show in the log.
        named[i] = "e~k" + std::to_string(round) + "x" + std::to_string(i);
        note("attach " + named[i],
             unfiled ? stg->AttachStreamUnfiled(*open[i], named[i]) : stg->AttachStream(*open[i], named[i]));
        note("put", Put(open[i].get(), named[i]));
      }
      // Some leave before any look-up, one under a name not its own.
      note("detach 3", stg->DetachStream(*open[3], named[3]));
      // The stream and the name belong to different elements. The script does not state the
      // expected code; the two runs just have to treat the mismatch alike.
      note("detach 5 as 6", stg->DetachStream(*open[5], named[6]));
      // Detaching a stream answers to the failure set for DestroyElement. Number 7 is the next
      // call of that kind and uses it up.
      InjectStorageFailure(StorageOp::DestroyElement, STG_E_INSUFFICIENTMEMORY);
      note("detach 7 failing", stg->DetachStream(*open[7], named[7]));
      names();
      ComPtr<Stream> other;
      note("open 2", stg->OpenStream(named[2], STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &other));
      note("create 4", stg->CreateStream(named[4], STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &other));
      note("has 8", stg->HasElement("E~K" + std::to_string(round) + "X8") ? 1 : 0);
      note("has 3", stg->HasElement(named[3]) ? 1 : 0);
      note("destroy 9", stg->DestroyElement(named[9]));
      uint64_t size = 0;
      // Asks through the stream and not the storage, so it shows whether destroying an element
      // that was put back unfiled also reaches its open stream.
      note("size 9", open[9]->Size(&size));
      log.push_back(ReadAll(open[10].get()));
      // After the look-ups, the rest as filed ones.
      note("detach 11", stg->DetachStream(*open[11], named[11]));
      // Number 3 already left before the look-ups, so this repeats a removal once the other names
      // have been looked up.
      note("detach 3 again", stg->DetachStream(*open[3], named[3]));
      names();
      // Streams of this round out of the storage come back in the next one
      // (a destroyed one stays reverted there).
      for (size_t i : {3u, 5u, 11u}) note("attach back", stg->AttachStream(*open[i], named[i]));
    }
    names();
    return log;
  };
  // The run with ordinary attachments is the reference for the unfiled one.
  const std::vector<std::string> filed = run(false);
  EXPECT_EQ(run(true), filed);
  // Guards against two equal but nearly empty logs. A full run gives 275 entries: 40 from the
  // setup, 78 from each of the three rounds and one final list.
  EXPECT_GT(filed.size(), 200u);
}
