// The overwrite-method dialog: method 3 at opening, the clicks on the gauge,
// a bitmap that cannot be loaded, the palette bitmaps and a screenshot.
#include "sectortools/ui/WipeMethodDlg.h"

#include "platform/win32/Resources.h"
#include "sectortools/FileWipe.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer starts zeroed, so a control without text gives an empty string; longer texts are cut
// at 511 characters.
std::string TextOf(HWND dialog, int id)
{
    char text[512] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Lets the checks compare with the string resource itself, so rewording a text does not break
// them.
std::string Loaded(UINT id)
{
    CString text;
    text.LoadString(id);
    return (const char*)text;
}

class WipeMethodDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override { FinishWindowTest(); }
};

// Runs the dialog through opening, four clicks and OK. The checks made during the dialog sit in a
// posted function because DoModal does not return until the dialog closes.
TEST_F(WipeMethodDlgTest, OpensAtMethodThreeAndClicksOnTheGaugeChoose)
{
    CWipeMethodDlg dialog;
    EXPECT_EQ(dialog.m_method, 3);
    savetest::ModalDriver driver;
    driver.Post([&](HWND h) {
        EXPECT_TRUE(dialog.HasGauge());
        EXPECT_EQ(dialog.GetBlocksDrawn(), 3);
        EXPECT_EQ(TextOf(h, IDC_WIPE_CATEGORY), "3.  " + Loaded(IDS_WIPE_CATEGORY_STANDARD));
        EXPECT_EQ(TextOf(h, IDC_WIPE_PASSES), "2");
        EXPECT_EQ(TextOf(h, IDC_WIPE_DESCRIPTION), Loaded(IDS_WIPE_DESCRIPTION_3));
        EXPECT_EQ(dialog.GetIndicatorId(), (UINT)IDB_WIPE_LIGHT);
        EXPECT_TRUE(winui::test::Grab(h, winui::test::GrabPath("dialog-278")));

        struct Click {
            int x, y, method;
            const char* category;
            const char* passes;
        };
        // The order counts: the first row expects method 3 and its 2 passes to be left from the
        // opening, and the last row leaves method 5 for the checks after the loop.
        const Click clicks[] = {
            {16, 40, 3, nullptr, "2"}, // x = 16 is left of the gauge: nothing changes
            {30, 40, 7, "7.  ", "36"},
            {30, 230, 1, "1.  ", "1"},
            {30, 100, 5, "5.  ", "7"},
        };
        for (const Click& c : clicks) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
            // Sent rather than posted, so the click has been handled when the checks below run.
            SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
            SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
            EXPECT_EQ(dialog.m_method, c.method);
            EXPECT_EQ(dialog.GetBlocksDrawn(), c.method);
            EXPECT_EQ(TextOf(h, IDC_WIPE_PASSES), c.passes);
            // The row that changes nothing has no category to compare.
            if (c.category)
                EXPECT_EQ(TextOf(h, IDC_WIPE_CATEGORY).substr(0, 4), c.category);
            // Ties the dialog's fixed passes text to the number the wiping code reports for the
            // same method.
            EXPECT_EQ(atoi(c.passes), GetWipePassCount(c.method));
        }
        EXPECT_EQ(dialog.GetIndicatorId(), (UINT)IDB_WIPE_HEAVY);
        EXPECT_EQ(TextOf(h, IDC_WIPE_CATEGORY), "5.  " + Loaded(IDS_WIPE_CATEGORY_MEDIUM));
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The choice stays in the object after the window is gone, while the gauge bitmap does not.
    EXPECT_EQ(dialog.m_method, 5);
    EXPECT_FALSE(dialog.HasGauge()) << "freed with the window";
}

// Takes both edges of each block and the first pixels outside the gauge. At the shared limits the
// upper block wins: y = 58 is still 7 and y = 59 is the first of 6.
TEST_F(WipeMethodDlgTest, HitTestFollowsTheBlocksHeights)
{
    const int cases[][3] = {
        {16, 40, 0}, {17, 40, 7}, {50, 40, 7}, {51, 40, 0}, {30, 27, 0},  {30, 28, 7},  {30, 58, 7},  {30, 59, 6},
        {30, 88, 6}, {30, 89, 5}, {30, 118, 5}, {30, 119, 4}, {30, 148, 4}, {30, 149, 3}, {30, 178, 3},
        {30, 179, 2}, {30, 208, 2}, {30, 209, 1}, {30, 238, 1}, {30, 239, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWipeMethodDlg::HitTestMethod(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(WipeMethodDlgTest, BitmapsComeWithThePaletteOfTheirColourTable)
{
    for (UINT id : {IDB_WIPE_BLOCK, IDB_WIPE_GAUGE, IDB_WIPE_HEAVY, IDB_WIPE_LIGHT}) {
        SCOPED_TRACE(id);
        HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), RT_BITMAP);
        ASSERT_NE(found, nullptr);
        const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(nullptr, found)));
        ASSERT_EQ(header->biBitCount, 8) << "a colour-table bitmap";
        CBitmap bitmap;
        CPalette palette;
        ASSERT_TRUE(CWipeMethodDlg::LoadPaletteBitmap(id, bitmap, palette));
        // 8 bits per pixel give 1 << 8 = 256 entries, whatever number of colours the table holds.
        EXPECT_EQ(palette.GetEntryCount(), 256);
        const auto* table = reinterpret_cast<const BYTE*>(header) + header->biSize;
        PALETTEENTRY entry{};
        ASSERT_EQ(palette.GetPaletteEntries(1, 1, &entry), 1u);
        // Entry 1 starts at byte 4 of the table, with blue first; swapped red and blue would show
        // here.
        EXPECT_EQ(entry.peBlue, table[4]);
        EXPECT_EQ(entry.peGreen, table[5]);
        EXPECT_EQ(entry.peRed, table[6]);
        BITMAP info{};
        ASSERT_TRUE(bitmap.GetBitmap(&info));
        EXPECT_EQ(info.bmWidth, header->biWidth);
    }
}

// The block and gauge bitmaps load before the heavy one fails, so this also covers the release of
// a partly loaded set.
TEST_F(WipeMethodDlgTest, ABitmapThatCannotBeLoadedFailsTheInitialisation)
{
    // Eight bytes are fewer than a BITMAPINFOHEADER, so the loader turns them down before reading
    // a field.
    static const BYTE broken[8] = {40, 0, 0, 0, 1, 0, 0, 0}; // a header cut short
    static const ResourceEntry entries[] = {
        {RT_BITMAP, MAKEINTRESOURCE(IDB_WIPE_HEAVY), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), broken, sizeof broken},
    };
    RegisterResourceTable(entries, 1);
    CWipeMethodDlg dialog;
    savetest::ModalDriver driver;
    driver.Post([&](HWND h) {
        EXPECT_FALSE(dialog.HasGauge());
        // The failed OnInitDialog returns before SetMethodTexts, so the control stays empty.
        EXPECT_EQ(TextOf(h, IDC_WIPE_PASSES), "");
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(h, IDCANCEL));
    });
    dialog.DoModal();
    // The broken entry must go before the last check, which loads the same id from the real
    // resource.
    UnregisterResourceTable(entries);
    CBitmap bitmap;
    CPalette palette;
    EXPECT_TRUE(CWipeMethodDlg::LoadPaletteBitmap(IDB_WIPE_HEAVY, bitmap, palette)) << "the real one again";
}

} // namespace
