// The built program started as a user starts it (offscreen): the association
// switches, and a guideline opened from the command line, imported and saved
// under a new name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model_saved.h"
#include "platform/ui/testing/ui_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(TOLVEX_BIN_DIR) + "/Korvantide";
const std::string kGuideline = std::string(TOLVEX_CORPUS) + "/sef/pyx12/997.4010.sef";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run in a folder of its own: registry, home and runtime folders.
class ProgramRun {
 public:
  explicit ProgramRun(const std::string& name) {
    root_ = fs::path(getenv("TOLVEX_TEST_TMP")) / name;
    fs::remove_all(root_);
    fs::create_directories(root_ / "reg");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
  }
  // Runs the program (or another of bin/); its exit code (-1 when it did not
  // end in time).
  int Run(const std::vector<std::string>& args, const std::string& script = {}, const std::string& program = kProgram) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLVEX_REGISTRY", QString::fromStdString((root_ / "reg").string()));
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "home/.config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root_ / "home/.local/share").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "run").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!script.empty()) {
      std::ofstream(root_ / "script.txt") << script;
      env.insert("TOLVEX_UI_SCRIPT", QString::fromStdString((root_ / "script.txt").string()));
    }
    process.setProcessEnvironment(env);
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    process.start(QString::fromStdString(program), list);
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    stderr_ = process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  std::string Hive(const char* name) const { return ReadFile(root_ / "reg" / name); }
  void WriteHive(const char* name, const std::string& text) { std::ofstream(root_ / "reg" / name) << text; }
  // Files the run left in the home folder (nothing outside our registry).
  std::vector<std::string> HomeFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "home")) {
      if (e.is_regular_file()) out.push_back(e.path().string());
    }
    return out;
  }
  const fs::path& root() const { return root_; }
  const std::string& err() const { return stderr_; }

 private:
  fs::path root_;
  std::string stderr_;
};

std::string AssociationBlock() {
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\Korvantide\\shell]\n"
         "\"FriendlyCache\"=\"Tolvex Korvantide\"\n"
         "\"FriendlyCacheCTime\"=hex:40,a8,bc,1c,75,b9,c3,01\n"
         "@=\"open\"\n";
}

std::string CommandBlock() {
  return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\Korvantide\\shell\\open\\command]\n"
         "@=\"\\\"" +
         kProgram + "\\\" \\\"%1\\\"\"\n";
}

// Key names compare without regard to case; the hive keeps the spelling of
// whoever made the key first.
const char* const kChoiceBlock =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.SEF]\n"
    "\"Application\"=\"Korvantide\"\n";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(Program, RegisterSwitchesWriteTheAssociationInOurRegistryOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool registers;
  } cases[] = {
      {"dash", {"-Register"}, true},
      {"slash_lower", {"/regserver"}, true},
      {"upper", {"-REGSERVER", "ignored"}, true},
      {"second_argument", {"nofile.sef", "-Register"}, false},  // only the first is looked at
      {"no_prefix", {"Register"}, false},                       // a file name: cannot be opened
  };
  for (const Case& c : cases) {
    ProgramRun run(std::string("register_") + c.name);
    // A run that does not end at the switch starts as usual; the script ends it.
    // (the SEF File Query dialog of its start-up is cancelled).
    EXPECT_EQ(run.Run(c.args, "dialog 2\nquit\n"), 0) << c.name << run.err();
    const std::string hklm = run.Hive("HKLM.reg");
    EXPECT_EQ(hklm.find(AssociationBlock()) != std::string::npos, c.registers) << c.name << hklm;
    EXPECT_EQ(hklm.find(CommandBlock()) != std::string::npos, c.registers) << c.name;
    EXPECT_EQ(run.Hive("HKCU.reg").find(kChoiceBlock) != std::string::npos, c.registers) << c.name;
    EXPECT_TRUE(run.HomeFiles().empty()) << c.name << run.HomeFiles().front();
  }
}

