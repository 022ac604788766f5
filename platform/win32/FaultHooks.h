// Test hooks: make chosen reads and writes of a file handle fail or come
// back short, as a damaged or full disk would. Without faults injected,
// ReadFile and WriteFile pay one atomic flag test.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cerrno>
#include <string>

// Open faults make CreateFile of a path fail (InjectFaultForPath only).
enum class FaultOp { Read, Write, Any, Open };

struct FaultSpec {
    FaultOp op = FaultOp::Read;
    // Byte range of the file the fault covers: a call touching [begin, end) fires.
    ULONGLONG begin = 0;
    ULONGLONG end = ~0ull;
    // errno of the failure (mapped to the last error as the host's would be).
    // A failing read transfers nothing; a failing write first writes the
    // bytes before begin (a disk that fills up at begin).
    int error = EIO;
    // With error 0: the call succeeds this many bytes short instead.
    DWORD shortBy = 0;
    // Matching calls let through before the fault fires.
    int skipCalls = 0;
    // Firings before the fault expires; -1 never expires.
    int count = -1;
};

// Adds a fault to an open file handle; FALSE for a handle that is no file.
BOOL InjectFault(HANDLE file, const FaultSpec& fault);
// Adds a fault to every handle CreateFile opens on this host path from now on.
void InjectFaultForPath(const std::string& hostPath, const FaultSpec& fault);
// Removes every fault, of handles and of paths.
void ClearFaults();

// ---- Used by the file calls ----
class FileObject;

enum class FaultResult { None, Fail, Short };

bool FaultsActive();
// For a call of op at offset for count bytes: None, or Fail with the errno
// and the bytes to transfer first, or Short with the bytes to transfer.
FaultResult CheckFault(const FileObject* file, FaultOp op, ULONGLONG offset, DWORD count, DWORD& transfer, int& error);
void AttachPathFaults(const FileObject* file, const std::string& hostPath);
// An Open fault for this path: true with its errno.
bool CheckOpenFault(const std::string& hostPath, int& error);
void ForgetFaults(const FileObject* file);
