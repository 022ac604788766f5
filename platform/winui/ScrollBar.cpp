// Standard window scroll bars over QScrollBar children of the host widget.
// The bar keeps the application's position: a click is reported as a
// message and the thumb moves only when the application sets the position.
#include "platform/winui/ScrollBar.h"

#include "platform/win32/LastError.h"
#include "platform/winui/WindowImpl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace winui {

namespace {

bool HasBar(const Window* w, int bar)
{
    if (w->cls && w->cls->ownScrollBars)
        return false;
    return (w->style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

// Highest position of a bar: max - page + 1 once a page is set.
int MaxPos(const ScrollBarData& d)
{
    int top = d.page > 0 ? d.max - (int)d.page + 1 : d.max;
    return std::max(top, d.min);
}

void SendScroll(HWND hwnd, int bar, int code, int thumb)
{
    Window* w = Live(hwnd);
    if (!w)
        return;
    // The high word carries 16 bits; the whole position is the tracking
    // position of GetScrollInfo while the message is handled.
    const bool tracking = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
    if (tracking)
        w->bars[bar].trackPos = thumb;
    ++w->qtDepth;
    Send(w, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM((WORD)code, (WORD)thumb), 0);
    --w->qtDepth;
    if (code == SB_THUMBPOSITION)
        w->bars[bar].trackPos = -1;
}

class WindowScrollBar : public QScrollBar {
public:
    WindowScrollBar(HWND hwnd, int bar, QWidget* parent)
        : QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, parent), m_hwnd(hwnd), m_bar(bar)
    {
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    }

    // Shows the window's values without reporting them back.
    void Sync(const ScrollBarData& d)
    {
        const bool blocked = blockSignals(true);
        setRange(d.min, MaxPos(d));
        setPageStep(std::max(1, (int)d.page));
        setSingleStep(1);
        if (!isSliderDown())
            setValue(d.pos);
        blockSignals(blocked);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool dragging = isSliderDown();
        const int thumb = sliderPosition();
        QPointer<WindowScrollBar> self(this);
        QScrollBar::mouseReleaseEvent(e);
        if (!self)
            return;
        const HWND hwnd = m_hwnd;
        if (dragging)
            SendScroll(hwnd, m_bar, SB_THUMBPOSITION, thumb);
        SendScroll(hwnd, m_bar, SB_ENDSCROLL, 0);
        if (self)
            Resync();
    }

private:
    void OnAction(int action)
    {
        int code = -1;
        switch (action) {
        case SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case SliderSingleStepSub: code = SB_LINEUP; break;
        case SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case SliderPageStepSub: code = SB_PAGEUP; break;
        case SliderToMinimum: code = SB_TOP; break;
        case SliderToMaximum: code = SB_BOTTOM; break;
        case SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        QPointer<WindowScrollBar> self(this);
        SendScroll(m_hwnd, m_bar, code, code == SB_THUMBTRACK ? sliderPosition() : 0);
        // The thumb follows a drag; otherwise it shows what the window set.
        if (self && code != SB_THUMBTRACK)
            Resync();
    }

    void Resync()
    {
        if (Window* w = Live(m_hwnd)) {
            Sync(w->bars[m_bar]);
            setSliderPosition(w->bars[m_bar].pos);
        }
    }

    HWND m_hwnd;
    int m_bar;
};

ScrollBarData* BarOf(HWND hwnd, int bar, Window** window = nullptr)
{
    Window* w = Live(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (window)
        *window = w;
    return &w->bars[bar];
}

void Refresh(ScrollBarData& d)
{
    if (auto* sb = static_cast<WindowScrollBar*>(d.widget))
        sb->Sync(d);
}

// After a change of the visible bars: WM_SIZE with the new client size.
void ClientChanged(Window* w, const QSize& before)
{
    LayoutScrollBars(w);
    const QSize after = ClientSize(w);
    if (after != before) {
        w->eraseNeeded = true;
        Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.width(), after.height()));
    }
}

} // namespace

QSize ClientSize(const Window* w)
{
    if (!w || !w->widget)
        return QSize(0, 0);
    int width = w->widget->width();
    int height = w->widget->height();
    if (HasBar(w, SB_VERT))
        width -= kScrollBarSize;
    if (HasBar(w, SB_HORZ))
        height -= kScrollBarSize;
    return QSize(std::max(width, 0), std::max(height, 0));
}

void LayoutScrollBars(Window* w)
{
    if (!w || !w->widget)
        return;
    const QSize client = ClientSize(w);
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        ScrollBarData& d = w->bars[bar];
        if (!HasBar(w, bar)) {
            if (d.widget)
                d.widget->hide();
            continue;
        }
        if (!d.widget)
            d.widget = new WindowScrollBar(w->hwnd, bar, w->widget);
        Refresh(d);
        if (bar == SB_HORZ)
            d.widget->setGeometry(0, client.height(), client.width(), kScrollBarSize);
        else
            d.widget->setGeometry(client.width(), 0, kScrollBarSize, client.height());
        d.widget->raise();
        d.widget->show();
    }
}

