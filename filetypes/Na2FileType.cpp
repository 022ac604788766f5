/*
 * Accepts a header that the registered mail store tests recognise and, only when asked to measure,
 * reads the stored length from the entry.
 */
#include "filetypes/Na2FileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

namespace {
const DWORD kMaxAddressBookLength = 5242880;
// The length of a layout that leaves its length field 0.
const DWORD kDefaultNa2Length = 14344;
}

const char* CNa2FileType::GetExtension()
{
    return ".NA2";
}

int CNa2FileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CNa2FileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                        DWORD* size, int measure, char*)
{
    IMailStoreTests* tests = GetMailStoreTests();
    if (!header || !size || !tests || !tests->IsAddressBookKind8Header(header))
        return 0;
    *size = 0;
    // Without measuring, the header test alone decides and the size stays 0.
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(6);
    DWORD length = 0;
    // The result is kept so that the reader is closed before either return.
    bool read = r->ReadDword(length);
    CloseIfOwn(local, reader);
    if (!read)
        return 0;
    if (length == 0)
        length = kDefaultNa2Length;
    // The limit itself is accepted; a longer length rejects the match instead of being cut,
    // leaving the size 0.
    if (length > kMaxAddressBookLength)
        return 0;
    *size = length;
    return 1;
}
