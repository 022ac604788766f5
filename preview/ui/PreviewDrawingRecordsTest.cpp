// The fixed palette, the DIB block helpers and the per-thread drawing records.
#include "preview/ui/PreviewDrawingRecords.h"

#include "platform/afx/ui/Controls.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/GdiObjects.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>

namespace {
// Widens the bytes to int so that failures print as numbers rather than characters. Flags are left
// out and checked on their own.
std::tuple<int, int, int> Rgb(const PALETTEENTRY& e)
{
    return {e.peRed, e.peGreen, e.peBlue};
}
}

// Checks the first and last entry of each group, where a missing or extra colour would shift the
// rest, then compares a palette made from the table with the table itself.
TEST(FixedPalette, HoldsExactlyItsEntriesInOrder)
{
    const PALETTEENTRY* e = FixedPaletteEntries();
    EXPECT_EQ(Rgb(e[0]), std::make_tuple(255, 255, 255));
    EXPECT_EQ(Rgb(e[7]), std::make_tuple(192, 192, 192));
    EXPECT_EQ(Rgb(e[15]), std::make_tuple(0, 0, 0));
    // The cube: red slowest, blue fastest, from 218 down, greys left out.
    EXPECT_EQ(Rgb(e[16]), std::make_tuple(218, 218, 182));
    // With red and green at 218, blue runs through its five other values in entries 16 to 20; 218
    // itself would be a grey. Green then steps to 182 at entry 21.
    EXPECT_EQ(Rgb(e[20]), std::make_tuple(218, 218, 36));
    EXPECT_EQ(Rgb(e[21]), std::make_tuple(218, 182, 218));
    EXPECT_EQ(Rgb(e[225]), std::make_tuple(36, 36, 72));
    EXPECT_EQ(Rgb(e[226]), std::make_tuple(241, 241, 241));
    EXPECT_EQ(Rgb(e[243]), std::make_tuple(13, 13, 13));
    EXPECT_EQ(Rgb(e[244]), std::make_tuple(192, 192, 0));
    EXPECT_EQ(Rgb(e[255]), std::make_tuple(0, 0, 64));
    // A set drops duplicates, so a size of 256 proves that no colour occurs twice across the
    // groups.
    std::set<std::tuple<int, int, int>> distinct;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(e[i].peFlags, 0);
        distinct.insert(Rgb(e[i]));
    }
    EXPECT_EQ(distinct.size(), 256u);

    HPALETTE palette = CreateFixedPalette();
    ASSERT_NE(palette, nullptr);
    // With no buffer, GetPaletteEntries returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
    PALETTEENTRY read[257] = {};
    // Asking for one entry too many shows that the palette ends at 256; the array has room for the
    // extra one.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 257, read), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Rgb(read[i]), Rgb(e[i])) << i;
    DeleteObject(palette);
}

// Selecting gives back the palette selected before and, on an 8-bit
// display, makes the fixed entries the system palette; after
// DeleteFixedPalette the next selection makes a new one.
TEST(FixedPalette, SelectRealizesAndReturnsThePreviousPalette)
{
    // Realizing a palette changes the system palette only on a palette display, so the comparison
    // below needs 8-bit depth.
    winui::SetDisplayDepthForTest(8);
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE before = (HPALETTE)GetCurrentObject(dc, OBJ_PAL);
    HPALETTE previous = SelectFixedPalette(dc);
    EXPECT_EQ(previous, before);
    HPALETTE fixed = (HPALETTE)GetCurrentObject(dc, OBJ_PAL);
    ASSERT_NE(fixed, nullptr);
    EXPECT_NE(fixed, before);
    PALETTEENTRY system[256] = {};
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, system), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Rgb(system[i]), Rgb(FixedPaletteEntries()[i])) << i;
    // A second selection reuses the one palette.
    EXPECT_EQ(SelectFixedPalette(dc), fixed);
    // Takes the fixed palette out of dc before it is deleted, as GDI objects should not be deleted
    // while selected.
    SelectPalette(dc, previous, FALSE);
    DeleteFixedPalette();
    // GetObjectType gives 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(fixed), 0u);
    SelectFixedPalette(dc);
    // Tests that the new palette is alive, not that its handle differs from the old one, because
    // GDI may hand out the same value again.
    EXPECT_NE(GetObjectType((HPALETTE)GetCurrentObject(dc, OBJ_PAL)), 0u);
    SelectPalette(dc, previous, FALSE);
    DeleteFixedPalette();
    DeleteDC(dc);
    // Leaves a 32-bit display for the tests that run after this one.
    winui::SetDisplayDepthForTest(32);
}

