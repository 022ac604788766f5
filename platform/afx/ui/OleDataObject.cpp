#include "platform/afx/ui/OleDataObject.h"

#include "platform/afx/MemFile.h"

#include <cstdlib>
#include <cstring>

COleDataSource::~COleDataSource()
{
    Empty();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data)
{
    for (auto& entry : m_cache)
        if (entry.first == format) {
            if (entry.second && entry.second != data)
                GlobalFree(entry.second);
            entry.second = data;
            return;
        }
    m_cache.emplace_back(format, data);
}

void COleDataSource::Empty()
{
    for (auto& entry : m_cache)
        if (entry.second)
            GlobalFree(entry.second);
    m_cache.clear();
}

BOOL COleDataSource::SetClipboard()
{
    if (!OpenClipboard(nullptr))
        return FALSE;
    if (!EmptyClipboard()) {
        CloseClipboard();
        return FALSE;
    }
    for (auto& entry : m_cache) {
        // The clipboard owns what it takes; a refused block is freed here.
        if (entry.second && !SetClipboardData(entry.first, entry.second))
            GlobalFree(entry.second);
        entry.second = nullptr;
    }
    m_cache.clear();
    CloseClipboard();
    return TRUE;
}

BOOL COleDataObject::AttachClipboard()
{
    m_attached = true;
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format)
{
    return m_attached && IsClipboardFormatAvailable(format);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format)
{
    if (!m_attached || !OpenClipboard(nullptr))
        return nullptr;
    HGLOBAL copy = nullptr;
    if (HANDLE data = GetClipboardData(format)) {
        const SIZE_T size = GlobalSize((HGLOBAL)data);
        const void* from = GlobalLock((HGLOBAL)data);
        copy = from ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
        if (copy) {
            if (void* to = GlobalLock(copy)) {
                if (size)
                    std::memcpy(to, from, size);
                GlobalUnlock(copy);
            }
        }
        if (from)
            GlobalUnlock((HGLOBAL)data);
    }
    CloseClipboard();
    return copy;
}

CFile* COleDataObject::GetFileData(CLIPFORMAT format)
{
    HGLOBAL data = GetGlobalData(format);
    if (!data)
        return nullptr;
    const SIZE_T size = GlobalSize(data);
    auto* file = new CMemFile();
    if (const void* bytes = GlobalLock(data)) {
        if (size)
            file->Write(bytes, (UINT)size);
        GlobalUnlock(data);
    }
    GlobalFree(data);
    file->SeekToBegin();
    return file;
}
