#include "filetypes/WabFileType.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

namespace {
const DWORD kMaxAddressBookLength = 5242880;
}

const char* CWabFileType::GetExtension()
{
    return ".WAB";
}

int CWabFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CWabFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                        DWORD* size, int measure, char*)
{
    IMailStoreTests* tests = GetMailStoreTests();
    if (!header || !size || !tests || tests->DetectAddressBookKind(header) == 0)
        return 0;
    *size = 0;
    if (!measure)
        return 1;
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    r->Seek(0);
    int complete = 0;
    DWORD length = tests->GetWabDataLength(r, &complete);
    CloseIfOwn(local, reader);
    if (length > kMaxAddressBookLength)
        return 0;
    *size = length;
    return 1;
}
