#include "platform/win32/Handle.h"

#include "platform/win32/LastError.h"

#include <mutex>
#include <unordered_set>

namespace {

// The objects alive, so that a closed handle is told from an open one.
// Never freed: objects may outlive static destruction.
std::mutex& LiveLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::unordered_set<const Win32Object*>& LiveObjects()
{
    static auto* objects = new std::unordered_set<const Win32Object*>;
    return *objects;
}

} // namespace

Win32Object::Win32Object()
{
    std::lock_guard<std::mutex> guard(LiveLock());
    LiveObjects().insert(this);
}

Win32Object::~Win32Object()
{
    std::lock_guard<std::mutex> guard(LiveLock());
    LiveObjects().erase(this);
}

bool IsLiveObject(const Win32Object* object)
{
    std::lock_guard<std::mutex> guard(LiveLock());
    return LiveObjects().count(object) != 0;
}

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
