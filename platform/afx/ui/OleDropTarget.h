// In-program drag and drop: a window registered with a COleDropTarget is
// told when data dragged by COleDataSource::DoDragDrop enters it, moves
// over it, leaves it and is dropped on it. On a display the drag runs over
// Qt's; tests replace the drag by a hook and deliver the data as a drop to
// a window at a client point (the offscreen platform has no real drag).
#pragma once

#include "platform/afx/ui/OleDataObject.h"
#include "platform/afx/ui/Wnd.h"

#include <functional>

class QObject;

class COleDropTarget {
public:
    COleDropTarget() = default;
    // Revokes the registration.
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // Drops on the window (and on its children that have no target of
    // their own) come here. FALSE without a window or when the window
    // already has another target.
    BOOL Register(CWnd* wnd);
    virtual void Revoke();

    // The effect the drop would have at point (the window's client
    // coordinates); DROPEFFECT_NONE refuses it. Here: none.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    // TRUE when the data was taken. Here: FALSE.
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);

    HWND m_hWnd = nullptr;

private:
    QObject* m_filter = nullptr;
};

// The target registered for the window or its nearest ancestor that has
// one (hwnd then names that window), else null.
COleDropTarget* AfxFindDropTarget(HWND& hwnd);

// Delivers data as a drop at a client point of window: drag-enter and
// drag-over at the point, then the drop when the target offered an effect
// within okEffects, else drag-leave. The effect of the drop; none when
// no target took it.
DROPEFFECT AfxDeliverDrop(HWND window, POINT clientPoint, COleDataSource& data, DWORD keyState = MK_LBUTTON,
                          DWORD okEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);

// Test hook: while set, DoDragDrop hands its source and allowed effects to
// the hook (instead of waiting for the mouse and dragging) and answers
// what it returns, limited to the allowed effects. Empty: the real drag.
using DragDropHook = std::function<DROPEFFECT(COleDataSource& source, DWORD okEffects)>;
void AfxSetDragDropHookForTest(DragDropHook hook);
