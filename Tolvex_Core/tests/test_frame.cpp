// The frame: reports and log lines into the engine, the system-error line,
// the services binding and temporary file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Tolvex_Core/Manager.h"
#include "host.h"
#include "platform/module/module.h"
#include "testutil.h"

using namespace tolvex::core;
using namespace core_test;

namespace {

// The caller module and the host's answer are state of the whole program, and tests here replace
// both. They are set before and put back after each test, so that the order of the tests does not
// matter.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestTemp();
    SetCallerModule(HostModule());
    ClearHost();
    AnswerDefault();
  }
  void TearDown() override {
    SetCallerModule(HostModule());
    AnswerDefault();
  }
};

TEST_F(FrameTest, ReportReachesTheEngineWithContextAndTheAnswerComesBack) {
  CEngineInstance engine(-7);
  // The two answers differ by severity and neither equals the reported code, so a result that
  // Report made up itself would be noticed.
  SetAnswer([](const HostReport& r) { return r.severity == 2 ? 0 : 4711; });
  EXPECT_EQ(Report(&engine, kError, 0x80001393u, "/src/x/Reader.cpp", 12, "first", "second"), 4711);
  EXPECT_EQ(Report(&engine, kWarning, 0x4000305Eu, "/src/x/Reader.cpp", 13), 0);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].context, -7);
  EXPECT_EQ(reports[0].severity, 3);
  EXPECT_EQ(reports[0].code, 0x80001393u);
  EXPECT_EQ(reports[0].text, "");
  EXPECT_EQ(reports[0].sourceFile, "/src/x/Reader.cpp");
  EXPECT_EQ(reports[0].line, 12);
  EXPECT_EQ(reports[0].t1, "first");
  EXPECT_EQ(reports[0].t2, "second");
  // Arguments that were left out arrive as empty strings. The host would have recorded a null
  // pointer as "<null>".
  EXPECT_EQ(reports[0].t3, "");
  EXPECT_EQ(reports[0].t4, "");
}

TEST_F(FrameTest, WithoutACallerOrARecordNothingIsSentAndTheAnswerIsZero) {
  CEngineInstance engine(1);
  SetCallerModule(nullptr);
  EXPECT_EQ(Report(&engine, kError, 5u, __FILE__, __LINE__), 0);
  SetCallerModule(HostModule());
  EXPECT_EQ(Report(nullptr, kError, 5u, __FILE__, __LINE__), 0);
  // The address is kept after the record is gone. Report has to recognise it as ended without
  // reading the memory behind it.
  CEngineInstance* gone = new CEngineInstance(2);
  delete gone;
  EXPECT_EQ(Report(gone, kError, 5u, __FILE__, __LINE__), 0);  // an ended record is never used
  EXPECT_TRUE(Reports().empty());
}

TEST_F(FrameTest, ACallerModuleWithoutTheExportsGetsNothing) {
  // A real library that lacks the two logging exports. Looking them up fails, and both a report
  // and a log line must then be dropped quietly.
  void* services = tolvex::LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/Tolvex_Service.DLL");
  ASSERT_NE(services, nullptr) << tolvex::LastModuleError();
  SetCallerModule(services);
  CEngineInstance engine(1);
  EXPECT_EQ(Report(&engine, kError, 5u, __FILE__, __LINE__), 0);
  TOLVEX_LOG(kLogInfo, 0, "Test", "nothing %d", 1);
  // The caller is switched back before the library is freed, so the core is not left with a handle
  // to an unloaded module.
  SetCallerModule(HostModule());
  EXPECT_TRUE(Reports().empty());
  EXPECT_TRUE(Lines().empty());
  tolvex::FreeLibrary(services);
}

