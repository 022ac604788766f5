/*
 * Translates Windows-style socket calls into the system's own and turns errno values into WSAE
 * codes stored as the last error. A SOCKET is the file descriptor itself, widened to an unsigned
 * type. Receiving, closing and asynchronous selection also inform an optional watch hook, which
 * does the actual notifying. Broadcast datagrams can be diverted to a chosen address, a setting
 * shared by all threads under its own mutex.
 */
#include "platform/win32/Sockets.h"

#include "platform/win32/LastError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Not owned or deleted here. While it is null, plain socket calls work but WSAAsyncSelect cannot
// start a watch.
ISocketWatchHook* g_watchHook = nullptr;
// Guards the three redirect fields below, so a sender never pairs an old address with a new port.
std::mutex g_redirectMutex;
bool g_redirect = false;
in_addr g_redirectAddress{};
WORD g_redirectPort = 0;

// Several errno values share one code. EINPROGRESS maps to WSAEWOULDBLOCK because Windows reports
// a non-blocking connect under way like that. A value not listed becomes WSAEINVAL.
int WsaFromErrno(int e)
{
    switch (e) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAESHUTDOWN;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Returns SOCKET_ERROR so that callers can record the code and leave in one statement.
int Fail(int code)
{
    SetLastError((DWORD)code);
    return SOCKET_ERROR;
}

// Call it directly after the failed system call, before anything else can change errno.
int FailErrno()
{
    return Fail(WsaFromErrno(errno));
}

// A blocking call that ran out of its time limit reports a timeout.
int FailTransfer(int fd)
{
    // Saved first, because fcntl below may overwrite errno.
    int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK) {
        // EAGAIN has two meanings, told apart by the descriptor's mode: on a non-blocking socket
        // it means "try later" (WSAEWOULDBLOCK), on a blocking one the time limit ran out.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK))
            return Fail(WSAETIMEDOUT);
    }
    return Fail(WsaFromErrno(e));
}

// Values that do not fit an int become -1. INVALID_SOCKET, all bits set, is such a value; the
// system call then fails with EBADF, which is reported as WSAENOTSOCK.
int Fd(SOCKET s)
{
    return s > (SOCKET)0x7FFFFFFF ? -1 : (int)s;
}

// The protocol is checked as well as the family, so an IPX protocol asked for under AF_INET is
// also answered with WSAEAFNOSUPPORT.
bool IsIpxFamily(int af, int protocol)
{
    return af == AF_IPX || protocol == NSPROTO_IPX || protocol == NSPROTO_SPXII;
}

} // namespace

void SetSocketWatchHook(ISocketWatchHook* hook)
{
    g_watchHook = hook;
}

