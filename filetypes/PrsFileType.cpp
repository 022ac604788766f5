#include "filetypes/PrsFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MediaBytes.h"

#include <cstdio>

const char* CPrsFileType::GetExtension()
{
    return ".Prs";
}

int CPrsFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CPrsFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                        const BYTE* header, DWORD* size, int measure, char* name)
{
    if (!header || !size || MediaLe32(header) != 1 || MediaLe32(header + 122) != 1)
        return 0;
    *size = 0;
    if (!measure || !IsApplicable(doc))
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    if (name) {
        char text[7] = {};
        if (r->ReadAt(text, 284, 6) != 6) {
            CloseIfOwn(local, reader);
            return 0;
        }
        if (text[0])
            snprintf(name, FILETYPE_NAME_BYTES, "%s.prs", text);
    }
    CloseIfOwn(local, reader);
    *size = 102400;
    return 1;
}
