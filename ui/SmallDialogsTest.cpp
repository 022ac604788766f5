#include "ui/SmallDialogs.h"

#include "platform/win32/CodePage.h"
#include "resources/resource.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/DataExchange64.h"
#include "ui/DibBitmap.h"
#include "ui/ModalDriverForTest.h"
#include "ui/SplashDlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using savetest::ModalDriver;

namespace {

std::string ItemText(HWND dialog, int id)
{
    char text[1100] = {};
    GetDlgItemText(dialog, id, text, (int)sizeof text);
    return text;
}

void Click(HWND dialog, int id)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

class SmallDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(SmallDialogs, TwoButtonChoice)
{
    struct {
        int button;
        bool secondDisabled;
        int result;
        int ended;
    } const cases[] = {
        {IDC_CHOICE_FIRST, false, IDC_CHOICE_FIRST, IDOK},
        {IDC_CHOICE_SECOND, false, IDC_CHOICE_SECOND, IDOK},
        {IDCANCEL, false, 2, IDCANCEL},
        {IDC_CHOICE_FIRST, true, IDC_CHOICE_FIRST, IDOK},
    };
    for (const auto& c : cases) {
        ModalDriver driver;
        bool secondEnabled = true;
        std::string shown;
        driver.Post([&](HWND dialog) {
            shown = ItemText(dialog, IDC_CHOICE_MESSAGE);
            secondEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_CHOICE_SECOND)) != FALSE;
            if (c.button == IDC_CHOICE_FIRST && !c.secondDisabled)
                EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("two-button-choice")));
            Click(dialog, c.button);
        });
        CTwoButtonChoiceDlg dlg;
        dlg.m_message = Utf8ToAnsi("上書きしますか？").c_str();
        dlg.m_secondDisabled = c.secondDisabled;
        EXPECT_EQ(dlg.DoModal(), c.ended);
        EXPECT_EQ(dlg.m_result, c.result);
        EXPECT_EQ(shown, Utf8ToAnsi("上書きしますか？"));
        EXPECT_EQ(secondEnabled, !c.secondDisabled);
    }
}

TEST_F(SmallDialogs, MessageChoice)
{
    struct {
        int button;
        int result;
        int ended;
    } const cases[] = {{IDOK, 2, IDOK}, {IDC_MESSAGE_CHOICE_OTHER, 3, IDOK}, {IDCANCEL, 4, IDCANCEL}};
    for (const auto& c : cases) {
        ModalDriver driver;
        std::string shown;
        driver.Post([&](HWND dialog) {
            shown = ItemText(dialog, IDC_MESSAGE_CHOICE_TEXT);
            if (c.button == IDOK)
                EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("message-choice")));
            Click(dialog, c.button);
        });
        CMessageChoiceDlg dlg;
        EXPECT_EQ(dlg.m_result, 4);
        std::strcpy(dlg.m_message, Utf8ToAnsi("続けますか？").c_str());
        EXPECT_EQ(dlg.DoModal(), c.ended);
        EXPECT_EQ(dlg.m_result, c.result);
        EXPECT_EQ(shown, Utf8ToAnsi("続けますか？"));
    }
}

TEST_F(SmallDialogs, CancelProgress)
{
    ModalDriver driver;
    driver.Post([&](HWND dialog) {
        SendMessage(GetDlgItem(dialog, IDC_CANCEL_PROGRESS_BAR), PBM_SETPOS, 40, 0);
        EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("cancel-progress")));
        Click(dialog, IDCANCEL);
    });
    CCancelProgressDlg dlg;
    EXPECT_EQ(dlg.m_cancelled, 0);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_cancelled, 1);
}

