/*
 * Keeps bitmap handles in a raw array and adds the ownership that raw storage lacks: removing or
 * clearing elements here also deletes their GDI bitmaps.
 */
#include "wizard/ThumbBitmapArray.h"

#include "platform/winui/WinUser.h"

CThumbBitmapArray::CThumbBitmapArray()
{
    Init((int)sizeof(CThumbElement));
}

CThumbBitmapArray::~CThumbBitmapArray()
{
    RemoveAllBitmaps();
}

CThumbElement* CThumbBitmapArray::GetAt(int index)
{
    return index >= 0 && index < GetCount() ? reinterpret_cast<CThumbElement*>(ElementPtr(index)) : nullptr;
}

bool CThumbBitmapArray::SetAt(int index, const CThumbElement& element)
{
    // Nothing here deletes the bitmap being overwritten; its handle must be dealt with before the
    // call.
    return CRawArray::SetAt(index, &element);
}

// The copy shares the bitmap handle, which the array still owns.
bool CThumbBitmapArray::GetCopy(int index, CThumbElement& element) const
{
    return CRawArray::GetAt(index, &element);
}

int CThumbBitmapArray::Add(const CThumbElement& element)
{
    return CRawArray::Add(&element);
}

void CThumbBitmapArray::InsertAt(int index, const CThumbElement& element)
{
    CRawArray::InsertAt(index, &element, 1);
}

void CThumbBitmapArray::RemoveAt(int index)
{
    if (CThumbElement* element = GetAt(index)) {
        if (element->bitmap)
            ::DeleteObject(element->bitmap);
        CRawArray::RemoveAt(index, 1);
    }
}

void CThumbBitmapArray::CopyFrom(CThumbBitmapArray& other)
{
    // Copying onto itself would delete the very bitmaps to be kept.
    if (&other == this)
        return;
    RemoveAllBitmaps();
    Append(other);
    // Frees storage only, because the bitmaps now belong to this array.
    other.FreeData();
}

void CThumbBitmapArray::RemoveAllBitmaps()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CThumbElement* element = GetAt(i); element && element->bitmap) {
            ::DeleteObject(element->bitmap);
            element->bitmap = nullptr;
        }
    FreeData();
    Init((int)sizeof(CThumbElement));
}

CThumbBitmapArray& ThumbBitmaps()
{
    static CThumbBitmapArray thumbnails;
    return thumbnails;
}
