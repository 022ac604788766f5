// Network resource enumeration. There is no network neighbourhood here:
// WNetOpenEnum answers ERROR_NO_NETWORK.
#pragma once

#include "platform/win32/Win32Types.h"

#ifndef ERROR_NO_NETWORK
#define ERROR_NO_NETWORK 1222
#endif

#define RESOURCE_CONNECTED 0x00000001
#define RESOURCE_GLOBALNET 0x00000002
#define RESOURCE_REMEMBERED 0x00000003

#define RESOURCETYPE_ANY 0x00000000
#define RESOURCETYPE_DISK 0x00000001
#define RESOURCETYPE_PRINT 0x00000002

#define RESOURCEUSAGE_CONNECTABLE 0x00000001
#define RESOURCEUSAGE_CONTAINER 0x00000002

#define RESOURCEDISPLAYTYPE_GENERIC 0x00000000
#define RESOURCEDISPLAYTYPE_DOMAIN 0x00000001
#define RESOURCEDISPLAYTYPE_SERVER 0x00000002
#define RESOURCEDISPLAYTYPE_SHARE 0x00000003
#define RESOURCEDISPLAYTYPE_NETWORK 0x00000006

struct NETRESOURCE {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPSTR lpLocalName;
    LPSTR lpRemoteName;
    LPSTR lpComment;
    LPSTR lpProvider;
};
typedef NETRESOURCE* LPNETRESOURCE;
typedef NETRESOURCE NETRESOURCEA;

DWORD WNetOpenEnum(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCE resource, PHANDLE enumHandle);
DWORD WNetEnumResource(HANDLE enumHandle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize);
DWORD WNetCloseEnum(HANDLE enumHandle);

#define WNetOpenEnumA WNetOpenEnum
#define WNetEnumResourceA WNetEnumResource
