// Files on Windows paths. Paths are code page 932 text in Windows form and
// reach the host through the drive and disk tables (DriveTable.h):
//   "X:\a\b.txt"          drive X's host folder + "/a/b.txt" (UTF-8)
//   "X:name"              relative to the drive's root
//   "\a" and "a\b"        on the current drive (C:), from its root
//   "\\.\X:"              the drive's raw device or image file
//   "\\.\PHYSICALDRIVEn"  the disk's block device or image file
//   "\\?\X:\..."          as "X:\..."
// '/' separates like '\'. UNC paths fail with ERROR_BAD_NETPATH; ".." never
// climbs above the drive's root (ERROR_ACCESS_DENIED). Names are matched with
// the host's case.
//
// Handles are Win32Objects (Handle.h): close them with CloseHandle, find
// handles with FindClose. Errors set GetLastError from errno.
#pragma once

#include "platform/win32/Handle.h"
#include "platform/win32/Win32Types.h"

#include <string>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATA WIN32_FIND_DATAA;
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATA;

// ---- Path mapping ----

enum class PathKind {
    File,          // a file or folder under a drive's host folder
    Volume,        // "\\.\X:"
    PhysicalDrive, // "\\.\PHYSICALDRIVEn"
};

struct MappedPath {
    PathKind kind = PathKind::File;
    std::string hostPath;    // UTF-8
    char driveLetter = 0;    // File and Volume
    int diskNumber = -1;     // PhysicalDrive
    std::string windowsPath; // normalised: "X:\a\b", "\\.\X:", "\\.\PHYSICALDRIVEn"
};

// FALSE with the last error set when the path cannot be mapped.
// allowWildcards lets '*' and '?' stand in the last component.
BOOL MapWindowsPath(LPCSTR windowsPath, MappedPath& out, bool allowWildcards = false);

// ---- File handles ----

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
inline HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES sa,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    return CreateFile(fileName, desiredAccess, shareMode, sa, creationDisposition, flagsAndAttributes, templateFile);
}

// A second handle on what an open file handle opened, with its own access.
// A write open of a block device is exclusive (refused while it is mounted
// or opened exclusively elsewhere: ERROR_SHARING_VIOLATION); a write open of
// a file without FILE_SHARE_WRITE takes an exclusive lock on it, refused the
// same way while another such handle holds it.
HANDLE ReOpenFile(HANDLE original, DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes);

// Reads at the handle's position; fewer bytes than asked at the end of the
// file is success. overlapped must be nullptr.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead, LPOVERLAPPED overlapped);
// A write that cannot complete fails; numberOfBytesWritten tells how much landed.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite, LPDWORD numberOfBytesWritten,
               LPOVERLAPPED overlapped);
// Without distanceToMoveHigh the distance is a signed 32-bit value and a
// position at or above 4 GiB fails. Success sets the last error to NO_ERROR.
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer, DWORD moveMethod);
// Block devices answer their size (BLKGETSIZE64).
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// The creation time is the host's birth time where it has one, else the change time.
BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime, LPFILETIME lastWriteTime);
// The creation time cannot be set on the host and is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// ---- Names ----

// Refuses a read-only file (ERROR_ACCESS_DENIED), as Windows does.
BOOL DeleteFile(LPCSTR fileName);
BOOL MoveFile(LPCSTR existingFileName, LPCSTR newFileName);
BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL RemoveDirectory(LPCSTR pathName);
// READONLY when the owner may not write; HIDDEN, SYSTEM and ARCHIVE come from
// the user.corvessa.attrib extended attribute (files without one: ARCHIVE).
DWORD GetFileAttributes(LPCSTR fileName);
BOOL SetFileAttributes(LPCSTR fileName, DWORD fileAttributes);
// Normalised Windows form ("C:\a\..\b" -> "C:\b"). Returns the length, or the
// size needed with the terminator when the buffer is too small; 0 on failure.
DWORD GetFullPathName(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

// Wildcards '*' and '?' in the last component, matched without case; "*.*"
// matches every name. Host names come back in code page 932 ('?' for what
// it cannot express). Folders other than a drive root list "." and "..".
HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATA findFileData);
BOOL FindNextFile(HANDLE findFile, LPWIN32_FIND_DATA findFileData);
BOOL FindClose(HANDLE findFile);

// 0 (exists), 2 (write), 4 (read), 6 (both): 0 when allowed, else -1 with errno.
int _access(const char* path, int mode);

// Case-insensitive wildcard match of code page 932 names ('*', '?' as one character).
bool MatchFileWildcard(const char* pattern, const char* name);
