// CSharedFile: a memory file whose bytes travel as a global memory block
// (clipboard and drag data): Detach hands them over as a new block the size
// of the data, SetHandle reads one.
#pragma once

#include "platform/afx/MemFile.h"
#include "platform/win32/GlobalMemory.h"

class CSharedFile : public CMemFile {
public:
    explicit CSharedFile(UINT allocFlags = GMEM_DDESHARE | GMEM_MOVEABLE, UINT growBytes = 4096);
    ~CSharedFile() override = default;

    // A new global block (the caller's) holding the file's bytes, exactly
    // GetLength() of them; the file is empty afterwards. Null when no block
    // could be made (the file keeps its bytes).
    HGLOBAL Detach();
    // The file holds the block's bytes from now on, at position 0 (the block
    // stays the caller's); without allowGrow it cannot grow beyond them.
    // FALSE when block is not a live global block.
    BOOL SetHandle(HGLOBAL block, BOOL allowGrow = TRUE);

private:
    UINT m_allocFlags;
    UINT m_growBytes;
};
