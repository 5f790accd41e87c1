#pragma once
// Exports of the translation core Tolvex_Core (build/bin/Tolvex_Core.so).
//
// The engine library loads the core at run time, binds these exports by name
// and drives them in this order: InitDLL once per process, EngineInstance once
// per engine object, per interchange Translate_Init, Translate_StripCRLF,
// Translate_Open, Translate_SetProgressStep, Translate_GetAgencyCode,
// Translate_Setup, Translate_Reset, then per segment Translate_NoMoreSegments,
// Translate_GetNextSegment and Translate_GetSegmentLayout (the fields
// SegmentInfo also hands out one by one), finally Translate_End,
// EngineTerminate and TermDLL.
//
// Results: 0 success, -1 null or unknown handle, otherwise a core result code
// (TOLVEX_CORE_*). InitDLL returns 1 for success and 0 for failure, TermDLL 1.
//
// Texts handed out (SegmentInfo, the Translate_Get* exports) belong to the
// translator and stay valid until the next call on it that changes them (for
// segment fields: the next Translate_GetNextSegment); copy them at once.
#include <stdint.h>

#define TOLVEX_CORE_EXPORT __attribute__((visibility("default")))

// ---- result codes ----
#define TOLVEX_CORE_OK 0
#define TOLVEX_CORE_NULL_HANDLE (-1)
#define TOLVEX_CORE_BAD_SELECTOR (-2)
#define TOLVEX_CORE_FILE_ERROR 5002
#define TOLVEX_CORE_NO_SUCH_FILE 5003
#define TOLVEX_CORE_TOO_MANY_FILES 5005
#define TOLVEX_CORE_ACCESS_DENIED 5006
#define TOLVEX_CORE_BAD_FILE_HANDLE 5007
#define TOLVEX_CORE_FILE_EXISTS 5012
#define TOLVEX_CORE_DISK_FULL 5014
#define TOLVEX_CORE_END_OF_FILE 5015
#define TOLVEX_CORE_OUT_OF_MEMORY 6014
#define TOLVEX_CORE_NO_BLOCK_MEMORY 6071
#define TOLVEX_CORE_EMPTY_ELEMENT_SEPARATOR 12088 /* also: more text needed */
#define TOLVEX_CORE_NO_SEGMENT_TERMINATOR 12089
#define TOLVEX_CORE_MORE_TEXT_NEEDED 12092
#define TOLVEX_CORE_EXCEPTION 12204
#define TOLVEX_CORE_NO_TEMP_NAME 12286
#define TOLVEX_CORE_SECURITY_NO_SEPARATOR 12352
#define TOLVEX_CORE_EMPTY_SEGMENT_TERMINATOR 12353
#define TOLVEX_CORE_SERVICE_EXPORT_MISSING 12359
#define TOLVEX_CORE_STATUS_NO_ELEMENT_SEPARATOR 12377
#define TOLVEX_CORE_BINARY_SEGMENT_MALFORMED 12395
#define TOLVEX_CORE_STATUS_EMPTY_TAG 12418
#define TOLVEX_CORE_SECURITY_SEGMENT 19886
#define TOLVEX_CORE_VERSION_CHANGED 19887

// Codes reported to the engine through LogExternalError may carry a flag:
// 0x80000000 errors, 0x40000000 warnings.
#define TOLVEX_CORE_ERROR_FLAG 0x80000000u
#define TOLVEX_CORE_WARNING_FLAG 0x40000000u
#define TOLVEX_CORE_SEEK_FAILED 0x80001392u
#define TOLVEX_CORE_SEGMENT_TOO_LONG 0x80002FC5u
#define TOLVEX_CORE_TERMINATOR_MISMATCH 0x8000303Du
#define TOLVEX_CORE_TRUNCATED_SEGMENT 0x4000305Eu
#define TOLVEX_CORE_HEADER_LENGTH_DIFFERS 0x400030A7u
#define TOLVEX_CORE_HEADER_WITHOUT_SEPARATOR 0x400030B0u

