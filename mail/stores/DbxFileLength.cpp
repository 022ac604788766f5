#include "mail/stores/DbxFileLength.h"

#include "engine/EntryReader.h"

DWORD ReadDbxFileLength(CEntryReader* reader, int* complete)
{
    if (complete)
        *complete = 0;
    if (!reader)
        return 0;
    reader->Seek(124);
    LONG value = 0;
    if (!reader->ReadInt32(value) || value < 0 || value > 0xFFFFFF)
        return 0;
    if (complete)
        *complete = 1;
    return (DWORD)value;
}
