#include "filetypes/DbxFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

#include <cstdio>
#include <cstring>

namespace {
// Where a store keeps the name of its folder.
const ULONGLONG kFolderNameOffset = 9665;
const size_t kFolderNameBytes = 20;
}

const char* CDbxFileType::GetExtension()
{
    return ".DBX";
}

int CDbxFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CDbxFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                        DWORD* size, int measure, char* name)
{
    IMailStoreTests* tests = GetMailStoreTests();
    if (!header || !size || !tests || !tests->IsDbxSignature(header))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    int complete = 0;
    *size = tests->ReadDbxFileLength(r, &complete);
    int result = 1;
    if (name && complete) {
        char folder[kFolderNameBytes + 1] = {};
        if (r->ReadAt(folder, kFolderNameOffset, kFolderNameBytes) != kFolderNameBytes) {
            result = 0;
        } else {
            size_t length = strlen(folder);
            if (length > 0 && length < 50)
                snprintf(name, FILETYPE_NAME_BYTES, "%s.DBX", folder);
        }
    }
    CloseIfOwn(local, reader);
    return result;
}
