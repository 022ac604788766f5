#include "html/HtmlImageCache.h"

#include "html/HtmlDocument.h"
#include "html/HtmlImage.h"
#include "html/HtmlTestHost.h"

#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

class HtmlImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { winui::test::EnsureApplication(); }

    // A picture made by ImageMagick.
    std::string Picture(const std::string& name, const std::string& geometry)
    {
        std::string path = m_dir.File(name);
        EXPECT_EQ(RunTool("convert -size " + geometry + " xc:red " + path), 0);
        return ReadHostFile(path);
    }

    // Pumps the UI thread until the host has n reports (bounded).
    static bool PumpUntilReports(htmltest::RecordingHost& host, size_t n)
    {
        for (int i = 0; i < 2000 && host.Reports().size() < n; ++i) {
            winui::test::PumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        winui::test::PumpAll();
        return host.Reports().size() >= n;
    }

    static std::vector<CHtmlElement*> Images(CHtmlDocument& doc)
    {
        std::vector<CHtmlElement*> out;
        for (int i = 0; i < doc.GetElementCount(); ++i)
            if (doc.GetElements()[i]->m_kind == HTML_ELEMENT_IMAGE)
                out.push_back(doc.GetElements()[i]);
        return out;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(HtmlImageCacheTest, ThirtyPicturesNeverFetchMoreThanElevenAtOnce)
{
    htmltest::RecordingHost host;
    host.gateClosed = true;
    auto doc = std::make_unique<CHtmlDocument>(&host, 0);
    std::string page;
    for (int i = 0; i < 30; ++i)
        page += "<img src=p" + std::to_string(i) + ".gif>";
    doc->LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "http://host/");
    ASSERT_TRUE(host.WaitRunning(11));
    // Give a twelfth loader the chance it must not get.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.Fetched().size(), 11u);
    EXPECT_EQ(host.Running(), 11);
    // While held, a picture is not ready without waiting.
    EXPECT_EQ(doc->GetImageCache()->GetImage(0)->Decode(0), 0);

    // One of the eleven reports: the twelfth starts.
    host.ReleaseOne();
    ASSERT_TRUE(host.WaitFetched(12));
    ASSERT_TRUE(PumpUntilReports(host, 1));
    EXPECT_EQ(host.Reports()[0], std::make_pair(1, 30));

    host.OpenGate();
    ASSERT_TRUE(PumpUntilReports(host, 30));
    EXPECT_EQ(host.Reports().back(), std::make_pair(30, 30));
    EXPECT_EQ(host.Fetched().size(), 30u);
    EXPECT_LE(host.MaxRunning(), kHtmlImageLoaders);
    // A failed fetch shows the placeholder.
    CHtmlImage* first = doc->GetImageCache()->GetImage(0);
    EXPECT_EQ(first->Decode(0), 1);
    EXPECT_EQ(first->GetWidth(), 60);
    EXPECT_EQ(first->GetHeight(), 40);
}

TEST_F(HtmlImageCacheTest, InlineAndBackgroundUsesOfOneUrlAreTwoEntries)
{
    htmltest::RecordingHost host;
    CHtmlDocument doc(&host, 0);
    doc.LoadHtml("<body background=a.gif bgcolor=#102030><img src=a.gif><img src=a.gif>"
                 "<table background=a.gif><tr><td>x</table>",
                 "MS UI Gothic", 15, 0, "http://host/dir/p.htm");
    EXPECT_EQ(doc.GetImageCache()->GetCount(), 2);
    EXPECT_EQ(doc.GetPageBackImage(), 0);
    EXPECT_EQ(doc.GetPageBackColor(), 0x302010);
    EXPECT_TRUE(doc.GetImageCache()->GetImage(0)->IsBackground());
    EXPECT_FALSE(doc.GetImageCache()->GetImage(1)->IsBackground());
    ASSERT_TRUE(PumpUntilReports(host, 2));
    auto fetched = host.Fetched();
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0], "http://host/dir/a.gif");
    EXPECT_EQ(fetched[1], "http://host/dir/a.gif");
}

