// CPacketSocket: a socket object of the framework's kind without behaviour of
// its own (what it has is the plain socket's: create, bind, close with the
// object), and ByteSum, the 8-bit wrapping sum of a byte range. Neither is
// used by the program.
#pragma once

#include "platform/win32/Sockets.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

class CPacketSocket {
public:
    static constexpr const char* CLASS_NAME = "CPacketSocket";

    CPacketSocket() = default;
    ~CPacketSocket() { Close(); }
    CPacketSocket(const CPacketSocket&) = delete;
    CPacketSocket& operator=(const CPacketSocket&) = delete;

    // A socket of the type bound to any IPv4 address at port (0: any port).
    BOOL Create(UINT port = 0, int type = SOCK_STREAM);
    void Close();

    SOCKET m_hSocket = INVALID_SOCKET;
};

BYTE ByteSum(const BYTE* bytes, size_t length);