TEST_F(SmallDialogs, FileSystemAndClusterChoice)
{
    struct {
        int system; // combo index, -1 none
        const char* cluster;
        UINT message; // 0: the dialog ends
        int sectors;
        int code;
    } const cases[] = {
        {1, "1536", 0, 3, 2},
        {0, "16k", 0, 32, 1},
        {2, "512", 0, 1, 3},
        {2, "64k", 0, 128, 3},
        {2, "1000", IDS_FS_CHOICE_BAD_CLUSTER, 0, 3},
        {2, "0", IDS_FS_CHOICE_BAD_CLUSTER, 0, 3},
        {2, "abc", IDS_FS_CHOICE_BAD_CLUSTER, 0, 3},
        {-1, "512", IDS_FS_CHOICE_NO_SYSTEM, 0, 0},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        ModalDriver driver;
        bool stayed = false;
        int clusterItems = 0;
        std::string firstSystem;
        driver.Post([&](HWND dialog) {
            HWND system = GetDlgItem(dialog, IDC_FS_CHOICE_SYSTEM);
            SendMessage(system, CB_SETCURSEL, (WPARAM)-1, 0);
            clusterItems = (int)SendMessage(GetDlgItem(dialog, IDC_FS_CHOICE_CLUSTER), CB_GETCOUNT, 0, 0);
            char first[16] = {};
            SendMessage(system, CB_GETLBTEXT, 0, (LPARAM)first);
            firstSystem = first;
            if (c.system >= 0)
                SendMessage(system, CB_SETCURSEL, (WPARAM)c.system, 0);
            // The list holds the eight sizes; another size is added as a line
            // (the combo takes no typing here).
            HWND cluster = GetDlgItem(dialog, IDC_FS_CHOICE_CLUSTER);
            int line = (int)SendMessage(cluster, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)c.cluster);
            if (line < 0)
                line = (int)SendMessage(cluster, CB_ADDSTRING, 0, (LPARAM)c.cluster);
            SendMessage(cluster, CB_SETCURSEL, (WPARAM)line, 0);
            if (c.sectors == 3)
                EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("fs-cluster-choice")));
            Click(dialog, IDOK);
            stayed = IsWindow(dialog) && IsWindowVisible(dialog);
            if (stayed)
                Click(dialog, IDCANCEL);
        });
        CFsClusterChoiceDlg dlg;
        const int ended = dlg.DoModal();
        EXPECT_EQ(clusterItems, 8);
        EXPECT_EQ(firstSystem, "FAT16");
        if (c.message) {
            EXPECT_TRUE(stayed) << c.cluster;
            EXPECT_EQ(ended, IDCANCEL);
            ASSERT_EQ(prompt.Shown().size(), 1u) << c.cluster;
            EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
        } else {
            EXPECT_EQ(ended, IDOK) << c.cluster;
            EXPECT_EQ(dlg.m_sectorsPerCluster, c.sectors) << c.cluster;
            EXPECT_EQ(dlg.m_fileSystem, c.code);
            EXPECT_TRUE(prompt.Shown().empty()) << prompt.Shown()[0].stringId;
        }
    }
}

namespace {

// A dialog over template 304 whose edit 1430 exchanges a 64-bit number in
// the range 1 .. 2 TiB.
class CRangeDlg : public CFsClusterChoiceDlg {
public:
    ULONGLONG m_value = 0;
    ULONGLONG m_max = GigabytesToBytes(2048);
    bool m_saved = false;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_TextInt64(dx, IDC_FS_CHOICE_NUMBER, m_value);
        DDV_MinMaxInt64(dx, m_value, 1, m_max);
    }
    BOOL OnInitDialog() override { return CDialog::OnInitDialog(); }
    void OnOK() override
    {
        m_saved = UpdateData(TRUE) != FALSE;
    }
};

} // namespace

