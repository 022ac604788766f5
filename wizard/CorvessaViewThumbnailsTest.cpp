// Thumbnails of the list view over 1,000 BMPs made by ImageMagick on a FAT
// image: one thread makes them while the view scrolls, items 5 and 116 share
// a cache slot, a re-sort while the thread runs leaves both records alone,
// and closing the frame mid-run joins the thread.
#include "wizard/CorvessaView.h"

#include "filetypes/FileTypeRegistry.h"
#include "wizard/ThumbBitmapArray.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <QImage>

#include <chrono>
#include <string>
#include <thread>

namespace {

using viewtest::CorvessaViewFixture;

class CorvessaViewThumbnails : public CorvessaViewFixture {
protected:
    static constexpr int kPictures = 1000;
    // 1,000 BMPs in ::/pics (ten pictures of ImageMagick, each copied a hundred times).
    bool MakePictures()
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v convert >/dev/null") !=
            0)
            return false;
        return RunTool("cd '" + dir.File("src") +
                       "' && mkfs.fat -C -F 16 f.img 32768 >/dev/null && mkdir p && cd p && "
                       "for c in 0 1 2 3 4 5 6 7 8 9; do convert -size 64x48 xc:'#'${c}0${c}0f0 "
                       "-fill '#ff0000' -draw \"rectangle 0,0 $((c*6+5)),47\" -type TrueColor BMP3:b$c.bmp; done && "
                       "for i in $(seq 0 999); do ln b$((i % 10)).bmp $(printf 'p%04d.bmp' $i); done && rm b?.bmp && "
                       "cd .. && mmd -i f.img ::/pics && mcopy -i f.img p/* ::/pics/") == 0;
    }
    bool OpenPictures()
    {
        if (!Open())
            return false;
        for (int i = 0; i < records.GetCount(); ++i)
            if (records.GetAt(i)->IsDirectory() && strcmp(records.GetAt(i)->GetName(), "pics") == 0) {
                const ULONGLONG location = records.GetAt(i)->m_location;
                pictures.RemoveAll();
                doc.FillFolderList(location, pictures);
                doc.SetCurrentList(&pictures, 0);
                return pictures.GetCount() == kPictures;
            }
        return false;
    }
    // Draws the items around `item` and lets the thread's results in.
    void ShowItem(int item)
    {
        view->GetListCtrl().EnsureVisible(item, FALSE);
        view->UpdateWindow();
        ASSERT_TRUE(view->GetThumbnailWorker().WaitIdle(20000));
        winui::test::PumpAll();
    }
    CFileRecord* Record(int item) { return view->GetListItem(item); }
    CFileRecordList pictures;
};

TEST(ThumbnailContentTests, NamesAndLocations)
{
    struct Case {
        const char* name;
        const char* shortName;
        ULONGLONG location;
        bool folder;
        bool picture;
        bool movie;
    } cases[] = {
        {"a.jpg.txt", "AJPG~1.TXT", 5, false, false, false}, // the ".txt" exclusion wins
        {"photo.jpgx", "PHOTO~1.JPG", 5, false, true, false},
        {"photo.jpgx", "PHOTO~1.JPX", 0, false, false, false}, // no location: the 8.3 name decides
        {"PHOTO.BMP", "PHOTO.BMP", 0, false, true, false},      // the 8.3 name alone
        {"link.lnk.gif", "LINK~1.GIF", 9, false, true, false},  // 8.3 name without the exclusion
        {"clip.mpeg", "CLIP~1.MPE", 7, false, false, true},
        {"film.avi", "FILM.AVI", 7, false, false, true},
        {"page.htm.png", "PAGE~1.HTM", 7, false, false, false},
        {"pics.jpg", "PICS.JPG", 7, true, false, false},         // folders never
    };
    for (const Case& c : cases) {
        CFileRecord r;
        r.SetName(c.name);
        r.SetShortName(c.shortName);
        r.m_location = c.location;
        if (c.folder)
            r.m_attributes |= RECORD_ATTR_FOLDER;
        EXPECT_EQ(IsPictureRecord(&r), c.picture) << c.name << " " << c.shortName;
        EXPECT_EQ(IsMovieRecord(&r), c.movie) << c.name << " " << c.shortName;
    }
    EXPECT_EQ(CCorvessaView::ThumbSlotOf(5), 22);
    EXPECT_EQ(CCorvessaView::ThumbSlotOf(116), 22);
}

