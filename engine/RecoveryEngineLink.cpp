// The remote disk link of the recovery engine: one stream connection to one
// agent, framed requests answered by framed replies, one at a time. The link
// is unauthenticated plain text; nothing the peer sends is trusted: every
// frame is received into a buffer of known capacity and every field is
// checked before use, and every transfer has a time limit.
#include "engine/RecoveryEngine.h"

#include "core/RemoteFrame.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/time.h>

namespace {

// Carries the recovery engine's requests to a remote agent over one socket and brings back the
// replies. A query calls Transact, which builds the frame in the caller's packet buffer, sends it
// with SendPacket and reads the answer over it with ReceivePacket; both move their bytes through
// TransferWithin. These steps share m_linkSocket: a failed transfer closes it through EndLink, and
// later queries then fail without sending. ConnectRemote or AttachLinkSocket has to supply the
// socket first. The timeout is one value for the whole process, atomic so that it can be read
// while another thread sets it.
std::atomic<DWORD> g_linkTimeout{60000};
const int DISCARD_PIECE = 50;

void SetTimeout(SOCKET s, int option, DWORD ms)
{
    // 1500 ms becomes 1 s and 500000 us. A zero timeval would switch the limit off, so callers
    // pass at least 1.
    timeval tv{};
    tv.tv_sec = (time_t)(ms / 1000);
    tv.tv_usec = (suseconds_t)((ms % 1000) * 1000);
    winsock::setsockopt(s, SOL_SOCKET, option, (const char*)&tv, sizeof tv);
}

void ApplyTimeout(SOCKET s)
{
    SetTimeout(s, SO_RCVTIMEO, g_linkTimeout.load());
    SetTimeout(s, SO_SNDTIMEO, g_linkTimeout.load());
}

// Moves length bytes with repeated calls; the whole transfer, not each call,
// keeps within the time limit, so a peer that trickles cannot hold it longer.
template <typename Call>
int TransferWithin(SOCKET s, int option, int length, Call call)
{
    // Read once, so that a change of the global value during a transfer does not move this
    // transfer's end.
    const DWORD limit = g_linkTimeout.load();
    const auto start = std::chrono::steady_clock::now();
    bool shortened = false;
    int done = 0;
    while (done < length) {
        int n = call(done);
        // From recv, 0 is the peer's close and a negative value an error or an expired timeout;
        // either leaves the transfer short.
        if (n <= 0)
            break;
        done += n;
        if (done >= length)
            break;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if ((DWORD)spent.count() >= limit)
            break;
        // The next call may block just for what is left: with a limit of 300 and 100 ms spent,
        // 200. The check above keeps this at 1 or more.
        SetTimeout(s, option, limit - (DWORD)spent.count());
        shortened = true;
    }
    // Puts the full limit back, since the next transfer on this socket makes its first call under
    // the option as it stands.
    if (shortened)
        SetTimeout(s, option, limit);
    // A partial transfer is reported as -1, not as a count. A length of 0 makes no call and
    // returns 0.
    return done == length ? length : -1;
}

// Copies text (at most its field's width) into a caller's buffer of size
// bytes, NUL-ended; a null or empty buffer is skipped.
void CopyField(char* buffer, DWORD size, const BYTE* field, size_t width)
{
    if (!buffer || size == 0)
        return;
    // The field need not hold a NUL: the scan stops at width. With a size of 5, "REMOTEFAT"
    // becomes "REMO" and the NUL; size is at least 1 here, so size - 1 cannot wrap.
    size_t n = 0;
    while (n < width && field[n] != 0)
        ++n;
    if (n > size - 1)
        n = size - 1;
    memcpy(buffer, field, n);
    buffer[n] = 0;
}

} // namespace

void SetRemoteLinkTimeout(DWORD milliseconds)
{
    // 0 is raised to 1 because a zero socket timeout means waiting without limit. Sockets get
    // their options when they are connected or attached, so set this beforehand.
    g_linkTimeout = milliseconds ? milliseconds : 1;
}

DWORD GetRemoteLinkTimeout()
{
    return g_linkTimeout.load();
}

// Closes without a word to the agent, for links that are already broken or have said goodbye.
// Calling it again does nothing.
void CRecoveryEngine::EndLink()
{
    if (m_linkSocket != INVALID_SOCKET)
        winsock::closesocket(m_linkSocket);
    m_linkSocket = INVALID_SOCKET;
}

// Takes over the socket, which EndLink later closes. The old link is ended first, or its handle
// would be lost; INVALID_SOCKET just drops the link.
void CRecoveryEngine::AttachLinkSocket(SOCKET s)
{
    DisconnectRemote();
    m_linkSocket = s;
    if (s != INVALID_SOCKET)
        ApplyTimeout(s);
}

