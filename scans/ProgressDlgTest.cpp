// The progress status dialog runs its task once shown; the task moves the
// bar through SetProgress, which keeps the window answering. The task's
// return ends the dialog through OK, unless Cancel was pressed meanwhile:
// then the result is the cancel result, after the task has returned.
#include "scans/ProgressDlg.h"

#include "platform/winui/CommCtrl.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CCountingDlg : public CProgressDlg {
public:
    int okCalls = 0;

protected:
    void OnOK() override
    {
        ++okCalls;
        CProgressDlg::OnOK();
    }
};

// Moves the bar in steps of 10; cancels (as the user would, through the
// queue) when it reaches cancelAt.
class CSteppingTask : public CProgressTask {
public:
    explicit CSteppingTask(CProgressDlg& dialog) : m_dialog(dialog) {}
    void Run(int param) override
    {
        this->param = param;
        HWND h = m_dialog.m_hWnd;
        char title[64] = {};
        GetDlgItemText(h, IDC_PROGRESS_STATUS_TITLE, title, sizeof title);
        shownTitle = title;
        visible = IsWindowVisible(h) != 0;
        for (int step = 1; step <= 10; ++step) {
            if (step == cancelAt)
                PostMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(h, IDCANCEL));
            previous.push_back(m_dialog.SetProgress(step * 10));
            if (step == 5)
                winui::test::Grab(h, winui::test::GrabPath("dialog-2021"));
        }
        returned = true;
    }
    int cancelAt = 0;
    int param = -1;
    bool visible = false;
    bool returned = false;
    std::string shownTitle;
    std::vector<int> previous;

private:
    CProgressDlg& m_dialog;
};

class ProgressDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    ScriptedPrompt m_prompt;
};

TEST_F(ProgressDlgTest, ClassInformationAndDefaults)
{
    CProgressDlg dialog;
    EXPECT_STREQ(dialog.GetRuntimeClass()->m_lpszClassName, "CProgressDlg");
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(dialog.m_title.IsEmpty());
    EXPECT_EQ(dialog.m_cancelled, 0);
    EXPECT_EQ(dialog.m_taskParam, 0);
    EXPECT_EQ(dialog.m_task, nullptr);
}

TEST_F(ProgressDlgTest, TheTaskRunsOnceShownAndItsReturnEndsThroughOk)
{
    CCountingDlg dialog;
    CSteppingTask task(dialog);
    dialog.SetTask(&task, 42, "copying");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.okCalls, 1);
    EXPECT_TRUE(task.visible);
    EXPECT_EQ(task.param, 42);
    EXPECT_EQ(task.shownTitle, "copying");
    EXPECT_EQ(task.previous, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST_F(ProgressDlgTest, CancelDuringTheTaskEndsWithCancelOnceItReturns)
{
    CCountingDlg dialog;
    CSteppingTask task(dialog);
    task.cancelAt = 3;
    dialog.SetTask(&task, 0, "copying");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(task.returned) << "the task runs to its own end";
    EXPECT_EQ(task.previous.size(), 10u);
    EXPECT_EQ(dialog.m_cancelled, 1);
    EXPECT_EQ(dialog.okCalls, 0) << "the OK path is not taken";
}

TEST_F(ProgressDlgTest, ATaskThatNeverReportsLeavesTheBarAtZero)
{
    struct CSilentTask : CProgressTask {
        CProgressDlg* dialog = nullptr;
        int bar = -1;
        void Run(int) override { bar = (int)SendDlgItemMessage(dialog->m_hWnd, IDC_PROGRESS_STATUS_BAR, PBM_GETPOS, 0, 0); }
    } task;
    CProgressDlg dialog;
    task.dialog = &dialog;
    dialog.SetTask(&task, 0, (LPCSTR) nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(task.bar, 0);
}

} // namespace
