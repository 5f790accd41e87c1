#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fs/file.h"
#include "platform/module/module.h"

using namespace tolvex;

namespace {

const std::string kBin = TOLVEX_BIN_DIR;

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

bool IsLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// A fresh folder per test inside the binary's temporary folder.
std::string TestFolder() {
  const char* base = std::getenv("TOLVEX_TEST_TMP");
  std::string dir =
      std::string(base ? base : "/tmp") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  CreateDirectories(dir);
  return dir;
}

void Copy(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

template <typename F>
F Proc(ModuleHandle h, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(h, name));
}

using LoaderFn = void* (*)(const char*);

}  // namespace

TEST(ModuleNames, WindowsNamesMapToSharedObjects) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"Tolvex_Service.DLL", "Tolvex_Service.so"},
                        {"tolvex_sec.dll", "tolvex_sec.so"},
                        {"/opt/t/TOLVEX_CORE.Dll", "/opt/t/TOLVEX_CORE.so"},
                        {"libc.so.6", "libc.so.6"},
                        {"Plain", "Plain"},
                        {".dll", ".dll"},
                        {"x.dll/inner", "x.dll/inner"}};
  for (const auto& c : cases) EXPECT_EQ(ModuleFileNameFor(c.in), c.out) << c.in;
}

TEST(ModuleLoad, WindowsNameResolvesInTheLoadersFolder) {
  // Both fixtures beside the tests: the loader finds the fixture in its own folder.
  ModuleHandle loader = LoadLibrary(kBin + "/Tolvex_TestLoader.so");
  ASSERT_NE(loader, nullptr) << LastModuleError();
  auto load = Proc<LoaderFn>(loader, "TolvexLoaderLoad");
  ASSERT_NE(load, nullptr);
  ModuleHandle fixture = load("TOLVEX_TESTFIXTURE.DLL");
  ASSERT_NE(fixture, nullptr) << LastModuleError();
  EXPECT_EQ(GetModuleFileName(fixture), RealPath(kBin + "/Tolvex_TestFixture.so"));
  EXPECT_TRUE(FreeLibrary(fixture));
  EXPECT_TRUE(FreeLibrary(loader));

  // Copies in another folder: the loader's folder comes before the program's.
  std::string dir = TestFolder();
  Copy(kBin + "/Tolvex_TestLoader.so", dir + "Tolvex_TestLoader.so");
  Copy(kBin + "/Tolvex_TestFixture.so", dir + "Tolvex_TestFixture.so");
  loader = LoadLibrary(dir + "Tolvex_TestLoader.so");
  ASSERT_NE(loader, nullptr) << LastModuleError();
  load = Proc<LoaderFn>(loader, "TolvexLoaderLoad");
  ASSERT_NE(load, nullptr);
  fixture = load("Tolvex_TestFixture.dll");
  ASSERT_NE(fixture, nullptr) << LastModuleError();
  EXPECT_EQ(GetModuleFileName(fixture), RealPath(dir + "Tolvex_TestFixture.so"));
  // The copy registered its own resources under its own path.
  auto v = FileVersion(dir + "Tolvex_TestFixture.so");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->fileVersion, "1.2.3.4");
  EXPECT_EQ(LoadString(fixture, 1), "Tolvex_Service.DLL");
  EXPECT_TRUE(FreeLibrary(fixture));
  EXPECT_TRUE(FreeLibrary(loader));
}

TEST(ModuleLoad, SearchOrderExecutableFolderThenLibraryPath) {
  // Bare name, no loader: the program's folder (the tests live in bin/).
  ModuleHandle h = LoadLibrary("tolvex_testfixture.DLL");
  ASSERT_NE(h, nullptr) << LastModuleError();
  EXPECT_EQ(GetModuleFileName(h), RealPath(kBin + "/Tolvex_TestFixture.so"));
  EXPECT_TRUE(FreeLibrary(h));

  // Only on TOLVEX_LIBRARY_PATH, in another case.
  std::string dir = TestFolder();
  CreateDirectories(dir + "libs");
  Copy(kBin + "/Tolvex_TestNoVersion.so", dir + "libs/TOLVEX_PATHONLY.so");
  unsetenv("TOLVEX_LIBRARY_PATH");
  EXPECT_EQ(LoadLibrary("Tolvex_PathOnly.DLL"), nullptr);
  EXPECT_FALSE(LastModuleError().empty());
  setenv("TOLVEX_LIBRARY_PATH", ("/no/such/folder::" + dir + "libs").c_str(), 1);
  h = LoadLibrary("Tolvex_PathOnly.DLL");
  unsetenv("TOLVEX_LIBRARY_PATH");
  ASSERT_NE(h, nullptr) << LastModuleError();
  EXPECT_EQ(GetModuleFileName(h), RealPath(dir + "libs/TOLVEX_PATHONLY.so"));
  EXPECT_TRUE(FreeLibrary(h));

  // Last, the system's own search.
  h = LoadLibrary("libz.so.1");
  EXPECT_NE(h, nullptr) << LastModuleError();
  if (h) FreeLibrary(h);
}

