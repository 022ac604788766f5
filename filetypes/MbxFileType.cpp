/*
 * Tests the header bytes through the registered mail-store service and, when asked to measure, has
 * that service walk the mailbox from offset 0.
 */
#include "filetypes/MbxFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

const char* CMbxFileType::GetExtension()
{
    return ".MBX";
}

int CMbxFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CMbxFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                        DWORD* size, int measure, char*)
{
    IMailStoreTests* tests = GetMailStoreTests();
    // A header declined here leaves *size as the caller had it; it is cleared only after the
    // signature has matched.
    if (!header || !size || !tests || !tests->IsOe4MailboxSignature(header))
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    *size = tests->MeasureOe4Mailbox(r);
    CloseIfOwn(local, reader);
    return 1;
}
