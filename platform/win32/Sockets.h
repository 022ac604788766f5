// Windows sockets over Berkeley sockets: TCP and UDP over IPv4. IPX and SPX
// have no counterpart here and answer WSAEAFNOSUPPORT. The calls keep the
// Windows signatures and live in namespace winsock, beside the C library's
// functions of the same names. Errors are the WSAE codes of the last error.
// Asynchronous selection posts the window message through the message queue;
// the window layer watches the socket (ISocketWatchHook).
#pragma once

#include "platform/win32/Win32Types.h"

#include <netinet/in.h>
#include <netdb.h>
#include <sys/socket.h>

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)~(UINT_PTR)0)
#define SOCKET_ERROR (-1)

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Protocols of the IPX family.
#define NSPROTO_IPX 1000
#define NSPROTO_SPX 1256
#define NSPROTO_SPXII 1256

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_CLOSE 0x20
#define WSAMAKESELECTREPLY(event, error) ((LPARAM)(DWORD)MAKELONG(event, error))
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEPROTONOSUPPORT 10043
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSAHOST_NOT_FOUND 11001

// The IPX socket address (network, node, socket number).
struct SOCKADDR_IPX {
    short sa_family;
    char sa_netnum[4];
    char sa_nodenum[6];
    unsigned short sa_socket;
};

// The window layer's side of asynchronous selection: it watches the socket
// and posts the message when the socket can be read. A notification is sent
// once; the next receive on the socket arms it again, as Windows does.
class ISocketWatchHook {
public:
    virtual ~ISocketWatchHook() = default;
    virtual bool Watch(SOCKET s, HWND hwnd, UINT message) = 0;
    virtual void Rearm(SOCKET s) = 0;
    virtual void Unwatch(SOCKET s) = 0;
};
void SetSocketWatchHook(ISocketWatchHook* hook);

namespace winsock {

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int length);
int connect(SOCKET s, const sockaddr* name, int length);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockname(SOCKET s, sockaddr* name, int* length);
int gethostname(char* name, int length);
// The host's addresses through the resolver; the result lives until the
// thread's next call.
::hostent* gethostbyname(const char* name);
int WSAGetLastError();
// Posts message to hwnd with wParam = the socket and lParam =
// WSAMAKESELECTREPLY(FD_READ, 0) whenever data waits; the socket becomes
// non-blocking. events 0 stops the notifications.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);

// Test hook: datagrams sent to 255.255.255.255 go to this IPv4 address and
// port instead (dotted text; null or empty ends the redirection).
void SetBroadcastRedirect(const char* address, WORD port);

} // namespace winsock
