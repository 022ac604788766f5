// What the volume asks of the recovery engine that owns it. The engine
// implements this interface; the defaults are the answers without an engine.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CFileRecord;
class CMemberDisk;
struct RunEntry;

class IVolumeEngine {
public:
    virtual ~IVolumeEngine() = default;
    // Skip-all setting for unreadable sectors, copied into the volume at every reset.
    virtual int GetSkipAllDefault() const { return 1; }
    // Number of physical drives the engine counted at start-up.
    virtual int GetPhysicalDriveCount() const { return 0; }
    // A remote link is open (remote sources only).
    virtual bool HasRemoteLink() const { return false; }
    // The link's transport: 0 TCP/IP, 1 IPX/SPX.
    virtual DWORD GetRemoteLinkKind() const { return 0; }
    // Sends one frame (header filled but for the marker); false without a link.
    virtual bool SendRemotePacket(BYTE*) { return false; }
    // Receives one frame into a buffer of capacity bytes; false on failure.
    virtual bool ReceiveRemotePacket(BYTE*, DWORD) { return false; }
    // The link's receive buffer grown to at least bytes; null without an engine.
    virtual BYTE* EnsureRemoteBuffer(DWORD) { return nullptr; }
    // The engine's source path ("X:\" for a logical drive).
    virtual CString GetSourcePath() const { return CString(); }
    // The user has administrator rights (chooses between two open-failure texts).
    virtual bool IsUserAdmin() const { return false; }
    // Where folders come from: 0 the file system, 1 a file-system backup, 2 the deletion log.
    virtual int GetEntrySourceMode() const { return 0; }
    // A source is set (the entry queries below answer only then).
    virtual bool HasSource() const { return false; }
    // Clusters of a found entry (folders measured where their file system
    // gives them no size); 0 without a source.
    virtual DWORD GetEntryClusterCount(const CFileRecord&) { return 0; }
    // A member disk of type 1 (logical drive) or 2 (physical drive) for the
    // platform, deleted with DeleteMemberDisk; null without an engine.
    virtual CMemberDisk* CreateMemberDisk(int) { return nullptr; }
    // The clusters the entry reader reads the record from (the engine's FAT
    // copy for free tests), as runs in file order; false when no reader
    // could be opened on the record. Runs may stay empty.
    virtual bool GetEntryRuns(const CFileRecord&, std::vector<RunEntry>&) { return false; }
};
