#pragma once
// Exports of the services library Tolvex_Service (build/bin/Tolvex_Service.so).
// Callers load the library by name and bind these exports with GetProcAddress;
// the function-pointer types below match them. Texts are 8-bit, zero-terminated.
#include <stdint.h>

#define TOLVEX_SERVICE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Reads the settings (HKLM SOFTWARE\Tolvex\Setup and SOFTWARE\Tolvex\Security)
// and the operating-system version. Always 1.
TOLVEX_SERVICE_EXPORT int InitDLL(void);

// 2 Windows 95/98 family, 3 NT family, 1 unknown, 0 before InitDLL.
TOLVEX_SERVICE_EXPORT int OsVersion(void);

// Writes the temporary folder (ending in '/') into the buffer *path of size
// bytes: zero-fills it, then copies at most size - 1 characters. 1 when the
// folder is known, 0 when it could not be determined. With path or *path null,
// 1 without writing.
TOLVEX_SERVICE_EXPORT int TolvexTempPath(char** path, uint32_t size);

// Starts the log writer: files <folder><prefix><n>.LOG. 1.
TOLVEX_SERVICE_EXPORT int InitializeLogging(const char* prefix, const char* version, const char* folder);

// Hands one line (its first 254 characters) to the log writer. 1.
TOLVEX_SERVICE_EXPORT int LogMessage(const char* line);

// Has the writer write what it was handed, close its file and end; returns
// when it has ended. 1.
TOLVEX_SERVICE_EXPORT int ShutdownLogging(void);

// Adds the file to the zip archive (created when missing) or replaces its
// entry, with deflate. 1 on success, 0 on failure.
TOLVEX_SERVICE_EXPORT int Compress(const char* file, const char* archive);

// Appends the source file to the target file (created when missing).
// 1 on success, 0 on failure.
TOLVEX_SERVICE_EXPORT int AppendFile(const char* target, const char* source);

typedef int (*TolvexService_InitDLL)(void);
typedef int (*TolvexService_OsVersion)(void);
typedef int (*TolvexService_TolvexTempPath)(char** path, uint32_t size);
typedef int (*TolvexService_InitializeLogging)(const char* prefix, const char* version, const char* folder);
typedef int (*TolvexService_LogMessage)(const char* line);
typedef int (*TolvexService_ShutdownLogging)(void);
typedef int (*TolvexService_Compress)(const char* file, const char* archive);
typedef int (*TolvexService_AppendFile)(const char* target, const char* source);

#ifdef __cplusplus
}
#endif
