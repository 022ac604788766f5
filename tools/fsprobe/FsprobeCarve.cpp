// fsprobe carve [-f FORMATS.CFL] SOURCE [DEST]: the lost-data scan as the scan
// page runs it (the free clusters of a drive of the table, every sector of a
// disk image), one line per find in type order:
//   type index<TAB>extension<TAB>location<TAB>size<TAB>name
// The location is the record's: the cluster on FAT, the sector on NTFS and in
// the sector walk. With DEST the finds are recovered there as fsprobe recover
// does, after the list.
#include "tools/fsprobe/Fsprobe.h"

#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/LostDataScan.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/CodePage.h"

#include <cstdio>

int RunCarve(CCorvessaDoc& document, const std::string& formats, const std::string& dest)
{
    CCustomFormatList customFormats;
    CFileTypeRegistry registry;
    document.SetCustomFormats(&customFormats);
    document.SetFileTypeRegistry(&registry);
    document.m_volume = document.m_engine.GetVolume();
    // A damaged list: the formats before the damage are used.
    int loaded = formats.empty() ? 1 : LoadProbeFormats(customFormats, formats, formats);
    int status = loaded == 1 ? 0 : 1;
    if (loaded >= 0) {
        registry.RebuildTypeList(document);
        LostDataWalkEnd end = ScanLostData(document, nullptr);
        if (end == LostDataWalkEnd::ReadError)
            fprintf(stderr, "fsprobe: a read failed; the walk ended there\n");
        CFileRecordList found;
        std::vector<std::string> labels;
        int count = registry.GetCount();
        for (int type = 0; type < count; ++type) {
            CFileRecordList* list = registry.GetFoundList(type);
            if (!list)
                continue;
            std::string extension = EscapeProbeField(AnsiToUtf8(registry.GetTypeName(document, type)));
            for (int i = 0; i < list->GetCount(); ++i) {
                const CFileRecord& record = *list->GetAt(i);
                std::string name = AnsiToUtf8(record.GetName());
                printf("%d\t%s\t%llu\t%llu\t%s\n", type, extension.c_str(), (unsigned long long)record.m_location,
                       (unsigned long long)record.m_size, EscapeProbeField(name).c_str());
                found.Add(record);
                labels.push_back(name);
            }
        }
        fflush(stdout);
        if (!dest.empty() && found.GetCount() > 0) {
            int recovered = RecoverRecordList(document, dest, found, labels);
            if (recovered)
                status = recovered;
        }
    }
    document.SetFileTypeRegistry(nullptr);
    document.SetCustomFormats(nullptr);
    return status;
}
