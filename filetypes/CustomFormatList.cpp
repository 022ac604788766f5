#include "filetypes/CustomFormatList.h"

#include <cstring>

void CCustomFormatList::RemoveAll()
{
    while (!m_formats.empty())
        m_formats.pop_back();
    MarkChanged();
}

int CCustomFormatList::Add(CCustomFileFormat* format)
{
    if (!format)
        return 0;
    m_formats.emplace_back(format);
    MarkChanged();
    return 1;
}

void CCustomFormatList::InsertAt(int index, CCustomFileFormat* format)
{
    if (!format)
        return;
    if (index < 0 || index > GetCount())
        index = GetCount();
    m_formats.emplace(m_formats.begin() + index, format);
    MarkChanged();
}

CCustomFileFormat* CCustomFormatList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_formats[(size_t)index].get() : nullptr;
}

int CCustomFormatList::IndexOfName(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (strcmp(m_formats[(size_t)i]->m_name, name) == 0)
            return i;
    return -1;
}

CCustomFileFormat* CCustomFormatList::FindByName(const char* name) const
{
    return GetAt(IndexOfName(name));
}

void CCustomFormatList::UpdateAt(int index, const CCustomFileFormat& format)
{
    if (CCustomFileFormat* stored = GetAt(index)) {
        stored->CopyFrom(format);
        MarkChanged();
    }
}

void CCustomFormatList::CopyOut(int index, CCustomFileFormat& format) const
{
    if (const CCustomFileFormat* stored = GetAt(index))
        format.CopyFrom(*stored);
}

void CCustomFormatList::RemoveAt(int index)
{
    if (!GetAt(index))
        return;
    m_formats.erase(m_formats.begin() + index);
    MarkChanged();
}

int CCustomFormatList::IsNameUnique(int skip, const char* name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (i != skip && name && strcmp(m_formats[(size_t)i]->m_name, name) == 0)
            return 0;
    return 1;
}
