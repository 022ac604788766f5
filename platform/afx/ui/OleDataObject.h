// OLE data transfer over the clipboard: a data source that collects global
// blocks by format and puts them on the clipboard in one step, and a data
// object that reads what the clipboard offers. A block's size is the size
// of its data.
#pragma once

#include "platform/afx/File.h"
#include "platform/winui/Clipboard.h"

#include <utility>
#include <vector>

typedef WORD CLIPFORMAT;

class COleDataSource {
public:
    COleDataSource() = default;
    // Frees the blocks that did not reach the clipboard.
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Keeps the block (owned from now on) as the data of format; a block
    // for a format already cached replaces it.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data);
    // Empties the clipboard and hands it every cached block; the source is
    // empty afterwards. FALSE when the clipboard could not be taken (the
    // blocks are then kept).
    BOOL SetClipboard();
    // Frees the cached blocks.
    void Empty();
    int GetCachedCount() const { return (int)m_cache.size(); }

private:
    std::vector<std::pair<CLIPFORMAT, HGLOBAL>> m_cache;
};

class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() = default;

    // Reads from the clipboard from now on (always TRUE).
    BOOL AttachClipboard();
    void Release() { m_attached = false; }
    BOOL IsDataAvailable(CLIPFORMAT format);
    // A copy of the clipboard's block of format (the caller frees it with
    // GlobalFree), null when it has none or is held by another window.
    HGLOBAL GetGlobalData(CLIPFORMAT format);
    // The block's bytes as a memory file (the caller deletes it), null as above.
    CFile* GetFileData(CLIPFORMAT format);

private:
    bool m_attached = false;
};
