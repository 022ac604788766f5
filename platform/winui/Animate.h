// The animation control (ANIMATE_CLASS): plays the frames of a bitmap
// strip resource, square frames side by side, one frame per tick of a timer
// on the message queue's clock. Styles and messages are in CommCtrl.h.
#pragma once

#include "platform/winui/WinUser.h"

namespace winui {

// Milliseconds a frame stays shown.
constexpr UINT kAnimationFrameMs = 100;

// What the control shows: the frame drawn last (-1 before any), the number
// of frames of the open clip (0 none) and whether it plays.
struct AnimationState {
    int frame = -1;
    int frames = 0;
    bool playing = false;
};
bool GetAnimationState(HWND control, AnimationState& out);

void RegisterAnimateClass();

} // namespace winui
