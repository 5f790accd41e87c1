// The editor engine: options, reports and their texts, notifications to the
// sink, and the process manager (message library, debug-log switch, log).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Tolvex_SEF/shared/MessageText.h"
#include "editor/SefCore_Global/Manager.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "platform/registry/registry.h"
#include "support/editor_files.h"
#include "support/recording_sink.h"

namespace tolvex::editor {
namespace {

using testing::RecordingSink;

// Drives a CoSefEngine through its public calls and compares the last code, the report text and
// the calls that reach a RecordingSink. The message texts are checked through their own functions.
// The manager tests keep one order: write the switch to the registry, Initialize, Release, then
// let the destructor run, which is when the log file appears. Engines and managers are local to a
// test, while the registry switch outlasts them.
TEST(EditorEngine, OptionsDefaultsAndBadArgumentsAreReported) {
  RecordingSink sink;
  CoSefEngine engine(&sink);
  EXPECT_EQ(engine.GetOption(kOptionOpened), 0);
  EXPECT_EQ(engine.GetOption(kOptionNoDirectory), 1);
  engine.SetOption(kOptionCompact, 1);
  EXPECT_EQ(engine.GetOption(kOptionCompact), 1);
  // A refused value leaves the option as it was: 5 is reported as 12284 and the option still reads
  // 1.
  engine.SetOption(kOptionCompact, 5);
  EXPECT_EQ(engine.GetOption(kOptionCompact), 1);
  EXPECT_EQ(engine.GetLastCode(), 12284u);
  EXPECT_EQ(engine.GetLastReport(), "[DESCRIPTION:5 is not a valid option value (0 or 1).][CODE:12284]");
  // The value 1 is valid, so it is the option number 9 that is refused, under a code of its own.
  engine.SetOption(9, 1);
  EXPECT_EQ(engine.GetLastCode(), 12282u);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.calls[0], "message 3 " + sink.messages[0]);
}

TEST(EditorEngine, ReportResultsBySeverity) {
  CoSefEngine engine(nullptr);
  EXPECT_EQ(engine.ReportError(kSevNotify, __FILE__, __LINE__, 12400), 0);
  EXPECT_EQ(engine.ReportError(kSevWarning, __FILE__, __LINE__, 12400), 0);
  // Of the three severities only the error gives a failing result: 12400 is 0x3070, and with the
  // top bit set it becomes 0x80003070, negative as an int32_t.
  EXPECT_EQ(engine.ReportError(kSevError, __FILE__, __LINE__, 12400), static_cast<int32_t>(0x80003070u));
  // A string id the library lacks: the report has an empty description.
  EXPECT_EQ(engine.ReportError(kSevError, __FILE__, __LINE__, 0x80000007u, {"x"}), static_cast<int32_t>(0x80000007u));
  EXPECT_EQ(engine.GetLastReport(), "[DESCRIPTION:][CODE:7]");
  std::runtime_error e("broken");
  EXPECT_LT(engine.ReportException(e, "/src/SomeFile.cpp", 12), 0);
  EXPECT_EQ(engine.GetLastCode(), 12204u);
  // The source path loses its folder and extension and is lower-cased, so "/src/SomeFile.cpp" with
  // 12 becomes "somefile(12)".
  EXPECT_EQ(engine.GetLastReport(), "[DESCRIPTION:EXCEPTION somefile(12): broken][CODE:12204]");
}

TEST(EditorEngine, MessageTextsFillOnlyTheirArguments) {
  // The library's text is never a format: only each "%s" takes an argument.
  EXPECT_EQ(sef::FillMessageText("value %d of %s", 0x80000001u, {"%s%n%x"}), "value %d of %s%n%x");
  // A "%s" without an argument left for it becomes empty text; it does not stay in the message.
  EXPECT_EQ(sef::FillMessageText("%s and %s", 0x40000001u, {"a"}), "a and ");
  // The id 1 has neither of the two top bits set, so the text takes no argument, even though one
  // is passed.
  EXPECT_EQ(sef::FillMessageText("no %s here", 1u, {"x"}), "no %s here");
  EXPECT_EQ(sef::MessageArgumentCount(0x40002FACu), 2);
  EXPECT_EQ(sef::MessageNumber(0x40002FACu), 12204u);
  EXPECT_EQ(sef::MessageNumber(0x80002FFCu), 12284u);
  // Too long: cut at the limit, its arguments filled in.
  const std::string format(1000, 'f');
  // The limit of 1024 counts the filled text: 1000 letters and 30 more would make 1030, so the
  // argument loses its last 6.
  EXPECT_EQ(sef::FillMessageText(format + "%s", 0x80000001u, {std::string(30, 'a')}),
            format + std::string(24, 'a'));
  EXPECT_EQ(sef::FillMessageText(std::string(1100, 'g'), 1u, {}), std::string(1024, 'g'));
}

TEST(EditorEngine, PercentNotificationsStepOncePerPointGained) {
  RecordingSink sink;
  CoSefEngine engine(&sink);
  engine.Notify(kNotifyLoadStart, 0, 0, "");
  engine.Notify(kNotifyLoadPercent, 10, 0, "");
  engine.Notify(kNotifyLoadPercent, 40, 0, "");
  // The fall to 35 sends no step but becomes the new base. If 40 stayed the base, the 36 that
  // follows would send nothing.
  engine.Notify(kNotifyLoadPercent, 35, 0, "");
  engine.Notify(kNotifyLoadPercent, 36, 0, "");
  engine.Notify(kNotifyReport, 1, 2, "ignored");
  engine.Notify(kNotifyTreeStart, 0, 0, "");
  engine.Notify(kNotifyMessage, 5, 0, "row");
  engine.Notify(kNotifyTreeComplete, 0, 0, "");
  // 40 steps up to 40, none back to 35, one from 35 to 36.
  EXPECT_EQ(sink.Folded(), (std::vector<std::string>{"start 2", "steps 2 x41", "start 6", "message 5 row",
                                                      "complete 6"}));
}

TEST(EditorEngine, ASecondEngineSharesTheManager) {
  // Declared outside the engines' scope, so that it outlives both and can be asked about its
  // library after they are gone.
  CManager manager;
  {
    CoSefEngine first(nullptr, &manager);
    EXPECT_TRUE(manager.HasMessageLibrary());
    EXPECT_EQ(manager.GetFileVersion(), "1.0.0.1");
    {
      CoSefEngine second(nullptr, &manager);
      // The count is one for each live engine; the manager object itself adds none.
      EXPECT_EQ(manager.ReferenceCount(), 2);
    }
    EXPECT_TRUE(manager.HasMessageLibrary());
    std::string text;
    EXPECT_TRUE(manager.GetMessageText(12400, text));
    EXPECT_EQ(text, "A section table cannot be loaded inside a .PRIVATE area.");
  }
  // The library goes with the last engine, not with the first one destroyed.
  EXPECT_FALSE(manager.HasMessageLibrary());
}

// Returns void because the ASSERT macros need that. The value stays in the registry for later
// managers, so a test that depends on it sets it first.
void SetSwitch(const char* value) {
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::HKLM, "SOFTWARE\\Tolvex\\Setup"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("EnableSefDebugLogging", value), ERROR_SUCCESS);
}