QWidget* ScrollBarWidget(HWND hwnd, int bar)
{
    Window* w = Live(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT) || !HasBar(w, bar))
        return nullptr;
    return w->bars[bar].widget;
}

} // namespace winui

using namespace winui;

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL)
{
    ScrollBarData* d = BarOf(hwnd, bar);
    if (!d)
        return 0;
    const int old = d->pos;
    d->pos = std::clamp(pos, d->min, MaxPos(*d));
    Refresh(*d);
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    ScrollBarData* d = BarOf(hwnd, bar);
    return d ? d->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO info{sizeof info, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    return BarOf(hwnd, bar) ? (SetScrollInfo(hwnd, bar, &info, redraw), TRUE) : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos)
{
    ScrollBarData* d = BarOf(hwnd, bar);
    if (!d)
        return FALSE;
    if (minPos)
        *minPos = d->min;
    if (maxPos)
        *maxPos = d->max;
    return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL)
{
    ScrollBarData* d = BarOf(hwnd, bar);
    if (!d || !info)
        return 0;
    if (info->fMask & SIF_RANGE) {
        d->min = info->nMin;
        d->max = std::max(info->nMax, info->nMin);
    }
    if (info->fMask & SIF_PAGE) {
        const long long span = (long long)d->max - d->min + 1;
        d->page = (UINT)std::min<long long>(info->nPage, span);
    }
    if (info->fMask & SIF_POS)
        d->pos = info->nPos;
    d->pos = std::clamp(d->pos, d->min, MaxPos(*d));
    Refresh(*d);
    return d->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    ScrollBarData* d = BarOf(hwnd, bar);
    if (!d || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->fMask & SIF_RANGE) {
        info->nMin = d->min;
        info->nMax = d->max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = d->page;
    if (info->fMask & SIF_POS)
        info->nPos = d->pos;
    if (info->fMask & SIF_TRACKPOS) {
        auto* sb = static_cast<QScrollBar*>(d->widget);
        info->nTrackPos = d->trackPos >= 0 ? d->trackPos : sb && sb->isSliderDown() ? sb->sliderPosition() : d->pos;
    }
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    Window* w = Live(hwnd);
    if (!w || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    const QSize before = ClientSize(w);
    const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    if (style == w->style)
        return TRUE;
    w->style = style;
    ClientChanged(w, before);
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT*)
{
    Window* w = Live(hwnd);
    if (!w)
        return FALSE;
    if (dx == 0 && dy == 0)
        return TRUE;
    if (!w->surface.isNull()) {
        DrawGatheredText();
        ++w->surfaceStamp;
        QImage moved = w->surface.copy();
        QPainter p(&moved);
        p.drawImage(dx, dy, w->surface);
        p.end();
        w->surface = moved;
    }
    if (!rect) {
        // Children ride along; a child may go away while it is told.
        std::vector<HWND> children;
        for (Window* c : w->children)
            children.push_back(c->hwnd);
        for (HWND child : children) {
            Window* c = Live(child);
            if (!c || c->parent != w)
                continue;
            QRect g = c->widget->geometry();
            SetWindowPos(child, nullptr, g.x() + dx, g.y() + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (!Live(hwnd))
            return TRUE;
        LayoutScrollBars(w);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}