// ---- SegmentInfo selectors ----
// type: 1 tag, 2 a 32-bit 0, 3 segment terminator, 4 element separator,
// 5 raw segment text, 6 ordinal (32-bit), 7 element count (32-bit),
// 8 element query, 9 status (32-bit: 0, 12377 or 12418).
// kind (type 8): 1 empty text, 2 position text, 3 value, 4-6 empty texts,
// 7 value length (32-bit), 8-9 a 32-bit 0, 10 component count (32-bit),
// 11 component query (component position, component kind 1-10).
enum {
  TOLVEX_SEGINFO_TAG = 1,
  TOLVEX_SEGINFO_RESERVED = 2,
  TOLVEX_SEGINFO_TERMINATOR = 3,
  TOLVEX_SEGINFO_SEPARATOR = 4,
  TOLVEX_SEGINFO_RAW = 5,
  TOLVEX_SEGINFO_ORDINAL = 6,
  TOLVEX_SEGINFO_COUNT = 7,
  TOLVEX_SEGINFO_ELEMENT = 8,
  TOLVEX_SEGINFO_STATUS = 9,
};
enum {
  TOLVEX_ELEMENT_EMPTY1 = 1,
  TOLVEX_ELEMENT_POSITION = 2,
  TOLVEX_ELEMENT_VALUE = 3,
  TOLVEX_ELEMENT_VALUE_LENGTH = 7,
  TOLVEX_ELEMENT_COMPONENT_COUNT = 10,
  TOLVEX_ELEMENT_COMPONENT = 11,
};

// ---- the current segment in one answer ----
// Translate_GetSegmentLayout hands out what SegmentInfo answers field by
// field, for the record handed out last (*layout null when there is none).
// The texts are the ones SegmentInfo hands out; they and the layout stay
// valid as those do.
typedef struct TolvexItemView {
  const char* value;       // kind 3
  int32_t valueLength;     // kind 7
  int32_t componentCount;  // kind 10
  const struct TolvexItemView* components;  // componentCount entries, kind 11
} TolvexItemView;
typedef struct TolvexSegmentLayout {
  const char* tag;         // type 1
  const char* terminator;  // type 3
  const char* separator;   // type 4
  const char* raw;         // type 5
  int32_t rawLength;
  int32_t reserved;      // type 2
  int32_t ordinal;       // type 6
  int32_t status;        // type 9
  int32_t elementCount;  // type 7
  const TolvexItemView* elements;  // elementCount entries, positions from 1
} TolvexSegmentLayout;

// ---- the exports, one list: X(name, return type, parameter list) ----
// The declarations below, the per-export pointer types TolvexCoreFn_<name> and
// every binding by name (engine library, segments tool, tests) come from it.
#define TOLVEX_CORE_EXPORTS(X)                                                                                       \
  /* frame */                                                                                                        \
  X(InitDLL, int, (void* callerModule))                                                                              \
  X(TermDLL, int, (void))                                                                                            \
  X(EngineInstance, int, (void** instance, int32_t context))                                                         \
  X(EngineTerminate, int, (void* instance))                                                                          \
  /* translators */                                                                                                  \
  X(Translate_Init, int, (void* instance, void** h))                                                                 \
  X(Translate_End, int, (void* instance, void* h))                                                                   \
  X(Translate_Open, int, (void* h, const char* path))                                                                \
  X(Translate_Close, int, (void* h))                                                                                 \
  X(Translate_Setup, int,                                                                                            \
    (void* h, int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount, int32_t headerTailLength, \
     int32_t stripCRLF))                                                                                             \
  X(Translate_StripCRLF, void, (void* h, int32_t flag))                                                              \
  X(Translate_SetProgressStep, int, (void* h, int32_t step))                                                         \
  X(Translate_AssignAgencyCode, int, (void* h, int32_t agency))                                                      \
  X(Translate_AssignDataElementTerminator, int, (void* h, const char* t))                                            \
  X(Translate_AssignDataSegmentTerminator, int, (void* h, const char* t))                                            \
  X(Translate_AssignCompositeTerminator, int, (void* h, const char* t))                                              \
  X(Translate_AssignReleaseIndicator, int, (void* h, const char* t))                                                 \
  X(Translate_AssignDecimalNotation, int, (void* h, const char* t))                                                  \
  X(Translate_GetAgencyCode, int, (void* h, const char** text))                                                      \
  X(Translate_GetElementTerminator, int, (void* h, const char** text))                                               \
  X(Translate_GetSegmentTerminator, int, (void* h, const char** text))                                               \
  X(Translate_GetCompositeTerminator, int, (void* h, const char** text))                                             \
  X(Translate_GetReleaseIndicator, int, (void* h, const char** text))                                                \
  X(Translate_GetDecimalIndicator, int, (void* h, const char** text))                                                \
  X(Translate_Reset, int, (void* h))                                                                                 \
  X(Translate_NoMoreSegments, int, (void* h, int32_t* result))                                                       \
  X(Translate_GetNextSegment, int, (void* h, const char* version))                                                   \
  X(SegmentInfo, int,                                                                                                \
    (void* h, int32_t type, void** out, int32_t elementPosition, int32_t kind, int32_t componentPosition,            \
     int32_t componentKind))                                                                                         \
  X(Translate_GetSegmentLayout, int, (void* h, const TolvexSegmentLayout** layout))                                  \
  X(Translate_StandardVersion, int, (void* h, char* dest30))                                                         \
  X(Translate_IsOpen, int, (void* h, int32_t* r))                                                                    \
  X(Translate_IsBinaryExists, int, (void* h, int32_t* r))                                                            \
  X(Translate_GetProgress, int, (void* h, int32_t* r))                                                               \
  X(Translate_IsProgressChanged, int, (void* h, int32_t* r))                                                         \
  X(Translate_ExportCurrentBlock, int, (void* h, int32_t count, char* fileName260))                                  \
  X(Translate_ExportHugeBlock, int, (void* h, int32_t count, char* fileName260))                                     \
  X(Translate_ExportSmallBlock, int, (void* h, int32_t count, const char* path))                                     \
  X(Translate_SetText, int, (void* h, const char* path))