namespace winsock {

SOCKET socket(int af, int type, int protocol)
{
    if (IsIpxFamily(af, protocol)) {
        SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    return (SOCKET)fd;
}

int bind(SOCKET s, const sockaddr* name, int length)
{
    if (!name || length < 0)
        return Fail(WSAEFAULT);
    if (::bind(Fd(s), name, (socklen_t)length) != 0)
        return FailErrno();
    return 0;
}

int connect(SOCKET s, const sockaddr* name, int length)
{
    if (!name || length < 0)
        return Fail(WSAEFAULT);
    int r;
    do
        r = ::connect(Fd(s), name, (socklen_t)length);
    while (r != 0 && errno == EINTR);
    if (r != 0)
        return FailTransfer(Fd(s));
    return 0;
}

int send(SOCKET s, const char* buffer, int length, int flags)
{
    if (length < 0 || (!buffer && length > 0))
        return Fail(WSAEFAULT);
    ssize_t r;
    // MSG_NOSIGNAL turns a send to a closed connection into EPIPE; without it SIGPIPE would by
    // default end the process. A signal that interrupts the call before any data is sent only
    // causes another try.
    do
        r = ::send(Fd(s), buffer, (size_t)length, flags | MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return FailTransfer(Fd(s));
    return (int)r;
}

int recv(SOCKET s, char* buffer, int length, int flags)
{
    if (length < 0 || (!buffer && length > 0))
        return Fail(WSAEFAULT);
    // Done before the read and whatever its outcome, so a receive that finds no data also arms the
    // notification again.
    if (g_watchHook)
        g_watchHook->Rearm(s);
    ssize_t r;
    do
        r = ::recv(Fd(s), buffer, (size_t)length, flags);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return FailTransfer(Fd(s));
    return (int)r;
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength)
{
    if (length < 0 || (!buffer && length > 0))
        return Fail(WSAEFAULT);
    // Declared outside the block below because the send still reads it through the redirected
    // pointer after that block ends.
    sockaddr_in redirected{};
    if (to && toLength >= (int)sizeof(sockaddr_in) && to->sa_family == AF_INET) {
        sockaddr_in target;
        // Copied rather than cast, so the caller's buffer needs no particular alignment.
        memcpy(&target, to, sizeof target);
        // Held only while the target is chosen; it is released before the send, which may block.
        std::lock_guard<std::mutex> lock(g_redirectMutex);
        if (g_redirect && target.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
            redirected = target;
            redirected.sin_addr = g_redirectAddress;
            // The port is kept in host order and converted here, while the address is already in
            // network order from inet_pton.
            redirected.sin_port = htons(g_redirectPort);
            to = (const sockaddr*)&redirected;
            toLength = sizeof redirected;
        }
    }
    ssize_t r;
    do
        r = ::sendto(Fd(s), buffer, (size_t)length, flags | MSG_NOSIGNAL, to, (socklen_t)toLength);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return FailTransfer(Fd(s));
    return (int)r;
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength)
{
    // A sender address needs a length to go with it, but a length without an address is accepted
    // and left unchanged.
    if (length < 0 || (!buffer && length > 0) || (from && !fromLength) || (fromLength && *fromLength < 0))
        return Fail(WSAEFAULT);
    if (g_watchHook)
        g_watchHook->Rearm(s);
    socklen_t size = fromLength ? (socklen_t)*fromLength : 0;
    ssize_t r;
    // With MSG_TRUNC, Linux returns a datagram's full length even when the buffer is smaller. A
    // 100-byte datagram read into 64 bytes gives 100, which the check after the loop recognises as
    // too long.
    do
        r = ::recvfrom(Fd(s), buffer, (size_t)length, flags | MSG_TRUNC, from, from ? &size : nullptr);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return FailTransfer(Fd(s));
    // Written before the length check, so the sender is known even when the datagram was too long.
    if (fromLength && from)
        *fromLength = (int)size;
    // A datagram longer than the buffer: Windows reports WSAEMSGSIZE.
    if (r > length)
        return Fail(WSAEMSGSIZE);
    return (int)r;
}

int shutdown(SOCKET s, int how)
{
    int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(Fd(s), mode) != 0)
        return FailErrno();
    return 0;
}

int closesocket(SOCKET s)
{
    // Checked first, so the hook is never handed a value that is no descriptor.
    if (Fd(s) < 0)
        return Fail(WSAENOTSOCK);
    // Must come before close: the system may give the same number to a new socket at once, and a
    // leftover watch would then apply to that one.
    if (g_watchHook)
        g_watchHook->Unwatch(s);
    if (::close(Fd(s)) != 0)
        return FailErrno();
    return 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length)
{
    if (length < 0 || (!value && length > 0))
        return Fail(WSAEFAULT);
    // Windows takes 1-byte and 4-byte flags alike.
    int flag = 0;
    // The system expects a full int here, so a value of 1 to 3 bytes is widened: a single byte 1
    // becomes the four-byte int 1. Options at other levels pass through unchanged.
    if (level == SOL_SOCKET && length > 0 && length < (int)sizeof(int)) {
        flag = (unsigned char)value[0] ? 1 : 0;
        value = (const char*)&flag;
        length = sizeof flag;
    }
    if (::setsockopt(Fd(s), level, name, value, (socklen_t)length) != 0)
        return FailErrno();
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* length)
{
    if (!name || !length || *length < 0)
        return Fail(WSAEFAULT);
    socklen_t size = (socklen_t)*length;
    if (::getsockname(Fd(s), name, &size) != 0)
        return FailErrno();
    *length = (int)size;
    return 0;
}

int gethostname(char* name, int length)
{
    if (!name || length <= 0)
        return Fail(WSAEFAULT);
    // Zero-filled and offered one byte short, so the name is terminated even if it fills the
    // space.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return FailErrno();
    size_t n = strlen(host);
    // The terminator counts too: "pc" needs 3 bytes, and a 2-byte buffer fails with WSAEFAULT and
    // is left untouched.
    if (n + 1 > (size_t)length)
        return Fail(WSAEFAULT);
    memcpy(name, host, n + 1);
    return 0;
}

::hostent* gethostbyname(const char* name)
{
    // Owns all the storage the returned hostent points into. One per thread keeps the result valid
    // after the return and apart from other threads' lookups.
    struct Entry {
        ::hostent host{};
        std::string name;
        std::vector<in_addr> addresses;
        std::vector<char*> list;
        char* aliases[1] = {nullptr};
    };
    thread_local Entry entry;
    if (!name) {
        SetLastError(WSAEFAULT);
        return nullptr;
    }
    addrinfo hints{};
    // IPv4 only, and a single socket type, since the resolver would otherwise list each address
    // once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
        SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    entry.name = found->ai_canonname ? found->ai_canonname : name;
    entry.addresses.clear();
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        in_addr address = ((const sockaddr_in*)a->ai_addr)->sin_addr;
        bool seen = false;
        // Keeps the first occurrence of an address and preserves the resolver's order.
        for (const in_addr& known : entry.addresses)
            seen = seen || known.s_addr == address.s_addr;
        if (!seen)
            entry.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (entry.addresses.empty()) {
        SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    // The pointers are taken only once addresses is complete, because a push_back there could move
    // its elements and leave them dangling. The null added at the end terminates the list.
    entry.list.clear();
    for (in_addr& address : entry.addresses)
        entry.list.push_back((char*)&address);
    entry.list.push_back(nullptr);
    entry.host.h_name = entry.name.data();
    entry.host.h_aliases = entry.aliases;
    entry.host.h_addrtype = AF_INET;
    entry.host.h_length = sizeof(in_addr);
    entry.host.h_addr_list = entry.list.data();
    return &entry.host;
}

int WSAGetLastError()
{
    return (int)GetLastError();
}

// The mask must include FD_READ and a window must be given, unless events is 0. Stopping the
// notifications does not switch the socket back to blocking mode.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events)
{
    int fd = Fd(s);
    if (fd < 0)
        return Fail(WSAENOTSOCK);
    if (events == 0) {
        if (g_watchHook)
            g_watchHook->Unwatch(s);
        return 0;
    }
    if (!(events & FD_READ) || !hwnd)
        return Fail(WSAEINVAL);
    // Switched to non-blocking before the watch starts, so a handler reacting to the first message
    // cannot block in its receive.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return FailErrno();
    // Without a window layer nothing could deliver the message.
    if (!g_watchHook || !g_watchHook->Watch(s, hwnd, message))
        return Fail(WSAENETDOWN);
    return 0;
}

void SetBroadcastRedirect(const char* address, WORD port)
{
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    // Turned off first, so null, empty or unparsable text ends any earlier redirection.
    g_redirect = false;
    if (!address || !*address)
        return;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address, &parsed) != 1)
        return;
    g_redirectAddress = parsed;
    g_redirectPort = port;
    g_redirect = true;
}

} // namespace winsock
