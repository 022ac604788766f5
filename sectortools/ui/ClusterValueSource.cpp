#include "sectortools/ui/ClusterValueSource.h"

#include "platform/afx/SharedFile.h"
#include "platform/afx/ui/Archive.h"

#include <memory>

namespace {
const int kArchiveBuffer = 4096;
const UINT kGrowBytes = 4096;
} // namespace

CLIPFORMAT CClusterValueSource::GetFormat()
{
    static const CLIPFORMAT format = (CLIPFORMAT)RegisterClipboardFormat("Cluster Value");
    return format;
}

CClusterValueSource::CClusterValueSource(DWORD cluster)
{
    CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, kGrowBytes);
    try {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        ar << cluster;
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        return;
    }
    if (HGLOBAL block = file.Detach())
        CacheGlobalData(GetFormat(), block);
}

BOOL CClusterValueSource::ReadValue(COleDataObject* data, DWORD& cluster)
{
    if (!data || !data->IsDataAvailable(GetFormat()))
        return FALSE;
    std::unique_ptr<CFile> file(data->GetFileData(GetFormat()));
    if (!file)
        return FALSE;
    DWORD value = 0;
    try {
        CArchive ar(file.get(), CArchive::load, kArchiveBuffer);
        ar >> value;
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
    cluster = value;
    return TRUE;
}