TEST(ModuleLoad, NameWithFolderIsMatchedCaseInsensitively) {
  ModuleHandle h = LoadLibrary(kBin + "/TOLVEX_TESTFIXTURE.DLL");
  ASSERT_NE(h, nullptr) << LastModuleError();
  EXPECT_EQ(GetModuleFileName(h), RealPath(kBin + "/Tolvex_TestFixture.so"));
  ModuleHandle again = LoadLibrary(kBin + "/" + "Tolvex_TestFixture.so");
  EXPECT_EQ(again, h);  // same module, one more reference
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(h));

  // A folder given: no fallback to other folders.
  std::string dir = TestFolder();
  EXPECT_EQ(LoadLibrary(dir + "Tolvex_TestFixture.DLL"), nullptr);
  EXPECT_NE(LastModuleError().find("Tolvex_TestFixture.so"), std::string::npos);

  // A file that is found but is no library.
  WriteWholeFile(dir + "Broken.so", "not an ELF file");
  EXPECT_EQ(LoadLibrary(dir + "BROKEN.DLL"), nullptr);
  EXPECT_FALSE(LastModuleError().empty());
  EXPECT_EQ(LoadLibrary(""), nullptr);
}

TEST(ModuleLoad, ProcAddressHandlesAndErrors) {
  ModuleHandle h = LoadLibrary(kBin + "/Tolvex_TestFixture.so");
  ASSERT_NE(h, nullptr) << LastModuleError();
  auto value = Proc<int (*)()>(h, "TolvexFixtureValue");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 42);
  // Handles from inside the module, at load and later, are the loader's handle.
  EXPECT_EQ(Proc<void* (*)()>(h, "TolvexFixtureHandleAtLoad")(), h);
  auto self = Proc<void* (*)()>(h, "TolvexFixtureThisModule");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(self(), h);
  EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(value)), h);

  EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
  std::string err = LastModuleError();
  EXPECT_NE(err.find("NoSuchExport"), std::string::npos);
  std::string otherThread = "unset";
  std::thread([&] { otherThread = LastModuleError(); }).join();
  EXPECT_EQ(otherThread, "");  // per thread
  // Symbols of the libraries the module uses are not its exports.
  EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "TolvexFixtureValue"), nullptr);

  // Asking for handles took no references: one FreeLibrary unloads it.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(IsLoaded(kBin + "/Tolvex_TestFixture.so"));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(ModuleLoad, ProgramHandleAndFileName) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(GetModuleFileName(nullptr), exe);
  void* self = dlopen(nullptr, RTLD_LAZY);
  EXPECT_EQ(ThisModule(), self);
  EXPECT_EQ(GetModuleFileName(ThisModule()), exe);
  dlclose(self);
  EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
  // The platform library itself.
  ModuleHandle platform = ModuleFromAddress(reinterpret_cast<const void*>(&LoadLibrary));
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(GetModuleFileName(platform), RealPath(kBin + "/libtolvex_platform.so"));
}

