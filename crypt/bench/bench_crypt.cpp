// tolvex-crypt-bench [MB ...]: in a temporary registry and key store, makes
// two key containers, encrypts a file of each size (default 1, 16, 64 MB) for
// the second and decrypts it there, and prints the time of each step and the
// process's peak resident memory after it (streamed in 1000-byte pieces, so
// the peak should not grow with the file).
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

using namespace tolvex;

namespace {

// On Linux ru_maxrss is in KiB. It is a high-water mark that never falls, so each row also
// includes the peak of the sizes before it.
long PeakKb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Uses the steady clock, so a change of the system time cannot distort a measurement.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1, 16, 64};

  std::string tmpl = std::filesystem::temp_directory_path().string() + "/tolvex-crypt-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl, and dir
  // is copied only afterwards.
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  // Both variables are set before the module is loaded, so that registration and keys go to the
  // temporary directory.
  setenv("TOLVEX_REGISTRY", (dir + "/registry").c_str(), 1);
  setenv("TOLVEX_KEYSTORE", (dir + "/keys").c_str(), 1);
  std::filesystem::create_directories(dir + "/registry");

  int rc = 0;
  try {
    ModuleHandle module = LoadLibrary(std::string(TOLVEX_BIN_DIR) + "/Tolvex_VozaveVE.so");
    auto reg = module ? reinterpret_cast<HResult (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    // Registration must come before CreateDispatch, which looks the class up by its registered
    // name.
    if (!reg || reg() != S_OK) throw std::runtime_error("cannot register Tolvex_VozaveVE.so");
    ole::DispatchDriver a, b;
    if (!a.CreateDispatch("Tolvex_VozaveVE.CryptEngine") || !b.CreateDispatch("Tolvex_VozaveVE.CryptEngine"))
      throw std::runtime_error("cannot create the crypt engine");
    auto call = [](ole::DispatchDriver& d, const char* name, std::vector<std::string> args) {
      std::vector<ole::Variant> v(args.begin(), args.end());
      return d.InvokeHelper(d.GetIDOfName(name), ole::DISPATCH_METHOD, ole::VT_I4, v).i4();
    };
    call(a, "Initialize", {"bench sender"});
    call(b, "Initialize", {"bench receiver"});
    // The order matters: the receiver's public key must be in a file before the sender can import
    // it, and the import opens the account without creating it, so AddAccountEntry goes first.
    call(b, "ExportPublicKeyToFile", {dir + "/b.pub"});
    call(a, "AddAccountEntry", {"B"});
    call(a, "ImportPublicKeyFromFile", {"B", dir + "/b.pub"});
    std::printf("%8s %12s %12s %14s\n", "MB", "encrypt MB/s", "decrypt MB/s", "peak RSS KiB");
    for (long mb : sizes) {
      {
        std::ofstream out(dir + "/plain", std::ios::binary | std::ios::trunc);
        std::vector<char> chunk(1 << 20);
        // The pattern repeats every 256 bytes (0, 31, 62 and so on) and contains each byte value
        // once per round.
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31);
        for (long i = 0; i < mb; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      }
      // The clock starts after the plain file is written, so making the test data does not count.
      auto t0 = std::chrono::steady_clock::now();
      call(a, "Encrypt", {dir + "/plain", dir + "/cipher", "B", "S", "I"});
      double enc = Seconds(t0);
      t0 = std::chrono::steady_clock::now();
      call(b, "Decrypt", {dir + "/cipher", dir + "/back", "B", "S", "I"});
      double dec = Seconds(t0);
      // A size counts in units of 1048576 bytes: 16 MB in 0.5 seconds prints 32.0.
      std::printf("%8ld %12.1f %12.1f %14ld\n", mb, static_cast<double>(mb) / enc, static_cast<double>(mb) / dec,
                  PeakKb());
    }
    call(a, "Terminate", {});
    call(b, "Terminate", {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvex-crypt-bench: %s\n", e.what());
    rc = 1;
  }
  // Placed after the catch, so the temporary registry and keys are removed after a failed run too.
  std::filesystem::remove_all(dir);
  return rc;
}
