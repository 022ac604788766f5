/*
 * Overwrites a file in place with the passes of a numbered method, then renames and deletes it.
 * RunWipePasses drives this: for each pass FillWipePass prepares a block or asks for random data,
 * and OverwriteFile writes it over the file's whole length. The identity taken by CheckWipeTarget
 * goes into every pass, so all of them hit the same file, and the deletion comes only after the
 * last one. Apart from that, a few functions switch process privileges, take ownership of a file
 * and grant access to it. The test hooks and the list of enabled privileges are shared state, each
 * under its own lock.
 */
#include "sectortools/FileWipe.h"

#include "platform/win32/FileSecurity.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The pass table is held by pointer and has passCount bytes; pass 1 is at index 0.
struct WipeMethod {
    UINT nameId;
    int passCount;
    const BYTE* passes;
};

const BYTE kMethod1[] = {0x00};
const BYTE kMethod2[] = {WIPE_PASS_RANDOM};
const BYTE kMethod3[] = {WIPE_PASS_RANDOM, 0x00};
const BYTE kMethod4[] = {WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, 0x00};
const BYTE kMethod5[] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, WIPE_PASS_RANDOM};
const BYTE kMethod6[] = {WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, 0x00, 0xFF, 0x00, 0xFF,
                         0x00, 0xFF, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM};
// Entries 1 to 6 are not fill bytes: they pick a row of kPatterns. Any other entry that does not
// ask for random data is the byte to write.
const BYTE kMethod7[] = {WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, 0x55, 0xAA, 1, 2, 3,
                         0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                         0xFF, 1, 2, 3, 4, 5, 6, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM, WIPE_PASS_RANDOM,
                         WIPE_PASS_RANDOM, 0x00};

// The pass count is the size of the table in bytes, so the argument must be the array itself and
// not a pointer to it.
#define WIPE_METHOD(id, table) {id, static_cast<int>(sizeof table), table}
const WipeMethod kMethods[7] = {
    WIPE_METHOD(IDS_WIPE_METHOD_1, kMethod1), WIPE_METHOD(IDS_WIPE_METHOD_2, kMethod2),
    WIPE_METHOD(IDS_WIPE_METHOD_3, kMethod3), WIPE_METHOD(IDS_WIPE_METHOD_4, kMethod4),
    WIPE_METHOD(IDS_WIPE_METHOD_5, kMethod5), WIPE_METHOD(IDS_WIPE_METHOD_6, kMethod6),
    WIPE_METHOD(IDS_WIPE_METHOD_7, kMethod7),
};
#undef WIPE_METHOD

// In each of the first three rows every third bit is set, each row starting one byte further on in
// the same sequence. The last three rows are their complements: 0x92 becomes 0x6D.
const BYTE kPatterns[6][3] = {
    {0x92, 0x49, 0x24}, {0x49, 0x24, 0x92}, {0x24, 0x92, 0x49},
    {0x6D, 0xB6, 0xDB}, {0xB6, 0xDB, 0x6D}, {0xDB, 0x6D, 0xB6},
};

const WipeMethod* MethodOf(int method)
{
    return method >= 1 && method <= 7 ? &kMethods[method - 1] : nullptr;
}

// The lock covers the pointer, not the hooks behind it. A running overwrite keeps using them, so
// they must stay alive until it returns.
std::mutex g_hookLock;
const WipeTestHooks* g_hooks = nullptr;

const WipeTestHooks* Hooks()
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_hooks;
}

