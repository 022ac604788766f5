/*
 * Accepts a sector whose header bytes pass the mail-store service's mailbox test, then measures
 * the mailbox on request through a reader opened at that sector. The size is 0 from the start, so
 * a declined header or a failed open leaves 0.
 */
#include "filetypes/MbxNetscapeFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

const char* CMbxNetscapeFileType::GetExtension()
{
    return ".MBX(Netscape)";
}

const char* const* CMbxNetscapeFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MBX", nullptr};
    return kExtensions;
}

int CMbxNetscapeFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CMbxNetscapeFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                                const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    IMailStoreTests* tests = GetMailStoreTests();
    if (!tests || !tests->IsNetscapeMailboxStart(header))
        return 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    // The length counts from offset 0, so the reader is put there whatever position it came with.
    r->Seek(0);
    int status = 0;
    *size = tests->MeasureNetscapeMailbox(r, &status);
    CloseIfOwn(local, reader);
    return 1;
}