#define TOLVEX_CORE_COUNT_ONE(name, ret, params) +1
enum { TOLVEX_CORE_EXPORT_COUNT = 0 TOLVEX_CORE_EXPORTS(TOLVEX_CORE_COUNT_ONE) };
#undef TOLVEX_CORE_COUNT_ONE

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVEX_CORE_DECLARE(name, ret, params) TOLVEX_CORE_EXPORT ret name params;
TOLVEX_CORE_EXPORTS(TOLVEX_CORE_DECLARE)
#undef TOLVEX_CORE_DECLARE

#define TOLVEX_CORE_FN_TYPE(name, ret, params) typedef ret(*TolvexCoreFn_##name) params;
TOLVEX_CORE_EXPORTS(TOLVEX_CORE_FN_TYPE)
#undef TOLVEX_CORE_FN_TYPE

// ---- looked up by name in the caller module given to InitDLL ----
// LogExternalError: context (from EngineInstance), severity (1 notice,
// 2 warning, 3 error), text (empty), source file, source line, message code,
// four detail texts (empty when unused). Its answer becomes the result of the
// core operation that reported the problem.
typedef int32_t (*TolvexCore_LogExternalError)(int32_t context, int32_t severity, const char* text,
                                               const char* sourceFile, int32_t line, uint32_t code, const char* t1,
                                               const char* t2, const char* t3, const char* t4);
// LogExternalString: level (1 information, 2 error, 3 warning), detail flag,
// operation name, source file, source line, finished text.
typedef void (*TolvexCore_LogExternalString)(int32_t level, int32_t detail, const char* operation,
                                             const char* sourceFile, int32_t line, const char* text);

// ---- function-pointer types for binding by name ----
typedef int (*TolvexCore_InitDLL)(void*);
typedef int (*TolvexCore_TermDLL)(void);
typedef int (*TolvexCore_EngineInstance)(void**, int32_t);
typedef int (*TolvexCore_EngineTerminate)(void*);
typedef int (*TolvexCore_Translate_Init)(void*, void**);
typedef int (*TolvexCore_Translate_End)(void*, void*);
typedef int (*TolvexCore_Translate_Open)(void*, const char*);
typedef int (*TolvexCore_Translate_Close)(void*);
typedef int (*TolvexCore_Translate_Setup)(void*, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef void (*TolvexCore_Translate_StripCRLF)(void*, int32_t);
typedef int (*TolvexCore_Translate_SetProgressStep)(void*, int32_t);
typedef int (*TolvexCore_Translate_AssignAgencyCode)(void*, int32_t);
typedef int (*TolvexCore_Translate_AssignText)(void*, const char*);
typedef int (*TolvexCore_Translate_GetText)(void*, const char**);
typedef int (*TolvexCore_Translate_Reset)(void*);
typedef int (*TolvexCore_Translate_Flag)(void*, int32_t*);
typedef int (*TolvexCore_Translate_GetNextSegment)(void*, const char*);
typedef int (*TolvexCore_SegmentInfo)(void*, int32_t, void**, int32_t, int32_t, int32_t, int32_t);
typedef int (*TolvexCore_Translate_StandardVersion)(void*, char*);
typedef int (*TolvexCore_Translate_ExportBlock)(void*, int32_t, char*);
typedef int (*TolvexCore_Translate_ExportSmallBlock)(void*, int32_t, const char*);
typedef int (*TolvexCore_Translate_SetText)(void*, const char*);

#ifdef __cplusplus
}
#endif
