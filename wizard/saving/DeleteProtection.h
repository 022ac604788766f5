// Delete protection: when the companion delete-manager service runs, the
// folders it guards are neither overwritten nor cleaned up by the savers.
// The guarded folders are read from the registry value the service keeps
// ("DeleteProtectPaths" under HKLM\SOFTWARE\Velmorant\Options); nothing is
// cached, every test asks the service manager and the registry again.
#pragma once

#include "core/RawArray.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

// Services that must both be installed, the second one running.
#define DELETION_LOG_SERVICE_NAME "Quillog20"
#define DELETE_MANAGER_SERVICE_NAME "Drovamir20"

#define DELETE_PROTECT_KEY "SOFTWARE\\Velmorant\\Options"
#define DELETE_PROTECT_VALUE "DeleteProtectPaths"

// The value is read into a buffer of this size; a longer value is not read.
constexpr DWORD kDeleteProtectValueMax = 4096;
// One path-list element: the path's bytes, zero-filled behind them, so a
// path has at most kPathElementSize - 1 bytes.
constexpr int kPathElementSize = 1024;

// 1 when the protection is active and path is a guarded folder or lies below one.
int IsDeleteProtectedPath(CString path);
// 1 when both services exist and the delete manager is running.
int IsDeleteProtectionActive();
int DeletionLogServiceExists();
int DeleteManagerServiceExists();
int IsDeleteManagerRunning();

// Reads the guarded folders into list (elements of kPathElementSize bytes):
// 1 when the value was read. Records are read while they fit in the bytes
// read: the first one that runs past them ends the list, and a path of
// kPathElementSize bytes or more is passed over.
int ReadProtectedPaths(CRawArray* list);

// Path-list helpers.
void ConstructPathArray(CRawArray& list);
// The element's address; null when index is not below the count.
BYTE* GetPathArrayItem(CRawArray& list, int index);
// kPathElementSize zero bytes.
void ClearPathBuffer(BYTE* element);
// Appends a copy of element: 1, or 0 when the list could not grow.
int AddPathArrayItem(CRawArray& list, const BYTE* element);

// Pairs {u32 key, u32 value} in an array of 8-byte elements.
struct KeyValuePair {
    DWORD key;
    DWORD value;
};
void ConstructQwordArray(CRawArray& array);
// -1, 0 or 1 by the unsigned keys.
int ComparePairKeys(const void* first, const void* second);
// Ascending by key, when the array holds any pair.
void SortPairsByKey(CRawArray& array);
// A pair with that key by binary search of the sorted array; null when the
// array is empty or the key is absent.
KeyValuePair* FindPairByKey(CRawArray& array, DWORD key);
