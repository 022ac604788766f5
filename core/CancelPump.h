// Passing window messages on from inside long work loops, and cancellation.
#pragma once

#include "platform/afx/AfxException.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

class CWnd;

// Messages one pumping call passes on at most, so a message that posts itself
// again cannot keep a work loop from running.
constexpr int kMaxMessagesPerPump = MESSAGE_QUEUE_LIMIT;

// Raised on cancellation: made with new, thrown as a pointer; the catcher calls Delete().
class CFinishException : public CException {
public:
    CFinishException() = default;
};

// Passes on every pending message of the thread.
void PumpMessages(CWnd* dialog);
// Passes on one pending message: 0 when there was none, else the dialog
// navigation's result or the dispatch result.
LRESULT PumpOneMessage(CWnd* dialog);

class CCancelPump {
public:
    CCancelPump();
    CCancelPump(CWnd* dialog, int32_t* cancelFlag);
    ~CCancelPump();

    void Clear();
    void Set(CWnd* dialog, int32_t* cancelFlag);
    // Stores value through the flag pointer when there is one (1 cancels).
    void SetCancelFlag(int32_t value);
    // Passes on all pending messages. 0 without a flag; nonzero when the queue
    // is empty and no cancellation is asked; throws CFinishException* once the
    // flag is set (the message taken then is not passed on).
    int PumpAndCheckCancel();

    CWnd* m_dialog;
    int32_t* m_cancelFlag;
};
