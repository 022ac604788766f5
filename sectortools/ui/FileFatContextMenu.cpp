// The file FAT map's context-menu item: a chain search for the type the
// listed data begins with, named after it.
#include "sectortools/ui/FileFatMapCtrl.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeBase.h"
#include "filetypes/Ole2Probe.h"
#include "platform/afx/ui/Menu.h"
#include "resources/resource.h"

#include <cctype>
#include <string>
#include <vector>

namespace {
const UINT IDS_SCAN_ITEM = 51791;
const UINT kScanItemPosition = 11;
}

// Where no type can be named this returns FALSE, and ShowMapContextMenu then greys the scan
// command by its id. The returns before the detection leave m_fileType from an earlier call; the
// later ones leave the new index in it.
BOOL CFileFatMapCtrl::PrepareContextMenu(CMenu* menu)
{
    CDiskVolume* volume = GetVolume();
    if (!menu || !volume || !m_record || volume->m_sectorSize == 0)
        return FALSE;
    CEntryReader reader(volume);
    if (!reader.OpenClusterList(m_record, GetListCount(), m_list.data(), TRUE))
        return FALSE;
    std::vector<BYTE> sector(volume->m_sectorSize, 0);
    reader.ReadAt(sector.data(), 0, sector.size());
    const DWORD cluster = reader.GetDiskCluster(0);
    ULONGLONG size = 0;
    char name[FILETYPE_NAME_BYTES] = {};
    m_fileType = m_doc->GetFileTypes().DetectFileType(*m_doc, &reader, volume->ClusterToSector(cluster),
                                                      sector.data(), size, 0, name, sizeof name);
    reader.Close();
    if (m_fileType < 0)
        return FALSE;
    const std::string type = m_doc->GetFileTypes().GetTypeName(*m_doc, m_fileType);
    // A one-character name could be a lone dot, which the removal below would turn into an empty
    // name in the menu text.
    if (type.size() <= 1)
        return FALSE;
    std::string lower = type;
    // tolower is undefined for negative values, hence the cast before the call.
    for (char& ch : lower)
        ch = (char)tolower((unsigned char)ch);
    // The OLE2 walk of the detection left no document kind.
    if (lower.find("doc") != std::string::npos && GetOle2Probe().kind == OLE2_KIND_NONE)
        return FALSE;
    CString format;
    format.LoadString(IDS_SCAN_ITEM);
    CString text;
    text.Format(format.GetString(), type.c_str() + (type[0] == '.' ? 1 : 0));
    // Deleting and inserting at the same position keeps the items behind it in place.
    menu->DeleteMenu(kScanItemPosition, MF_BYPOSITION);
    UINT flags = MF_BYPOSITION | MF_STRING;
    // With 5 clusters and the cursor at 5 nothing is left to search, so the item is shown but
    // cannot be chosen.
    if (m_cursor >= m_list.size())
        flags |= MF_GRAYED | MF_DISABLED;
    menu->InsertMenu(kScanItemPosition, flags, ID_FILE_FAT_SCAN_TYPE, text);
    return TRUE;
}
