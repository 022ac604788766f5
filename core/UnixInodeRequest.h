// What the volume hands the UNIX-family readers to locate or map an inode.
#pragma once

#include "platform/win32/Win32Types.h"

struct CUnixInodeRequest {
    DWORD m_inode = 0;
    void* m_unixState = nullptr; // the volume's UNIX state block
    BOOL m_sectorUnits = FALSE;  // AIX JFS: runs counted in sectors
};
