#include "platform/winui/DragDetect.h"

#include "platform/win32/MessageQueue.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kDragDistance = 4;
constexpr auto kWait = std::chrono::milliseconds(300);

} // namespace

BOOL DragDetect(HWND hwnd, POINT point)
{
    if (!hwnd)
        return FALSE;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        MSG msg{};
        if (PeekMessage(&msg, hwnd, WM_MOUSEMOVE, WM_LBUTTONUP, PM_REMOVE)) {
            if (msg.message == WM_LBUTTONUP) {
                PostMessage(hwnd, msg.message, msg.wParam, msg.lParam);
                return FALSE;
            }
            if (msg.message == WM_MOUSEMOVE) {
                const int x = (short)LOWORD(msg.lParam), y = (short)HIWORD(msg.lParam);
                if (std::abs(x - point.x) > kDragDistance || std::abs(y - point.y) > kDragDistance)
                    return TRUE;
            }
            continue;
        }
        if (!(GetKeyState(VK_LBUTTON) & 0x8000))
            return FALSE;
        if (std::chrono::steady_clock::now() - start > kWait)
            return FALSE;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
