// Sending as a client does it through ediInterchange: the send parameters,
// a reading session's input file sent by FTP, HTTP and mail to local
// servers under its own name, every failed transfer raised (also when the
// engine does not break on errors), and the block a reading session captures.
#include <fstream>
#include <sstream>

#include "DeliveryClient.h"
#include "Tolvex/tests/support/LogFolder.h"

using namespace delivery;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ClientSend : public DeliveryClient {
 protected:
  // A reading session over a file of these bytes (nothing read yet).
  DispatchDriver Reading(const std::string& name, const std::string& bytes) {
    const std::string path = local_ + "/" + name;
    EXPECT_TRUE(commtest::WriteFile(path, bytes));
    return Create(path, 0);
  }
};

}  // namespace

TEST_F(ClientSend, SendParametersHoldTheirValues) {
  DispatchDriver ic = Create(local_ + "/params.x12", 1);
  ASSERT_TRUE(ic);
  const struct {
    int16_t index;
    const char* value;
  } texts[] = {{0, "ftp"}, {1, "Interchange 0001"}, {2, "Body\r\ntext"}, {3, "edi"}, {4, "pa ss:w\xC3\xB6rd"}};
  for (const auto& t : texts) {
    ic.Put(kSendParam, t.index, ole::Variant(t.value));
    ole::Variant v = ic.Get<ole::Variant>(kSendParam, t.index);
    EXPECT_EQ(v.vt(), ole::VT_BSTR) << t.index;
    EXPECT_EQ(v.bstr(), t.value) << t.index;
  }
  // Index 5: a Boolean holding 1 (not -1) for 1, and 0 for anything else.
  const struct {
    ole::Variant set;
    int32_t held;
  } flags[] = {{ole::Variant(int32_t(1)), 1},
               {ole::Variant(int32_t(2)), 0},
               {ole::Variant(int32_t(0)), 0},
               {ole::Variant(int16_t(1)), 1},
               {ole::Variant(int32_t(-1)), 0}};
  for (const auto& f : flags) {
    ic.Put(kSendParam, int16_t(5), f.set);
    ole::Variant v = ic.Get<ole::Variant>(kSendParam, int16_t(5));
    ASSERT_EQ(v.vt(), ole::VT_BOOL) << f.set.ToString();
    ole::Variant number;
    ASSERT_EQ(v.ChangeType(ole::VT_I4, &number), tolvex::S_OK);
    EXPECT_EQ(number.i4(), f.held) << f.set.ToString();
  }
  // A value that is no number is refused with its conversion's code and
  // changes nothing.
  ic.Put(kSendParam, int16_t(5), ole::Variant(int32_t(1)));
  EXPECT_EQ(Raise([&] { ic.Put(kSendParam, int16_t(5), ole::Variant("yes")); }).code, 12241);
  EXPECT_TRUE(ic.Get<ole::Variant>(kSendParam, int16_t(5)).boolVal());
  // Indexes beyond 5 (and below 0) are refused both ways, naming the index.
  for (int16_t index : {int16_t(6), int16_t(-1)}) {
    Raised r = Raise([&] { ic.Get<ole::Variant>(kSendParam, index); });
    EXPECT_EQ(r.code, 12283);
    EXPECT_TRUE(Mentions(r.description, std::to_string(index))) << r.description;
    EXPECT_EQ(Raise([&] { ic.Put(kSendParam, index, ole::Variant("x")); }).code, 12283);
  }
  // The parameters belong to the engine library: another session sees them.
  DispatchDriver other = Create(local_ + "/other.x12", 1);
  ASSERT_TRUE(other);
  EXPECT_EQ(other.Get<ole::Variant>(kSendParam, int16_t(1)).bstr(), "Interchange 0001");
}

