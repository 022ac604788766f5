// In-program drag and drop: the shared file stored and loaded with an
// archive, the delivery of a drop to a registered window and its parents'
// target, the drag hook, and Qt's drag events on a registered window.
#include "platform/afx/SharedFile.h"
#include "platform/afx/ui/Archive.h"
#include "platform/afx/ui/OleDropTarget.h"

#include "testsupport/WindowTests.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 32-bit value in a global block as the archive stores it.
HGLOBAL StoreValue(DWORD value)
{
    CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE, 4096);
    CArchive ar(&file, CArchive::store, 4096);
    ar << value;
    ar.Close();
    return file.Detach();
}

std::string BlockBytes(HGLOBAL block)
{
    const char* p = static_cast<const char*>(GlobalLock(block));
    std::string bytes(p, GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

class CRecordingTarget : public COleDropTarget {
public:
    explicit CRecordingTarget(UINT format) : m_format(format) {}
    DROPEFFECT offer = DROPEFFECT_COPY;
    BOOL take = TRUE;
    std::vector<std::string> calls;
    std::vector<CPoint> points;
    std::string dropped;
    HWND droppedOn = nullptr;

    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint point) override
    {
        calls.push_back("enter");
        points.push_back(point);
        return data->IsDataAvailable((CLIPFORMAT)m_format) ? offer : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override
    {
        calls.push_back("over");
        points.push_back(point);
        return data->IsDataAvailable((CLIPFORMAT)m_format) ? offer : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override
    {
        calls.push_back(effect == DROPEFFECT_COPY ? "drop copy" : "drop other");
        points.push_back(point);
        droppedOn = wnd->m_hWnd;
        std::unique_ptr<CFile> file(data->GetFileData((CLIPFORMAT)m_format));
        if (!file)
            return FALSE;
        char bytes[64] = {};
        const UINT n = file->Read(bytes, sizeof bytes);
        dropped.assign(bytes, n);
        return take;
    }

private:
    UINT m_format;
};

class OleDragDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartWindowTests();
        m_format = RegisterClipboardFormat("Cluster Value");
        LPCSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
        ASSERT_TRUE(m_frame.CreateEx(0, cls, "frame", WS_OVERLAPPED | WS_CAPTION, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(m_child.CreateEx(0, cls, "child", WS_CHILD | WS_VISIBLE, CRect(40, 30, 140, 90), &m_frame, 5));
        ASSERT_TRUE(m_other.CreateEx(0, cls, "other", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
        ::ShowWindow(m_frame.m_hWnd, SW_SHOWNA);
        winui::test::PumpAll();
        m_blocksBefore = CountGlobalBlocks();
    }
    void TearDown() override
    {
        AfxSetDragDropHookForTest(nullptr);
        for (CWnd* w : {&m_child, &m_frame, &m_other})
            if (w->m_hWnd)
                w->DestroyWindow();
        FinishWindowTest();
    }
    UINT m_format = 0;
    CWnd m_frame, m_child, m_other;
    size_t m_blocksBefore = 0;
};

TEST(SharedFile, StoresAndLoadsOneValueThroughTheArchive)
{
    const size_t before = CountGlobalBlocks();
    HGLOBAL block = StoreValue(258);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockBytes(block), std::string("\x02\x01\x00\x00", 4)) << "the block holds the data only";

    CSharedFile file;
    ASSERT_TRUE(file.SetHandle(block, FALSE));
    DWORD value = 0;
    {
        CArchive ar(&file, CArchive::load, 4096);
        ar >> value;
        // Nothing more is there.
        DWORD more = 0;
        EXPECT_THROW(
            try { ar >> more; } catch (CArchiveException* e) {
                EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
                e->Delete();
                throw 1;
            },
            int);
        ar.Close();
    }
    EXPECT_EQ(value, 258u);
    // A file made from a block without growth cannot grow; the block is untouched.
    EXPECT_THROW(
        try { file.Write("x", 1); } catch (CMemoryException* e) {
            e->Delete();
            throw 1;
        },
        int);
    EXPECT_EQ(BlockBytes(block), std::string("\x02\x01\x00\x00", 4));
    GlobalFree(block);

    int notABlock = 0;
    EXPECT_FALSE(file.SetHandle(&notABlock));
    // An empty file detaches as an empty block.
    CSharedFile empty;
    HGLOBAL none = empty.Detach();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GlobalSize(none), 0u);
    GlobalFree(none);
    EXPECT_EQ(CountGlobalBlocks(), before);
}

TEST_F(OleDragDrop, DropOnAChildReachesTheParentsTargetAtItsPoint)
{
    CRecordingTarget target(m_format);
    ASSERT_TRUE(target.Register(&m_frame));
    CRecordingTarget second(m_format);
    EXPECT_FALSE(second.Register(&m_frame)) << "one target per window";

    COleDataSource source;
    source.CacheGlobalData((CLIPFORMAT)m_format, StoreValue(258));
    EXPECT_EQ(AfxDeliverDrop(m_child.m_hWnd, POINT{10, 5}, source, MK_LBUTTON, DROPEFFECT_COPY),
              (DROPEFFECT)DROPEFFECT_COPY);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop copy"}));
    ASSERT_EQ(target.points.size(), 3u);
    EXPECT_EQ(target.points[2].x, 50) << "the point in the target window's client coordinates";
    EXPECT_EQ(target.points[2].y, 35);
    EXPECT_EQ(target.droppedOn, m_frame.m_hWnd);
    EXPECT_EQ(target.dropped, std::string("\x02\x01\x00\x00", 4));
    EXPECT_EQ(source.GetCachedCount(), 1) << "the source keeps its data after a drop";
}

TEST_F(OleDragDrop, RefusedAndUntargetedDropsTakeNothing)
{
    CRecordingTarget target(m_format);
    ASSERT_TRUE(target.Register(&m_frame));
    const UINT otherFormat = RegisterClipboardFormat("BinaryData");

    struct Case {
        const char* name;
        UINT format;            // the format the source carries
        DROPEFFECT offer;       // what the target offers
        BOOL take;              // what its drop answers
        DWORD ok;               // what the drag allows
        DROPEFFECT expected;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"other format", otherFormat, DROPEFFECT_COPY, TRUE, DROPEFFECT_COPY, DROPEFFECT_NONE, {"enter", "leave"}},
        {"move only offered", m_format, DROPEFFECT_MOVE, TRUE, DROPEFFECT_COPY, DROPEFFECT_NONE, {"enter", "leave"}},
        {"drop refused", m_format, DROPEFFECT_COPY, FALSE, DROPEFFECT_COPY, DROPEFFECT_NONE,
         {"enter", "over", "drop copy"}},
        {"copy of copy and move", m_format, DROPEFFECT_COPY | DROPEFFECT_MOVE, TRUE,
         DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, {"enter", "over", "drop copy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.calls.clear();
        target.offer = c.offer;
        target.take = c.take;
        COleDataSource source;
        source.CacheGlobalData((CLIPFORMAT)c.format, StoreValue(7));
        EXPECT_EQ(AfxDeliverDrop(m_frame.m_hWnd, POINT{3, 3}, source, MK_LBUTTON, c.ok), c.expected);
        EXPECT_EQ(target.calls, c.calls);
    }

    COleDataSource source;
    source.CacheGlobalData((CLIPFORMAT)m_format, StoreValue(7));
    EXPECT_EQ(AfxDeliverDrop(m_other.m_hWnd, POINT{3, 3}, source), (DROPEFFECT)DROPEFFECT_NONE)
        << "a window without a target";
    target.calls.clear();
    target.Revoke();
    EXPECT_EQ(AfxDeliverDrop(m_frame.m_hWnd, POINT{3, 3}, source), (DROPEFFECT)DROPEFFECT_NONE);
    EXPECT_TRUE(target.calls.empty()) << "a revoked target hears nothing";
    EXPECT_TRUE(target.Register(&m_frame)) << "registered again after revoking";
}

TEST_F(OleDragDrop, DragHookReceivesTheSourceAndItsAllowedEffects)
{
    CRecordingTarget target(m_format);
    ASSERT_TRUE(target.Register(&m_child));
    DWORD allowed = 0;
    int drags = 0;
    AfxSetDragDropHookForTest([&](COleDataSource& source, DWORD ok) {
        ++drags;
        allowed = ok;
        // Answers more than allowed: DoDragDrop keeps to what it allowed.
        return AfxDeliverDrop(m_child.m_hWnd, POINT{1, 1}, source, MK_LBUTTON, ok) | DROPEFFECT_MOVE;
    });
    COleDataSource source;
    source.CacheGlobalData((CLIPFORMAT)m_format, StoreValue(0x12345678));
    const RECT start{0, 0, 10, 10};
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY, &start), (DROPEFFECT)DROPEFFECT_COPY);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(allowed, (DWORD)DROPEFFECT_COPY);
    EXPECT_EQ(target.dropped, std::string("\x78\x56\x34\x12", 4));
}

TEST_F(OleDragDrop, DataObjectReadsTheAttachedSource)
{
    COleDataSource source;
    source.CacheGlobalData((CLIPFORMAT)m_format, StoreValue(258));
    COleDataObject data;
    EXPECT_FALSE(data.IsDataAvailable((CLIPFORMAT)m_format)) << "attached to nothing";
    data.Attach(&source);
    EXPECT_TRUE(data.IsDataAvailable((CLIPFORMAT)m_format));
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));
    EXPECT_EQ(data.GetGlobalData(CF_TEXT), nullptr);
    EXPECT_EQ(data.GetFileData(CF_TEXT), nullptr);
    HGLOBAL copy = data.GetGlobalData((CLIPFORMAT)m_format);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source.GetCachedData((CLIPFORMAT)m_format)) << "a copy, the caller's to free";
    EXPECT_EQ(BlockBytes(copy), std::string("\x02\x01\x00\x00", 4));
    GlobalFree(copy);
    std::unique_ptr<CFile> file(data.GetFileData((CLIPFORMAT)m_format));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), 4u);
    data.Release();
    EXPECT_FALSE(data.IsDataAvailable((CLIPFORMAT)m_format));
}

// What Qt delivers on a display: drag events on the registered window's
// widget, here with data from another copy of the program.
TEST_F(OleDragDrop, QtDragEventsOnARegisteredWindowReachItsTarget)
{
    CRecordingTarget target(m_format);
    ASSERT_TRUE(target.Register(&m_frame));
    QWidget* widget = winui::WidgetOf(m_frame.m_hWnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->acceptDrops());

    QMimeData mime;
    mime.setData(QString::fromStdString(winui::MimeTypeOfFormat(m_format)), QByteArray("\x02\x01\x00\x00", 4));
    QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(21, 11), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop copy"}));
    EXPECT_EQ(target.points.back().x, 21);
    EXPECT_EQ(target.points.back().y, 11);
    EXPECT_EQ(target.dropped, std::string("\x02\x01\x00\x00", 4));

    // Plain text offers no such data: refused.
    QMimeData text;
    text.setText("258");
    QDragEnterEvent refused(QPoint(20, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &refused);
    EXPECT_FALSE(refused.isAccepted());

    target.Revoke();
    EXPECT_FALSE(widget->acceptDrops());
}

} // namespace
