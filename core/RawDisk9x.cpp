/*
 * Forwards disk calls to a thunk library through a table of function pointers, and separately
 * sends register requests to the vwin32 device. Each table entry starts at a stub that loads the
 * library if nobody has tried yet, looks up its export, replaces itself in the table and passes
 * the call on. The public wrappers reach the table through CallEntry, and g_binding holds the
 * state they share, with a lock around loading and freeing. The entries must be pointed at their
 * stubs before the first wrapper call, which g_bindingInit does at startup. The vwin32 functions
 * use none of this and open the device anew for each request.
 */
#include "core/RawDisk9x.h"

#include "platform/win32/Devices.h"
#include "platform/win32/Files.h"
#include "platform/win32/Modules.h"
#include "platform/win32/Prompt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const UINT IDS_LIBRARY_TOO_OLD = 51275;
const UINT IDS_LIBRARY_MISSING = 51207;

// Indexes both the binding table and kExportNames. THUNK_ENTRIES must stay last, because it gives
// the size of both arrays.
enum ThunkEntry {
    GET_DRIVE_TYPE,
    RESET_DRIVE,
    READ_PHYSICAL,
    WRITE_PHYSICAL,
    GET_DRIVE_PARAMETER,
    CHECK_EXTENSIONS,
    EXT_LOCK,
    EXT_UNLOCK,
    EXT_READ,
    EXT_WRITE,
    EXT_GET_DRIVE_PARAMETER,
    READ_CD,
    THUNK_ENTRIES
};

// Must keep the order of ThunkEntry: a name in the wrong place would bind an export to a call with
// a different signature.
const char* const kExportNames[THUNK_ENTRIES] = {
    "GetDriveType32",        "ResetDrive32",           "ReadPhysicalSector32",    "WritePhysicalSector32",
    "GetDriveParameter32",   "CheckExtensionsPresent32", "ExtLockDrive32",        "ExtUnlockDrive32",
    "ExtReadPhysicalSector32", "ExtWritePhysicalSector32", "ExtGetDriveParameter32", "ReadSectorsFromCD",
};

// The binding table: every entry starts at its stub and points straight at
// the export once the stub has found it.
struct Binding {
    // Covers untried and module. The entries are atomic instead, so that calls do not take the
    // lock once they are bound.
    std::mutex loadLock;
    // Kept apart from module because a null module has two meanings, not tried and failed. Only
    // the first leads to a load, so the messages are not shown again.
    bool untried = true;
    HMODULE module = nullptr;
    std::atomic<FARPROC> entries[THUNK_ENTRIES];
};
Binding g_binding;

// Loads the library and checks its version; null when it is missing, has no
// version export or is older than 2.5 (then 51275 is shown).
HMODULE LoadThunkLibrary()
{
    HMODULE module = LoadLibrary(THUNK_LIBRARY_NAME);
    if (!module)
        return nullptr;
    auto getVersion = reinterpret_cast<DllGetVersionProc>(GetProcAddress(module, "DllGetVersion"));
    if (!getVersion) {
        FreeLibrary(module);
        return nullptr;
    }
    // Preset to zero, so a version export that writes nothing counts as 0.0 and is refused.
    DWORD major = 0, minor = 0;
    getVersion(&major, &minor);
    // The parts are compared as whole numbers: 2.10 passes because 10 is not below 5, while 1.9
    // fails on its major part.
    if (major < 2 || (major == 2 && minor < 5)) {
        PromptMessageId(IDS_LIBRARY_TOO_OLD, MB_OK | MB_ICONEXCLAMATION);
        FreeLibrary(module);
        return nullptr;
    }
    return module;
}

void FreeThunkLibrary();

// The lock is held through the load and its messages, so a second thread making a first call waits
// for the outcome instead of loading again.
HMODULE EnsureLoaded()
{
    std::lock_guard<std::mutex> lock(g_binding.loadLock);
    if (g_binding.untried) {
        g_binding.module = LoadThunkLibrary();
        // Registered after the module table is in use, so it runs before the table goes.
        static bool atExitRegistered = false;
        // A reset for tests can lead to several loads in one run; the flag keeps the exit handler
        // registered once.
        if (g_binding.module && !atExitRegistered) {
            atExitRegistered = true;
            std::atexit(FreeThunkLibrary);
        }
        // A library that is too old also ends up here as null, so this message follows the one
        // about the version.
        if (!g_binding.module)
            PromptMessageId(IDS_LIBRARY_MISSING, MB_OK | MB_ICONEXCLAMATION);
        g_binding.untried = false;
    }
    return g_binding.module;
}

// Left without a body, so a Proc that is not a plain function pointer returning int fails to
// compile.
template <int Index, class Proc>
struct Stub;

