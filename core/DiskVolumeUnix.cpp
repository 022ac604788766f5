// UNIX-family volumes: the mounts tried when the boot sector names no file
// system, the inode loader, and the registration of the readers' services.
#include "core/DiskVolume.h"

#include "core/UnixVolumeServices.h"

namespace {
IUnixVolumeServices* g_unixServices = nullptr;
}

void RegisterUnixVolumeServices(IUnixVolumeServices* services)
{
    g_unixServices = services;
}

IUnixVolumeServices* GetUnixVolumeServices()
{
    return g_unixServices;
}

BOOL CDiskVolume::MountUnixVolume()
{
    m_unixInfo.reset();
    if (!g_unixServices)
        return FALSE;
    // A partition entry of a foreign label names the file system it holds.
    WORD preferred = IsUnixFsCode(m_partition.m_fsCode) ? m_partition.m_fsCode : 0;
    return g_unixServices->Mount(*this, preferred);
}

BOOL CDiskVolume::LoadInode(CUnixInode* inode, int)
{
    if (!g_unixServices || !m_unixInfo || !inode || !IsUnixFsCode(m_fsCode))
        return FALSE;
    return g_unixServices->LoadInode(*this, inode, nullptr);
}
