/*
 * Carries the automation calls of the crypt engine to two workers and a set of key functions, and
 * turns their failures into dispatch exceptions. Initialize opens a key container, sees to it that
 * both key pairs exist and hands the context to the workers; Terminate and the destructor take it
 * back. The calls that use prov_ therefore belong between Initialize and Terminate, while those
 * that get only an account and a file don't depend on it. Initialize, Encrypt and Decrypt raise
 * the code and text last reported to TheMessages(), the MAC and key methods a code with one fixed
 * text.
 */
#include "crypt/CryptControl.h"

#include <exception>
#include <new>

#include "crypt/CryptCodes.h"
#include "crypt/CryptKeys.h"
#include "crypt/CryptMessages.h"

namespace tolvex::crypt {

namespace {

using namespace crypto;

// Takes whatever was reported last, so the failing step must have called Report before this, with
// no other report in between.
[[noreturn]] void RaiseLast() { throw ole::DispatchException(TheMessages().LastCode(), TheMessages().LastText()); }

// The text is the same for each code: 999 for the key methods, the worker's own code for the MAC
// methods.
[[noreturn]] void RaiseCode(uint32_t code) { throw ole::DispatchException(code, kSecurityEngineFailureText); }

// Runs a method body: a dispatch exception passes unchanged, any other
// exception becomes 35.
template <class F>
int32_t Guarded(F&& body) {
  try {
    return body();
  } catch (const ole::DispatchException&) {
    // Passes on the same exception with its code and text. This handler stands first so that the
    // one below can't replace them by 35.
    throw;
  } catch (const std::exception&) {
    // Report makes 35 the last code, which RaiseLast then throws. An std::bad_alloc from a body,
    // for example, reaches the client this way.
    TheMessages().Report(MSG_INTERFACE_CALL);
    RaiseLast();
  }
}

// A key-management step: its failure raises 999.
int32_t Step(uint32_t result) {
  // Whatever the key function returned, the client sees 999. The 0 for success lets a method
  // return the step directly.
  if (result) RaiseCode(SECURITY_ENGINE_FAILURE);
  return 0;
}

// Names beyond their buffers are refused.
void RequireAccount(const std::string& account) {
  if (!AccountFits(account)) RaiseCode(SECURITY_ENGINE_FAILURE);
}
// Both names go into the test, so methods that take a key name call this alone and not
// RequireAccount as well.
void RequireKeyName(const std::string& account, const std::string& keyName) {
  if (!KeyNameFits(account, keyName)) RaiseCode(SECURITY_ENGINE_FAILURE);
}

}  // namespace

// A worker that cannot be allocated stays absent; its methods then do nothing.
CCryptControl::CCryptControl() : AutoObject(Map()) {
  // With nothrow a failed allocation gives a null pointer, which BindWorkers and the file and MAC
  // methods test before each use.
  mac_.reset(new (std::nothrow) CCryptMAC);
  file_.reset(new (std::nothrow) CCryptFile);
}

// The context goes with the object also when the client never called
// Terminate.
CCryptControl::~CCryptControl() { ReleaseContext(); }

// Clients call the methods by these names, so renaming an entry breaks them even if the C++ method
// stays. The table is built on the first call and shared by all objects.
const ole::DispatchMap& CCryptControl::Map() {
  static const ole::DispatchMap map = ole::DispatchMapBuilder<CCryptControl>({kCryptIid})
                                          .Method("Encrypt", &CCryptControl::Encrypt)
                                          .Method("Decrypt", &CCryptControl::Decrypt)
                                          .Method("Initialize", &CCryptControl::Initialize)
                                          .Method("Terminate", &CCryptControl::Terminate)
                                          .Method("MACAuthenticateFile", &CCryptControl::MACAuthenticateFile)
                                          .Method("MACVerifyFile", &CCryptControl::MACVerifyFile)
                                          .Method("ExportPublicKey", &CCryptControl::ExportPublicKey)
                                          .Method("GenerateSessionKey", &CCryptControl::GenerateSessionKey)
                                          .Method("AddAccountEntry", &CCryptControl::AddAccountEntry)
                                          .Method("ImportAccountKeys", &CCryptControl::ImportAccountKeys)
                                          .Method("ExportAccountKeys", &CCryptControl::ExportAccountKeys)
                                          .Method("ExportPublicKeyToFile", &CCryptControl::ExportPublicKeyToFile)
                                          .Method("ImportPublicKeyFromFile", &CCryptControl::ImportPublicKeyFromFile)
                                          .Method("DeleteKey", &CCryptControl::DeleteKey)
                                          .Method("DeleteAllKeys", &CCryptControl::DeleteAllKeys)
                                          .Method("RemoveAccount", &CCryptControl::RemoveAccount)
                                          .Build();
  return map;
}

// May be called any number of times: with prov_ at 0 nothing is released. The workers are bound
// again after the handle is cleared, so that neither goes on with a released context.
void CCryptControl::ReleaseContext() {
  if (prov_) CryptReleaseContext(prov_, 0);
  prov_ = 0;
  BindWorkers();
}

// Has to follow each change of prov_, since the workers are given the handle and don't look it up
// here.
void CCryptControl::BindWorkers() {
  if (mac_) mac_->Bind(this, prov_);
  if (file_) file_->Bind(this, prov_);
}

int32_t CCryptControl::Initialize(const std::string& container) {
  return Guarded([&] {
    container_ = container;
    ReleaseContext();  // a second Initialize does not leave the first context behind
    // The new context stays in this local until every step has succeeded. After a failure prov_ is
    // 0, even if an earlier Initialize had worked.
    HCryptProv prov = 0;
    // Opens an existing container first and creates one only if that fails; the error is raised
    // when both attempts fail.
    if (CryptAcquireContext(&prov, container, MS_DEF_PROV, PROV_RSA_FULL, 0) != S_OK &&
        CryptAcquireContext(&prov, container, MS_DEF_PROV, PROV_RSA_FULL, CRYPT_NEWKEYSET) != S_OK) {
      TheMessages().Report(ARGS_S | MSG_CREATE_CONTAINER, container);
      RaiseLast();
    }
    // The context isn't in prov_ yet, so ReleaseContext would miss it and it is released here.
    // RaiseLast doesn't return, hence no step after a call of fail is reached.
    auto fail = [&](uint32_t code) {
      CryptReleaseContext(prov, 0);
      TheMessages().Report(code);
      RaiseLast();
    };
    uint8_t name[256];
    uint32_t len = sizeof name;
    if (CryptGetProvParam(prov, PP_CONTAINER, name, &len, 0) != S_OK) fail(MSG_CONTAINER_NAME);
    // A new container has neither key pair and gets both here; one that has them keeps them.
    // CCryptFile needs the exchange pair to wrap the key of the IV.
    for (uint32_t keySpec : {AT_SIGNATURE, AT_KEYEXCHANGE}) {
      HCryptKey key = 0;
      HResult hr = CryptGetUserKey(prov, keySpec, &key);
      if (hr == NTE_NO_KEY) {
        if (CryptGenKey(prov, keySpec, 0, &key) != S_OK) fail(MSG_GENERATE_KEY);
      } else if (hr != S_OK) {
        fail(MSG_USER_KEY);
      }
      // Closes the handle only; the key pair stays in the container.
      CryptDestroyKey(key);
    }
    prov_ = prov;
    BindWorkers();
    return 0;
  });
}

int32_t CCryptControl::Terminate() {
  ReleaseContext();
  return 0;
}

int32_t CCryptControl::Encrypt(const std::string& plainFile, const std::string& cipherFile, const std::string& account,
                               const std::string& sessionKeyName, const std::string& ivKeyName) {
  return Guarded([&] {
    // The worker has already reported its code, so raising the last message is enough.
    if (file_ && file_->Encrypt(plainFile, cipherFile, account, sessionKeyName, ivKeyName)) RaiseLast();
    return 0;
  });
}

int32_t CCryptControl::Decrypt(const std::string& cipherFile, const std::string& plainFile, const std::string& account,
                               const std::string& sessionKeyName, const std::string& ivKeyName) {
  return Guarded([&] {
    if (file_ && file_->Decrypt(cipherFile, plainFile, account, sessionKeyName, ivKeyName)) RaiseLast();
    return 0;
  });
}

int32_t CCryptControl::MACAuthenticateFile(const std::string& file, const std::string& account,
                                           const std::string& keyName) {
  return Guarded([&] {
    if (!mac_) return 0;
    // Unlike the file methods, this raises the worker's code with the fixed text and not with the
    // message's own.
    if (uint32_t r = mac_->Authenticate(file, account, keyName)) RaiseCode(r);
    return 0;
  });
}

int32_t CCryptControl::MACVerifyFile(const std::string& file, const std::string& account, const std::string& keyName) {
  return Guarded([&] {
    if (!mac_) return 0;
    bool match = false;
    if (uint32_t r = mac_->Verify(file, account, keyName, &match)) RaiseCode(r);
    // A mismatch is an answer and not an exception: the call returns 999, and the client has to
    // look at the return value. Only a check that could not be carried out raises.
    return match ? 0 : SECURITY_ENGINE_FAILURE;
  });
}

int32_t CCryptControl::ExportPublicKey(const std::string& account, const std::string& keyName,
                                       const std::string& valueName) {
  return Guarded([&] {
    RequireKeyName(account, keyName);
    // The namespace is needed: inside the class the bare name would find this method and not the
    // free function. The same goes for the calls below.
    return Step(crypt::ExportPublicKey(prov_, account, keyName, valueName));
  });
}

int32_t CCryptControl::GenerateSessionKey(const std::string& file) {
  return Guarded([&] { return Step(crypt::GenerateSessionKey(prov_, file)); });
}

int32_t CCryptControl::AddAccountEntry(const std::string& account) {
  return Guarded([&] {
    RequireAccount(account);
    crypt::AddAccountEntry(account);
    return 0;
  });
}

// Works on the account and the file without the context, so it can be called before Initialize.
int32_t CCryptControl::ImportAccountKeys(const std::string& account, const std::string& file) {
  return Guarded([&] {
    RequireAccount(account);
    return Step(crypt::ImportAccountKeys(account, file));
  });
}

int32_t CCryptControl::ExportAccountKeys(const std::string& account, const std::string& file) {
  return Guarded([&] {
    RequireAccount(account);
    return Step(crypt::ExportAccountKeys(account, file));
  });
}

int32_t CCryptControl::ExportPublicKeyToFile(const std::string& file) {
  return Guarded([&] { return Step(crypt::ExportPublicKeyToFile(prov_, file)); });
}

int32_t CCryptControl::ImportPublicKeyFromFile(const std::string& account, const std::string& file) {
  return Guarded([&] {
    RequireAccount(account);
    return Step(crypt::ImportPublicKeyFromFile(account, file));
  });
}

int32_t CCryptControl::DeleteKey(const std::string& account, const std::string& keyName) {
  return Guarded([&] {
    RequireKeyName(account, keyName);
    // The outcome doesn't go through Step; after the name check, only an exception from the
    // deletion makes this call fail.
    crypt::DeleteKey(account, keyName);
    return 0;
  });
}

int32_t CCryptControl::DeleteAllKeys(const std::string& account) {
  return Guarded([&] {
    RequireAccount(account);
    crypt::DeleteAllKeys(account);
    return 0;
  });
}

int32_t CCryptControl::RemoveAccount(const std::string& account) {
  return Guarded([&] {
    RequireAccount(account);
    crypt::RemoveAccount(account);
    return 0;
  });
}

}  // namespace tolvex::crypt
