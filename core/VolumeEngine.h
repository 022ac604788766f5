// What the volume asks of the recovery engine that owns it. The engine
// implements this interface; the defaults are the answers without an engine.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class IVolumeEngine {
public:
    virtual ~IVolumeEngine() = default;
    // Skip-all setting for unreadable sectors, copied into the volume at every reset.
    virtual int GetSkipAllDefault() const { return 1; }
    // Number of physical drives the engine counted at start-up.
    virtual int GetPhysicalDriveCount() const { return 0; }
    // A remote link is open (remote sources only).
    virtual bool HasRemoteLink() const { return false; }
    // The engine's source path ("X:\" for a logical drive).
    virtual CString GetSourcePath() const { return CString(); }
    // The user has administrator rights (chooses between two open-failure texts).
    virtual bool IsUserAdmin() const { return false; }
};
