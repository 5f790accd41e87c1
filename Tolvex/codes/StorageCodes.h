#pragma once
// Codes of the temporary storage and its streams.
#define TOLVEX_CODES_STORAGE(X)                                                           \
  X(kStreamFailure, 6071u)             /* seek, read, write, copy or clone of a stream */ \
  X(kStreamFileNotOpened, 0x800017B8u) /* %s: a file that could not be opened */          \
  X(kStreamFileError, 0x80003044u)     /* %s: read or write error of a file */            \
  X(kStorageNotCreated, 12565u)        /* the temporary storage could not be created */   \
  X(kStreamNotCreated, 12566u)         /* a temporary stream could not be created */
