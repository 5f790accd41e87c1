#pragma once
// Message codes of the engine object, its error list, its sessions and its
// file object (see Tolvex/frame/Codes.h for the rules of these lists).
#define TOLVEX_CODES_ENGINE(X)                                                              \
  X(kEngineFileNotFound, 0x8000138Bu)   /* 5003: the file (name) could not be found */      \
  X(kEngineBadOperation, 0x80002F27u)   /* 12071: CreateInterchange operation (number) */   \
  X(kEngineErrorIndex, 0x2F33u)         /* 12083: Errors.Error index below 1 */             \
  X(kEngineOsVersion, 0x2FABu)          /* 12203: the OS version could not be read */       \
  X(kEngineBadOptionId, 0x80002FFAu)    /* 12282: Option index (number) */                  \
  X(kEngineBadOptionValue, 0x80002FFCu) /* 12284: Option value (number) */                  \
  X(kEngineTempPath, 0x40002FFDu)       /* 12285: temporary folder (system text, number) */ \
  X(kEngineTempFile, 0x40002FFEu)       /* 12286: temporary file (system text, number) */   \
  X(kEngineSessionNoFile, 0x30ACu)      /* 12460: a session without a file name */