TEST_F(CorvessaViewThumbnails, OneThreadMakesThemWhileScrollingAndSlotsAreShared)
{
    if (!MakePictures())
        GTEST_SKIP() << "mtools or ImageMagick missing";
    ASSERT_TRUE(OpenPictures());
    ASSERT_TRUE(MakeFrame());
    frame->SendMessage(WM_COMMAND, VIEW_MODE_THUMBNAILS, 0);
    ASSERT_EQ(view->GetViewMode(), (UINT)VIEW_MODE_THUMBNAILS);
    EXPECT_EQ(view->GetThumbnailList().GetImageCount(), 128);
    HWND header = ::GetDlgItem(view->m_hWnd, 0);
    for (HWND child = ::GetWindow(view->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        header = child;
    if (header)
        EXPECT_FALSE(::IsWindowVisible(header)); // no column header in the thumbnail mode
    EXPECT_EQ(ThumbBitmaps().GetCount(), 128);

    // Scroll through the whole list in steps.
    for (int item = 0; item < kPictures; item += 97)
        ShowItem(item);
    ShowItem(kPictures - 1);
    EXPECT_EQ(view->GetThumbnailWorker().ThreadsStarted(), 1);
    EXPECT_EQ(view->GetThumbnailWorker().MostAtOnce(), 1);
    const int last = kPictures - 1;
    EXPECT_EQ(Record(last)->m_thumbState, -3);
    const int lastSlot = CCorvessaView::ThumbSlotOf(last);
    EXPECT_EQ(Record(last)->m_thumbSlot, lastSlot);
    ASSERT_NE(ThumbBitmaps().GetAt(lastSlot), nullptr);
    EXPECT_EQ(ThumbBitmaps().GetAt(lastSlot)->owner, Record(last));
    view->UpdateWindow();
    winui::test::Grab(frame->m_hWnd, winui::test::GrabPath("CorvessaView_Thumbnails"));

    // The thumbnail: 120 x 119, the 64 x 48 picture centred, white around it.
    HBITMAP made = ThumbBitmaps().GetAt(lastSlot)->bitmap;
    ASSERT_NE(made, nullptr);
    BITMAP info{};
    ASSERT_TRUE(::GetObject(made, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 120);
    EXPECT_EQ(info.bmHeight, 119);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, made);
    EXPECT_EQ(::GetPixel(dc, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc, 28 + 1, 36 + 1), RGB(255, 0, 0)); // the red band starts the picture
    ::SelectObject(dc, old);
    ::DeleteDC(dc);

    // Items 5 and 116 share slot 22: the later replaces the earlier, which
    // is made again when it is drawn.
    ShowItem(5);
    ASSERT_EQ(Record(5)->m_thumbState, -3);
    EXPECT_EQ(ThumbBitmaps().GetAt(22)->owner, Record(5));
    ShowItem(116);
    EXPECT_EQ(ThumbBitmaps().GetAt(22)->owner, Record(116));
    ShowItem(5);
    ShowItem(5);
    EXPECT_EQ(ThumbBitmaps().GetAt(22)->owner, Record(5));
    EXPECT_EQ(Record(5)->m_thumbState, -3);

    // Back to details: the report's icons again.
    frame->SendMessage(WM_COMMAND, VIEW_MODE_DETAILS, 0);
    EXPECT_EQ(view->GetStyle() & LVS_TYPEMASK, (DWORD)LVS_REPORT);
}

TEST_F(CorvessaViewThumbnails, ResortingWhileTheThreadRunsLeavesBothRecordsAlone)
{
    if (!MakePictures())
        GTEST_SKIP() << "mtools or ImageMagick missing";
    ASSERT_TRUE(OpenPictures());
    ASSERT_TRUE(MakeFrame());
    view->SetViewMode(VIEW_MODE_THUMBNAILS);
    // Jobs for items 0 to 3, then a re-sort (descending by name) before any result is taken.
    CFileRecord* first[4];
    for (int item = 0; item < 4; ++item) {
        first[item] = Record(item);
        int image = -1;
        ASSERT_TRUE(view->GetThumbnailImage(first[item], item, image));
        EXPECT_EQ(image, 0); // the BMP type image meanwhile
        EXPECT_EQ(first[item]->m_thumbPending, 1u);
    }
    ClickHeader(RECORD_COLUMN_NAME);
    ASSERT_NE(Record(0), first[0]);
    ASSERT_TRUE(view->GetThumbnailWorker().WaitIdle(20000));
    view->TakeThumbnails();
    for (int item = 0; item < 4; ++item) {
        EXPECT_EQ(first[item]->m_thumbState, -1) << item;
        EXPECT_EQ(first[item]->m_thumbPending, 0u) << item;
        EXPECT_EQ(Record(item)->m_thumbState, -1) << item;
        ASSERT_NE(ThumbBitmaps().GetAt(CCorvessaView::ThumbSlotOf(item)), nullptr);
        EXPECT_EQ(ThumbBitmaps().GetAt(CCorvessaView::ThumbSlotOf(item))->owner, nullptr) << item;
    }
    // Drawn again, they get their thumbnails.
    ShowItem(0);
    EXPECT_EQ(Record(0)->m_thumbState, -3);
}

TEST_F(CorvessaViewThumbnails, ClosingTheFrameMidRunJoinsTheThread)
{
    if (!MakePictures())
        GTEST_SKIP() << "mtools or ImageMagick missing";
    ASSERT_TRUE(OpenPictures());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(MakeFrame());
        view->SetViewMode(VIEW_MODE_THUMBNAILS);
        for (int item = 0; item < 60; ++item) {
            int image = -1;
            view->GetThumbnailImage(Record(item), item, image);
        }
        CloseFrame(); // joined here: ASan and the leak check watch it
    }
    // A damaged picture fails only its own thumbnail.
    ASSERT_TRUE(MakeFrame());
    view->SetViewMode(VIEW_MODE_THUMBNAILS);
    Record(0)->m_size = 30; // the file header only
    int image = -1;
    view->GetThumbnailImage(Record(0), 0, image);
    ASSERT_TRUE(view->GetThumbnailWorker().WaitIdle(20000));
    winui::test::PumpAll();
    EXPECT_EQ(Record(0)->m_thumbState, -2);
    view->GetThumbnailImage(Record(0), 0, image);
    EXPECT_EQ(image, 0);
    EXPECT_EQ(Record(0)->m_thumbPending, 0u);
}

} // namespace
