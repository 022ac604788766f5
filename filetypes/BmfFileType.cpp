#include "filetypes/BmfFileType.h"

#include "engine/EntryReader.h"
#include "engine/EntryStream.h"
#include "engine/RecoveredFile.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/MailStoreTests.h"

const char* CBmfFileType::GetExtension()
{
    return ".BMF";
}

int CBmfFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
                        DWORD* size, int, char*)
{
    static const BYTE kTerminator[5] = {0x0D, 0x0A, 0x2E, 0x0D, 0x0A};
    if (!header || !size)
        return 0;
    if (!HasMailHeader(header, FILETYPE_HEADER_BYTES)) {
        IMailStoreTests* tests = GetMailStoreTests();
        if (!tests || !tests->HasAlMailSignature(header))
            return 0;
    }
    CEntryReader local;
    CEntryReader* r = OpenEntryAt(local, doc, reader, sectorLow, sectorHigh);
    if (!r)
        return 0;
    // The stream ends at the reader's size: the whole record, or the
    // found-file size from the first sector.
    LONGLONG found = -1;
    {
        CEntryStream stream;
        stream.OverReader(r);
        if (stream.ByteStream::Open())
            found = stream.Find(kTerminator, sizeof kTerminator, 0);
    }
    CloseIfOwn(local, reader);
    if (found < 0)
        return 0;
    *size = 0;
    return 1;
}
