// OLE data transfer: a data source that collects global blocks by format
// and puts them on the clipboard in one step or drags them
// (OleDropTarget.h), and a data object that reads what the clipboard or a
// dropped data source offers. A block's size is the size of its data.
#pragma once

#include "platform/afx/File.h"
#include "platform/winui/Clipboard.h"

#include <utility>
#include <vector>

typedef WORD CLIPFORMAT;
typedef DWORD DROPEFFECT;

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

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
    // The cached block of format (still the source's), null without one.
    HGLOBAL GetCachedData(CLIPFORMAT format) const;
    std::vector<CLIPFORMAT> GetCachedFormats() const;

    // Drags the cached data (OleDropTarget.cpp) once the mouse, with the left
    // button held, leaves startDragRect (screen coordinates; none: at once).
    // The effect the drop target chose among okEffects; DROPEFFECT_NONE when
    // the button was released first, the drag was cancelled or refused.
    DROPEFFECT DoDragDrop(DWORD okEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startDragRect = nullptr);

private:
    std::vector<std::pair<CLIPFORMAT, HGLOBAL>> m_cache;
};

class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() = default;

    // Reads from the clipboard from now on (always TRUE).
    BOOL AttachClipboard();
    // Reads the source's blocks from now on (dropped data; the source stays
    // the caller's and must outlive the attachment).
    void Attach(COleDataSource* source);
    void Release()
    {
        m_attached = false;
        m_source = nullptr;
    }
    BOOL IsDataAvailable(CLIPFORMAT format);
    // A copy of the block of format (the caller frees it with GlobalFree),
    // null when there is none or the clipboard is held by another window.
    HGLOBAL GetGlobalData(CLIPFORMAT format);
    // The block's bytes as a memory file (the caller deletes it), null as above.
    CFile* GetFileData(CLIPFORMAT format);

private:
    bool m_attached = false;
    COleDataSource* m_source = nullptr;
};
