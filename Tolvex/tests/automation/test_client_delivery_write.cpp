// A generate session's extras and delivery as a client writes them through
// ediInterchange: TA1 and TA3 created and filled (the newest only), ISB set,
// all written in their order before the group; a setter before its create
// and the EDIFACT forms refused; a prepared file appended; the written
// interchange sent by FTP, HTTP and mail to local servers under the name of
// each session's file, and a refused send raised.
#include <fstream>
#include <sstream>

#include "DeliveryClient.h"

using namespace delivery;

namespace {

// Drives generate sessions through automation and checks the bytes that come out in the session's
// own file, under the FTP and HTTP roots and in the received mail. Most tests open a session with
// Writing, which imports a guideline and sets the terminators before anything is written, then
// begin a group and end with a send, a close or both. Transfer has to name the protocol before the
// send. Slurp reads the results back as raw bytes, and Segments cuts them up so that order can be
// checked by index.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fills the third argument of the setters called through Set, which these tests have no value for.
const ole::Variant kNone;

// The segments of an X12 text, split at "~".
std::vector<std::string> Segments(const std::string& text) {
  // Only text ended by "~" counts: "A*1~B*2~" gives two segments, while "A*1~B" gives just "A*1".
  // Text without a "~" gives an empty vector, so callers check the size before using back() or an
  // index.
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find('~', from)) != std::string::npos; from = at + 1)
    out.push_back(text.substr(from, at - from));
  return out;
}

class ClientDeliveryWrite : public DeliveryClient {
 protected:
  // A generate session over an imported guideline, its three terminators set.
  DispatchDriver Writing(const std::string& name, const std::string& sef = "/sef/eidx/apo4010x.sef") {
    // The 1 opens the session for writing; the reading session further down passes 0.
    DispatchDriver ic = Create(local_ + "/" + name, 1);
    EXPECT_TRUE(ic);
    // A fatal assertion cannot be used in a function that returns a value, so the empty driver
    // goes back and the caller has to assert on it before use.
    if (!ic) return ic;
    ic.Call<int32_t>(kInclude, kCorpus + sef, int16_t(0));
    ic.Call<int32_t>(kImport);
    // The expected texts in the tests are spelled with these terminators, and Segments splits at
    // the same "~".
    ic.Put(kElementTerminator, std::string("*"));
    ic.Put(kSegmentTerminator, std::string("~"));
    ic.Put(kCompositeTerminator, std::string(">"));
    return ic;
  }
  static int32_t Set(DispatchDriver& ic, int32_t member, const char* key, const char* value) {
    return ic.Call<int32_t>(member, ole::Variant(key), ole::Variant(value), kNone);
  }
  // A TA1 created and filled.
  static void Acknowledge(DispatchDriver& ic, const char* number, const char* date, const char* code) {
    // A failed assertion here leaves only this helper; the calling test goes on and shows the
    // fault in its later checks.
    ASSERT_EQ(ic.Call<int32_t>(kCreateAcknowledgment), 1);
    EXPECT_EQ(Set(ic, kSetAcknowledgmentElement, "I12", number), 1);
    EXPECT_EQ(Set(ic, kSetAcknowledgmentElement, "I08", date), 1);
    EXPECT_EQ(Set(ic, kSetAcknowledgmentElement, "I09", "1200"), 1);
    EXPECT_EQ(Set(ic, kSetAcknowledgmentElement, "I17", code), 1);
    EXPECT_EQ(Set(ic, kSetAcknowledgmentElement, "I18", "000"), 1);
  }
};

}  // namespace

