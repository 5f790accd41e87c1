#pragma once
// Tolvex_Comm: sends and fetches one file by FTP or HTTP, mails one file.
// Plain C exports; every call returns only when its transfer has ended.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVEX_COMM_API __attribute__((visibility("default")))

// Results of GetFile and PutFile
#define TOLVEX_COMM_OK 0
#define TOLVEX_COMM_BAD_MODE 1  // mode not 0 (HTTP) or 1 (FTP); no server contacted
#define TOLVEX_COMM_NO_SESSION 2
#define TOLVEX_COMM_NO_CONNECTION 3    // cause in LastErrorCode()
#define TOLVEX_COMM_TRANSFER_FAILED 4  // cause in LastErrorCode()
#define TOLVEX_COMM_EXCEPTION 999

// Modes
#define TOLVEX_COMM_HTTP 0
#define TOLVEX_COMM_FTP 1

// FTP transfer flags (PutFile): 1 ASCII, 2 binary (0: binary)
#define TOLVEX_COMM_FTP_ASCII 1
#define TOLVEX_COMM_FTP_BINARY 2

// Fetches url into localPath. HTTP: url is an http or https URL; the file is
// written only when the status is 2xx. FTP: url is a path on server, or an
// ftp URL of that server. server may carry ":port".
TOLVEX_COMM_API int32_t GetFile(const char* localPath, const char* server, const char* userName, const char* password,
                                const char* url, int32_t mode);

// Sends localPath as remotePath to server. HTTP: PUT, the response status
// must be 2xx. FTP: ftpFlags select ASCII or binary.
TOLVEX_COMM_API int32_t PutFile(const char* localPath, const char* remotePath, const char* server, const char* userName,
                                const char* password, int32_t mode, int32_t ftpFlags);

// Mails attachmentPath (none when empty) to one recipient through the mail
// profile; 0 when the server accepted the message, -1 otherwise.
TOLVEX_COMM_API int32_t MailFile(const char* attachmentPath, const char* recipientName, const char* recipientAddress,
                                 const char* addressType, const char* subject, const char* body);

// The code recorded for the failure of the last call (0 when it succeeded):
// a WinINet number (12xxx), a Win32 file code, an HTTP status of a refused
// request, or a mail result.
TOLVEX_COMM_API uint32_t LastErrorCode(void);

typedef int32_t (*TolvexGetFileFn)(const char*, const char*, const char*, const char*, const char*, int32_t);
typedef int32_t (*TolvexPutFileFn)(const char*, const char*, const char*, const char*, const char*, int32_t, int32_t);
typedef int32_t (*TolvexMailFileFn)(const char*, const char*, const char*, const char*, const char*, const char*);
typedef uint32_t (*TolvexLastErrorCodeFn)(void);

#ifdef __cplusplus
}
#endif