TEST_F(FrameTest, LogLinesAreFormattedAndTheirArgumentsNeverUsedAsFormats) {
  // The argument itself contains format characters. They must come out unchanged, which shows that
  // the finished line is not formatted a second time.
  TOLVEX_LOG(kLogWarning, 1, "CTest::Op", "value %s and %d", "%s%n%d", 42);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 3);
  EXPECT_EQ(lines[0].detail, 1);
  EXPECT_EQ(lines[0].operation, "CTest::Op");
  EXPECT_EQ(lines[0].text, "value %s%n%d and 42");
  std::string big(20000, 'x');
  TOLVEX_LOG(kLogInfo, 0, "CTest::Op", "%s", big.c_str());
  EXPECT_EQ(Lines().back().text.size(), 9999u);  // cut to the line buffer, never overrun
}

TEST_F(FrameTest, SystemErrorLineNamesFileLineMessageCodeAndDescription) {
  // The %s in the message has no argument and must stay as it is. The folder is cut from the
  // source path, and the code 2 appears in brackets before the system's text for it.
  std::string line = DescribeSystemError("(CManager::Test) Failed %s here", 2, "/some/where/Manager.cpp", 46);
  EXPECT_EQ(line, "Manager.cpp [46]. (CManager::Test) Failed %s here (2) No such file or directory");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, line);
  EXPECT_EQ(lines[0].level, 2);
  EXPECT_EQ(lines[0].detail, 0);
  EXPECT_EQ(lines[0].operation, "LastErrorDescription");
  EXPECT_EQ(lines[0].line, 46);
}

TEST_F(FrameTest, ServicesBindAllEightExportsAndGiveTheTemporaryFolder) {
  CServices services;
  // The folder is passed with its trailing slash and the file name separately.
  ASSERT_EQ(services.Load(std::string(TOLVEX_BIN_DIR) + "/", "Tolvex_Service.DLL"), 0);
  EXPECT_TRUE(services.bound());
  std::string folder;
  ASSERT_TRUE(services.TempPath(folder));
  EXPECT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  services.Unload();
  EXPECT_FALSE(services.loaded());
  // Once unloaded, the object answers false and does not call into the library any more.
  EXPECT_FALSE(services.TempPath(folder));
}

TEST_F(FrameTest, ServicesWithoutOneExportFailAndSayWhich) {
  CServices services;
  std::string folder = std::string(TOLVEX_BIN_DIR) + "/fixtures/missing_export/";
  EXPECT_EQ(services.Load(folder, "Tolvex_Service.DLL"), kServiceExportMissing);
  // Loaded and bound are separate states: this library is in memory, but since one of its exports
  // is absent, TempPath refuses to use the others.
  EXPECT_TRUE(services.loaded());  // it stays loaded, unused
  EXPECT_FALSE(services.bound());
  std::string temp;
  EXPECT_FALSE(services.TempPath(temp));
  bool found = false;
  for (const auto& l : Lines())
    if (l.text == "DLL function 'AppendFile' not found." && l.operation == "CServices::GetDllFunction" &&
        l.level == 1 && l.detail == 0)
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(FrameTest, ServicesThatCannotBeLoadedAreLoggedWithTheSystemText) {
  CServices services;
  TestDir dir;
  // The test folder is new and empty, so the library cannot be found there. The result is -1, and
  // unlike with a missing export nothing stays loaded.
  EXPECT_EQ(services.Load(dir.path().string() + "/", "Nowhere_Service.DLL"), -1);
  EXPECT_FALSE(services.loaded());
  // The expected text stops after the code, so the wording of the system's description is left
  // open.
  EXPECT_TRUE(HasLine("(CManager::LoadSECLibarary) Failed to load Service Library (126) "));
}

TEST_F(FrameTest, TemporaryFileNamesAreNewEmptyFiles) {
  std::string a, b;
  // The same prefix is used twice. The names must still differ, which works because each call
  // creates its file and so reserves the name.
  ASSERT_EQ(Manager().TempFileName(a, "x"), 0);
  ASSERT_EQ(Manager().TempFileName(b, "x"), 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  EXPECT_EQ(std::filesystem::path(a).filename().string()[0], 'x');
  // Read and write for the owner and nothing for others, since exported data may end up in such a
  // file.
  EXPECT_EQ((std::filesystem::status(a).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(HasLine("Temporary file name determined " + a));
  // The caller owns the files that TempFileName creates, so the test removes them itself.
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

}  // namespace