TEST_F(ClientSend, AReadingSessionSendsItsInputUnderItsOwnName) {
  const std::string bytes = commtest::TestBytes(40 * 1024 + 7, 21);
  struct Case {
    const char* protocol;
    const char* name;
    std::string* root;
    commtest::ServerProcess* server;
  } cases[] = {
      {"ftp", "first.x12", &ftpRoot_, ftp_},  // lower case: compared in capitals
      {"FTP", "second.x12", &ftpRoot_, ftp_},
      {"HTTP", "third.x12", &httpRoot_, http_},
  };
  for (const Case& c : cases) {
    DispatchDriver ic = Reading(c.name, bytes + c.name);
    ASSERT_TRUE(ic);
    Transfer(ic, c.protocol, kFtpUser, kFtpPassword);
    EXPECT_EQ(ic.Call<int32_t>(kSend, c.server->Address()), 1) << c.name << ": " << LastError();
    // Each send under its own file's name: the second does not overwrite the first.
    EXPECT_EQ(Slurp(*c.root + "/" + c.name), bytes + c.name) << c.name;
  }
  EXPECT_EQ(Slurp(ftpRoot_ + "/first.x12"), bytes + "first.x12");
  // The password never reaches the log of the FTP server's commands.
  EXPECT_EQ(Slurp(ftpRoot_ + ".log").find(kFtpPassword), std::string::npos);
}

TEST_F(ClientSend, AReadingSessionMailsItsInput) {
  const std::string bytes = commtest::TestBytes(3000, 5);
  DispatchDriver ic = Reading("mailed.x12", bytes);
  ASSERT_TRUE(ic);
  Transfer(ic, "smtp");
  ic.Put(kSendParam, int16_t(1), ole::Variant("Interchange 0001"));
  ic.Put(kSendParam, int16_t(2), ole::Variant("Attached.\r\n"));
  ic.Put(kSendParam, int16_t(5), ole::Variant(int32_t(0)));
  const size_t before = Messages().size();
  EXPECT_EQ(ic.Call<int32_t>(kSend, std::string("partner@example.test")), 1) << LastError();
  std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), before + 1);
  const std::string& msg = messages.back();
  EXPECT_EQ(Slurp(msg + "/rcpt_tos"), "partner@example.test");
  EXPECT_EQ(Slurp(msg + "/subject"), "Interchange 0001");
  EXPECT_EQ(Slurp(msg + "/body"), "Attached.\r\n");
  EXPECT_EQ(Slurp(msg + "/attachments/mailed.x12"), bytes);

  // With the no-attachment flag the mail goes without the file.
  ic.Put(kSendParam, int16_t(5), ole::Variant(int32_t(1)));
  EXPECT_EQ(ic.Call<int32_t>(kSend, std::string("partner@example.test")), 1) << LastError();
  messages = Messages();
  ASSERT_EQ(messages.size(), before + 2);
  EXPECT_TRUE(commtest::ListDir(messages.back() + "/attachments").empty());
  ic.Put(kSendParam, int16_t(5), ole::Variant(int32_t(0)));
}

TEST_F(ClientSend, AFailedTransferIsRaisedNeverSuccess) {
  commtest::ClosedPort closed;
  const std::string closedAddress = "127.0.0.1:" + std::to_string(closed.port());
  struct Case {
    const char* what;
    const char* protocol;
    std::string destination;
    const char* password;
    int code;
  } cases[] = {
      {"refused FTP login", "FTP", ftp_->Address(), "wrong", 12360},
      {"closed FTP port", "FTP", closedAddress, kFtpPassword, 12360},
      {"closed HTTP port", "HTTP", closedAddress, "", 12360},
      {"refused recipient", "SMTP", "rejected@example.test", "", 12360},
      {"no FTP server", "FTP", "", kFtpPassword, 12398},
      {"no mail address", "SMTP", "", "", 12393},
      {"unknown protocol", "sftp", ftp_->Address(), kFtpPassword, 12375},
  };
  engine.Put(kEngineOption, int16_t(0), int16_t(1));  // debug log beside the library
  for (bool breaks : {true, false}) {
    engine.Put(kEngineOption, int16_t(1), int16_t(breaks ? 1 : 0));
    for (const Case& c : cases) {
      const std::string name = std::string("failed-") + (breaks ? "1-" : "0-") + c.protocol + ".x12";
      DispatchDriver ic = Reading(name, "ISA*00*");
      ASSERT_TRUE(ic);
      Transfer(ic, c.protocol, kFtpUser, c.password);
      Raised r = Raise([&] { ic.Call<int32_t>(kSend, c.destination); });
      EXPECT_EQ(r.code, c.code) << c.what << " (break " << breaks << "): " << r.description;
      EXPECT_FALSE(commtest::Exists(ftpRoot_ + "/" + name)) << c.what;
      // No error text carries the password.
      EXPECT_FALSE(Mentions(r.description, kFtpPassword)) << r.description;
      EXPECT_FALSE(Mentions(LastError(), kFtpPassword)) << LastError();
    }
  }
  EXPECT_TRUE(Mentions(Raise([&] {
                         DispatchDriver ic = Reading("named.x12", "ISA");
                         Transfer(ic, "SFTP");
                         ic.Call<int32_t>(kSend, ftp_->Address());
                       }).description,
                       "SFTP"));
  // Nor does the debug log.
  const std::string log = Slurp(tolvex::clienttest::EngineLogFolder() + "/Tolvex1.LOG");
  EXPECT_TRUE(Mentions(log, "Send() called")) << log.size();
  EXPECT_FALSE(Mentions(log, kFtpPassword));
}