// 0, or the errno of a failed getrandom.
int FillRandom(BYTE* buffer, size_t length)
{
    while (length > 0) {
        // getrandom may return fewer bytes than asked for, or be interrupted by a signal; in both
        // cases the loop carries on with what is left.
        const ssize_t got = ::getrandom(buffer, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        buffer += got;
        length -= static_cast<size_t>(got);
    }
    return 0;
}

// getrandom is bound by the processor: a large block is filled in two
// halves at once.
int FillRandomInHalves(BYTE* buffer, size_t length)
{
    if (length < (256u << 10))
        return FillRandom(buffer, length);
    const size_t half = length / 2;
    auto second = std::async(std::launch::async, FillRandom, buffer + half, length - half);
    const int first = FillRandom(buffer, half);
    // The second half must be finished before the buffer is used, so its result is fetched even
    // when the first half failed.
    const int other = second.get();
    return first ? first : other;
}

WipeRefusal RefusalOfMode(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return WIPE_IS_LINK;
    if (S_ISDIR(st.st_mode))
        return WIPE_IS_FOLDER;
    if (!S_ISREG(st.st_mode))
        return WIPE_IS_DEVICE;
    // A file with further hard links would lose its content under those names too.
    if (st.st_nlink != 1)
        return WIPE_MORE_NAMES;
    return WIPE_ACCEPTED;
}

bool HostPathOf(LPCSTR path, std::string& host)
{
    MappedPath mapped;
    if (!path || !MapWindowsPath(path, mapped))
        return false;
    if (mapped.kind != PathKind::File) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    host = mapped.hostPath;
    return true;
}

// Always returns 0, so a caller can record the failure and leave in one statement. The record is
// optional.
int Fail(WipeFailure* failure, WipeRefusal refusal, ULONGLONG offset, DWORD error)
{
    if (failure) {
        failure->refusal = refusal;
        failure->offset = offset;
        failure->error = error;
    }
    return 0;
}

// Closes the descriptor on every way out.
class HostFd {
public:
    explicit HostFd(int fd) : m_fd(fd) {}
    ~HostFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    int Close()
    {
        const int rc = ::close(m_fd);
        // The destructor must not close the number again, as the system may have given it to
        // another open file by then. Callers that need the result of close use this method, since
        // a destructor cannot report it.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

} // namespace

int GetWipeMethodName(int method, CString& out)
{
    out.Empty();
    const WipeMethod* m = MethodOf(method);
    if (!m)
        return 0;
    out.LoadString(m->nameId);
    return 1;
}

int GetWipePassCount(int method)
{
    const WipeMethod* m = MethodOf(method);
    return m ? m->passCount : 0;
}

int GetWipePassCode(int method, int pass)
{
    const WipeMethod* m = MethodOf(method);
    if (!m || pass < 1 || pass > m->passCount)
        return -1;
    return m->passes[pass - 1];
}

// For a random pass only the flag is set and the buffer stays as it is; OverwriteFile then
// produces the data itself, fresh for each block.
int FillWipePass(int method, int pass, BYTE* buffer, DWORD length, int& randomFlag)
{
    randomFlag = 0;
    const WipeMethod* m = MethodOf(method);
    if (!m) {
        if (buffer)
            std::memset(buffer, 0, length);
        return 0;
    }
    // Methods 1 to 3 are decided here and agree with their tables: method 3 gives random data in
    // pass 1 and zeros in pass 2. From method 4 on the table decides, and a pass outside it gives
    // zeros.
    int code = 0x00;
    if (method == 2 || (method == 3 && pass == 1))
        code = WIPE_PASS_RANDOM;
    else if (method >= 4)
        code = GetWipePassCode(method, pass) < 0 ? 0x00 : GetWipePassCode(method, pass);
    if (code == WIPE_PASS_RANDOM) {
        randomFlag = 1;
    } else if (code >= 1 && code <= 6) {
        const BYTE* p = kPatterns[code - 1];
        for (DWORD i = 0; buffer && i + 3 <= length; i += 3) {
            buffer[i] = p[0];
            buffer[i + 1] = p[1];
            buffer[i + 2] = p[2];
        }
    } else if (buffer) {
        std::memset(buffer, code, length);
    }
    return 1;
}

WipeRefusal CheckWipeTarget(LPCSTR path, WipeFileIdentity& identity, DWORD& error)
{
    error = 0;
    identity = WipeFileIdentity{};
    std::string host;
    if (!HostPathOf(path, host)) {
        error = GetLastError();
        return WIPE_NOT_A_FILE_PATH;
    }
    struct stat st{};
    // lstat looks at the link itself, where stat would describe its target and the link would go
    // unnoticed.
    if (::lstat(host.c_str(), &st) != 0) {
        error = Win32ErrorFromErrno(errno);
        return WIPE_NOT_FOUND;
    }
    const WipeRefusal refusal = RefusalOfMode(st);
    if (refusal == WIPE_ACCEPTED) {
        identity.device = st.st_dev;
        identity.inode = st.st_ino;
        identity.size = static_cast<ULONGLONG>(st.st_size);
    }
    return refusal;
}

int OverwriteFile(LPCSTR path, BYTE* buffer, DWORD length, int randomFlag, const WipeFileIdentity* expected,
                  WipeFailure* failure)
{
    if (failure)
        *failure = WipeFailure{};
    // A length of 0 is a request to delete the file, not to write an empty block.
    if (length == 0) {
        if (DeleteFile(path))
            return 1;
        return Fail(failure, WIPE_ACCEPTED, 0, GetLastError());
    }
    if (!buffer)
        return Fail(failure, WIPE_ACCEPTED, 0, ERROR_INVALID_PARAMETER);
    std::string host;
    if (!HostPathOf(path, host))
        return Fail(failure, WIPE_NOT_A_FILE_PATH, 0, GetLastError());
    // Look before opening: a device is never opened.
    struct stat before{};
    if (::lstat(host.c_str(), &before) != 0)
        return Fail(failure, WIPE_NOT_FOUND, 0, Win32ErrorFromErrno(errno));
    WipeRefusal refusal = RefusalOfMode(before);
    if (refusal != WIPE_ACCEPTED)
        return Fail(failure, refusal, 0, ERROR_ACCESS_DENIED);
    // The path may have changed since the look above. O_NOFOLLOW makes the open fail with ELOOP on
    // a link, and O_NONBLOCK keeps it from waiting on a pipe.
    HostFd fd(::open(host.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return Fail(failure, errno == ELOOP ? WIPE_IS_LINK : WIPE_ACCEPTED, 0, Win32ErrorFromErrno(errno));
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0)
        return Fail(failure, WIPE_ACCEPTED, 0, Win32ErrorFromErrno(errno));
    refusal = RefusalOfMode(st);
    if (refusal != WIPE_ACCEPTED)
        return Fail(failure, refusal, 0, ERROR_ACCESS_DENIED);
    // From here on the descriptor counts, not the path. It must be the file seen by lstat and,
    // when an identity is given, the one that was accepted before the first pass.
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino ||
        (expected && (st.st_dev != expected->device || st.st_ino != expected->inode)))
        return Fail(failure, WIPE_CHANGED, 0, ERROR_ACCESS_DENIED);
    // Not shared while it is overwritten.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return Fail(failure, WIPE_ACCEPTED, 0, ERROR_SHARING_VIOLATION);

    const WipeTestHooks* hooks = Hooks();
    const ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
    // Random blocks are made one ahead, in a second buffer, while the
    // block before is written.
    std::vector<BYTE> spare(randomFlag && size > length ? length : 0);
    BYTE* ahead = spare.data();
    // Declared after the spare block, so it is destroyed first. Its destructor waits for the task,
    // so no early return frees memory that is still being filled.
    std::future<int> pending;
    auto makeAhead = [](BYTE* into, DWORD count) {
        return std::async(std::launch::async, FillRandomInHalves, into, static_cast<size_t>(count));
    };
    if (randomFlag && size > 0)
        pending = makeAhead(buffer, static_cast<DWORD>(std::min<ULONGLONG>(length, size)));
    ULONGLONG offset = 0;
    while (offset < size) {
        const DWORD block = static_cast<DWORD>(std::min<ULONGLONG>(length, size - offset));
        if (randomFlag) {
            // Waits until the block about to be written is filled. The next one is then started in
            // the other buffer, and the swap at the end of the round exchanges their roles.
            if (const int error = pending.get())
                return Fail(failure, WIPE_ACCEPTED, offset, Win32ErrorFromErrno(error));
            const ULONGLONG rest = size - offset - block;
            if (rest > 0)
                pending = makeAhead(ahead, static_cast<DWORD>(std::min<ULONGLONG>(length, rest)));
        }
        if (hooks && hooks->onWrite)
            hooks->onWrite(offset, block);
        DWORD done = 0;
        while (done < block) {
            size_t count = block - done;
            bool injected = false;
            // A test can make the write fail at an exact byte. With failAt 100 in the first block,
            // 100 bytes are really written and the failure is then reported at offset 100.
            if (hooks && hooks->failErrno && hooks->failAt < offset + block && hooks->failAt >= offset + done) {
                count = static_cast<size_t>(hooks->failAt - offset - done);
                injected = true;
            }
            ssize_t wrote = count ? ::pwrite(fd.Get(), buffer + done, count, static_cast<off_t>(offset + done)) : 0;
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                return Fail(failure, WIPE_ACCEPTED, offset + done, Win32ErrorFromErrno(errno));
            done += static_cast<DWORD>(wrote);
            // This comes before the test for 0 written bytes, because a failure at the very start
            // of a write has a count of 0 as well.
            if (injected && done == hooks->failAt - offset)
                return Fail(failure, WIPE_ACCEPTED, offset + done, Win32ErrorFromErrno(hooks->failErrno));
            // Without progress the loop would never end, so a write of 0 bytes counts as an error.
            if (wrote == 0)
                return Fail(failure, WIPE_ACCEPTED, offset + done, ERROR_WRITE_FAULT);
        }
        offset += block;
        if (randomFlag)
            std::swap(buffer, ahead);
    }
    // Each pass has to be handed to the device before the next begins; otherwise a later pass
    // could replace it while it is still in the cache.
    if (::fsync(fd.Get()) != 0)
        return Fail(failure, WIPE_ACCEPTED, size, Win32ErrorFromErrno(errno));
    if (fd.Close() != 0)
        return Fail(failure, WIPE_ACCEPTED, size, Win32ErrorFromErrno(errno));
    return 1;
}

// Turns "C:\dir\ab.txt" into "C:\dir\AA.AAA": the folder, the length and the dots stay, the rest
// of the name goes. A double-byte character becomes two letters.
CString MakeWipeName(LPCSTR path)
{
    std::string name = path ? path : "";
    // The last component starts after the last separator that is a character
    // of its own, never the trail byte of a double-byte character.
    size_t start = 0;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\' || c == '/' || (c == ':' && i == 1))
            start = i + 1;
        i += _ismbblead(c) && i + 1 < name.size() ? 2 : 1;
    }
    for (size_t i = start; i < name.size(); ++i)
        if (name[i] != '.')
            name[i] = 'A';
    return CString(name.c_str());
}

int RenameAndDelete(LPCSTR path)
{
    if (!path)
        return 0;
    const CString wiped = MakeWipeName(path);
    // A name made up only of A and dots is already its own wiped name, so there is nothing to
    // rename.
    if (wiped == path)
        return DeleteFile(path) ? 1 : 0;
    // Without MOVEFILE_REPLACE_EXISTING the rename never replaces a file.
    if (MoveFileEx(path, wiped, 0))
        return DeleteFile(wiped) ? 1 : 0;
    // The rename failed, for instance because the new name is taken, so the file is deleted under
    // its old name.
    return DeleteFile(path) ? 1 : 0;
}

namespace {

std::mutex g_privilegeLock;
std::vector<LUID> g_enabledHere; // privileges EnablePrivilege turned on

} // namespace

// With disableAll set, this turns off just the privileges that earlier calls switched on, not all
// that the token holds.
int EnablePrivilege(HANDLE token, LPCSTR name, BOOL disableAll)
{
    std::lock_guard<std::mutex> lock(g_privilegeLock);
    if (disableAll) {
        if (g_enabledHere.empty()) {
            SetLastError(ERROR_SUCCESS);
            return 1;
        }
        // TOKEN_PRIVILEGES is declared with one array element, so the room for a longer list is
        // worked out by hand.
        std::vector<BYTE> list(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * g_enabledHere.size());
        auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(list.data());
        privileges->PrivilegeCount = static_cast<DWORD>(g_enabledHere.size());
        for (size_t i = 0; i < g_enabledHere.size(); ++i)
            privileges->Privileges[i] = LUID_AND_ATTRIBUTES{g_enabledHere[i], 0};
        SetLastError(ERROR_SUCCESS);
        AdjustTokenPrivileges(token, FALSE, privileges, 0, nullptr, nullptr);
        // AdjustTokenPrivileges can report success although it did not assign every privilege;
        // only the last error tells. It is therefore cleared before the call. On failure the list
        // is kept, so a later call can try again.
        if (GetLastError() != ERROR_SUCCESS)
            return 0;
        g_enabledHere.clear();
        return 1;
    }
    LUID luid{};
    if (!LookupPrivilegeValue(nullptr, name, &luid))
        return 0;
    TOKEN_PRIVILEGES wanted{1, {{luid, SE_PRIVILEGE_ENABLED}}};
    TOKEN_PRIVILEGES previous{};
    DWORD previousLength = 0;
    SetLastError(ERROR_SUCCESS);
    AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &previousLength);
    if (GetLastError() != ERROR_SUCCESS)
        return 0;
    // The previous state lists only what the call changed. A privilege that was already on is not
    // remembered and so is not turned off later.
    if (previous.PrivilegeCount == 1 && !(previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED))
        g_enabledHere.push_back(luid);
    return 1;
}