TEST_F(SmallDialogs, SixtyFourBitExchange)
{
    EXPECT_EQ(GigabytesToBytes(2048), 2199023255552ull);
    struct {
        const char* text;
        bool passes;
        ULONGLONG value;
    } const cases[] = {
        {"2199023255552", true, 2199023255552ull},
        {"1", true, 1},
        {"2199023255553", false, 2199023255553ull},
        {"0", false, 0},
        {"12x", true, 12},
        {"-5", false, ~0ull - 4}, // minus 5, far above the maximum unsigned
        {"", false, 0},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        ModalDriver driver;
        std::string loaded;
        CRangeDlg dlg;
        dlg.m_value = 7;
        driver.Post([&](HWND dialog) {
            loaded = ItemText(dialog, IDC_FS_CHOICE_NUMBER);
            SetDlgItemText(dialog, IDC_FS_CHOICE_NUMBER, c.text);
            Click(dialog, IDOK);
            Click(dialog, IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(loaded, "7");
        EXPECT_EQ(dlg.m_saved, c.passes) << c.text;
        EXPECT_EQ(dlg.m_value, c.value) << c.text;
        if (c.passes) {
            EXPECT_TRUE(prompt.Shown().empty()) << c.text;
        } else {
            ASSERT_EQ(prompt.Shown().size(), 1u) << c.text;
            EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_RANGE_INTEGER);
            EXPECT_EQ(prompt.Shown()[0].text, Utf8ToAnsi("1 から 2199023255552 までの整数を入力してください。"));
            EXPECT_NE(prompt.Shown()[0].style & MB_ICONEXCLAMATION, 0u);
        }
    }
    // Loading writes unsigned decimal text.
    ModalDriver driver;
    std::string loaded;
    CRangeDlg dlg;
    dlg.m_value = ~0ull;
    driver.Post([&](HWND dialog) {
        loaded = ItemText(dialog, IDC_FS_CHOICE_NUMBER);
        Click(dialog, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(loaded, "18446744073709551615");
}

TEST_F(SmallDialogs, SplashClosesOnItsThirtySecondTick)
{
    ModalDriver driver;
    int ticksWhileOpen = -1;
    bool openAfter31 = false;
    RECT window{};
    driver.Post([&](HWND dialog) {
        GetWindowRect(dialog, &window);
        EXPECT_TRUE(winui::test::Grab(dialog, winui::test::GrabPath("splash")));
        // The ticks come from here, not from the clock.
        for (int i = 0; i < 31; ++i)
            SendMessage(dialog, WM_TIMER, CSplashDlg::kTimerId, 0);
        openAfter31 = IsWindowVisible(dialog) != FALSE;
        ticksWhileOpen = 31;
        SendMessage(dialog, WM_TIMER, CSplashDlg::kTimerId, 0);
    });
    CSplashDlg splash;
    EXPECT_EQ(splash.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfter31);
    EXPECT_EQ(ticksWhileOpen, 31);
    EXPECT_GE(splash.m_ticks, 32);
    BITMAP info{};
    ASSERT_TRUE(splash.m_picture.GetBitmap(&info));
    EXPECT_EQ(window.right - window.left, info.bmWidth);
    EXPECT_EQ(window.bottom - window.top, info.bmHeight);
}

TEST_F(SmallDialogs, DibBitmapFromAFileMadeByImageMagick)
{
    TempDir dir;
    ScopedDriveTable drives(dir.File("drives.conf"), "drive E type=3 folder=" + dir.Path());
    const std::string path = dir.File("red.bmp");
    ASSERT_EQ(RunTool("convert -size 7x5 xc:'#ff0000' -type TrueColor bmp3:'" + path + "'"), 0);
    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile("E:\\red.bmp"));
    BITMAP info{};
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 7);
    EXPECT_EQ(info.bmHeight, 5);
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    CDC memory;
    memory.CreateCompatibleDC(screen);
    CBitmap* old = memory.SelectObject(&bitmap);
    EXPECT_EQ(memory.GetPixel(3, 2), RGB(255, 0, 0));
    memory.SelectObject(old);

    // Loading again replaces it; a missing file leaves none.
    EXPECT_FALSE(bitmap.LoadFromFile("E:\\missing.bmp"));
    EXPECT_EQ(bitmap.GetSafeHandle(), nullptr);
}
