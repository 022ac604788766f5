#include "ui/BitmapStatic.h"

CBitmapStatic::~CBitmapStatic()
{
    FreeFrames();
}

BOOL CBitmapStatic::LoadFrames(int count, const UINT* ids)
{
    FreeFrames();
    if (count <= 0 || count > kMaxFrames || !ids)
        return FALSE;
    m_frames = std::make_unique<CBitmap[]>((size_t)count);
    for (int i = 0; i < count; ++i) {
        if (!m_frames[i].LoadBitmap(ids[i])) {
            m_frameCount = i;
            return FALSE;
        }
    }
    m_frameCount = count;
    return NextFrame();
}

BOOL CBitmapStatic::NextFrame()
{
    if (m_frameCount <= 0 || !m_frames)
        return FALSE;
    if (m_frameIndex < 0 || m_frameIndex >= m_frameCount)
        m_frameIndex = 0;
    if (m_hWnd)
        SetBitmap((HBITMAP)m_frames[m_frameIndex].GetSafeHandle());
    m_frameIndex = m_frameIndex + 1 < m_frameCount ? m_frameIndex + 1 : 0;
    return TRUE;
}

BOOL CBitmapStatic::FreeFrames()
{
    // The control must not keep showing a bitmap that is about to go.
    if (m_hWnd && ::IsWindow(m_hWnd) && m_frames)
        SetBitmap(nullptr);
    m_frames.reset();
    m_frameIndex = 0;
    m_frameCount = 0;
    return TRUE;
}
