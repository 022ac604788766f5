// Frames of the remote disk link: an 8-byte header (marker 1, type, two
// reserved bytes, 32-bit little-endian payload length) and the payload.
#pragma once

#include "core/DiskVolumeFields.h"
#include "platform/win32/Win32Types.h"

enum : BYTE {
    REMOTE_PROBE = 1,
    REMOTE_CLOSED = 3,      // close answered; also "agent present" in discovery
    REMOTE_DATA = 5,
    REMOTE_GEOMETRY = 6,
    REMOTE_DISCONNECT = 8,
    REMOTE_GONE = 9,        // the agent ends the link; "agent leaving" in discovery
    REMOTE_ABORT = 10,
    REMOTE_OPEN = 11,
    REMOTE_CLOSE = 12,
    REMOTE_READ = 13,
    REMOTE_DRIVE_TYPE = 14,
    REMOTE_VOLUME_INFO = 15,
    REMOTE_DISK_COUNT = 17,
    REMOTE_SOURCE_KIND = 18,
};

const DWORD REMOTE_HEADER_SIZE = 8;
// Requests other than sector reads, and their replies, use a packet buffer
// of this size.
const DWORD REMOTE_PACKET_SIZE = 1024;
const DWORD REMOTE_MAX_PATH_TEXT = REMOTE_PACKET_SIZE - REMOTE_HEADER_SIZE - 1;
const DWORD REMOTE_GEOMETRY_SIZE = 152;
const DWORD REMOTE_ANSWER_SIZE = 64;

inline void SetRemoteHeader(BYTE* frame, BYTE type, DWORD length)
{
    frame[0] = 1;
    frame[1] = type;
    frame[2] = frame[3] = 0;
    PutLe32(frame + 4, length);
}

inline BYTE GetRemoteType(const BYTE* frame)
{
    return frame[1];
}

inline DWORD GetRemoteLength(const BYTE* frame)
{
    return GetLe32(frame + 4);
}

struct sockaddr_in;

// A discovery answer: exactly 64 bytes with marker 1. Type 3 (agent present)
// or 9 (agent leaving) and the 56-byte record (address text, name) go out;
// over IP (from given) a present agent's address text becomes the sender's
// dotted address. False for anything else.
bool ParseDiscoveryAnswer(const BYTE* data, int length, const sockaddr_in* from, BYTE& type, BYTE* record);
