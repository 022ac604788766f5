#include "platform/win32/Network.h"

#include "platform/win32/LastError.h"

DWORD WNetOpenEnum(DWORD, DWORD, DWORD, LPNETRESOURCE, PHANDLE enumHandle)
{
    if (enumHandle)
        *enumHandle = nullptr;
    return ERROR_NO_NETWORK;
}

DWORD WNetEnumResource(HANDLE, LPDWORD count, LPVOID, LPDWORD)
{
    if (count)
        *count = 0;
    return ERROR_INVALID_HANDLE;
}

DWORD WNetCloseEnum(HANDLE)
{
    return ERROR_INVALID_HANDLE;
}
