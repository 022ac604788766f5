// A worker making 1,000 thumbnails of pictures of every drawn kind on a FAT
// image while this thread renders previews of the same records: every
// result is the one the picture gives alone (run under the sanitizers, and
// under ThreadSanitizer with the tsan preset).
#include "preview/ui/PreviewWnd.h"

#include "engine/StreamTestSupport.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/CameraRawTestSupport.h"
#include "preview/ui/PreviewWndTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

using namespace previewtest;

TEST(PreviewThreads, ThumbnailsOnAWorkerWhilePreviewsRenderHere)
{
    const std::string fixtures = FixtureDir();
    if (fixtures.empty() || RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "the fixture tools or mtools are missing";
    TempDir dir;
    {
        std::ofstream raw(dir.File("RAW.MRW"), std::ios::binary);
        raw << rawtest::MrwFile(64, 48, [](int r, int c) { return (unsigned)(700 + 11 * r + 3 * c); });
    }
    const char* names[] = {"JPG.JPG", "PNG8.PNG", "PNGGA.PNG", "TLZW.TIF", "TTILE.TIF", "GIF.GIF",
                           "BMP.BMP", "PCX.PCX",  "PSD.PSD",   "M1V.M1V",  "MPG.MPG",   "RAW.MRW"};
    std::string make = "set -e; cd '" + dir.Path() +
                       "'; export MTOOLS_SKIP_CHECK=1; mkfs.fat -C -F 16 v.img 16384 >/dev/null; mcopy -i v.img RAW.MRW";
    for (const char* name : names)
        if (std::string(name) != "RAW.MRW")
            make += std::string(" '") + fixtures + "/" + name + "'";
    ASSERT_EQ(RunTool(make + " ::/"), 0);

    ScopedPreviewServices services(MpegModuleBuilt());
    streamtest::DocumentOnImage image(dir, "v.img");
    ASSERT_TRUE(image.Ok());
    std::vector<CFileRecord> records;
    for (const char* name : names)
        for (const streamtest::WalkedFile& f : streamtest::WalkFiles(image.doc))
            if (f.path == name)
                records.push_back(f.record);
    ASSERT_EQ(records.size(), std::size(names));

    // What each gives alone.
    std::vector<int> alone;
    for (CFileRecord& record : records) {
        CPreviewWnd wnd;
        wnd.m_document = &image.doc;
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* made = nullptr;
        alone.push_back(wnd.RenderThumbnail(&record, nullptr, &dc, &made, 120, 120, nullptr));
        if (made) {
            made->DeleteObject();
            delete made;
        }
    }
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(alone[i], 1) << names[i];

    std::atomic<bool> done{false};
    std::atomic<int> differing{0}, made{0};
    std::thread worker([&] {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        for (int i = 0; i < 1000; ++i) {
            const size_t n = (size_t)i % records.size();
            CFileRecord copy = records[n];
            CPreviewWnd wnd;
            wnd.m_document = &image.doc;
            CBitmap* bitmap = nullptr;
            const int result = wnd.RenderThumbnail(&copy, nullptr, &dc, &bitmap, 120, 120, nullptr);
            if (result != alone[n] || (result && !bitmap))
                ++differing;
            if (bitmap) {
                ++made;
                bitmap->DeleteObject();
                delete bitmap;
            }
        }
        done = true;
    });
    int previews = 0, previewFailures = 0;
    CPreviewWnd window;
    window.m_document = &image.doc;
    while (!done || previews < (int)records.size()) {
        window.m_record = &records[(size_t)previews % records.size()];
        if (window.RenderForPreviewer() != 1 || !window.m_bitmap)
            ++previewFailures;
        ++previews;
    }
    worker.join();
    EXPECT_EQ(differing.load(), 0);
    EXPECT_EQ(made.load(), 1000);
    EXPECT_EQ(previewFailures, 0);
    EXPECT_GE(previews, (int)records.size());
}
