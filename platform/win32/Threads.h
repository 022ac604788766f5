// Threads: CreateThread over std::thread, with a waitable handle and the
// thread's exit code; thread and process ids; Sleep.
#pragma once

#include "platform/win32/Handle.h"
#include "platform/win32/Win32Types.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

// The handle is signalled when the routine has returned; closing it does not
// stop the thread. stackSize is ignored (the host default is larger than
// Windows'). threadId receives the new thread's id.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C runtime's form; answers the handle as an integer (0 on failure).
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(WINAPI* start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId);
// Previous suspend count; (DWORD)-1 with ERROR_INVALID_HANDLE for a handle that is not a thread.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the routine's answer.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Id of the thread behind a handle; 0 with ERROR_INVALID_HANDLE for none.
DWORD GetThreadId(HANDLE thread);

// The kernel's id of the calling thread (never 0).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
void Sleep(DWORD milliseconds);