int CRecoveryEngine::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Expects 8 characters, a colon and 12 more. Both parts are zeroed before the first check, so a
// refused text leaves a zero address. Any letter passes; HexDigitValue counts those that are no
// hex digit as 0.
BOOL CRecoveryEngine::ParseIpxAddress(const char* text, SOCKADDR_IPX& address)
{
    memset(address.sa_netnum, 0, sizeof address.sa_netnum);
    memset(address.sa_nodenum, 0, sizeof address.sa_nodenum);
    if (!text)
        return FALSE;
    // A NUL is not alphanumeric, so a short text fails at its end and nothing beyond it is read.
    for (int i = 0; i < 21; ++i) {
        unsigned char c = (unsigned char)text[i];
        if (i == 8 ? c != ':' : !isalnum(c))
            return FALSE;
    }
    if (text[21] != 0)
        return FALSE;
    for (int i = 0; i < 4; ++i)
        address.sa_netnum[i] = (char)(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
    for (int i = 0; i < 6; ++i)
        address.sa_nodenum[i] = (char)(HexDigitValue(text[9 + 2 * i]) * 16 + HexDigitValue(text[10 + 2 * i]));
    return TRUE;
}

BOOL CRecoveryEngine::ConnectRemote(const char* address, int port)
{
    DisconnectRemote();
    if (!address || !*address)
        return FALSE;
    SOCKET s = INVALID_SOCKET;
    bool connected = false;
    if (m_linkKind == LINK_TCP) {
        s = winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET) {
            ApplyTimeout(s);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_ANY);
            sockaddr_in agent{};
            agent.sin_family = AF_INET;
            agent.sin_port = htons((uint16_t)port);
            // The port range is tested before anything goes out, since the cast above would fold
            // 65537 to 1. inet_pton takes dotted IPv4 text, not host names.
            connected = port > 0 && port <= 0xFFFF && inet_pton(AF_INET, address, &agent.sin_addr) == 1 &&
                        winsock::bind(s, (const sockaddr*)&local, sizeof local) == 0 &&
                        winsock::connect(s, (const sockaddr*)&agent, sizeof agent) == 0;
        }
    } else if (m_linkKind == LINK_SPX) {
        s = winsock::socket(AF_IPX, SOCK_STREAM, NSPROTO_SPXII);
        SOCKADDR_IPX agent{};
        if (s != INVALID_SOCKET && ParseIpxAddress(address, agent)) {
            agent.sa_family = AF_IPX;
            agent.sa_socket = (unsigned short)port;
            connected = winsock::connect(s, (const sockaddr*)&agent, sizeof agent) == 0;
        }
    } else {
        return FALSE;
    }
    if (!connected) {
        if (s != INVALID_SOCKET)
            winsock::closesocket(s);
        m_linkSocket = INVALID_SOCKET;
        char text[1200];
        // The table's text is used as the format, with the address as its single argument; a
        // longer result is cut to the buffer.
        snprintf(text, sizeof text, LoadStringText(IDS_REMOTE_CONNECT_FAILED).c_str(), address);
        PromptMessage(IDS_REMOTE_CONNECT_FAILED, text, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    m_linkSocket = s;
    GetHostAddress();
    return TRUE;
}

// Sends through SendAll rather than SendPacket, so an agent that has already gone causes no
// lost-link message while disconnecting.
void CRecoveryEngine::DisconnectRemote()
{
    if (m_linkSocket == INVALID_SOCKET)
        return;
    BYTE frame[REMOTE_HEADER_SIZE];
    SetRemoteHeader(frame, REMOTE_DISCONNECT, 0);
    SendAll(frame, sizeof frame);
    if (m_linkSocket != INVALID_SOCKET) {
        // Ends the sending side but keeps receiving. Closing a TCP socket with unread data can
        // reset the connection and cost the agent the disconnect frame.
        winsock::shutdown(m_linkSocket, SD_SEND);
        // What the agent still sends is read and dropped until it closes,
        // for at most the time limit in all.
        char discard[DISCARD_PIECE];
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_linkTimeout.load());
        while (std::chrono::steady_clock::now() < until)
            if (winsock::recv(m_linkSocket, discard, sizeof discard, 0) <= 0)
                break;
    }
    EndLink();
}

int CRecoveryEngine::SendAll(const BYTE* bytes, int length)
{
    if (m_linkSocket == INVALID_SOCKET || length < 0)
        return -1;
    const SOCKET s = m_linkSocket;
    return TransferWithin(s, SO_SNDTIMEO, length, [&](int done) {
        return winsock::send(s, (const char*)bytes + done, length - done, 0);
    });
}

int CRecoveryEngine::ReceiveExact(BYTE* buffer, int length)
{
    if (m_linkSocket == INVALID_SOCKET || length < 0)
        return -1;
    const SOCKET s = m_linkSocket;
    return TransferWithin(s, SO_RCVTIMEO, length, [&](int done) {
        return winsock::recv(s, (char*)buffer + done, length - done, 0);
    });
}

