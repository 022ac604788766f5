/*
 * Accepts a sector when the registered mail-store tests see a mailbox start in its header bytes.
 * Only when a measurement is asked for does it open a reader there, and the same service then
 * works out the length.
 */
#include "filetypes/MbxEudoraFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

const char* CMbxEudoraFileType::GetExtension()
{
    return ".MBX(Eudora)";
}

const char* const* CMbxEudoraFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".MBX", nullptr};
    return kExtensions;
}

int CMbxEudoraFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CMbxEudoraFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                              const BYTE* header, DWORD* size, int measure, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    IMailStoreTests* tests = GetMailStoreTests();
    if (!tests || !tests->IsEudoraMailboxStart(header))
        return 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    // The call needs a status, but the answer does not depend on it: a length of 0 still counts as
    // a match.
    int status = 0;
    *size = tests->MeasureEudoraMailbox(r, &status);
    CloseIfOwn(local, reader);
    return 1;
}
