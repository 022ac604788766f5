// The search range dialog over a volume of 1,000 sectors from sector 63:
// the first and last sector start as the volume's own, the sliders give
// shares of the volume and pull each other along, the edits move the
// sliders, and OK refuses every range outside the volume with 51250.
#include "scans/LostFolderRangeDlg.h"

#include "core/DiskVolumeNT.h"
#include "platform/winui/CommCtrl.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Text(HWND h, int id)
{
    char text[128] = {};
    GetDlgItemText(h, id, text, sizeof text);
    return text;
}

int Pos(HWND h, int id)
{
    return (int)SendDlgItemMessage(h, id, TBM_GETPOS, 0, 0);
}

// The slider moved to p by the user: its position, then the scroll message.
void Slide(HWND h, int id, int p)
{
    HWND slider = GetDlgItem(h, id);
    SendMessage(slider, TBM_SETPOS, TRUE, p);
    SendMessage(h, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, p), (LPARAM)slider);
}

class LostFolderRangeDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        m_volume.m_partition.m_startSector = 63;
        m_volume.m_totalSectors = 1000;
        m_prompt.AnswerAll(IDOK);
    }
    void TearDown() override { FinishWindowTest(); }
    // Runs the dialog; act works on it and closes it (or leaves it to OK).
    INT_PTR Run(const std::function<void(HWND)>& act)
    {
        CLostFolderRangeDlg dialog;
        dialog.m_volume = &m_volume;
        savetest::ModalDriver driver;
        driver.Post([&](HWND h) {
            act(h);
            if (IsWindow(h) && IsWindowVisible(h))
                SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        });
        INT_PTR result = dialog.DoModal();
        m_first = dialog.m_firstSector;
        m_last = dialog.m_lastSector;
        return result;
    }
    void Ok(HWND h) { SendMessage(h, WM_COMMAND, IDOK, 0); }

    CDiskVolumeNT m_volume{nullptr};
    ScriptedPrompt m_prompt;
    ULONGLONG m_first = 0, m_last = 0;
};

TEST_F(LostFolderRangeDlgTest, StartsWithTheWholeVolume)
{
    EXPECT_EQ(Run([&](HWND h) {
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "63");
                  EXPECT_EQ(Text(h, IDC_RANGE_LAST_EDIT), "1062");
                  EXPECT_EQ(Pos(h, IDC_RANGE_FIRST_SLIDER), 0);
                  EXPECT_EQ(Pos(h, IDC_RANGE_LAST_SLIDER), 100);
                  EXPECT_NE(Text(h, IDC_RANGE_FIRST_CAPTION).find("63"), std::string::npos);
                  EXPECT_NE(Text(h, IDC_RANGE_LAST_CAPTION).find("1062"), std::string::npos);
                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, IDC_RANGE_UNUSED)));
                  winui::test::Grab(h, winui::test::GrabPath("dialog-151"));
                  Ok(h);
              }),
              IDOK);
    EXPECT_EQ(m_first, 63u);
    EXPECT_EQ(m_last, 1062u);
    EXPECT_TRUE(m_prompt.Shown().empty());
}

TEST_F(LostFolderRangeDlgTest, SlidersGiveSharesAndPullEachOtherAlong)
{
    EXPECT_EQ(Run([&](HWND h) {
                  Slide(h, IDC_RANGE_FIRST_SLIDER, 50);
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "562") << "999 * 50 / 100 + 63";
                  Slide(h, IDC_RANGE_LAST_SLIDER, 30);
                  EXPECT_EQ(Text(h, IDC_RANGE_LAST_EDIT), "362");
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "362") << "the first follows the last down";
                  EXPECT_EQ(Pos(h, IDC_RANGE_FIRST_SLIDER), 30);
                  Slide(h, IDC_RANGE_FIRST_SLIDER, 60);
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "662");
                  EXPECT_EQ(Text(h, IDC_RANGE_LAST_EDIT), "662") << "the last follows the first up";
                  EXPECT_EQ(Pos(h, IDC_RANGE_LAST_SLIDER), 60);
                  Slide(h, IDC_RANGE_LAST_SLIDER, 100);
                  Slide(h, IDC_RANGE_FIRST_SLIDER, 0);
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "63");
                  EXPECT_EQ(Text(h, IDC_RANGE_LAST_EDIT), "1062");
                  Slide(h, IDC_RANGE_FIRST_SLIDER, 100);
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "1062");
                  Ok(h);
              }),
              IDOK);
    EXPECT_EQ(m_first, 1062u);
    EXPECT_EQ(m_last, 1062u);
}

