/*
 * Answers service queries from an in-memory table of names and states instead of a real service
 * manager. A caller opens the manager, uses that handle to open a service, queries it and closes
 * both handles. One mutex guards the table and the set of open handles. The internal helpers do
 * not lock, because the public functions call them with the mutex already held and it is not
 * recursive.
 */
#include "platform/win32/Services.h"

#include "platform/win32/LastError.h"

#include <map>
#include <mutex>
#include <unordered_set>

namespace {

// Folds only a-z, independent of locale, so "Quillog20" and "QUILLOG20" share one key. Other bytes
// stay as they are.
std::string Fold(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Serves both handle kinds: isManager tells them apart, and folded is empty for a manager.
struct ServiceHandle {
    bool isManager = false;
    std::string folded; // service name
};

std::mutex g_mutex;
std::map<std::string, DWORD> g_services; // folded name -> state
std::unordered_set<ServiceHandle*> g_handles;

// Looks the pointer up in the set before anyone dereferences it, so a null or unknown handle gives
// null. The caller must hold g_mutex.
ServiceHandle* Find(SC_HANDLE h)
{
    auto* handle = reinterpret_cast<ServiceHandle*>(h);
    return (h && g_handles.count(handle)) ? handle : nullptr;
}

// The new record belongs to g_handles until CloseServiceHandle deletes it. The caller must hold
// g_mutex.
SC_HANDLE NewHandle(bool isManager, std::string folded)
{
    auto* handle = new ServiceHandle{isManager, std::move(folded)};
    g_handles.insert(handle);
    return reinterpret_cast<SC_HANDLE>(handle);
}

} // namespace

SC_HANDLE OpenSCManager(LPCSTR machineName, LPCSTR, DWORD)
{
    // Null and "" both mean the local machine.
    if (machineName && *machineName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    SetLastError(ERROR_SUCCESS);
    return NewHandle(true, "");
}

SC_HANDLE OpenService(SC_HANDLE manager, LPCSTR serviceName, DWORD)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ServiceHandle* handle = Find(manager);
    if (!handle || !handle->isManager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!serviceName || !*serviceName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string folded = Fold(serviceName);
    if (!g_services.count(folded)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The handle keeps the name, not the state, so later queries see changes made after the open.
    return NewHandle(false, folded);
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ServiceHandle* handle = Find(service);
    if (!handle || handle->isManager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto it = g_services.find(handle->folded);
    if (it == g_services.end()) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    *status = SERVICE_STATUS{};
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status->dwCurrentState = it->second;
    // Only a running service accepts a stop; in any other state the mask is 0.
    status->dwControlsAccepted = it->second == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    return TRUE;
}

// Takes manager and service handles alike. Closing a manager leaves the service handles opened
// through it valid.
BOOL CloseServiceHandle(SC_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ServiceHandle* handle = Find(h);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_handles.erase(handle);
    delete handle;
    return TRUE;
}

void RegisterFakeServiceForTest(const std::string& name, DWORD currentState)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_services[Fold(name)] = currentState;
}

void ClearFakeServicesForTest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Open handles survive this; a query through one then finds no entry and fails.
    g_services.clear();
}
