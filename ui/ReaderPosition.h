// Where the entry reader of a recovered file stands.
#pragma once

#include "engine/EntryReader.h"
#include "engine/RecoveredFile.h"

// The current position of the file's entry reader; 0 without a file.
inline ULONGLONG GetReaderPosition(CRecoveredFile* file)
{
    CEntryReader* reader = file ? file->GetReader() : nullptr;
    return reader ? reader->GetPosition() : 0;
}