TEST(Program, RegisterTwiceKeepsOneSetAndAnotherProgramsChoiceStays) {
  ProgramRun run("register_twice");
  ASSERT_EQ(run.Run({"-Register"}), 0);
  ASSERT_EQ(run.Run({"/Register"}), 0);
  EXPECT_EQ(Count(run.Hive("HKLM.reg"), "\"FriendlyCache\"="), 1u);
  ASSERT_EQ(run.Run({"/Unregserver"}), 0);
  EXPECT_EQ(run.Hive("HKLM.reg").find("Applications\\Korvantide"), std::string::npos);
  EXPECT_EQ(run.Hive("HKCU.reg").find("\"Application\"="), std::string::npos);
  // The framework's shell types are gone with the switch too.
  EXPECT_EQ(run.Hive("HKLM.reg").find("Korvantide.Document.1"), std::string::npos);

  ProgramRun other("register_other_choice");
  other.WriteHive("HKCU.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\."
                  "SEF]\n\"Application\"=\"Other.exe\"\n");
  ASSERT_EQ(other.Run({"-Register"}), 0);
  EXPECT_NE(other.Hive("HKCU.reg").find("\"Application\"=\"Other.exe\""), std::string::npos);
  EXPECT_NE(other.Hive("HKLM.reg").find(AssociationBlock()), std::string::npos);
  ASSERT_EQ(other.Run({"/Unregserver"}), 0);
  EXPECT_NE(other.Hive("HKCU.reg").find("\"Application\"=\"Other.exe\""), std::string::npos);
  EXPECT_EQ(other.Hive("HKLM.reg").find("Applications\\Korvantide"), std::string::npos);
}

TEST(Program, OpensACorpusGuidelineImportsItAndSavesItUnderANewName) {
  ProgramRun run("open_save");
  const std::string saved = (run.root() / "saved").string();  // Save As adds ".sef"
  const std::string png = tolvex::ui::testing::ScreenshotFolder() + "/Program_OpenImportSaveAs.png";
  fs::remove(png);
  const std::string script = "file " + saved + "\ncommand 57604\ngrab " + png + "\nquit\n";
  ASSERT_EQ(run.Run({kGuideline}, script), 0) << run.err();
  EXPECT_EQ(ReadFile(saved + ".sef"),
            tolvex::editor::testing::ModelSaved(kGuideline, (run.root() / "model.sef").string()));
  EXPECT_TRUE(fs::exists(png));
  // The file entered the recent files; the saved copy has the usual mode.
  EXPECT_NE(run.Hive("HKCU.reg").find("\"File1\"=\"" + kGuideline + "\""), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((saved + ".sef").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);
}

TEST(Program, OpensAGuidelineWithItsTreeAndPrintsItToPdf) {
  ProgramRun run("open_print");
  const std::string png = tolvex::ui::testing::ScreenshotFolder() + "/Program_GuidelineTree.png";
  const std::string pdf = tolvex::ui::testing::ScreenshotFolder() + "/Program_Guideline.pdf";
  fs::remove(png);
  fs::remove(pdf);
  // The import expands the root; File Print answers with a PDF file.
  const std::string script = "print " + pdf + "\ncommand 57607\ngrab " + png + "\nquit\n";
  ASSERT_EQ(run.Run({kGuideline}, script), 0) << run.err();
  EXPECT_TRUE(fs::exists(png));
  ASSERT_TRUE(fs::exists(pdf));
  const std::string head = ReadFile(pdf).substr(0, 5);
  EXPECT_EQ(head, "%PDF-");
}

TEST(Program, TheToolsMenuRunsTheRegisteredGenerators) {
  ProgramRun run("plug_ins");
  run.WriteHive("HKLM.reg",
                "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvex\\Korvantide\\Plug-In\\Alpha]\n"
                "\"ProgID\"=\"TolvexTest.SourceMaker\"\n\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvex\\Korvantide\\Plug-In\\Ghost]\n"
                "\"ProgID\"=\"TolvexTest.NoSuchMaker\"\n");
  const std::string bin = TOLVEX_BIN_DIR;
  ASSERT_EQ(run.Run({bin + "/TolvexTestSourceMaker.so", "/s"}, {}, bin + "/tolvex-regsvr"), 0) << run.err();
  // Alpha (33130): its options dialog is cancelled; Ghost (33129) cannot be created.
  const std::string png = tolvex::ui::testing::ScreenshotFolder() + "/Program_PlugIns.png";
  fs::remove(png);
  const std::string script = "dialog 2\ncommand 33130\nbox 1\ncommand 33129\ngrab " + png + "\nquit\n";
  ASSERT_EQ(run.Run({kGuideline}, script), 0) << run.err();
  EXPECT_NE(run.err().find("message box: Failed to load Plug-In server 'TolvexTest.NoSuchMaker'.\n"), std::string::npos)
      << run.err();
  EXPECT_EQ(run.err().find("message box: Failed to load Plug-In server 'TolvexTest.SourceMaker'."), std::string::npos);
  EXPECT_TRUE(fs::exists(png));
}

TEST(Program, AMissingFileOnTheCommandLineEndsTheProgram) {
  ProgramRun run("missing_file");
  EXPECT_EQ(run.Run({(run.root() / "none.sef").string()}, "quit\n"), 0);
  EXPECT_EQ(run.err().find("unexpected"), std::string::npos);
}

}  // namespace
