// The write paths of the FAT maps: a file's cluster list written into the
// in-memory FAT copies as a chain, and those copies written back to the
// scanned volume through its write gate after a confirmation that names the
// source and the FAT sectors.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>

class CCorvessaDoc;
class CDiskVolume;

// The list is checked whole first; a list holding a cluster twice gives
// 51318, any other refusal its own message, and nothing is written. TRUE
// when the chain was written into the copies.
BOOL WriteFileChainList(CDiskVolume* volume, const DWORD* list, size_t count);

enum FatWriteBackResult : int {
    FAT_WRITE_BACK_NOTHING = 0, // no FAT volume, or no copy in memory
    FAT_WRITE_BACK_DECLINED,    // No at the question
    FAT_WRITE_BACK_REFUSED,     // the gate refused the source
    FAT_WRITE_BACK_FAILED,      // a sector was not written (reported)
    FAT_WRITE_BACK_DONE,        // every FAT sector written (reported)
};

// Writes the document's volume's in-memory FAT copies back to it.
FatWriteBackResult WriteBackFatTables(CCorvessaDoc* doc);
