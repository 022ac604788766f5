/*
 * Provides the process token, SID and heap calls on a POSIX host. OpenProcessToken wraps the user
 * id in a token object, and GetTokenInformation turns that into a SID inside the caller's buffer.
 * The SID functions work on the raw bytes: revision, count, six authority bytes, then the 32-bit
 * sub-authorities. The heap calls check for the one heap handle and pass on to malloc and free.
 */
#include "platform/win32/Security.h"

#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Both handles are mere markers, compared here but never followed as pointers.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kProcessHeap = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x50484541));

class TokenObject : public Win32Object {
public:
    explicit TokenObject(DWORD uid) : m_uid(uid) {}
    DWORD Uid() const { return m_uid; }

private:
    DWORD m_uid;
};

// One byte of revision, one of count and six of authority come before the sub-authorities.
constexpr DWORD kSidHeader = 8;

} // namespace

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}

BOOL OpenProcessToken(HANDLE process, DWORD, PHANDLE token)
{
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = nullptr;
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = HandleFromObject(new TokenObject(static_cast<DWORD>(getuid())));
    return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD infoLength,
                         LPDWORD returnLength)
{
    TokenObject* object = HandleAs<TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (infoClass != TokenUser || !returnLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // 8 + 2 * 4 = 16 bytes, placed directly behind the TOKEN_USER in the same buffer.
    const DWORD sidLength = kSidHeader + 2 * sizeof(DWORD);
    const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER)) + sidLength;
    *returnLength = needed;
    // The needed size has been stored by now, so a caller can ask first with a null buffer and
    // then again with enough room.
    if (!info || infoLength < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* user = static_cast<TOKEN_USER*>(info);
    BYTE* sidBytes = static_cast<BYTE*>(info) + sizeof(TOKEN_USER);
    std::memset(sidBytes, 0, sidLength);
    sidBytes[0] = SID_REVISION;
    sidBytes[1] = 2;
    // The authority is a big-endian number in bytes 2 to 7, so a small value sits in the last
    // byte. User id 1000 gives S-1-22-1-1000.
    sidBytes[7] = 22;
    const DWORD subAuthorities[2] = {1, object->Uid()};
    std::memcpy(sidBytes + kSidHeader, subAuthorities, sizeof subAuthorities);
    // Points into the caller's buffer, so the SID lasts only as long as that does; CopySid makes a
    // separate copy.
    user->User.Sid = sidBytes;
    user->User.Attributes = 0;
    return TRUE;
}

bool IsProcessTokenHandle(HANDLE token)
{
    return HandleAs<TokenObject>(token) != nullptr;
}

BOOL IsValidSid(PSID sid)
{
    if (!sid)
        return FALSE;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    // Looks at the first two bytes only; the length of the memory behind them is up to the caller.
    return bytes[0] == SID_REVISION && bytes[1] <= SID_MAX_SUB_AUTHORITIES;
}

DWORD GetLengthSid(PSID sid)
{
    if (!IsValidSid(sid))
        return 0;
    return kSidHeader + static_cast<DWORD>(sizeof(DWORD)) * static_cast<const BYTE*>(sid)[1];
}

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source)
{
    DWORD length = GetLengthSid(source);
    // Length 0 is how GetLengthSid reports a null or invalid source.
    if (length == 0 || !destination) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (destinationLength < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memmove(destination, source, length);
    return TRUE;
}

PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID sid)
{
    return sid ? reinterpret_cast<PSID_IDENTIFIER_AUTHORITY>(static_cast<BYTE*>(sid) + 2) : nullptr;
}

BYTE* GetSidSubAuthorityCount(PSID sid)
{
    return sid ? static_cast<BYTE*>(sid) + 1 : nullptr;
}

DWORD* GetSidSubAuthority(PSID sid, DWORD index)
{
    if (!sid)
        return nullptr;
    // Index 1 lies at byte 8 + 1 * 4 = 12.
    return reinterpret_cast<DWORD*>(static_cast<BYTE*>(sid) + kSidHeader + index * sizeof(DWORD));
}

HANDLE GetProcessHeap()
{
    return kProcessHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    if (heap != kProcessHeap)
        return nullptr;
    // malloc(0) may return null, so one byte is requested instead and null always means failure.
    void* memory = std::malloc(bytes ? bytes : 1);
    if (memory && (flags & HEAP_ZERO_MEMORY))
        std::memset(memory, 0, bytes);
    return memory;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory)
{
    if (heap != kProcessHeap)
        return FALSE;
    std::free(memory);
    return TRUE;
}
