#include "filetypes/PstFileType.h"

#include "filetypes/MailStoreTests.h"

namespace {
const BYTE kAnsiFormat = 14;
const BYTE kUnicodeFormat = 23;

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
}

const char* CPstFileType::GetExtension()
{
    return ".PST";
}

const char* const* CPstFileType::GetExtensionList()
{
    static const char* const kExtensions[] = {".PST", ".OST", nullptr};
    return kExtensions;
}

int CPstFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header,
                        DWORD* size, int measure, char*)
{
    if (!header || !size)
        return 0;
    *size = 0;
    IMailStoreTests* tests = GetMailStoreTests();
    if (!tests || !tests->IsPstSignature(header))
        return 0;
    if (!measure)
        return 1;
    if (header[10] == kAnsiFormat)
        *size = Le32(header + 168);
    else if (header[10] == kUnicodeFormat)
        *size = Le32(header + 184);
    return 1;
}