TEST_F(HtmlImageCacheTest, PicturesDecodeFitAndComeBackWithoutANewFetch)
{
    htmltest::RecordingHost host;
    host.bytes["http://host/wide.gif"] = Picture("wide.gif", "200x100");
    host.bytes["http://host/wide.bmp"] = Picture("wide.bmp", "200x100");
    host.bytes["http://host/p.png"] = Picture("p.png", "30x30");
    CHtmlDocument doc(&host, 0);
    doc.LoadHtml("<img src=wide.gif width=50><img src=wide.bmp><img src=p.png><img src=wide.gif height=20>",
                 "MS UI Gothic", 15, 0, "http://host/");
    auto images = Images(doc);
    ASSERT_EQ(images.size(), 4u);
    for (CHtmlElement* e : images)
        e->LoadImage(doc.GetImageCache(), 1);
    EXPECT_EQ(images[0]->m_width, 50);
    EXPECT_EQ(images[0]->m_height, 25);
    EXPECT_EQ(images[1]->m_width, 200);
    EXPECT_EQ(images[1]->m_height, 100);
    // PNG is not read: the placeholder.
    EXPECT_EQ(images[2]->m_width, 60);
    EXPECT_EQ(images[2]->m_height, 40);
    EXPECT_EQ(images[3]->m_width, 40);
    EXPECT_EQ(images[3]->m_height, 20);
    CHtmlImageCache* cache = doc.GetImageCache();
    EXPECT_EQ(cache->GetCount(), 3);
    CHtmlImage* png = cache->GetImage(images[2]->m_image);
    EXPECT_TRUE(png->HasBitmap());
    ASSERT_TRUE(PumpUntilReports(host, 3));
    EXPECT_EQ(host.Fetched().size(), 3u);

    // The next page frees the bitmaps; the same picture decodes again from
    // the bytes kept.
    doc.LoadHtml("<p>next<img src=wide.gif>", "MS UI Gothic", 15, 0, "http://host/");
    EXPECT_FALSE(cache->GetImage(0)->HasBitmap());
    auto again = Images(doc);
    ASSERT_EQ(again.size(), 1u);
    again[0]->LoadImage(cache, 0);
    EXPECT_EQ(again[0]->m_width, 200);
    EXPECT_EQ(again[0]->m_height, 100);
    EXPECT_EQ(host.Fetched().size(), 3u);
    EXPECT_EQ(cache->GetCount(), 3);
}

TEST_F(HtmlImageCacheTest, DeletingTheDocumentEndsAHeldFetchWithinTheBound)
{
    htmltest::RecordingHost host;
    host.gateClosed = true;
    auto doc = std::make_unique<CHtmlDocument>(&host, 0);
    std::string page;
    for (int i = 0; i < 20; ++i)
        page += "<img src=slow" + std::to_string(i) + ".gif>";
    doc->LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "http://host/");
    ASSERT_TRUE(host.WaitRunning(11));
    auto start = std::chrono::steady_clock::now();
    doc.reset();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The held fetches see the cancel flag; the queued nine never start.
    EXPECT_LT(elapsed.count(), 1000);
    EXPECT_EQ(host.Fetched().size(), 11u);
    EXPECT_EQ(host.Running(), 0);
    // Reports posted for a deleted document reach nobody.
    winui::test::PumpAll();
}

TEST_F(HtmlImageCacheTest, FitSizeCompletesTheRequestedSize)
{
    struct Case {
        int w, h, wantW, wantH;
    };
    const Case cases[] = {{50, 0, 50, 25}, {0, 50, 100, 50}, {0, 0, 200, 100}, {30, 30, 30, 30}};
    htmltest::RecordingHost host;
    host.bytes["http://host/w.gif"] = Picture("w.gif", "200x100");
    CHtmlImageCache cache(&host);
    int index = cache.AddImage("http://host/w.gif", 0);
    CHtmlImage* image = cache.GetImage(index);
    ASSERT_EQ(image->Decode(1), 1);
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        image->FitSize(&w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
    EXPECT_EQ(cache.GetImage(5), nullptr);
    EXPECT_EQ(cache.GetImage(-1), nullptr);
}
