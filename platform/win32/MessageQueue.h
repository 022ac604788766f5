// The per-thread message queue: posted messages, WM_QUIT, low-priority
// coalesced WM_TIMER, peek/get/dispatch. Works headless; the window layer
// plugs in through IWindowMessageHook (which thread owns a window, window
// procedures, SendMessage), IMessagePumpHook (input turned into messages)
// and the dialog-navigation hook.
#pragma once

#include "platform/win32/Threads.h"
#include "platform/win32/Win32Types.h"

#include <vector>

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_CAPTURECHANGED 0x0215
#define WM_DROPFILES 0x0233
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_USER 0x0400
#define WM_APP 0x8000

// PeekMessage flags.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// Posted messages a queue holds at most (a further post fails).
#define MESSAGE_QUEUE_LIMIT 10000


typedef void(CALLBACK* TIMERPROC)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

class CWnd; // the framework window class (platform/afx)

// The window layer's side of the queue, registered once for the process.
class IWindowMessageHook {
public:
    virtual ~IWindowMessageHook() = default;
    // Thread that owns hwnd; 0 when hwnd is not a live window.
    virtual DWORD GetWindowThreadId(HWND hwnd) = 0;
    // Runs the window procedure of msg.hwnd.
    virtual LRESULT DispatchWindowMessage(const MSG& msg) = 0;
    // Synchronous send (waits for the owning thread when called from another one).
    virtual LRESULT SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Input source of one thread (the Qt layer on the UI thread).
class IMessagePumpHook {
public:
    virtual ~IMessagePumpHook() = default;
    // Called before the queue is looked at: turns waiting input into posted messages.
    virtual void PumpInput() = 0;
    // Blocks until input arrives, WakeUp is called or timeoutMs passes
    // (INFINITE: no timeout). Used instead of the queue's own wait.
    virtual void WaitForInput(DWORD timeoutMs) = 0;
    // Called from any thread after a message was posted to the hooked thread.
    virtual void WakeUp() = 0;
};


// The window layer; null removes it. Without it every window is taken to be
// the calling thread's, DispatchMessage runs only timer callbacks and
// SendMessage answers 0.
void SetWindowMessageHook(IWindowMessageHook* hook);
IWindowMessageHook* GetWindowMessageHook();
// The input source of the calling thread; null removes it.
void SetMessagePumpHook(IMessagePumpHook* hook);

// Dialog navigation (IsDialogMessage of a framework window): true when the
// window took the message. Registered by the window layer; null for none.
typedef BOOL (*DialogMessageHook)(CWnd* dialog, MSG* msg);
void SetDialogMessageHook(DialogMessageHook hook);
DialogMessageHook GetDialogMessageHook();

// The calling thread's id (the kernel's thread id, never 0).
// GetCurrentThreadId is in Threads.h.

// Posts to the queue of the thread that owns hwnd (the calling thread for a
// null hwnd). FALSE with ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_THREAD_ID
// (the thread has no queue) or ERROR_NOT_ENOUGH_QUOTA (queue full).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A thread gets its queue on its first queue call (PeekMessage, GetMessage, ...).
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT for the calling thread, retrieved once no posted message is left.
void PostQuitMessage(int exitCode);

// hwnd null: any message of the thread; (HWND)-1: only messages without a
// window; else that window's. min = max = 0: every message, else [min, max].
// WM_QUIT matches every filter. Order: posted messages, WM_QUIT, WM_TIMER.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);
// Blocks until a message matches; 0 for WM_QUIT, -1 on a bad argument or window.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);
// Blocks until a message (posted, WM_QUIT or a due timer) is waiting.
BOOL WaitMessage();
// Key translation is the window layer's; nothing to do here.
BOOL TranslateMessage(const MSG* msg);
// WM_TIMER of a live timer with a callback runs the callback; a window's
// message goes to the window layer; anything else answers 0.
LRESULT DispatchMessage(const MSG* msg);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Timers of the calling thread. hwnd null: a new id is chosen (or the timer
// idEvent of the thread is reset when it exists). Periods below
// USER_TIMER_MINIMUM become USER_TIMER_MINIMUM. 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc);
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);
// Drops the calling thread's posted messages and timers of a destroyed window.
void RemoveWindowMessages(HWND hwnd);

// The queue's millisecond clock (time stamps and timers).
ULONGLONG GetMessageClock();
// Test hooks: a fake clock starting at startMs that only AdvanceMessageClockForTest
// moves (waking every waiting queue), and back to the real clock.
void UseFakeMessageClockForTest(ULONGLONG startMs);
void AdvanceMessageClockForTest(ULONGLONG ms);
void UseRealMessageClockForTest();
bool IsFakeMessageClockForTest();
// Test hook: the calling thread's timers as they stand.
struct TimerStateForTest {
    HWND hwnd;
    UINT_PTR id;
    ULONGLONG elapse;
    ULONGLONG due;
};
std::vector<TimerStateForTest> ThreadTimersForTest();
