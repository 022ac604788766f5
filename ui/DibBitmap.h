// A bitmap that can load itself from a BMP file as a device-independent
// section at the file's own size.
#pragma once

#include "platform/afx/ui/GdiObject.h"

class CDibBitmap : public CBitmap {
public:
    // Deletes the current bitmap; the result of attaching the loaded one.
    virtual BOOL LoadFromFile(LPCSTR path);
};
