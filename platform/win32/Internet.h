// The subset of WinINet the HTML renderer calls, over libcurl: GET by URL,
// POST through a connection and a request, headers read back as text, no
// automatic redirects and no cookies. Every request is checked against the
// process-wide fetch policy before any name lookup.
#pragma once

#include "platform/win32/Win32Types.h"

#include <atomic>

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1

#define INTERNET_SERVICE_HTTP 3
#define INTERNET_DEFAULT_HTTP_PORT 80

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_NO_COOKIES 0x00080000u

#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_LOCATION 33

#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_OPERATION_CANCELLED 12017
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_INTERNET_POLICY_REFUSED 12040

HINTERNET InternetOpen(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
// Sends a GET and receives the answer; headers are CR LF separated lines
// (length -1: up to the NUL).
HINTERNET InternetOpenUrl(HINTERNET internet, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                          DWORD_PTR context);
// server may carry ":port", which then wins over port.
HINTERNET InternetConnect(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                          DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequest(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                          LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
BOOL HttpSendRequest(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength);
// Content-Length, Location (as sent, unresolved) and the status code, as
// text; *length in: buffer size, out: text length (or the size needed).
BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD index);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
BOOL InternetCloseHandle(HINTERNET handle);

// The fetch policy. "none" (the default): nothing is fetched. "loopback":
// http and https to 127.0.0.0/8, ::1 or localhost, never through a proxy.
// "network": any host. file: URLs are refused at every level.
enum FetchPolicy : int {
    FETCH_POLICY_NONE = 0,
    FETCH_POLICY_LOOPBACK = 1,
    FETCH_POLICY_NETWORK = 2,
};
void SetFetchPolicy(int policy);
int GetFetchPolicy();
// Whether the policy lets a request for url reach the network.
bool IsFetchAllowed(const char* url);

// Most bytes of a URL any request takes.
constexpr size_t kInternetMaxUrlLength = 2048;

// Limits of the requests the calling thread makes: the answer body is cut
// at maxBytes (16 MB outside a scope) and the request ends, failed, within 200 ms once
// *cancel is non-zero. Restored when the scope ends.
class CInternetRequestScope {
public:
    CInternetRequestScope(const std::atomic<int>* cancel, size_t maxBytes);
    ~CInternetRequestScope();
    CInternetRequestScope(const CInternetRequestScope&) = delete;
    CInternetRequestScope& operator=(const CInternetRequestScope&) = delete;

private:
    const std::atomic<int>* m_savedCancel;
    size_t m_savedMax;
};

namespace internet::test {
// Requests that passed the policy and went to libcurl.
long long NetworkAttempts();
void ResetNetworkAttempts();
// Connect and transfer timeouts in milliseconds (0: the defaults of 10 s and 30 s).
void SetTimeouts(long connectMs, long transferMs);
} // namespace internet::test