TEST_F(ClientDeliveryWrite, TwoAcknowledgmentsStandInOrderBeforeTheGroup) {
  DispatchDriver ic = Writing("acks.x12");
  ASSERT_TRUE(ic);
  // Before the first create there is no TA1 or TA3 to set: refused, named.
  for (int32_t setter : {kSetAcknowledgmentElement, kSetDeliveryNoticeElement}) {
    // Both setters raise the same code, so the member's name in the description is what tells them
    // apart.
    Raised r = Raise([&] { Set(ic, setter, "I12", "000000001"); });
    EXPECT_EQ(r.code, 12810);
    EXPECT_TRUE(Mentions(r.description, setter == kSetAcknowledgmentElement ? "SetAcknowledgmentElement()"
                                                                            : "SetDeliveryNoticeElement()"))
        << r.description;
  }
  // The two differ in number, date and code, so a swapped or overwritten TA1 shows in the text
  // below.
  Acknowledge(ic, "000000007", "261216", "A");
  Acknowledge(ic, "000000008", "261215", "R");
  // Only the newest takes a later assignment.
  EXPECT_EQ(Set(ic, kSetAcknowledgmentElement, "I17", "E"), 1);
  // Set after both TA1 segments, yet expected ahead of them at index 1: the output order does not
  // follow the order of the calls.
  EXPECT_EQ(Set(ic, kSetGradeOfServiceRequest, "I34", "1"), 1);
  ASSERT_TRUE(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
  ASSERT_EQ(ic.Call<int32_t>(kCommit), 1);
  ASSERT_EQ(ic.Call<int32_t>(kClose), 1) << LastError();

  const std::vector<std::string> segments = Segments(Slurp(local_ + "/acks.x12"));
  // The indexes up to 4 below are unchecked, so a short output has to stop the test here.
  ASSERT_GE(segments.size(), 5u);
  EXPECT_EQ(segments[0].substr(0, 4), "ISA*");
  EXPECT_EQ(segments[1], "ISB*1");
  // The late "E" must not reach this one: it keeps its "A", while the second TA1 reads "E" in
  // place of the "R" it was filled with.
  EXPECT_EQ(segments[2], "TA1*000000007*261216*1200*A*000");
  EXPECT_EQ(segments[3], "TA1*000000008*261215*1200*E*000");
  EXPECT_EQ(segments[4].substr(0, 3), "GS*");
  EXPECT_EQ(segments.back().substr(0, 4), "IEA*");
}

TEST_F(ClientDeliveryWrite, AnEdifactSessionRefusesTheX12Extras) {
  DispatchDriver ic = Create(local_ + "/orders.edi", 1);
  ASSERT_TRUE(ic);
  ic.Call<int32_t>(kInclude, std::string(TOLVEX_TESTDATA "/../Tolvex/tests/read/fixtures/orders_d96a.sef"), int16_t(0));
  ic.Call<int32_t>(kImport);
  ic.Put(kElementTerminator, std::string("+"));
  ic.Put(kSegmentTerminator, std::string("'"));
  ic.Put(kCompositeTerminator, std::string(":"));
  // Pairs each member with the name its refusal has to mention.
  const struct {
    int32_t member;
    const char* name;
  } extras[] = {{kCreateAcknowledgment, "CreateAcknowledgment()"},
                {kCreateDeliveryNotice, "CreateDeliveryNotice()"},
                {kSetAcknowledgmentElement, "SetAcknowledgmentElement()"},
                {kSetDeliveryNoticeElement, "SetDeliveryNoticeElement()"},
                {kSetGradeOfServiceRequest, "SetGradeOfServiceRequest()"},
                {kSetDeferredDeliveryRequest, "SetDeferredDeliveryRequest()"}};
  for (const auto& e : extras) {
    Raised r = Raise([&] {
      // The two creates take no arguments; the other members need a key and a value.
      if (e.member == kCreateAcknowledgment || e.member == kCreateDeliveryNotice)
        ic.Call<int32_t>(e.member);
      else
        Set(ic, e.member, "I12", "1");
    });
    // No TA1 exists here either, yet the code is 12434 and not the 12810 of a setter before its
    // create, so the standard is what decides the refusal.
    EXPECT_EQ(r.code, 12434) << e.name;
    EXPECT_TRUE(Mentions(r.description, e.name)) << r.description;
  }
}

TEST_F(ClientDeliveryWrite, AnAppendedFileGoesIntoTheOutputAsItIs) {
  const std::string prepared = commtest::TestBytes(5000, 9);
  ASSERT_TRUE(commtest::WriteFile(local_ + "/prepared.bin", prepared));
  DispatchDriver ic = Writing("appended.x12");
  ASSERT_TRUE(ic);
  EXPECT_EQ(ic.Call<int32_t>(kAppendFile, local_ + "/prepared.bin"), 1) << LastError();
  // A missing file and an over-long name are refused.
  Raised r = Raise([&] { ic.Call<int32_t>(kAppendFile, local_ + "/missing.bin"); });
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(Mentions(r.description, "missing.bin")) << r.description;
  r = Raise([&] { ic.Call<int32_t>(kAppendFile, std::string(768, 'f')); });
  EXPECT_EQ(r.code, 12792);
  // The session stays usable after both refusals: the group begins, the close succeeds, and
  // neither refused name adds bytes ahead of the ISA.
  ASSERT_TRUE(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
  ASSERT_EQ(ic.Call<int32_t>(kClose), 1) << LastError();
  const std::string out = Slurp(local_ + "/appended.x12");
  // The bytes come first, whole, then the interchange written at the close.
  ASSERT_GT(out.size(), prepared.size());
  // The size check above keeps the second substr in range; a start beyond the end of the string
  // would throw.
  EXPECT_EQ(out.substr(0, prepared.size()), prepared);
  EXPECT_EQ(out.substr(prepared.size(), 4), "ISA*");

  // A reading session appends nothing.
  std::ofstream(local_ + "/in.x12") << "ISA*00*";
  // The temporary stream above is closed at the end of its statement, so the stub is on disk
  // before this opens it. The file to append exists, which leaves the reading mode as the reason
  // for the refusal.
  DispatchDriver reading = Create(local_ + "/in.x12", 0);
  r = Raise([&] { reading.Call<int32_t>(kAppendFile, local_ + "/prepared.bin"); });
  EXPECT_EQ(r.code, 12381);
  EXPECT_TRUE(Mentions(r.description, "AppendFile()")) << r.description;
}

TEST_F(ClientDeliveryWrite, TheWrittenInterchangeIsSentUnderEachSessionsName) {
  // Each case carries the server to send to and the root directory under which the file should
  // then appear.
  struct Case {
    const char* name;
    const char* protocol;
    std::string* root;
    commtest::ServerProcess* server;
  } cases[] = {
      {"po-ftp-1.x12", "FTP", &ftpRoot_, ftp_},
      {"po-ftp-2.x12", "FTP", &ftpRoot_, ftp_},  // a second file: its own name, the first stays
      {"po-http.x12", "HTTP", &httpRoot_, http_},
  };
  // Filled in the order of the cases, so index 0 holds the text of po-ftp-1.x12.
  std::vector<std::string> written;
  for (const Case& c : cases) {
    DispatchDriver ic = Writing(c.name);
    ASSERT_TRUE(ic);
    Acknowledge(ic, "000000007", "261216", "A");
    ASSERT_TRUE(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
    Transfer(ic, c.protocol, kFtpUser, kFtpPassword);
    // Sent with the group still open and before Close. The received text already ends in IEA, so
    // the send itself completes the interchange.
    EXPECT_EQ(ic.Call<int32_t>(kSend, c.server->Address()), 1) << c.name << ": " << LastError();
    const std::string sent = Slurp(*c.root + "/" + c.name);
    EXPECT_EQ(sent.substr(0, 4), "ISA*") << c.name;
    // The leading "~" makes sure that TA1 starts a segment and is not matched inside an element.
    EXPECT_NE(sent.find("~TA1*000000007*"), std::string::npos) << sent;
    ASSERT_FALSE(Segments(sent).empty());
    EXPECT_EQ(Segments(sent).back().substr(0, 4), "IEA*") << sent;
    // Close writes the same interchange to the session's file, once.
    ASSERT_EQ(ic.Call<int32_t>(kClose), 1) << LastError();
    // Comparing the whole text catches a Close that would write a second trailer or leave out a
    // part already sent.
    EXPECT_EQ(Slurp(local_ + "/" + c.name), sent) << c.name;
    written.push_back(sent);
  }
  // Read again after the later sends, to show that the second FTP file did not replace the first.
  EXPECT_EQ(Slurp(ftpRoot_ + "/po-ftp-1.x12"), written[0]);

  // By mail: the written interchange attached under the session's file name.
  DispatchDriver mailed = Writing("po-mail.x12");
  ASSERT_TRUE(mailed);
  ASSERT_TRUE(mailed.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
  Transfer(mailed, "SMTP");
  // Parameter 1 is what arrives as the subject of the message.
  mailed.Put(kSendParam, int16_t(1), ole::Variant("Purchase order"));
  mailed.Put(kSendParam, int16_t(5), ole::Variant(int32_t(0)));
  // The count before the send proves that exactly one message was added; the last entry is then
  // read as the new one.
  const size_t before = Messages().size();
  EXPECT_EQ(mailed.Call<int32_t>(kSend, std::string("partner@example.test")), 1) << LastError();
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_EQ(Slurp(messages.back() + "/subject"), "Purchase order");
  const std::string attached = Slurp(messages.back() + "/attachments/po-mail.x12");
  EXPECT_EQ(attached.substr(0, 4), "ISA*");
  ASSERT_EQ(mailed.Call<int32_t>(kClose), 1) << LastError();
  EXPECT_EQ(Slurp(local_ + "/po-mail.x12"), attached);
}

// In the XML form the root is ended once: by the send, not again by Close.
TEST_F(ClientDeliveryWrite, AnXmlInterchangeSentThenClosedEndsItsRootOnce) {
  DispatchDriver ic = Writing("po.xml");
  ASSERT_TRUE(ic);
  // Switches the output to the XML form, which the leading "<?xml" confirms below.
  ic.Put(kProperty, int16_t(3), ole::Variant(int32_t(2)));
  Acknowledge(ic, "000000007", "261216", "A");
  ASSERT_TRUE(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
  Transfer(ic, "FTP", kFtpUser, kFtpPassword);
  EXPECT_EQ(ic.Call<int32_t>(kSend, ftp_->Address()), 1) << LastError();
  ASSERT_EQ(ic.Call<int32_t>(kClose), 1) << LastError();
  const std::string sent = Slurp(ftpRoot_ + "/po.xml");
  // rfind from position 0 can match only at the very start, so the result is 0 for a leading
  // declaration and npos otherwise.
  EXPECT_EQ(sent.rfind("<?xml", 0), 0u) << sent.substr(0, 60);
  // Only the start of the closing tag is searched for; a second hit after the first would mean the
  // root was ended twice.
  const size_t first = sent.find("</EDI");
  ASSERT_NE(first, std::string::npos) << sent;
  EXPECT_EQ(sent.find("</EDI", first + 1), std::string::npos) << sent;
  EXPECT_NE(sent.find("ID=\"TA1\""), std::string::npos) << sent;
  EXPECT_EQ(Slurp(local_ + "/po.xml"), sent);
}

TEST_F(ClientDeliveryWrite, ARefusedSendOfTheWrittenInterchangeIsRaised) {
  commtest::ClosedPort closed;
  const struct {
    const char* what;
    const char* protocol;
    std::string destination;
    const char* password;
  } cases[] = {
      {"refused login", "FTP", ftp_->Address(), "wrong"},
      {"closed port", "HTTP", "127.0.0.1:" + std::to_string(closed.port()), ""},
  };
  // Runs both cases with the engine option at 1 and at 0, because a refused send has to raise
  // under either setting.
  for (bool breaks : {true, false}) {
    engine.Put(kEngineOption, int16_t(1), int16_t(breaks ? 1 : 0));
    for (const auto& c : cases) {
      // The option and the protocol make the name unique, as in "refused-1-FTP.x12", so neither
      // the description nor the file check can be met by an earlier round.
      const std::string name = std::string("refused-") + (breaks ? "1-" : "0-") + c.protocol + ".x12";
      DispatchDriver ic = Writing(name);
      ASSERT_TRUE(ic);
      ASSERT_TRUE(ic.Call<ComPtr<ole::Dispatch>>(kBeginFunctionalGroup, std::string("PO")));
      Transfer(ic, c.protocol, kFtpUser, c.password);
      Raised r = Raise([&] { ic.Call<int32_t>(kSend, c.destination); });
      // A refused login and a closed port share one code; the description has to name the
      // session's file.
      EXPECT_EQ(r.code, 12360) << c.what << ": " << r.description;
      EXPECT_TRUE(Mentions(r.description, name)) << r.description;
      EXPECT_FALSE(commtest::Exists(ftpRoot_ + "/" + name)) << c.what;
    }
  }
}
