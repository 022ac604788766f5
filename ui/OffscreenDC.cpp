/*
 * The constructor picks between a memory DC and the target's own handles, and the destructor
 * copies the bitmap back, so the target must outlive this object.
 */
#include "ui/OffscreenDC.h"

#ifndef TECHNOLOGY
#define TECHNOLOGY 2
#endif
#ifndef DT_RASPRINTER
#define DT_RASPRINTER 2
#endif

COffscreenDC::COffscreenDC(CDC* target) : m_target(target)
{
    if (!target || !target->m_hDC)
        return;
    target->GetClipBox(&m_clip);
    m_offscreen = target->GetDeviceCaps(TECHNOLOGY) != DT_RASPRINTER;
    if (!m_offscreen) {
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
        return;
    }
    const int width = m_clip.right - m_clip.left;
    const int height = m_clip.bottom - m_clip.top;
    if (width <= 0 || height <= 0 || !CreateCompatibleDC(target))
        return;
    if (!m_bitmap.CreateCompatibleBitmap(target, width, height)) {
        DeleteDC();
        return;
    }
    m_oldBitmap = SelectObject(&m_bitmap);
    // Lets callers draw in the target's coordinates: with a clip box from (40, 30) to (140, 80)
    // the bitmap is 100 by 50 and (40, 30) lands on its first pixel.
    SetWindowOrg(m_clip.left, m_clip.top);
}

COffscreenDC::~COffscreenDC()
{
    if (!m_offscreen) {
        // Borrowed from the target: not ours to delete.
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
        return;
    }
    if (!m_hDC)
        return;
    m_target->BitBlt(m_clip.left, m_clip.top, m_clip.right - m_clip.left, m_clip.bottom - m_clip.top, this,
                     m_clip.left, m_clip.top, SRCCOPY);
    // A bitmap cannot be deleted while selected, and m_bitmap is destroyed before the base class.
    if (m_oldBitmap)
        SelectObject(m_oldBitmap);
}