TEST_F(LostFolderRangeDlgTest, EditsMoveTheirSliders)
{
    Run([&](HWND h) {
        struct Case {
            int edit, slider;
            const char* text;
            int pos;
        };
        const Case cases[] = {
            {IDC_RANGE_FIRST_EDIT, IDC_RANGE_FIRST_SLIDER, "562", 49},
            {IDC_RANGE_FIRST_EDIT, IDC_RANGE_FIRST_SLIDER, "10", 0},      // below the start: shown as the start
            {IDC_RANGE_FIRST_EDIT, IDC_RANGE_FIRST_SLIDER, "99999", 100}, // beyond the end
            {IDC_RANGE_FIRST_EDIT, IDC_RANGE_FIRST_SLIDER, "", 0},
            {IDC_RANGE_LAST_EDIT, IDC_RANGE_LAST_SLIDER, "862", 79},
            {IDC_RANGE_LAST_EDIT, IDC_RANGE_LAST_SLIDER, "x1", 100},
        };
        for (const Case& c : cases) {
            SetDlgItemText(h, IDC_RANGE_FIRST_EDIT, c.edit == IDC_RANGE_FIRST_EDIT ? c.text : "63");
            SetDlgItemText(h, IDC_RANGE_LAST_EDIT, c.edit == IDC_RANGE_LAST_EDIT ? c.text : "1062");
            EXPECT_EQ(Pos(h, c.slider), c.pos) << c.text;
        }
    });
}

TEST_F(LostFolderRangeDlgTest, AnEmptiedEditGetsZeroWhenASliderMoves)
{
    Run([&](HWND h) {
        SetDlgItemText(h, IDC_RANGE_FIRST_EDIT, "");
        Slide(h, IDC_RANGE_LAST_SLIDER, 100);
        EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "0");
        SetDlgItemText(h, IDC_RANGE_LAST_EDIT, "");
        Slide(h, IDC_RANGE_FIRST_SLIDER, 0);
        EXPECT_EQ(Text(h, IDC_RANGE_LAST_EDIT), "1062") << "an emptied last edit gets the end";
        EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "63") << "the first slider at 0 gives the start";
    });
}

TEST_F(LostFolderRangeDlgTest, OkRefusesRangesOutsideTheVolume)
{
    struct Case {
        const char* first;
        const char* last;
        bool accepted;
        int firstPos, lastPos; // sliders after a refusal (-1: not looked at)
    };
    const Case cases[] = {
        {"63", "1062", true, -1, -1},    {"100", "200", true, -1, -1},  {"", "1062", false, 0, -1},
        {"1a", "1062", false, 0, -1},    {"62", "1062", false, 0, -1},  {"1063", "1062", false, 100, -1},
        {"63", "1063", false, -1, 100},  {"63", "", false, -1, 0},      {"63", "62", false, -1, 0},
        {"500", "400", false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " - " + c.last);
        m_prompt.Clear();
        int firstPos = -1, lastPos = -1;
        INT_PTR result = Run([&](HWND h) {
            SetDlgItemText(h, IDC_RANGE_FIRST_EDIT, c.first);
            SetDlgItemText(h, IDC_RANGE_LAST_EDIT, c.last);
            Ok(h);
            if (IsWindowVisible(h)) {
                firstPos = Pos(h, IDC_RANGE_FIRST_SLIDER);
                lastPos = Pos(h, IDC_RANGE_LAST_SLIDER);
            }
        });
        if (c.accepted) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(m_prompt.Shown().empty());
            continue;
        }
        EXPECT_EQ(result, IDCANCEL) << "the dialog stays open";
        ASSERT_EQ(m_prompt.Shown().size(), 1u);
        EXPECT_EQ(m_prompt.Shown()[0].stringId, (UINT)IDS_RANGE_REFUSED);
        if (c.firstPos >= 0)
            EXPECT_EQ(firstPos, c.firstPos);
        if (c.lastPos >= 0)
            EXPECT_EQ(lastPos, c.lastPos);
    }
}

TEST_F(LostFolderRangeDlgTest, APartitionBeyondTwoToThe32IsAccepted)
{
    m_volume.m_partition.m_startSector = 0x100000000ull + 100;
    EXPECT_EQ(Run([&](HWND h) {
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "4294967396");
                  Slide(h, IDC_RANGE_FIRST_SLIDER, 50);
                  EXPECT_EQ(Text(h, IDC_RANGE_FIRST_EDIT), "4294967895");
                  Ok(h);
              }),
              IDOK);
    EXPECT_EQ(m_first, 0x100000000ull + 599);
    EXPECT_EQ(m_last, 0x100000000ull + 1099);
    EXPECT_TRUE(m_prompt.Shown().empty());
}

} // namespace
