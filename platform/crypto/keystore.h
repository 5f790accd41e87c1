#pragma once
// Key containers on disk: one file per container in the key store folder.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tolvex::crypto::store {

// Key kind → the private key in DER form.
using KeyPairs = std::map<uint32_t, std::vector<uint8_t>>;

// The folder (created 0700 when missing, its mode set to 0700); "" when it
// cannot be made safe (not a folder of this user).
std::string Folder();
bool Exists(const std::string& container);
// S_OK, NTE_BAD_KEYSET (missing) or NTE_KEYSET_ENTRY_BAD (unreadable, not
// the user's, malformed).
HResult Load(const std::string& container, KeyPairs* pairs);
// Writes the whole container (temp file 0600, fsync, rename). createNew:
// NTE_EXISTS when it is there already.
HResult Save(const std::string& container, const KeyPairs& pairs, bool createNew);
// Adds or replaces one key pair of an existing container, under one lock.
HResult Put(const std::string& container, uint32_t keySpec, const std::vector<uint8_t>& der);
// The file of a container (tests).
std::string FileOf(const std::string& container);

}  // namespace tolvex::crypto::store