TEST(DibBlocks, AllocationRoundsTheDepthAndSizesTheBlock)
{
    // Each total is header, colour table and padded rows. For 5 x 3 at 5 bits the depth becomes 8,
    // giving 40 + 256 * 4 + 3 rows of 8 bytes. The request of 1 << 40 shows that the depth is not
    // narrowed to 32 bits first: it would turn into 0 and give 1 bit instead of 4.
    struct Case {
        int width, height;
        ULONGLONG requested;
        WORD bits;
        SIZE_T total;
    } cases[] = {
        {1, 1, 0, 1, 40 + 8 + 4},         {1, 1, 1, 1, 40 + 8 + 4},       {33, 2, 1, 1, 40 + 8 + 8 * 2},
        {3, 1, 2, 4, 40 + 64 + 4},        {9, 2, 4, 4, 40 + 64 + 8 * 2},  {5, 3, 5, 8, 40 + 1024 + 8 * 3},
        {4, 1, 8, 8, 40 + 1024 + 4},      {1, 1, 9, 24, 40 + 4},          {5, 2, 24, 24, 40 + 16 * 2},
        {2, 2, 25, 4, 40 + 64 + 4 * 2},   {2, 2, 32, 4, 40 + 64 + 4 * 2}, {2, 2, 1ull << 40, 4, 40 + 64 + 4 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.requested);
        HGLOBAL block = AllocDibBlock(c.width, c.height, c.requested);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), c.total);
        EXPECT_EQ(DibBlockBytes, c.total);
        const auto* h = (const BITMAPINFOHEADER*)GlobalLock(block);
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, c.width);
        EXPECT_EQ(h->biHeight, c.height);
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, c.bits);
        EXPECT_EQ(h->biCompression, 0u);
        EXPECT_EQ(h->biSizeImage, (DWORD)((ULONGLONG)c.width * c.height * c.bits / 8));
        EXPECT_EQ(h->biXPelsPerMeter, 2834);
        EXPECT_EQ(h->biYPelsPerMeter, 2834);
        EXPECT_EQ(h->biClrUsed, 0u);
        // Everything after the header is zero.
        const BYTE* rest = (const BYTE*)h + 40;
        // Collected in one flag so that a bad block reports one failure, not one for each byte.
        bool zero = true;
        for (SIZE_T i = 0; i < c.total - 40; ++i)
            zero = zero && rest[i] == 0;
        EXPECT_TRUE(zero);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    EXPECT_EQ(AllocDibBlock(0, 5, 8), nullptr);
    EXPECT_EQ(AllocDibBlock(5, -1, 8), nullptr);
    // The rows alone need 300000 * 100000 = 30,000,000,000 bytes. A 32-bit SIZE_T fails the size
    // check; a 64-bit one leaves the refusal to GlobalAlloc.
    EXPECT_EQ(AllocDibBlock(100000, 100000, 24), nullptr);
}

