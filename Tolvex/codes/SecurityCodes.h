#pragma once
// Codes of the security manager and the X12.58 section security.
#include <cstdint>
#define TOLVEX_CODES_SECURITY(X)                                                                         \
  X(kSecurityCreateFailed, 0x80003033u)      /* 12339: %s ProgID of a crypt engine not created */        \
  X(kSecurityNoDispId, 0x40003034u)          /* 12340: method %s unknown to crypt engine %s */           \
  X(kSecurityInitFailed, 0x80003035u)        /* 12341: crypt engine Initialize failed: %s */             \
  X(kSecurityTermFailed, 0x80003036u)        /* 12342: crypt engine Terminate failed: %s */              \
  X(kSecurityCallFailed, 0x40003037u)        /* 12343: crypt method %s returned %s */                    \
  X(kSecurityNotLoaded, 0x80003038u)         /* 12344: %s asked of a disabled security manager */        \
  X(kSecurityBlobFailed, 0x4000304Au)        /* 12362: registry value %s\%s not read */                  \
  X(kSecurityEncryptFailed, 0x8000304Bu)     /* 12363: exception during Encrypt: %s */                   \
  X(kSecurityDecryptFailed, 0x8000304Cu)     /* 12364: exception during Decrypt: %s */                   \
  X(kSecurityMacFailed, 0x8000304Du)         /* 12365: exception during MACAuthenticateFile: %s */       \
  X(kSecurityVerifyFailed, 0x8000304Eu)      /* 12366: exception during MACVerifyFile: %s */             \
  X(kSecurityHeaderNotCreated, 0x8000301Du)  /* 12317: security header %s not made from the guideline */ \
  X(kSecurityTrailerNotCreated, 0x8000301Eu) /* 12318: security trailer %s not made */                   \
  X(kSecurityNoCipherText, 0x00003024u)      /* 12324: no cipher text to write */                        \
  X(kSecurityNotEnabled, 0x8000302Fu)        /* 12335: cipher text %s set while security is off */       \
  X(kSecurityBound, 0x0000303Eu)             /* 12350: settings changed after the section was bound */   \
  X(kSecurityKeysMissing, 0x80003066u)       /* 12390: %s secured without account or key name */         \
  X(kSecuredCopyFailed, 0x4000301Cu)         /* 12316: secured data not copied: %s (error %s) */         \
  X(kSecuredNoEnvelope, 0x00003045u)         /* 12357: MAC check without an open GS or ST */             \
  X(kSecuredHeaderShape, 0x80003046u)        /* 12358: header %s cannot be cut for its MAC check */      \
  X(kSecuredWorkWrite, 0x80003043u)          /* 12355: write to the MAC work file %s failed */           \
  X(kSecuredLength, 0x80003067u)             /* 12391: data length of %s outside the input */

namespace tolvex::engine::codes {
// Result of a name the crypt engine does not know (no text of its own).
inline constexpr uint32_t kSecurityUnknownName = 0x3034u;
// Secured forms of an EDIFACT section are refused with the X12-only code.
inline constexpr uint32_t kSecurityX12Only = 0x80003092u;
}  // namespace tolvex::engine::codes
