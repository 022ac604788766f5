// htmlprobe scroll: the page in an offscreen render window, its scroll state
// printed after loading and after each step (wheel notches, a resize, a drag
// scroll).
#include "tools/htmlprobe/ProbeScroll.h"

#include "html/HtmlRenderer.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/ScrollBar.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one HTML page in a child render window and prints its scroll state after loading and after
// each requested step. ScrollCommand parses the whole command line into a list of steps, then
// creates the windows, loads the page and replays the steps in order, calling Print after each.
// The window procedure can reach the renderer only through this pointer, so it is set just after
// the renderer is constructed and cleared before it is destroyed; while it is null, messages get
// default handling.
CHtmlRenderer* g_probeRenderer = nullptr;

// Serves both the owner and the render window, since they share one window class. A zero result
// from the renderer also passes the message on to DefWindowProc.
LRESULT CALLBACK ProbeRenderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_probeRenderer) {
        const LRESULT r = g_probeRenderer->HandleMessage(hwnd, message, wParam, lParam);
        if (r != 0)
            return r;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Accepts "640x480" and writes the outputs only on success. For "640x" the second strtol finds no
// digits and gives 0, which the positive check rejects.
bool ParseSize(const char* text, int* width, int* height)
{
    char* end = nullptr;
    const long w = strtol(text, &end, 10);
    if (!end || (*end != 'x' && *end != 'X'))
        return false;
    const long h = strtol(end + 1, &end, 10);
    if (!end || *end || w <= 0 || h <= 0 || w > 32767 || h > 32767)
        return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

// The bounds also reject strtol's clamped overflow values and keep a wheel count safe to negate.
bool ParseInt(const char* text, int* value)
{
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (!end || *end || v < -100000 || v > 100000)
        return false;
    *value = (int)v;
    return true;
}

// For Wheel, a is the signed notch count and b stays 0; for Resize they are width and height; for
// Drag, the mouse offset in x and y.
struct Step {
    enum Kind { Wheel, Resize, Drag } kind;
    int a, b;
};

void Print(const char* step, CHtmlRenderer& renderer, HWND window)
{
    const CHtmlScrollState* s = renderer.GetScrollState(window);
    RECT client{};
    GetClientRect(window, &client);
    // SIF_PAGE asks for the page size alone.
    SCROLLINFO h{sizeof h, SIF_PAGE, 0, 0, 0, 0, 0}, v{sizeof v, SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(window, SB_HORZ, &h);
    GetScrollInfo(window, SB_VERT, &v);
    const DWORD style = (DWORD)GetWindowLong(window, GWL_STYLE);
    // Without a scroll state its fields print as 0, and a page size prints as 0 when the window
    // lacks that bar's style. "pos" comes from the renderer's state, "thumb" from the window's own
    // scroll bar.
    printf("%s: client %ldx%ld content %dx%d range %d %d page %u %u scale %d %d pos %d %d thumb %d %d bars %s%s\n",
           step, (long)client.right, (long)client.bottom, s ? s->m_contentWidth : 0, s ? s->m_contentHeight : 0,
           s ? s->m_hRange : 0, s ? s->m_vRange : 0, (style & WS_HSCROLL) ? h.nPage : 0u,
           (style & WS_VSCROLL) ? v.nPage : 0u, s ? s->m_hThumbScale : 0, s ? s->m_vThumbScale : 0,
           s ? s->m_hPos : 0, s ? s->m_vPos : 0, GetScrollPos(window, SB_HORZ), GetScrollPos(window, SB_VERT),
           (style & WS_HSCROLL) ? "h" : "-", (style & WS_VSCROLL) ? "v" : "-");
}

} // namespace

int ScrollCommand(const std::string& page, int argc, char** argv, int first)
{
    int width = 0, height = 0;
    std::vector<Step> steps;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        Step s{Step::Wheel, 0, 0};
        // Sets the starting size and adds no step. A malformed size fails every branch and ends in
        // -1.
        if (a == "--client" && i + 1 < argc && ParseSize(argv[i + 1], &width, &height)) {
            ++i;
            continue;
        }
        if (a == "--wheel" && i + 1 < argc && ParseInt(argv[i + 1], &s.a)) {
            ++i;
        } else if (a == "--resize" && i + 1 < argc && ParseSize(argv[i + 1], &s.a, &s.b)) {
            s.kind = Step::Resize;
            ++i;
        } else if (a == "--drag" && i + 2 < argc && ParseInt(argv[i + 1], &s.a) && ParseInt(argv[i + 2], &s.b)) {
            s.kind = Step::Drag;
            i += 2;
        } else {
            return -1;
        }
        steps.push_back(s);
    }
    // Width is still 0 unless a valid --client was given, so that option is required. This check
    // comes before the UI starts, so a bad command line needs no teardown.
    if (width <= 0)
        return -1;
    winui::StartUi(argc, argv);
    WNDCLASS wc{};
    wc.lpfnWndProc = ProbeRenderProc;
    wc.lpszClassName = "HtmlProbeRender";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "HtmlProbeRender", "htmlprobe", WS_OVERLAPPEDWINDOW, 0, 0, width + 40,
                                height + 40, nullptr, nullptr, nullptr, nullptr);
    // A child without a border has a client area of exactly the requested size until scroll bars
    // take part of it.
    HWND render = CreateWindowEx(0, "HtmlProbeRender", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, owner,
                                 nullptr, nullptr, nullptr);
    {
        CHtmlRenderer renderer(render, nullptr, nullptr, nullptr, nullptr);
        g_probeRenderer = &renderer;
        renderer.LoadHtmlText(page.c_str(), "");
        winui::test::PumpAll();
        Print("load", renderer, render);
        for (const Step& s : steps) {
            std::string name;
            if (s.kind == Step::Wheel) {
                const int notches = s.a < 0 ? -s.a : s.a;
                // One message per notch: 3 sends three deltas of -120, which scrolls down, and -2
                // sends two of +120.
                for (int n = 0; n < notches; ++n)
                    SendMessage(render, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)(s.a > 0 ? -120 : 120)), 0);
                name = "wheel " + std::to_string(s.a);
            } else if (s.kind == Step::Resize) {
                SetWindowPos(render, nullptr, 0, 0, s.a, s.b, SWP_NOMOVE | SWP_NOZORDER);
                name = "resize " + std::to_string(s.a) + "x" + std::to_string(s.b);
            } else {
                // A drag scroll of the state machine itself: the page follows.
                RECT client{};
                GetClientRect(render, &client);
                const int x = client.right / 2, y = client.bottom / 2;
                // Goes straight to the renderer, not through the window procedure. In a 400x300
                // client, "--drag 0 -50" presses at 200,150 and moves to 200,100.
                renderer.ScrollMessage(render, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
                // The casts keep a negative coordinate within its own 16 bits, so a y of -50
                // doesn't spill into x.
                renderer.ScrollMessage(render, WM_MOUSEMOVE, MK_LBUTTON,
                                       MAKELPARAM((WORD)(short)(x + s.a), (WORD)(short)(y + s.b)));
                renderer.ScrollMessage(render, WM_LBUTTONUP, 0, 0);
                name = "drag " + std::to_string(s.a) + " " + std::to_string(s.b);
            }
            winui::test::PumpAll();
            Print(name.c_str(), renderer, render);
        }
        g_probeRenderer = nullptr;
    }
    // Destroys the child render window too, after the renderer that used it is gone.
    DestroyWindow(owner);
    winui::test::PumpAll();
    winui::StopUi();
    return 0;
}
