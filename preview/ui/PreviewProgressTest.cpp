// Progress reports reach the bar at once on its own thread and through the
// bar's queue from a worker, which does not wait for the interface thread.
#include "preview/ui/PreviewProgress.h"

#include "platform/win32/MessageQueue.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinUser.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
class PreviewProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite() { winui::test::EnsureApplication(); }
    void SetUp() override
    {
        m_bar = CreateWindowEx(0, PROGRESS_CLASS, "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_bar, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_bar);
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
    }
    int Pos() { return (int)SendMessage(m_bar, PBM_GETPOS, 0, 0); }
    HWND m_bar = nullptr;
};
}

TEST_F(PreviewProgress, ReportsAreSentOnTheBarsThreadAndPostedFromOthers)
{
    ReportPreviewProgress(m_bar, 30);
    EXPECT_EQ(Pos(), 30);

    std::thread worker([this] { ReportPreviewProgress(m_bar, 70); });
    worker.join();
    EXPECT_EQ(Pos(), 30) << "a worker's report waits in the queue";
    winui::test::PumpAll();
    EXPECT_EQ(Pos(), 70);

    ReportPreviewProgress(nullptr, 50);
    EXPECT_EQ(Pos(), 70);
}

TEST_F(PreviewProgress, RowCountsBecomePercentages)
{
    struct {
        ULONGLONG rows, total;
        int pos;
    } cases[] = {{1, 3, 33}, {250, 250, 100}, {0, 250, 0}, {99, 100, 99}};
    for (const auto& c : cases) {
        ReportPreviewRows(m_bar, c.rows, c.total);
        EXPECT_EQ(Pos(), c.pos) << c.rows << "/" << c.total;
    }
    ReportPreviewRows(m_bar, 5, 0);
    EXPECT_EQ(Pos(), 99) << "no total, no report";
}