TEST_F(ClientSend, AClosedReadingSessionHasNothingToSend) {
  DispatchDriver ic = Reading("closed.x12", "ISA*00*");
  ASSERT_TRUE(ic);
  ASSERT_EQ(ic.Call<int32_t>(kClose), 1);
  Transfer(ic, "FTP", kFtpUser, kFtpPassword);
  Raised r = Raise([&] { ic.Call<int32_t>(kSend, ftp_->Address()); });
  EXPECT_EQ(r.code, 12791);
  EXPECT_TRUE(Mentions(r.description, "Send()")) << r.description;
  // An over-long destination is refused before anything is sent.
  DispatchDriver open = Reading("long.x12", "ISA*00*");
  r = Raise([&] { open.Call<int32_t>(kSend, std::string(512, 'a')); });
  EXPECT_EQ(r.code, 12792);
  EXPECT_TRUE(Mentions(r.description, "511")) << r.description;
}

TEST_F(ClientSend, TheCapturedBlockIsTheCaptureFile) {
  const std::string input = kCorpus + "/edi/x12/simple810.edi";
  const std::string bytes = Slurp(input);
  DispatchDriver ic = Create(input, 0);
  ASSERT_TRUE(ic);
  // Before a reader is open nothing is captured, and that is no failure.
  EXPECT_EQ(ic.Call<int32_t>(kCaptureBlock, int32_t(10)), 1);
  EXPECT_EQ(ic.Get<ole::Variant>(kProperty, int16_t(2)).bstr(), "");
  ic.Call<int32_t>(kInclude, kCorpus + "/sef/eidx/ain4010x.sef", int16_t(0));
  ASSERT_EQ(ic.Call<int32_t>(kImport), 1);
  ASSERT_EQ(ic.Call<int32_t>(kMoveNext), 1);  // GS
  EXPECT_EQ(ic.Call<int32_t>(kCaptureBlock, int32_t(12)), 1);
  const std::string file = ic.Get<ole::Variant>(kProperty, int16_t(2)).bstr();
  ASSERT_FALSE(file.empty());
  const std::string captured = Slurp(file);
  ASSERT_EQ(captured.size(), 12u);
  // The twelve bytes that follow the group header in the input.
  const size_t gs = bytes.find("GS*");
  ASSERT_NE(gs, std::string::npos);
  const size_t at = bytes.find(captured, gs);
  EXPECT_NE(at, std::string::npos) << captured;
  EXPECT_LT(at, bytes.find("ST*", gs) + 1) << captured;
  // A block longer than what remains takes the rest: the end of the input, no failure.
  EXPECT_EQ(ic.Call<int32_t>(kCaptureBlock, int32_t(1 << 20)), 1) << LastError();
  const std::string rest = ic.Get<ole::Variant>(kProperty, int16_t(2)).bstr();
  ASSERT_NE(rest, file);
  EXPECT_EQ(Slurp(rest), bytes.substr(at + captured.size()).substr(0, Slurp(rest).size()));
  EXPECT_EQ(bytes.substr(bytes.size() - 10), Slurp(rest).substr(Slurp(rest).size() - 10));
  std::remove(rest.c_str());
  // The capture file cannot be set.
  EXPECT_EQ(Raise([&] { ic.Put(kProperty, int16_t(2), ole::Variant("x")); }).code, 12287);
  std::remove(file.c_str());
}
