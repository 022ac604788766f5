// Kernel handles: every HANDLE the layer gives out points at a Win32Object.
// CloseHandle dispatches on the object; waitable objects answer waits.
#pragma once

#include "platform/win32/Win32Types.h"

class Win32Object {
public:
    Win32Object();
    virtual ~Win32Object();
    Win32Object(const Win32Object&) = delete;
    Win32Object& operator=(const Win32Object&) = delete;
    // Called by CloseHandle before the object is deleted; false fails the close.
    virtual bool OnClose() { return true; }
};

// True while the object lives: a handle already closed is no object.
bool IsLiveObject(const Win32Object* object);

inline Win32Object* ObjectFromHandle(HANDLE h)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return nullptr;
    Win32Object* object = static_cast<Win32Object*>(h);
    return IsLiveObject(object) ? object : nullptr;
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

// Closes and frees the object; FALSE with ERROR_INVALID_HANDLE for none or
// for a handle already closed.
BOOL CloseHandle(HANDLE h);
