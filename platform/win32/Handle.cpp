#include "platform/win32/Handle.h"

#include "platform/win32/LastError.h"

BOOL CloseHandle(HANDLE h)
{
    Win32Object* object = ObjectFromHandle(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool ok = object->OnClose();
    delete object;
    return ok ? TRUE : FALSE;
}