int TakeOwnership(LPCSTR path)
{
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
        return 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return 0;
    BYTE user[1024];
    DWORD length = 0;
    // The chain stops at the first step that fails. The descriptor only points at the SID inside
    // the user buffer, so the buffer must last until SetFileSecurity is done. On success the
    // privilege stays on until a call with disableAll.
    const bool done = EnablePrivilege(token, SE_TAKE_OWNERSHIP_NAME, FALSE) &&
                      GetTokenInformation(token, TokenUser, user, sizeof user, &length) &&
                      SetSecurityDescriptorOwner(&descriptor, reinterpret_cast<TOKEN_USER*>(user)->User.Sid, FALSE) &&
                      SetFileSecurity(path, OWNER_SECURITY_INFORMATION, &descriptor);
    if (!done) {
        // Turning the privilege off again sets the last error itself, so the cause of the failure
        // is saved and put back.
        const DWORD error = GetLastError();
        EnablePrivilege(token, nullptr, TRUE);
        SetLastError(error);
    }
    CloseHandle(token);
    return done ? 1 : 0;
}

int GrantAccess(LPCSTR path, LPCSTR account, DWORD accessMask)
{
    BYTE sid[2048];
    char domain[512];
    DWORD sidLength = sizeof sid, domainLength = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountName(nullptr, account, sid, &sidLength, domain, &domainLength, &use))
        return 0;
    // The 16 bytes are the ACL header of 8 and the 8 bytes of an access-allowed entry that precede
    // its SID.
    const DWORD aclLength = GetLengthSid(sid) + 16;
    std::vector<BYTE> aclBytes(aclLength);
    auto* acl = reinterpret_cast<ACL*>(aclBytes.data());
    SECURITY_DESCRIPTOR descriptor;
    return InitializeAcl(acl, aclLength, ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, accessMask, sid) &&
                   InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                   SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                   SetFileSecurity(path, DACL_SECURITY_INFORMATION, &descriptor)
               ? 1
               : 0;
}

