// Security attributes passed to the object-creating calls. The layer has no
// security descriptors: the record is accepted and its contents ignored.
#pragma once

#include "platform/win32/Win32Types.h"

#ifndef CORVESSA_SECURITY_ATTRIBUTES
#define CORVESSA_SECURITY_ATTRIBUTES
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
#endif