TEST(EditorManager, TheSwitchAsksForTheLogOnlyWithYes) {
  // The first element names std::pair to fix the list's element type; the bare braces after it
  // take that type.
  for (auto [value, on] : {std::pair{"yes", true}, {"Yes", true}, {"YES", true}, {"Y", false}, {"no", false}}) {
    SetSwitch(value);
    CManager manager;
    manager.Initialize(nullptr);
    EXPECT_EQ(manager.DebugLoggingRequested(), on) << value;
    EXPECT_FALSE(manager.LogStarted());
    manager.Release();
  }
}

TEST(EditorManager, TheLogStartsAtExitWithItsTwoLines) {
  testing::TempFolder folder;
  const std::string logFile = folder.File("Tolvex_SEF1.LOG");
  SetSwitch("yes");
  {
    CManager manager;
    manager.SetLogFolder(folder.File(""));
    manager.Initialize(nullptr);
    const std::string line = manager.BuildLogLine(2, "F::G", "/a/b/src.cpp", 7, "text");
    EXPECT_EQ(line.rfind("P", 0), 0u);
    EXPECT_NE(line.find(" ERR!: text [(F::G)::src.cpp:7]"), std::string::npos);
    manager.Release();
    // Release alone writes no file. The log is there only after the closing brace has destroyed
    // the manager, so it is read below that brace.
    EXPECT_FALSE(std::filesystem::exists(logFile));
  }
  const std::string log = testing::ReadFile(logFile);
  EXPECT_NE(log.find("Logging enabled."), std::string::npos);
  EXPECT_NE(log.find("Korvantide shutdown successfully"), std::string::npos);

  // Without a folder of its own the log is the user's, in the state folder.
  testing::TempFolder state;
  const char* oldState = std::getenv("XDG_STATE_HOME");
  // Copied at once, because the setenv below may invalidate the text that getenv returned.
  const std::string keep = oldState ? oldState : "";
  setenv("XDG_STATE_HOME", state.File("").c_str(), 1);
  {
    // The switch still holds "yes" from the start of this test, so this manager logs too.
    CManager manager;
    manager.Initialize(nullptr);
    manager.Release();
  }
  setenv("XDG_STATE_HOME", keep.c_str(), 1);
  const std::string userLog = state.File("tolvex/Tolvex_SEF1.LOG");
  EXPECT_NE(testing::ReadFile(userLog).find("Logging enabled."), std::string::npos);
  // The mask drops bits such as set-user-ID; what remains must be exactly read and write for the
  // owner.
  EXPECT_EQ(std::filesystem::status(userLog).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  SetSwitch("no");
  testing::TempFolder quiet;
  {
    CManager manager;
    manager.SetLogFolder(quiet.File(""));
    manager.Initialize(nullptr);
    // A line can be built with logging off. Level 1 gives "info", where level 2 gave "ERR!" above.
    EXPECT_EQ(manager.BuildLogLine(1, "F", "x.cpp", 1, "t").find(" info: t"), 18u);  // the time text, then the word
    manager.Release();
  }
  EXPECT_FALSE(std::filesystem::exists(quiet.File("Tolvex_SEF1.LOG")));
}

}  // namespace
}  // namespace tolvex::editor
