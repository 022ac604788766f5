// Member disks: small raw sector readers for one drive, apart from the
// current volume. Spanned sets keep one per member; the partition walk and
// the drive boot-sector table read disks through them. Every kind opens its
// device for reading only.
#pragma once

#include "core/VolumeCollector.h"
#include "platform/win32/Win32Types.h"

#include <memory>
#include <string>

class IVolumeEngine;
struct DISK_GEOMETRY;

// Kinds of member disk.
enum : DWORD {
    MEMBER_9X_LOGICAL = 1,  // CVwin32MemberDisk
    MEMBER_9X_PHYSICAL = 2, // CThunkMemberDisk
    MEMBER_NT_LOGICAL = 3,  // CDeviceMemberDisk
    MEMBER_NT_PHYSICAL = 4, // CPhysicalDeviceMemberDisk
};

// Types a caller asks for.
enum : int {
    MEMBER_TYPE_LOGICAL = 1,  // named by its root, "C:\"
    MEMBER_TYPE_PHYSICAL = 2, // named "\\.\PHYSICALDRIVEn"
};

class CMemberDisk {
public:
    virtual ~CMemberDisk() = default;
    CMemberDisk(const CMemberDisk&) = delete;
    CMemberDisk& operator=(const CMemberDisk&) = delete;

    // Opens the drive (closing an open one first); FALSE when it cannot be opened.
    virtual BOOL Open(const char* name) = 0;
    // Closes the handle when it is valid and forgets the name; TRUE.
    virtual BOOL Close();
    // Reads count sectors from sector; the whole sectors read.
    virtual int Read(BYTE* buffer, ULONGLONG sector, int count) = 0;

    DWORD GetKind() const { return m_kind; }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    WORD GetSectorSize() const { return m_sectorSize; }
    ULONGLONG GetTotalSectors() const { return m_totalSectors; }
    const std::string& GetName() const { return m_name; }
    bool HasError() const { return m_error != 0; }

    IVolumeEngine* m_owner;
    DWORD m_kind;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DWORD m_error = 0;
    BYTE m_driveNumber = 0;
    BYTE m_biosDrive = 0;
    std::string m_name;
    WORD m_sectorSize = 512;
    ULONGLONG m_totalSectors = 0;

protected:
    CMemberDisk(IVolumeEngine* owner, DWORD kind) : m_owner(owner), m_kind(kind) {}
    void CloseHandleOnly();
};

// 95/98/Me logical drive through vwin32's absolute disk reads.
class CVwin32MemberDisk : public CMemberDisk {
public:
    explicit CVwin32MemberDisk(IVolumeEngine* owner) : CMemberDisk(owner, MEMBER_9X_LOGICAL) {}
    ~CVwin32MemberDisk() override;
    BOOL Open(const char* root) override;
    int Read(BYTE* buffer, ULONGLONG sector, int count) override;
    // 0 until the first read; then 0x4800 (extended read) or 0x0800 (Int 25h).
    DWORD m_readMethod = 0;
};

// 95/98/Me physical drive through the disk thunk library.
class CThunkMemberDisk : public CMemberDisk {
public:
    explicit CThunkMemberDisk(IVolumeEngine* owner) : CMemberDisk(owner, MEMBER_9X_PHYSICAL) {}
    ~CThunkMemberDisk() override;
    BOOL Open(const char* name) override;
    int Read(BYTE* buffer, ULONGLONG sector, int count) override;
    // The sector a cylinder, head and sector within the track (from 1) stand for.
    ULONGLONG PositionToSector(WORD cylinder, WORD head, WORD sectorInTrack) const;
    DWORD m_extended = 0;
    WORD m_sectorsPerTrack = 0;
    WORD m_heads = 0;
    ULONGLONG m_sectorsPerCylinder = 0;
};

// NT-family logical drive "\\.\X:".
class CDeviceMemberDisk : public CMemberDisk {
public:
    explicit CDeviceMemberDisk(IVolumeEngine* owner) : CMemberDisk(owner, MEMBER_NT_LOGICAL) {}
    ~CDeviceMemberDisk() override;
    BOOL Open(const char* root) override;
    int Read(BYTE* buffer, ULONGLONG sector, int count) override;

protected:
    CDeviceMemberDisk(IVolumeEngine* owner, DWORD kind) : CMemberDisk(owner, kind) {}
};

// NT-family physical drive "\\.\PHYSICALDRIVEn".
class CPhysicalDeviceMemberDisk : public CDeviceMemberDisk {
public:
    explicit CPhysicalDeviceMemberDisk(IVolumeEngine* owner) : CDeviceMemberDisk(owner, MEMBER_NT_PHYSICAL) {}
    BOOL Open(const char* name) override;
    WORD m_sectorsPerTrack = 0;
    WORD m_tracksPerCylinder = 0;
    ULONGLONG m_sectorsPerCylinder = 0;
};

// The kind a platform gives for a type: 1 and 3 for logical drives, 2 and 4
// for physical drives (platform 1 the 95/98/Me family, 2 the NT family);
// null for any other type or platform.
CMemberDisk* CreateMemberDiskFor(IVolumeEngine* owner, DWORD platform, int type);
// Deletes a member disk of kinds 1 to 4; null and other kinds are left alone.
void DeleteMemberDisk(CMemberDisk* disk);

struct MemberDiskDeleter {
    void operator()(CMemberDisk* disk) const { DeleteMemberDisk(disk); }
};
using MemberDiskPtr = std::unique_ptr<CMemberDisk, MemberDiskDeleter>;

// An open member disk as the sector reader of the partition walk and the
// drive boot-sector table; the disk is closed and deleted with the reader.
class CMemberDiskReader : public CDiskSectorReader {
public:
    explicit CMemberDiskReader(MemberDiskPtr disk) : m_disk(std::move(disk)) {}
    DWORD Read(void* buffer, ULONGLONG sector, DWORD count) override;
    WORD GetSectorSize() const override { return m_disk ? m_disk->GetSectorSize() : 512; }
    ULONGLONG GetTotalSectors() const override { return m_disk ? m_disk->GetTotalSectors() : 0; }
    CMemberDisk* GetDisk() const { return m_disk.get(); }

private:
    MemberDiskPtr m_disk;
};

// A member disk of the engine of the given type opened on name, as a sector
// reader; null when the engine makes none or it does not open.
std::unique_ptr<CDiskSectorReader> OpenMemberDiskReader(IVolumeEngine* engine, int type, const char* name);