TEST(ModuleResources, StringTableOfALoadedModule) {
  ModuleHandle h = LoadLibrary(kBin + "/Tolvex_TestFixture.so");
  ASSERT_NE(h, nullptr) << LastModuleError();
  struct Case {
    uint32_t id;
    std::string text;
  };
  const Case cases[] = {
      {1, "Tolvex_Service.DLL"}, {2, "Tab\there \"quoted\" back\\slash"}, {3, "ABC\r\n"}, {4, "caf\xE9 ?? %s"}, {5, ""},
      {61447, "Tolvex_SEC.DLL"}};
  for (const auto& c : cases) {
    auto s = LoadString(h, c.id);
    ASSERT_TRUE(s.has_value()) << c.id;
    EXPECT_EQ(*s, c.text) << c.id;
  }
  EXPECT_EQ(LoadString(h, 6), std::nullopt);
  EXPECT_EQ(LoadString(nullptr, 1), std::nullopt);  // the test program has no table

  ModuleHandle loader = LoadLibrary(kBin + "/Tolvex_TestLoader.so");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(LoadString(loader, 1), std::nullopt);  // a module without resources
  EXPECT_TRUE(FreeLibrary(loader));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(ModuleResources, VersionBlockAndQueries) {
  std::string path = kBin + "/Tolvex_TestFixture.so";
  ASSERT_FALSE(IsLoaded(path));
  // Not loaded: its version is not read (the file is never loaded for it).
  EXPECT_EQ(FileVersion(path), std::nullopt);
  EXPECT_FALSE(IsLoaded(path));

  ModuleHandle h = LoadLibrary(path);
  ASSERT_NE(h, nullptr) << LastModuleError();
  auto v = FileVersion(path);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->fileVersion, "1.2.3.4");
  EXPECT_EQ(QueryTranslation(*v), 0x040904B0u);
  struct Case {
    const char* query;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"\\StringFileInfo\\040904b0\\FileVersion", "1.2.3.4"},
      {"\\StringFileInfo\\040904B0\\ProductName", "Tolvex Test Fixture"},
      {"\\stringfileinfo\\040904b0\\companyname", "Tolvex"},
      {"\\StringFileInfo\\040904b0\\FileDescription", "Fixture module"},
      {"\\StringFileInfo\\040904b0\\LegalCopyright", std::nullopt},
      {"\\StringFileInfo\\040704b0\\FileVersion", std::nullopt},
      {"\\StringFileInfo\\040904b0", std::nullopt},
      {"\\VarFileInfo\\Translation", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryStringValue(*v, c.query), c.want) << c.query;
  // Another spelling of the same file finds the same block.
  auto same = FileVersion(kBin + "/./Tolvex_TestFixture.so");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->fileVersion, "1.2.3.4");

  // Unloading removes the module's table.
  EXPECT_TRUE(FreeLibrary(h));
  ASSERT_FALSE(IsLoaded(path));
  EXPECT_EQ(FileVersion(path), std::nullopt);
}

TEST(ModuleResources, ModulesWithoutVersionBlockTakeTheUnreadableBranch) {
  // Strings but no version block.
  std::string noVersion = kBin + "/Tolvex_TestNoVersion.so";
  ModuleHandle h = LoadLibrary(noVersion);
  ASSERT_NE(h, nullptr) << LastModuleError();
  EXPECT_EQ(LoadString(h, 7), "no version here");
  EXPECT_EQ(FileVersion(noVersion), std::nullopt);
  // No resources at all.
  std::string plain = kBin + "/Tolvex_TestLoader.so";
  ModuleHandle p = LoadLibrary(plain);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FileVersion(plain), std::nullopt);
  // Files that are no loaded module.
  std::string dir = TestFolder();
  WriteWholeFile(dir + "vorpa.dll", "MZ");
  EXPECT_EQ(FileVersion(dir + "vorpa.dll"), std::nullopt);
  EXPECT_EQ(FileVersion(dir + "missing.so"), std::nullopt);
  EXPECT_EQ(FileVersion(""), std::nullopt);
  EXPECT_EQ(FileVersion(GetModuleFileName(nullptr)), std::nullopt);
  EXPECT_TRUE(FreeLibrary(p));
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(ModuleResources, RegisterAndUnregisterByAnchor) {
  // The test program registers a table of its own under its own file.
  static const ResourceString strings[] = {{10, "ten"}, {11, nullptr}};
  static const ResourceBlock block = {strings, 2, "9.8.7.6", nullptr, nullptr, nullptr};
  static const char anchor = 0;
  RegisterModuleResources(&anchor, &block);
  EXPECT_EQ(LoadString(nullptr, 10), "ten");
  EXPECT_EQ(LoadString(ThisModule(), 10), "ten");
  EXPECT_EQ(LoadString(nullptr, 11), std::nullopt);
  auto v = FileVersion(GetModuleFileName(nullptr));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->fileVersion, "9.8.7.6");
  EXPECT_EQ(v->strings.size(), 1u);  // only FileVersion: the others are absent
  UnregisterModuleResources(&anchor);
  EXPECT_EQ(LoadString(nullptr, 10), std::nullopt);
  EXPECT_EQ(FileVersion(GetModuleFileName(nullptr)), std::nullopt);
  RegisterModuleResources(nullptr, &block);  // ignored
  RegisterModuleResources(&anchor, nullptr);
  EXPECT_EQ(LoadString(nullptr, 10), std::nullopt);
}
