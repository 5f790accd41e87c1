#pragma once
// The crypt engine's message codes: each is the id of its text in the
// library's string table (strings.txt).
#include <cstdint>

namespace tolvex::crypt {

enum CryptMessage : uint32_t {
  MSG_OPEN_PLAIN = 1,          // "Failed opening plain text"
  MSG_OPEN_CIPHER = 2,         // "Failed opening cipher text"
  MSG_GENERATE_KEY = 4,        // "Failed generating session key"
  MSG_OUT_OF_MEMORY = 7,       // "Out of memory"
  MSG_EXPORT_KEY = 8,          // "Error exporting key"
  MSG_ENCRYPT = 13,            // "Failed encrypting"
  MSG_WRITE_CIPHER = 14,       // "Failed writing the cipher text file"
  MSG_READ_PLAIN = 16,         // "Failed reading the plain text file"
  MSG_ALLOCATION = 18,         // "Memory allocation error"
  MSG_IMPORT_KEY = 19,         // "Failed importing key"
  MSG_READ_CIPHER = 20,        // "Error reading cipher text"
  MSG_DECRYPT = 21,            // "Error decrypting: %s" (the system error text)
  MSG_WRITE_PLAIN = 22,        // "Error writing plain text file"
  MSG_RANDOM = 24,             // "Failed to generate random bytes"
  MSG_SET_IV = 26,             // "Failed setting initialization vector"
  MSG_GET_KEY_PARAM = 27,      // "Failed to get key parameter"
  MSG_HASH_DATA = 28,          // "Error hashing data"
  MSG_BLOB_LENGTH = 29,        // "Error computing BLOB length"
  MSG_SET_MODE = 30,           // "Error setting cipher mode"
  MSG_USER_KEY = 31,           // "Failed to get user's key"
  MSG_CREATE_HASH = 32,        // "Error creating hash"
  MSG_MEMORY_EXCEPTION = 33,   // "Memory exception"
  MSG_GENERAL_EXCEPTION = 34,  // "General exception"
  MSG_INTERFACE_CALL = 35,     // "Interface call failed"
  MSG_ACQUIRE_CONTEXT = 36,    // "Failed to acquire security context"
  MSG_CONTAINER_NAME = 37,     // "Failed to get name of key container"
  MSG_KEY_TYPE = 38,           // "Invalid key type specified"
  MSG_OPEN_SOURCE = 39,        // "Error opening source file."
  MSG_READ_SOURCE = 40,        // "Error reading source file."
  MSG_OPEN_DESTINATION = 41,   // "Error opening destination file"
  MSG_WRITE_DESTINATION = 42,  // "Error writing destination file"
  MSG_CREATE_CONTAINER = 43,   // "Failed to create exchange key pair in key container %s"
  MSG_CREATE_EXPORT = 44,      // "Failed to create export file %s."
  MSG_IMPORT_FORMAT = 45,      // "Import file has invalid format."
  MSG_NO_ACCOUNT = 46,         // "Account '%s' does not exist."
};

// Argument patterns of a message request: the highest of these bits that is
// set selects the arguments handed to the text.
inline constexpr uint32_t ARGS_S = 0x80000000u;     // string A
inline constexpr uint32_t ARGS_N = 0x40000000u;     // number A
inline constexpr uint32_t ARGS_SS = 0x20000000u;    // string A, string B
inline constexpr uint32_t ARGS_NS = 0x10000000u;    // number A, string A
inline constexpr uint32_t ARGS_SN = 0x08000000u;    // string A, number A
inline constexpr uint32_t ARGS_SNN = 0x04000000u;   // string A, number A, number B
inline constexpr uint32_t ARGS_NSS = 0x02000000u;   // number A, string A, string B
inline constexpr uint32_t ARGS_SSNN = 0x01000000u;  // string A, string B, number A, number B

// The code of every failure of the key-management methods, and of a MAC
// mismatch.
inline constexpr int32_t SECURITY_ENGINE_FAILURE = 999;
inline constexpr const char* kSecurityEngineFailureText = "Security Engine failure";

}  // namespace tolvex::crypt
