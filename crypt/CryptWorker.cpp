/*
 * Holds the steps that several crypt functions share: exporting a key as a blob, wrapping it for
 * an account, sizing buffers and creating private files. WrapForAccount fetches the account's
 * public key and passes it to ExportKeyBlob, which sizes its buffer through Allocate. A failure is
 * reported where it occurs, and the callers above only pass the code on.
 */
#include "crypt/CryptWorker.h"

#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "crypt/CryptCodes.h"
#include "crypt/CryptMessages.h"

namespace tolvex::crypt {

uint32_t ExportKeyBlob(crypto::HCryptKey key, crypto::HCryptKey wrap, uint8_t blobType, uint32_t sizeFailure,
                       uint32_t allocFailure, uint32_t exportFailure, Bytes* blob) {
  blob->clear();
  uint32_t len = 0;
  if (crypto::CryptExportKey(key, wrap, blobType, 0, nullptr, &len) != S_OK) return TheMessages().Report(sizeFailure);
  if (uint32_t r = Allocate(*blob, len, allocFailure)) return r;
  if (crypto::CryptExportKey(key, wrap, blobType, 0, blob->data(), &len) != S_OK) {
    blob->clear();
    return TheMessages().Report(exportFailure);
  }
  // The size query may announce more than the export writes, so the blob is cut to the final
  // length.
  blob->resize(len);
  return 0;
}

uint32_t WrapForAccount(crypto::HCryptProv prov, crypto::HCryptKey key, const std::string& account,
                        uint32_t allocFailure, Bytes* blob) {
  KeyHandle partner;
  if (uint32_t r = GetAccountPublicKey(prov, account, partner.Out())) return r;
  return ExportKeyBlob(key, partner.get(), crypto::SIMPLEBLOB, MSG_BLOB_LENGTH, allocFailure, MSG_EXPORT_KEY, blob);
}

uint32_t Allocate(Bytes& buffer, size_t n, uint32_t failure) {
  try {
    buffer.resize(n);
  } catch (const std::bad_alloc&) {
    return TheMessages().Report(failure);
  }
  return 0;
}

void CreatePrivateFile(const std::string& path) {
  // Without O_TRUNC an existing file keeps its contents.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

}  // namespace tolvex::crypt
