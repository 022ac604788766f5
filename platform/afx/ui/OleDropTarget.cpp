#include "platform/afx/ui/OleDropTarget.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/UiLayer.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

// Windows with a target; a destroyed window's entry is passed over.
std::map<HWND, COleDropTarget*>& Targets()
{
    static auto* targets = new std::map<HWND, COleDropTarget*>();
    return *targets;
}

DragDropHook& Hook()
{
    static auto* hook = new DragDropHook();
    return *hook;
}

// The running drag of this program: its source and the MIME data given to Qt.
COleDataSource* g_dragSource = nullptr;
const QMimeData* g_dragMime = nullptr;

// A drag starts once the mouse leaves the start rectangle or after this
// long with the button held.
constexpr auto kDragDelay = std::chrono::milliseconds(200);

Qt::DropActions ActionsOf(DWORD effects)
{
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY)
        actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE)
        actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK)
        actions |= Qt::LinkAction;
    return actions;
}

DROPEFFECT EffectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

// One effect of effects for Qt, copy first.
Qt::DropAction ActionOf(DROPEFFECT effect)
{
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    DWORD state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

HGLOBAL BlockOf(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (block && size) {
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
    }
    return block;
}

// The source's registered formats and its text as MIME data.
QMimeData* MimeOf(const COleDataSource& source)
{
    auto* mime = new QMimeData();
    for (CLIPFORMAT format : source.GetCachedFormats()) {
        HGLOBAL block = source.GetCachedData(format);
        const SIZE_T size = GlobalSize(block);
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        if (!bytes)
            continue;
        if (format == CF_TEXT) {
            mime->setText(winui::FromAnsi(std::string(bytes, strnlen(bytes, size))));
        } else {
            const std::string type = winui::MimeTypeOfFormat(format);
            if (!type.empty())
                mime->setData(QString::fromStdString(type), QByteArray(bytes, (qsizetype)size));
        }
        GlobalUnlock(block);
    }
    return mime;
}

// Another program's MIME data as a source of blocks.
void FillFromMime(COleDataSource& source, const QMimeData& mime)
{
    for (const QString& type : mime.formats()) {
        const UINT format = winui::FormatOfMimeType(type.toStdString());
        if (!format)
            continue;
        const QByteArray bytes = mime.data(type);
        if (HGLOBAL block = BlockOf(bytes.constData(), (size_t)bytes.size()))
            source.CacheGlobalData((CLIPFORMAT)format, block);
    }
    if (mime.hasText()) {
        const std::string text = winui::ToAnsi(mime.text());
        if (HGLOBAL block = BlockOf(text.c_str(), text.size() + 1))
            source.CacheGlobalData(CF_TEXT, block);
    }
}

// Waits while the left button is held until the cursor leaves rect (screen
// coordinates) or the drag delay has passed; false when the button was
// released first (its message stays queued) or Escape was pressed.
bool WaitForDragStart(const RECT& rect)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        MSG msg{};
        if (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
            if (msg.wParam == VK_ESCAPE)
                return false;
            continue;
        }
        if (PeekMessage(&msg, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE))
            return false;
        if (PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
            continue;
        if (!(GetKeyState(VK_LBUTTON) & 0x8000))
            return false;
        POINT cursor{};
        GetCursorPos(&cursor);
        if (!PtInRect(&rect, cursor))
            return true;
        if (std::chrono::steady_clock::now() - start > kDragDelay)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Turns Qt's drag events on a registered window's widget into the target's calls.
class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, HWND hwnd) : QObject(parent), m_hwnd(hwnd) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(e);
            const DROPEFFECT effect = Ask(de, e->type() == QEvent::DragEnter);
            if (effect) {
                de->setDropAction(ActionOf(effect));
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            if (COleDropTarget* target = Live())
                target->OnDragLeave(CWnd::FromHandle(m_hwnd));
            m_foreign.reset();
            return true;
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            COleDropTarget* target = Live();
            const DROPEFFECT effect = target ? Ask(de, false) : DROPEFFECT_NONE;
            BOOL taken = FALSE;
            if (effect) {
                COleDataObject data;
                data.Attach(SourceOf(de->mimeData()));
                const QPoint p = de->position().toPoint();
                taken = target->OnDrop(CWnd::FromHandle(m_hwnd), &data, effect, CPoint(p.x(), p.y()));
            } else if (target) {
                target->OnDragLeave(CWnd::FromHandle(m_hwnd));
            }
            if (taken) {
                de->setDropAction(ActionOf(effect));
                de->accept();
            } else {
                de->ignore();
            }
            m_foreign.reset();
            return true;
        }
        default:
            return false;
        }
    }

