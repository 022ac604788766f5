// The service control manager: no service is installed on this system, so
// OpenService fails with ERROR_SERVICE_DOES_NOT_EXIST. Tests register fake
// services to answer "installed" and "running".
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

struct SC_HANDLE__;
typedef SC_HANDLE__* SC_HANDLE;

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_ALL_ACCESS 0x000F003F
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_ALL_ACCESS 0x000F01FF

#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_STOPPED 1
#define SERVICE_START_PENDING 2
#define SERVICE_STOP_PENDING 3
#define SERVICE_RUNNING 4
#define SERVICE_CONTINUE_PENDING 5
#define SERVICE_PAUSE_PENDING 6
#define SERVICE_PAUSED 7
#define SERVICE_ACCEPT_STOP 0x00000001


struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
typedef SERVICE_STATUS* LPSERVICE_STATUS;

// The local manager only: another machine fails with RPC_S_SERVER_UNAVAILABLE.
SC_HANDLE OpenSCManager(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess);
// Service names compare without ASCII case.
SC_HANDLE OpenService(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess);
// The service's state now (a service removed since it was opened fails with
// ERROR_SERVICE_DOES_NOT_EXIST).
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL CloseServiceHandle(SC_HANDLE handle);

#define OpenSCManagerA OpenSCManager
#define OpenServiceA OpenService

// Test hooks: install (or change the state of) a fake service, and remove them all.
void RegisterFakeServiceForTest(const std::string& name, DWORD currentState);
void ClearFakeServicesForTest();
