// Flicker-free painting: everything is drawn into a bitmap the size of the
// target's clip box and copied to the target in one step when the object
// goes. A printer DC is drawn into directly.
#pragma once

#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"

class COffscreenDC : public CDC {
public:
    explicit COffscreenDC(CDC* target);
    ~COffscreenDC() override;
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    // False when the bitmap could not be made: nothing should be drawn.
    bool IsValid() const { return m_hDC != nullptr; }
    const RECT& GetClipRect() const { return m_clip; }

private:
    CDC* m_target;
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    RECT m_clip = {};
    bool m_offscreen = false;
};
