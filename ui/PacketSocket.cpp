/*
 * Opens an IPv4 socket bound to a port on all local interfaces, and sums bytes.
 */
#include "ui/PacketSocket.h"

#include <arpa/inet.h>

BOOL CPacketSocket::Create(UINT port, int type)
{
    Close();
    // Without this check the cast below would wrap, turning 65536 into 0, which asks the system to
    // choose a port.
    if (port > 0xFFFF)
        return FALSE;
    m_hSocket = winsock::socket(AF_INET, type, 0);
    if (m_hSocket == INVALID_SOCKET)
        return FALSE;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons((uint16_t)port);
    if (winsock::bind(m_hSocket, (const sockaddr*)&any, sizeof any) != 0) {
        Close();
        return FALSE;
    }
    return TRUE;
}

void CPacketSocket::Close()
{
    if (m_hSocket != INVALID_SOCKET)
        winsock::closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

// The sum wraps at 256, so 200 and 100 give 44; null gives 0.
BYTE ByteSum(const BYTE* bytes, size_t length)
{
    BYTE sum = 0;
    for (size_t i = 0; bytes && i < length; ++i)
        sum = (BYTE)(sum + bytes[i]);
    return sum;
}
