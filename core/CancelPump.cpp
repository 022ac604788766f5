#include "core/CancelPump.h"

namespace {

// Takes the next message for any window of the thread. A WM_QUIT is put back
// and ends the pumping, so the application's own loop still sees it.
bool TakeMessage(MSG& msg)
{
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (msg.message == WM_QUIT) {
        PostQuitMessage((int)msg.wParam);
        return false;
    }
    return true;
}

LRESULT PassOn(CWnd* dialog, MSG& msg)
{
    if (dialog) {
        DialogMessageHook navigate = GetDialogMessageHook();
        if (navigate && navigate(dialog, &msg))
            return 1;
    }
    TranslateMessage(&msg);
    return DispatchMessage(&msg);
}

[[noreturn]] void ThrowFinish()
{
    throw new CFinishException;
}

} // namespace

void PumpMessages(CWnd* dialog)
{
    MSG msg;
    for (int i = 0; i < kMaxMessagesPerPump && TakeMessage(msg); ++i)
        PassOn(dialog, msg);
}

LRESULT PumpOneMessage(CWnd* dialog)
{
    MSG msg;
    if (!TakeMessage(msg))
        return 0;
    return PassOn(dialog, msg);
}

CCancelPump::CCancelPump() : m_dialog(nullptr), m_cancelFlag(nullptr) {}

CCancelPump::CCancelPump(CWnd* dialog, int32_t* cancelFlag) : m_dialog(dialog), m_cancelFlag(cancelFlag) {}

CCancelPump::~CCancelPump() = default;

void CCancelPump::Clear()
{
    m_dialog = nullptr;
    m_cancelFlag = nullptr;
}

void CCancelPump::Set(CWnd* dialog, int32_t* cancelFlag)
{
    m_dialog = dialog;
    m_cancelFlag = cancelFlag;
}

void CCancelPump::SetCancelFlag(int32_t value)
{
    if (m_cancelFlag)
        *m_cancelFlag = value;
}

int CCancelPump::PumpAndCheckCancel()
{
    MSG msg;
    for (int i = 0; i < kMaxMessagesPerPump; ++i) {
        if (!TakeMessage(msg))
            break;
        if (m_cancelFlag && *m_cancelFlag)
            ThrowFinish();
        PassOn(m_dialog, msg);
    }
    if (!m_cancelFlag)
        return 0;
    if (*m_cancelFlag)
        ThrowFinish();
    return 1;
}
