// Kernel handles: every HANDLE the layer gives out points at a Win32Object.
// CloseHandle dispatches on the object; waitable objects answer waits.
#pragma once

#include "platform/win32/Win32Types.h"

class Win32Object {
public:
    virtual ~Win32Object() = default;
    // Called by CloseHandle before the object is deleted; false fails the close.
    virtual bool OnClose() { return true; }
};

inline Win32Object* ObjectFromHandle(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<Win32Object*>(h);
}

template <class T>
T* HandleAs(HANDLE h)
{
    return dynamic_cast<T*>(ObjectFromHandle(h));
}

inline HANDLE HandleFromObject(Win32Object* object)
{
    return static_cast<HANDLE>(object);
}

// Closes and frees the object; FALSE with ERROR_INVALID_HANDLE for none.
BOOL CloseHandle(HANDLE h);
