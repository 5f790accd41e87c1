#pragma once
// Message codes of the guideline manager, the guide objects and the
// guideline tables. Codes reported with an argument carry its flag bit; the
// plain number (flag removed) is what a failed lookup returns.
#define TOLVEX_CODES_GUIDES(X)                                                             \
  X(kGuideSetWithoutSegments, 0x80001786u) /* set id: the set has no segment references */ \
  X(kGuideImportFailed, 0x8000179Fu)       /* exception text */                            \
  X(kGuideEmptyFileName, 0x000017B7u)                                                      \
  X(kGuideKeyType, 0x00002FD6u)                                                            \
  X(kGuideNoTable, 0x0000304Fu)                                                            \
  X(kGuideSetNotFound, 0x80003050u) /* set id */                                           \
  X(kGuideDictionaryRefused, 0x00003051u)                                                  \
  X(kGuideServerNotCreated, 0x80003052u) /* ProgID */                                      \
  X(kGuideEventsRefused, 0x80003053u)    /* ProgID */                                      \
  X(kGuideResourceMissing, 0x80003054u)  /* resource number */                             \
  X(kGuideNoSets, 0x8000309Cu)           /* set id */                                      \
  X(kGuideNoVersion, 0x400030BEu) /* agency, version */                                    \
  X(kGuideIncludeFailed, 0x800030BFu) /* file name or request */                           \
  X(kGuideSefInitFailed, 0x00003110u)                                                      \
  X(kGuideDictionaryInitFailed, 0x00003111u)                                               \
  X(kGuideVersionWithoutRelease, 0x40003113u) /* requested, used */                        \
  X(kGuideVersionFromDictionary, 0x40003114u) /* requested, used */