int RunWipePasses(LPCSTR path, int method, const WipeFileIdentity& identity, WipeResult& result)
{
    result = WipeResult{};
    const int passes = GetWipePassCount(method);
    if (passes == 0)
        return 0;
    constexpr DWORD kBuffer = WIPE_BUFFER_BYTES;
    // A multiple of 3 lets each block begin with the first pattern byte, just where the block
    // before it left off.
    static_assert(kBuffer % 3 == 0 && kBuffer % 4096 == 0, "patterns run on across blocks");
    std::vector<BYTE> buffer(kBuffer);
    for (int pass = 1; pass <= passes; ++pass) {
        int randomFlag = 0;
        FillWipePass(method, pass, buffer.data(), kBuffer, randomFlag);
        // After a failure the file is neither renamed nor deleted; passesDone keeps the last pass
        // that was completed.
        if (!OverwriteFile(path, buffer.data(), kBuffer, randomFlag, &identity, &result.failure)) {
            result.failedPass = pass;
            return 0;
        }
        result.passesDone = pass;
        if (const WipeTestHooks* hooks = Hooks(); hooks && hooks->afterPass)
            hooks->afterPass(pass);
    }
    result.deleted = RenameAndDelete(path);
    if (!result.deleted)
        result.failure.error = GetLastError();
    return result.deleted ? 1 : 0;
}

void SetWipeTestHooks(const WipeTestHooks* hooks)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hooks = hooks;
}