TEST(DibBlocks, ColourCountsOfInfoAndCoreHeaders)
{
    // The used field applies to the 40-byte headers alone. The cases with 17 and 3 used colours
    // show it overriding the depth, at 4 bytes an entry: 68 and 12.
    struct Case {
        bool core;
        WORD bits;
        DWORD used;
        WORD count, bytes;
    } cases[] = {
        {false, 1, 0, 2, 8},     {false, 4, 0, 16, 64}, {false, 8, 0, 256, 1024}, {false, 24, 0, 0, 0},
        {false, 16, 0, 0, 0},    {false, 32, 0, 0, 0},  {false, 8, 17, 17, 68},   {false, 24, 3, 3, 12},
        {true, 1, 0, 2, 6},      {true, 4, 0, 16, 48},  {true, 8, 0, 256, 768},   {true, 24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.core ? "core " : "info ") << c.bits << " used " << c.used);
        if (c.core) {
            BITMAPCOREHEADER h{12, 3, 3, 1, c.bits};
            EXPECT_EQ(DibColorCount(&h), c.count);
            EXPECT_EQ(DibColorTableBytes(&h), c.bytes);
        } else {
            BITMAPINFOHEADER h{};
            h.biSize = 40;
            h.biBitCount = c.bits;
            h.biClrUsed = c.used;
            EXPECT_EQ(DibColorCount(&h), c.count);
            EXPECT_EQ(DibColorTableBytes(&h), c.bytes);
        }
    }
}

// Each thread has its own records: what a worker sets is not what the
// interface thread sees.
TEST(DrawingRecords, AreKeptPerThread)
{
    // Gives this thread's records values that differ from their initial ones, so the worker would
    // notice if they were shared.
    KeepDrawnBmp = 1;
    LastDibHeader[0] = 40;
    KeptBmpCopy = GlobalAlloc(GHND, 16);
    HGLOBAL mine = KeptBmpCopy;
    std::thread worker([] {
        EXPECT_EQ(KeepDrawnBmp, 0u);
        EXPECT_EQ(LastDibHeader[0], 0);
        EXPECT_EQ(KeptBmpCopy, nullptr);
        EXPECT_EQ(PreviewProgressCtrl, nullptr);
        KeepDrawnBmp = 0;
        LastDibHeader[0] = 12;
        KeptBmpCopy = GlobalAlloc(GHND, 8);
        // Frees the worker's own block; the checks after the join show that this thread's block
        // was left alone.
        FreeKeptBmpCopy();
        EXPECT_EQ(KeptBmpCopy, nullptr);
    });
    worker.join();
    EXPECT_EQ(KeepDrawnBmp, 1u);
    EXPECT_EQ(LastDibHeader[0], 40);
    EXPECT_EQ(KeptBmpCopy, mine);
    FreeKeptBmpCopy();
    EXPECT_EQ(KeptBmpCopy, nullptr);
    // A null record does not prove that the memory was released, so the old handle is tested as
    // well.
    EXPECT_FALSE(IsGlobalBlock(mine));
    // Later tests may run on this same thread and would otherwise find these values.
    KeepDrawnBmp = 0;
    LastDibHeader[0] = 0;
}

class ProgressReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override
    {
        // The bar is a local object of the test and is gone by now, so the pointer must not
        // outlive it.
        PreviewProgressCtrl = nullptr;
        FinishWindowTest();
    }
};

// On the bar's thread a report is sent at once; from a worker it is posted
// and arrives when the interface thread's queue is pumped.
TEST_F(ProgressReports, AreSentOnTheBarsThreadAndPostedFromOthers)
{
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, PROGRESS_CLASS, nullptr, WS_POPUP, CRect(0, 0, 200, 20), nullptr, 0));
    bar.SetRange32(0, 100);
    // No bar has been set yet, so this report must leave the position at 0.
    ReportPreviewProgress(25);
    EXPECT_EQ(bar.GetPos(), 0);
    PreviewProgressCtrl = &bar;
    ReportPreviewProgress(25);
    EXPECT_EQ(bar.GetPos(), 25);
    std::thread worker([&bar] {
        // The pointer is per thread: without this line the worker would have no bar and its
        // reports would be dropped.
        PreviewProgressCtrl = &bar;
        ReportPreviewProgress(60);
        ReportPreviewProgress(90);
    });
    worker.join();
    // Both reports have been made once the worker is joined, but the position stays at 25 until
    // this thread handles its messages.
    EXPECT_EQ(bar.GetPos(), 25);
    winui::test::PumpAll();
    // The posted 60 and 90 arrive in the order they were posted, so the last one remains.
    EXPECT_EQ(bar.GetPos(), 90);
    bar.DestroyWindow();
}
