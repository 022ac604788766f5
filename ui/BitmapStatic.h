// A picture static that steps through a list of bitmaps, one per call (the
// busy animation of the scan pages).
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/GdiObject.h"

#include <memory>

class CBitmapStatic : public CStatic {
public:
    ~CBitmapStatic() override;

    // Loads bitmap resources ids[0..count-1]; stops at the first missing one
    // (0, the frames before it kept), else shows the first frame.
    BOOL LoadFrames(int count, const UINT* ids);
    // Shows the next frame, from the last back to the first; 0 without frames.
    BOOL NextFrame();
    BOOL FreeFrames();

    int m_frameIndex = 0;
    int m_frameCount = 0;
    std::unique_ptr<CBitmap[]> m_frames;

    // Frames beyond this are refused: an animation, not a film.
    static constexpr int kMaxFrames = 256;
};