// Takes Proc apart to give Call the export's exact parameter list, which lets a stub and an export
// stand in the same table slot.
template <int Index, class... Args>
struct Stub<Index, int (*)(Args...)> {
    static int Call(Args... args)
    {
        HMODULE module = EnsureLoaded();
        if (!module)
            return 0;
        FARPROC found = GetProcAddress(module, kExportNames[Index]);
        // The entry is not replaced in this case, so an export that is absent is looked up again
        // on each call and answers 0 each time.
        if (!found)
            return 0;
        // From here on calls go straight to the export. The current call still has to be passed on
        // by hand below.
        g_binding.entries[Index].store(found);
        return reinterpret_cast<int (*)(Args...)>(found)(args...);
    }
};

template <int Index, class Proc>
FARPROC StubOf()
{
    return reinterpret_cast<FARPROC>(&Stub<Index, Proc>::Call);
}

// The Proc given for an index must be the one its wrapper hands to CallEntry, since the table
// stores untyped pointers and the compiler cannot check the pair.
void PointAtStubs()
{
    g_binding.entries[GET_DRIVE_TYPE] = StubOf<GET_DRIVE_TYPE, GetDriveType32Proc>();
    g_binding.entries[RESET_DRIVE] = StubOf<RESET_DRIVE, ResetDrive32Proc>();
    g_binding.entries[READ_PHYSICAL] = StubOf<READ_PHYSICAL, ReadPhysicalSector32Proc>();
    g_binding.entries[WRITE_PHYSICAL] = StubOf<WRITE_PHYSICAL, WritePhysicalSector32Proc>();
    g_binding.entries[GET_DRIVE_PARAMETER] = StubOf<GET_DRIVE_PARAMETER, GetDriveParameter32Proc>();
    g_binding.entries[CHECK_EXTENSIONS] = StubOf<CHECK_EXTENSIONS, CheckExtensionsPresent32Proc>();
    g_binding.entries[EXT_LOCK] = StubOf<EXT_LOCK, ExtLockDrive32Proc>();
    g_binding.entries[EXT_UNLOCK] = StubOf<EXT_UNLOCK, ExtUnlockDrive32Proc>();
    g_binding.entries[EXT_READ] = StubOf<EXT_READ, ExtReadPhysicalSector32Proc>();
    g_binding.entries[EXT_WRITE] = StubOf<EXT_WRITE, ExtWritePhysicalSector32Proc>();
    g_binding.entries[EXT_GET_DRIVE_PARAMETER] = StubOf<EXT_GET_DRIVE_PARAMETER, ExtGetDriveParameter32Proc>();
    g_binding.entries[READ_CD] = StubOf<READ_CD, ReadSectorsFromCDProc>();
}

// Also runs at exit. It leaves untried alone, so a stub called afterwards finds a null module and
// answers 0 rather than loading again. The entries are not touched either; a reset has to redirect
// them itself.
void FreeThunkLibrary()
{
    std::lock_guard<std::mutex> lock(g_binding.loadLock);
    if (g_binding.module)
        FreeLibrary(g_binding.module);
    g_binding.module = nullptr;
}

// Defined after g_binding in the same file, so its constructor runs once the table exists.
struct BindingInit {
    BindingInit()
    {
        g_binding.untried = true;
        g_binding.module = nullptr;
        PointAtStubs();
    }
} g_bindingInit;

// Proc restores the type lost in the table. The entry is read once per call, so a call runs either
// the stub or the export even if another thread replaces the entry meanwhile.
template <class Proc, class... Args>
int CallEntry(int index, Args... args)
{
    return reinterpret_cast<Proc>(g_binding.entries[index].load())(args...);
}

// TRUE says only that the device took the request; callers still have to look at the carry bit.
// Without the device the registers are returned untouched.
BOOL OneRequest(DWORD code, DIOC_REGISTERS& r)
{
    HANDLE h = OpenVwin32();
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    // Set beforehand so that a service which returns without touching the flags reads as failed.
    r.reg_Flags = VWIN32_CARRY_FLAG;
    BOOL ok = CallVwin32(h, code, r);
    CloseHandle(h);
    return ok;
}

BOOL DriveQuery(BYTE drive, WORD code, BYTE* buffer, DWORD bytes)
{
    if (!buffer)
        return FALSE;
    // Must live until the request has returned, because EDX refers to the buffer through it.
    CFlatAddress flat(buffer, bytes);
    DIOC_REGISTERS r{};
    r.reg_EAX = 0x440D;
    r.reg_ECX = code;
    r.reg_EBX = drive;
    r.reg_EDX = flat.Address();
    // The carry bit means something only after a request that went through, hence the order of the
    // two tests.
    return Vwin32DosIoctl(r) && !CarrySet(r);
}

} // namespace

