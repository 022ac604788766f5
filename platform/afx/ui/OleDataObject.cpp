#include "platform/afx/ui/OleDataObject.h"

#include "platform/afx/SharedFile.h"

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

HGLOBAL COleDataSource::GetCachedData(CLIPFORMAT format) const
{
    for (const auto& entry : m_cache)
        if (entry.first == format)
            return entry.second;
    return nullptr;
}

std::vector<CLIPFORMAT> COleDataSource::GetCachedFormats() const
{
    std::vector<CLIPFORMAT> formats;
    for (const auto& entry : m_cache)
        if (entry.second)
            formats.push_back(entry.first);
    return formats;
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

namespace {

HGLOBAL CopyBlock(HGLOBAL data)
{
    const SIZE_T size = GlobalSize(data);
    const void* from = GlobalLock(data);
    HGLOBAL copy = from ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (copy) {
        if (void* to = GlobalLock(copy)) {
            if (size)
                std::memcpy(to, from, size);
            GlobalUnlock(copy);
        }
    }
    if (from)
        GlobalUnlock(data);
    return copy;
}

} // namespace

BOOL COleDataObject::AttachClipboard()
{
    m_attached = true;
    m_source = nullptr;
    return TRUE;
}

void COleDataObject::Attach(COleDataSource* source)
{
    m_source = source;
    m_attached = source != nullptr;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format)
{
    if (m_source)
        return m_source->GetCachedData(format) != nullptr;
    return m_attached && IsClipboardFormatAvailable(format);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format)
{
    if (m_source) {
        HGLOBAL data = m_source->GetCachedData(format);
        return data ? CopyBlock(data) : nullptr;
    }
    if (!m_attached || !OpenClipboard(nullptr))
        return nullptr;
    HGLOBAL copy = nullptr;
    if (HANDLE data = GetClipboardData(format))
        copy = CopyBlock((HGLOBAL)data);
    CloseClipboard();
    return copy;
}

CFile* COleDataObject::GetFileData(CLIPFORMAT format)
{
    HGLOBAL data = GetGlobalData(format);
    if (!data)
        return nullptr;
    auto* file = new CSharedFile();
    file->SetHandle(data);
    GlobalFree(data);
    return file;
}
