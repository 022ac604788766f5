// Secure wiping of a file of a mounted file system: the seven overwrite
// methods and their passes, the overwrite of a whole file, the meaningless
// name before deletion, and making a refused file accessible.
//
// Paths are code page 932 Windows paths (platform/win32/Files.h).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <functional>

// String ids of the method names (method 1 to 7).
#define IDS_WIPE_METHOD_1 51474
#define IDS_WIPE_METHOD_2 51475
#define IDS_WIPE_METHOD_3 51476
#define IDS_WIPE_METHOD_4 51477
#define IDS_WIPE_METHOD_5 51478
#define IDS_WIPE_METHOD_6 51479
#define IDS_WIPE_METHOD_7 59442

// Pass codes: 1 to 6 three-byte patterns, 7 random, other values fill bytes.
enum { WIPE_PASS_RANDOM = 7 };

// 1 and the name for methods 1 to 7; 0 and empty otherwise.
int GetWipeMethodName(int method, CString& out);
// Passes of the method; 0 for other numbers.
int GetWipePassCount(int method);
// The pass's code from the method's table (pass 1 first); -1 when there is none.
int GetWipePassCode(int method, int pass);
// Prepares buffer for pass (1 to the pass count); randomFlag is 1 when the
// overwrite fills random bytes itself. A three-byte pattern fills only whole
// groups of three. 0 for other methods (zero bytes, flag cleared).
int FillWipePass(int method, int pass, BYTE* buffer, DWORD length, int& randomFlag);

// The identity of the file the user chose (host device and inode).
struct WipeFileIdentity {
    ULONGLONG device = 0;
    ULONGLONG inode = 0;
    ULONGLONG size = 0;
};

// Why a file cannot be wiped.
enum WipeRefusal {
    WIPE_ACCEPTED = 0,
    WIPE_NOT_FOUND,
    WIPE_IS_LINK,
    WIPE_IS_FOLDER,
    WIPE_IS_DEVICE,     // devices, pipes, sockets
    WIPE_MORE_NAMES,    // a second hard link
    WIPE_CHANGED,       // no longer the file that was chosen
    WIPE_NOT_A_FILE_PATH,
};

// Looks at path without following a link: only a regular file with one name
// is accepted, its identity filled in. error receives the system error of a
// failed look.
WipeRefusal CheckWipeTarget(LPCSTR path, WipeFileIdentity& identity, DWORD& error);

// Where an overwrite stopped.
struct WipeFailure {
    WipeRefusal refusal = WIPE_ACCEPTED;
    ULONGLONG offset = 0; // first byte not written
    DWORD error = 0;      // system error
};

// Overwrites the whole file once with the buffer (refilled with random bytes
// for every block when randomFlag is set), 64-bit sizes, then flushes it to
// the disk. The file is opened without following a link and must be a
// regular file with one name; with expected, it must be that file. 1 on
// success; a length of 0 deletes the file. failure (optional) tells where
// and why it stopped.
int OverwriteFile(LPCSTR path, BYTE* buffer, DWORD length, int randomFlag, const WipeFileIdentity* expected = nullptr,
                  WipeFailure* failure = nullptr);

// The name of the same shape made of "A" characters: every byte of the last
// path component other than "." becomes "A" (double-byte characters
// included, so a trail byte 0x5C is no separator).
CString MakeWipeName(LPCSTR path);
// Renames the file to MakeWipeName, never over an existing file, and
// deletes it (under its old name when the rename failed). 1 when deleted.
int RenameAndDelete(LPCSTR path);

// The block of RunWipePasses: a multiple of 3 (the three-byte patterns run
// on from block to block) and of the page size, large enough that making
// random blocks ahead on other threads keeps up with the disk.
#define WIPE_BUFFER_BYTES (3u * 4u * 1024u * 1024u)

// The result of RunWipePasses.
struct WipeResult {
    int passesDone = 0;
    int failedPass = 0;   // 0: every pass was written
    WipeFailure failure;
    BOOL deleted = FALSE;
};

// Every pass of the method over the chosen file (FillWipePass, then
// OverwriteFile, flushed), then RenameAndDelete. A failed pass stops before
// the next one and leaves the file in place under its name. 1 when the file
// was overwritten by every pass and deleted.
int RunWipePasses(LPCSTR path, int method, const WipeFileIdentity& identity, WipeResult& result);

// Makes the running user the file's owner (SeTakeOwnershipPrivilege).
int TakeOwnership(LPCSTR path);
// Enables one privilege of the token; with disableAll, disables again the
// privileges this function enabled (and no other). 1 when the system
// reports no error.
int EnablePrivilege(HANDLE token, LPCSTR name, BOOL disableAll);
// Replaces the file's access list by one entry allowing accessMask to account.
int GrantAccess(LPCSTR path, LPCSTR account, DWORD accessMask);

// Test hooks: each write of an overwrite as it is made, a write that fails
// at a byte of the file with an errno (a disk filling up there), and the
// end of each pass of RunWipePasses.
struct WipeTestHooks {
    std::function<void(int pass)> afterPass;
    std::function<void(ULONGLONG offset, DWORD count)> onWrite;
    ULONGLONG failAt = ~0ull;
    int failErrno = 0;
};
void SetWipeTestHooks(const WipeTestHooks* hooks);
