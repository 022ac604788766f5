// The 128-slot cache of made thumbnails: each slot a bitmap the array owns
// (or none) and the record whose thumbnail it is (or none). One process-wide
// instance; only the user-interface thread touches it.
#pragma once

#include "core/RawArray.h"
#include "platform/winui/Gdi.h"

class CFileRecord;

struct CThumbElement {
    HBITMAP bitmap = nullptr;
    const CFileRecord* owner = nullptr;
};

class CThumbBitmapArray : public CRawArray {
public:
    static const int kSlots = 128;

    CThumbBitmapArray();
    ~CThumbBitmapArray();

    // The element at index, null out of range.
    CThumbElement* GetAt(int index);
    bool SetAt(int index, const CThumbElement& element);
    bool GetCopy(int index, CThumbElement& element) const;
    int Add(const CThumbElement& element);
    void InsertAt(int index, const CThumbElement& element);
    // Deletes the element's bitmap, then removes it.
    void RemoveAt(int index);
    // Deletes every element, then takes over the other's (the other is left
    // empty, so no bitmap has two owners).
    void CopyFrom(CThumbBitmapArray& other);
    // Deletes every element's bitmap and frees the storage.
    void RemoveAllBitmaps();
};

CThumbBitmapArray& ThumbBitmaps();
