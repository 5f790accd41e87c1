#pragma once
// Message codes of the validation area: control options, envelope tracking,
// delimiters, element checks and syntax rules. The plain number of a flagged
// code (12402 for 0x20003072) is what a check returns without reporting and
// what the element acknowledgement errors carry.

#define TOLVEX_CODES_VALIDATION(X)                                       \
  /* control options and envelopes */                                    \
  X(kBadOptionIndex, 0x80002FFAu)                                        \
  X(kBadOptionValue, 0x80002FFCu)                                        \
  X(kEnvelopeMismatch, 0x80002FE4u)                                      \
  X(kSetLeftOpen, 12424u)                                                \
  X(kGroupLeftOpen, 12425u)                                              \
  X(kDelimiterRefused, 0x400031ECu)                                      \
  /* element checks: data types (value, element id, data type) */        \
  X(kNumericInvalid, 0x20003072u)                                        \
  X(kDecimalInvalid, 0x20003073u)                                        \
  X(kIdentifierInvalid, 0x20003074u)                                     \
  X(kStringInvalid, 0x20003075u)                                         \
  X(kDateInvalid, 0x20003076u)                                           \
  X(kTimeInvalid, 0x20003077u)                                           \
  X(kBinaryInvalid, 0x20003078u)                                         \
  X(kEdifactAlphanumericInvalid, 0x2000307Au)                            \
  X(kEdifactAlphabeticInvalid, 0x2000307Bu)                              \
  X(kDataTypeWithoutRule, 0x20002FA8u)                                   \
  /* element checks: characters (value, data type) */                    \
  X(kPlusSignInNumber, 0x40003061u)                                      \
  X(kDecimalPointInN0, 0x40003062u)                                      \
  X(kDecimalPointInNn, 0x40003063u)                                      \
  X(kCharacterOutsideSet, 0x40003112u)                                   \
  /* element checks: codes (value, element id) */                        \
  X(kCodeNotInImplementation, 0x400030B2u)                               \
  X(kCodeNotInList, 0x400030B3u)                                         \
  X(kCodeListWithoutPartitions, 0x400030B4u)                             \
  /* syntax rules (segment or composite id, positions) */                \
  X(kRuleRequired, 0x40003014u)                                          \
  X(kRuleConditional, 0x40003015u)                                       \
  X(kRuleExclusion, 0x40003016u)                                         \
  X(kRuleList, 0x40003017u)                                              \
  X(kRulePaired, 0x40003018u)                                            \
  X(kRuleOneOnly, 0x400030C8u)                                           \
  X(kRuleAllOrNone, 0x400030C9u)                                         \
  X(kRuleOneOrNone, 0x400030CAu)                                         \
  X(kRuleIfFirstThenAll, 0x400030CBu)                                    \
  X(kRuleIfFirstThenNone, 0x400030CCu)                                   \
  X(kRuleUnknown, 0x80003013u)                                           \
  /* element acknowledgement codes of the syntax rules */                \
  X(kAckElementMissing, 12551u)                                          \
  X(kAckElementExcluded, 12552u)                                         \
  /* transaction-set step table */                                       \
  X(kStepTableEnd, 6001u)          /* no further step */                 \
  X(kStepTableInconsistent, 6002u) /* loop bookkeeping found no state */ \
  X(kNoCurrentStep, 0x4000309Bu)   /* set id, segment tag */             \
  X(kBadReferenceIndex, 0x2FD8u)   /* segment reference index type */