private:
    COleDropTarget* Live()
    {
        auto it = Targets().find(m_hwnd);
        return it != Targets().end() && ::IsWindow(m_hwnd) ? it->second : nullptr;
    }
    COleDataSource* SourceOf(const QMimeData* mime)
    {
        if (mime && mime == g_dragMime && g_dragSource)
            return g_dragSource;
        if (!m_foreign) {
            m_foreign = std::make_unique<COleDataSource>();
            if (mime)
                FillFromMime(*m_foreign, *mime);
        }
        return m_foreign.get();
    }
    DROPEFFECT Ask(QDropEvent* de, bool enter)
    {
        COleDropTarget* target = Live();
        if (!target)
            return DROPEFFECT_NONE;
        COleDataObject data;
        data.Attach(SourceOf(de->mimeData()));
        const QPoint p = de->position().toPoint();
        const DWORD keys = KeyStateOf(de->buttons(), de->modifiers());
        CWnd* wnd = CWnd::FromHandle(m_hwnd);
        DROPEFFECT effect = enter ? target->OnDragEnter(wnd, &data, keys, CPoint(p.x(), p.y()))
                                  : target->OnDragOver(wnd, &data, keys, CPoint(p.x(), p.y()));
        DWORD allowed = 0;
        const Qt::DropActions actions = de->possibleActions();
        if (actions & Qt::CopyAction)
            allowed |= DROPEFFECT_COPY;
        if (actions & Qt::MoveAction)
            allowed |= DROPEFFECT_MOVE;
        if (actions & Qt::LinkAction)
            allowed |= DROPEFFECT_LINK;
        return effect & allowed;
    }

    HWND m_hwnd;
    std::unique_ptr<COleDataSource> m_foreign;
};

} // namespace

COleDropTarget::~COleDropTarget()
{
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* wnd)
{
    HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    QWidget* widget = hwnd ? winui::WidgetOf(hwnd) : nullptr;
    if (!widget)
        return FALSE;
    auto it = Targets().find(hwnd);
    if (it != Targets().end() && it->second != this && ::IsWindow(hwnd))
        return FALSE;
    Revoke();
    Targets()[hwnd] = this;
    m_hWnd = hwnd;
    auto* filter = new DropFilter(widget, hwnd);
    widget->installEventFilter(filter);
    widget->setAcceptDrops(true);
    m_filter = filter;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (!m_hWnd)
        return;
    auto it = Targets().find(m_hWnd);
    if (it != Targets().end() && it->second == this)
        Targets().erase(it);
    // The filter is a child of the window's widget: gone with a destroyed window.
    if (QWidget* widget = ::IsWindow(m_hWnd) ? winui::WidgetOf(m_hWnd) : nullptr) {
        widget->setAcceptDrops(false);
        for (QObject* child : widget->children())
            if (child == m_filter) {
                widget->removeEventFilter(child);
                delete child;
                break;
            }
    }
    m_filter = nullptr;
    m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint)
{
    return FALSE;
}

COleDropTarget* AfxFindDropTarget(HWND& hwnd)
{
    for (HWND w = hwnd; w && ::IsWindow(w); w = ::GetParent(w)) {
        auto it = Targets().find(w);
        if (it != Targets().end()) {
            hwnd = w;
            return it->second;
        }
        if (!(::GetWindowLong(w, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

DROPEFFECT AfxDeliverDrop(HWND window, POINT clientPoint, COleDataSource& source, DWORD keyState, DWORD okEffects)
{
    HWND hwnd = window;
    COleDropTarget* target = AfxFindDropTarget(hwnd);
    if (!target)
        return DROPEFFECT_NONE;
    POINT p = clientPoint;
    if (hwnd != window) {
        ::ClientToScreen(window, &p);
        ::ScreenToClient(hwnd, &p);
    }
    CWnd* wnd = CWnd::FromHandle(hwnd);
    COleDataObject data;
    data.Attach(&source);
    DROPEFFECT effect = target->OnDragEnter(wnd, &data, keyState, CPoint(p.x, p.y)) & okEffects;
    if (effect)
        effect = target->OnDragOver(wnd, &data, keyState, CPoint(p.x, p.y)) & okEffects;
    if (!effect) {
        target->OnDragLeave(wnd);
        return DROPEFFECT_NONE;
    }
    // Of several effects the drop takes one, copy first.
    effect = effect & DROPEFFECT_COPY ? DROPEFFECT_COPY : effect & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : DROPEFFECT_LINK;
    return target->OnDrop(wnd, &data, effect, CPoint(p.x, p.y)) ? effect : DROPEFFECT_NONE;
}

void AfxSetDragDropHookForTest(DragDropHook hook)
{
    Hook() = std::move(hook);
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD okEffects, LPCRECT startDragRect)
{
    if (Hook())
        return Hook()(*this, okEffects) & okEffects;
    if (g_dragSource || !okEffects)
        return DROPEFFECT_NONE;
    if (startDragRect && !WaitForDragStart(*startDragRect))
        return DROPEFFECT_NONE;
    QWidget* from = nullptr;
    if (HWND capture = ::GetCapture())
        from = winui::WidgetOf(capture);
    if (!from)
        from = QApplication::widgetAt(QCursor::pos());
    if (!from)
        from = QApplication::activeWindow();
    if (!from)
        return DROPEFFECT_NONE;
    ::ReleaseCapture();
    auto* drag = new QDrag(from);
    QMimeData* mime = MimeOf(*this);
    drag->setMimeData(mime);
    g_dragSource = this;
    g_dragMime = mime;
    const Qt::DropActions actions = ActionsOf(okEffects);
    const Qt::DropAction done = drag->exec(actions, ActionOf(okEffects));
    g_dragSource = nullptr;
    g_dragMime = nullptr;
    return EffectOf(done) & okEffects;
}
