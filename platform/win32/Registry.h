// The registry: an in-process store of keys and values, saved to one file.
//
// The file is $CORVESSA_REGISTRY when set, else
// $XDG_CONFIG_HOME/corvessa/registry (else ~/.config/corvessa/registry). It is
// loaded on first use and written again (temporary file, then rename) after
// every change; volatile keys are not written. The store starts empty: nothing
// is installed. A file that exists but does not start with the store's header
// is never overwritten (the store then works in memory only).
//
// Key and value names are code page 932 bytes compared without ASCII case
// (double-byte characters are compared as they are). Subkeys enumerate in
// name order without case, values in the order they were first set. Lengths
// in the answers are bytes. The calls answer their error code (they do not
// set the last error). One lock guards the store.
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/win32/Win32Types.h"

#include <string>

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

typedef DWORD REGSAM;

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE 0x00020019
#define KEY_ALL_ACCESS 0x000F003F
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000
#endif

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002


// A subKey of NULL or "" opens another handle to hKey's own key. A missing key
// answers ERROR_FILE_NOT_FOUND; *result is NULL after every failure.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Full access.
LONG RegOpenKey(HKEY hKey, LPCSTR subKey, PHKEY result);
// Opens or creates every missing key on the path (creating needs
// KEY_CREATE_SUB_KEY on hKey); disposition receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. REG_OPTION_VOLATILE keys live in memory only.
LONG RegCreateKeyEx(HKEY hKey, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                    const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegCreateKey(HKEY hKey, LPCSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY hKey);

// name NULL or "" is the key's default value. data NULL with a size asks for
// the size; a buffer too small answers ERROR_MORE_DATA with the size needed
// (and the type). A missing value answers ERROR_FILE_NOT_FOUND. Strings come
// back as they were stored (with their 0 when it was stored).
LONG RegQueryValueEx(HKEY hKey, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Stores the bytes as given, of any type (a string's size should count its 0).
LONG RegSetValueEx(HKEY hKey, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValue(HKEY hKey, LPCSTR name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, and for a
// predefined key); an empty or NULL subKey answers ERROR_INVALID_PARAMETER.
// Open handles to a deleted key answer ERROR_KEY_DELETED.
LONG RegDeleteKey(HKEY hKey, LPCSTR subKey);

// nameSize: the buffer in bytes with room for the 0; on success the length
// without it. ERROR_NO_MORE_ITEMS past the last one; ERROR_MORE_DATA when the
// name (or the value's data) does not fit.
LONG RegEnumKey(HKEY hKey, DWORD index, LPSTR name, DWORD nameSize);
LONG RegEnumKeyEx(HKEY hKey, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD classSize, LPFILETIME lastWriteTime);
LONG RegEnumValue(HKEY hKey, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize);
// Counts and the longest subkey name, value name (bytes, without the 0) and value data.
LONG RegQueryInfoKey(HKEY hKey, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                     LPDWORD maxValueLength, LPDWORD securityDescriptorSize, LPFILETIME lastWriteTime);
// The store is written on every change: nothing to do.
LONG RegFlushKey(HKEY hKey);

#define RegOpenKeyExA RegOpenKeyEx
#define RegOpenKeyA RegOpenKey
#define RegCreateKeyExA RegCreateKeyEx
#define RegCreateKeyA RegCreateKey
#define RegQueryValueExA RegQueryValueEx
#define RegSetValueExA RegSetValueEx
#define RegDeleteValueA RegDeleteValue
#define RegDeleteKeyA RegDeleteKey
#define RegEnumKeyA RegEnumKey
#define RegEnumKeyExA RegEnumKeyEx
#define RegEnumValueA RegEnumValue
#define RegQueryInfoKeyA RegQueryInfoKey

// Host path of the file the store uses now.
std::string GetRegistryFilePath();

// Test hook: forgets the store (every open key handle becomes invalid) and
// uses hostPath from now on, loading it on next use; "" returns to the path
// of the environment.
void SetRegistryFileForTest(const std::string& hostPath);