BOOL CRecoveryEngine::SendPacket(BYTE* frame)
{
    if (m_linkSocket == INVALID_SOCKET)
        return FALSE;
    frame[0] = 1;
    DWORD length = GetRemoteLength(frame);
    // The bound keeps header plus payload within an int. SendAll takes the payload length from the
    // header, so the buffer must really hold that much.
    if (length > 0x7FFFFFFF - REMOTE_HEADER_SIZE || SendAll(frame, (int)(REMOTE_HEADER_SIZE + length)) < 0) {
        // The link is the cause of whatever fails now: the user is told so.
        EndLink();
        PromptMessageId(IDS_REMOTE_LINK_LOST, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    return TRUE;
}

BOOL CRecoveryEngine::ReceivePacket(BYTE* frame, DWORD capacity)
{
    if (m_linkSocket == INVALID_SOCKET || capacity < REMOTE_HEADER_SIZE)
        return FALSE;
    bool ok = ReceiveExact(frame, REMOTE_HEADER_SIZE) == (int)REMOTE_HEADER_SIZE && frame[0] == 1;
    if (ok) {
        DWORD length = GetRemoteLength(frame);
        // A payload that does not fit the buffer is never read into it.
        if (length > capacity - REMOTE_HEADER_SIZE)
            ok = false;
        else if (length != 0)
            ok = ReceiveExact(frame + REMOTE_HEADER_SIZE, (int)length) == (int)length;
    }
    // A broken, oversized or wrongly marked reply is given the type of a gone link, so it takes
    // the same path below as an agent that reports one.
    if (!ok)
        frame[1] = REMOTE_GONE;
    BYTE type = GetRemoteType(frame);
    if (type == REMOTE_GONE || type == REMOTE_ABORT) {
        EndLink();
        PromptMessageId(IDS_REMOTE_LINK_LOST, MB_OK | MB_ICONSTOP);
    }
    // A complete REMOTE_GONE or REMOTE_ABORT reply still returns TRUE although the link is closed;
    // callers have to check the type as well.
    return ok ? TRUE : FALSE;
}

// Growing frees the old block before taking the new one, so both are never held together. The old
// contents are lost and earlier pointers become invalid.
BYTE* CRecoveryEngine::EnsureRemoteBuffer(DWORD bytes)
{
    if (m_receiveBuffer.size() < bytes) {
        m_receiveBuffer.clear();
        m_receiveBuffer.shrink_to_fit();
        m_receiveBuffer.resize(bytes);
    }
    return m_receiveBuffer.data();
}

// The reply buffer also carries the request and must have REMOTE_PACKET_SIZE bytes. A reply of
// another type fails this request but leaves the link usable.
BOOL CRecoveryEngine::Transact(BYTE type, const char* text, BYTE expected, BYTE* reply)
{
    if (m_linkSocket == INVALID_SOCKET)
        return FALSE;
    DWORD length = 0;
    if (text) {
        size_t n = strlen(text);
        // Refused before anything is sent, so an overlong path does not cost the link.
        if (n > REMOTE_MAX_PATH_TEXT)
            return FALSE;
        memcpy(reply + REMOTE_HEADER_SIZE, text, n + 1);
        length = (DWORD)n + 1;
    }
    SetRemoteHeader(reply, type, length);
    if (!SendPacket(reply))
        return FALSE;
    if (!ReceivePacket(reply, REMOTE_PACKET_SIZE))
        return FALSE;
    return GetRemoteType(reply) == expected;
}

WORD CRecoveryEngine::GetRemoteDriveType(const char* root)
{
    BYTE packet[REMOTE_PACKET_SIZE];
    // The length check keeps stale buffer bytes from being read as an answer. A result of 0 can
    // also mean failure.
    if (!root || !Transact(REMOTE_DRIVE_TYPE, root, REMOTE_DATA, packet) || GetRemoteLength(packet) < 2)
        return 0;
    return GetLe16(packet + REMOTE_HEADER_SIZE);
}

WORD CRecoveryEngine::CountRemotePhysicalDisks()
{
    BYTE packet[REMOTE_PACKET_SIZE];
    if (!Transact(REMOTE_DISK_COUNT, nullptr, REMOTE_DATA, packet) || GetRemoteLength(packet) < 2)
        return 0;
    return GetLe16(packet + REMOTE_HEADER_SIZE);
}

BOOL CRecoveryEngine::GetRemoteVolumeInformation(const char* root, char* volumeName, DWORD volumeNameSize,
                                                 DWORD* serialNumber, DWORD* maxComponentLength,
                                                 DWORD* fileSystemFlags, char* fileSystemName,
                                                 DWORD fileSystemNameSize)
{
    BYTE packet[REMOTE_PACKET_SIZE];
    if (!root || !Transact(REMOTE_VOLUME_INFO, root, REMOTE_DATA, packet))
        return FALSE;
    DWORD length = GetRemoteLength(packet);
    // 268 is the 256-byte volume name plus three 4-byte values. What follows is the file system
    // name, which may be empty.
    if (length < 268)
        return FALSE;
    const BYTE* p = packet + REMOTE_HEADER_SIZE;
    CopyField(volumeName, volumeNameSize, p, 256);
    if (serialNumber)
        *serialNumber = GetLe32(p + 256);
    if (maxComponentLength)
        *maxComponentLength = GetLe32(p + 260);
    if (fileSystemFlags)
        *fileSystemFlags = GetLe32(p + 264);
    CopyField(fileSystemName, fileSystemNameSize, p + 268, length - 268);
    return TRUE;
}