int GetDriveType32(BYTE drive)
{
    return CallEntry<GetDriveType32Proc>(GET_DRIVE_TYPE, drive);
}

int ResetDrive32(BYTE drive)
{
    return CallEntry<ResetDrive32Proc>(RESET_DRIVE, drive);
}

int ReadPhysicalSector32(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer)
{
    return CallEntry<ReadPhysicalSector32Proc>(READ_PHYSICAL, drive, cylinder, head, sector, count, buffer);
}

int WritePhysicalSector32(BYTE drive, WORD cylinder, BYTE head, BYTE sector, BYTE count, LPVOID buffer)
{
    return CallEntry<WritePhysicalSector32Proc>(WRITE_PHYSICAL, drive, cylinder, head, sector, count, buffer);
}

// When the library or the export is absent the answer is 0 and the output variables keep their
// previous values.
int GetDriveParameter32(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectorsPerTrack, DWORD* totalSectors,
                        WORD* bytesPerSector)
{
    return CallEntry<GetDriveParameter32Proc>(GET_DRIVE_PARAMETER, drive, cylinders, heads, sectorsPerTrack,
                                              totalSectors, bytesPerSector);
}

int CheckExtensionsPresent32(BYTE drive)
{
    return CallEntry<CheckExtensionsPresent32Proc>(CHECK_EXTENSIONS, drive);
}

int ExtLockDrive32(BYTE drive)
{
    return CallEntry<ExtLockDrive32Proc>(EXT_LOCK, drive);
}

int ExtUnlockDrive32(BYTE drive)
{
    return CallEntry<ExtUnlockDrive32Proc>(EXT_UNLOCK, drive);
}

int ExtReadPhysicalSector32(BYTE drive, DWORD sector, WORD count, LPVOID buffer)
{
    return CallEntry<ExtReadPhysicalSector32Proc>(EXT_READ, drive, sector, count, buffer);
}

int ExtWritePhysicalSector32(BYTE drive, DWORD sector, WORD count, LPVOID buffer)
{
    return CallEntry<ExtWritePhysicalSector32Proc>(EXT_WRITE, drive, sector, count, buffer);
}

int ExtGetDriveParameter32(BYTE drive, WORD* cylinders, WORD* heads, WORD* sectorsPerTrack, DWORD* totalSectors,
                           WORD* bytesPerSector)
{
    return CallEntry<ExtGetDriveParameter32Proc>(EXT_GET_DRIVE_PARAMETER, drive, cylinders, heads, sectorsPerTrack,
                                                 totalSectors, bytesPerSector);
}

int ReadSectorsFromCD(BYTE driveLetter, DWORD sector, WORD count, LPVOID buffer)
{
    return CallEntry<ReadSectorsFromCDProc>(READ_CD, driveLetter, sector, count, buffer);
}

void ResetThunkBindingForTest()
{
    // Takes the lock itself, and std::mutex cannot be locked twice by one thread, so this call has
    // to come before the guard below.
    FreeThunkLibrary();
    std::lock_guard<std::mutex> lock(g_binding.loadLock);
    g_binding.untried = true;
    PointAtStubs();
}

HANDLE OpenVwin32()
{
    return CreateFile("\\\\.\\vwin32", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

BOOL CallVwin32(HANDLE vwin32, DWORD controlCode, DIOC_REGISTERS& registers)
{
    DWORD returned = 0;
    // The same block serves as input and output, so the caller's registers are replaced by the
    // answer. The byte count is not used, but DeviceIoControl requires the pointer when no
    // OVERLAPPED is given.
    return DeviceIoControl(vwin32, controlCode, &registers, sizeof registers, &registers, sizeof registers, &returned,
                           nullptr);
}

BOOL Vwin32DosIoctl(DIOC_REGISTERS& registers)
{
    return OneRequest(VWIN32_DIOC_DOS_IOCTL, registers);
}

BOOL Vwin32Int13(DIOC_REGISTERS& registers)
{
    return OneRequest(VWIN32_DIOC_DOS_INT13, registers);
}

BOOL ReadMediaId9x(BYTE drive, BYTE* mediaId)
{
    return DriveQuery(drive, 0x0866, mediaId, MEDIA_ID_SIZE);
}

BOOL ReadDriveMapInfo9x(BYTE drive, BYTE* info)
{
    // The service expects the buffer's size in its first byte before the request. The null test is
    // needed here because DriveQuery makes its own only afterwards.
    if (info)
        info[0] = (BYTE)DRIVE_MAP_INFO_SIZE;
    return DriveQuery(drive, 0x086F, info, DRIVE_MAP_INFO_SIZE);
}
