#include "filetypes/AlmFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

const char* CAlmFileType::GetExtension()
{
    return ".ALM";
}

int CAlmFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CAlmFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                        DWORD* size, int, char*)
{
    IMailStoreTests* tests = GetMailStoreTests();
    if (!header || !size || !tests || !tests->HasAlMailSignature(header))
        return 0;
    *size = 0;
    return 1;
}
