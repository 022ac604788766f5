// The size of the recovered file behind a CRecoveredFile.
#pragma once

#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"

// The size of the file's record; 0 without a file or record.
inline ULONGLONG GetRecoveredFileSize(CRecoveredFile* file)
{
    const CFileRecord* record = file ? file->GetRecord() : nullptr;
    return record ? record->m_size : 0;
}
