// The sector-source stream over a pane in memory: whole-sector raw reads,
// the end limit after the wanted bytes, short reads and the progress bar.
#include "sectortools/ui/SectorSourceStream.h"

#include "core/MemoryVolumeForTest.h"
#include "engine/CorvessaDoc.h"
#include "platform/winui/test/TestHooks.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class SectorSourceStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        volume = std::make_unique<CMemoryVolume>(&engine, 64, 512);
        doc.m_volume = volume.get();
        pane.m_document = &doc;
        for (int i = 0; i < 4096; ++i)
            pane.data.push_back((BYTE)(i * 7 + i / 512));
    }
    void TearDown() override
    {
        FinishWindowTest();
        doc.m_volume = nullptr;
    }
    ~SectorSourceStreamTest() override { doc.m_volume = nullptr; }

    TestEngine engine;
    CCorvessaDoc doc;
    std::unique_ptr<CMemoryVolume> volume;
    CMemorySectorPane pane;
};

TEST_F(SectorSourceStreamTest, RawReadsTakeWholeSectorsAndReadByteEndsAfterTheWantedBytes)
{
    struct Case {
        const char* name;
        ULONGLONG startSector;
        ULONGLONG total;
        ULONGLONG startOffset;
    };
    const Case cases[] = {
        {"total 100 at offset 10", 0, 100, 10},
        {"across a sector end", 1, 700, 300},
        {"one byte", 3, 1, 511},
        {"nothing", 2, 0, 0},
    };
    for (const Case& c : cases) {
        CSectorSourceStream s(&pane);
        ASSERT_TRUE(s.IsReaderOpen());
        ASSERT_TRUE(s.Open());
        s.SetStartSector(c.startSector);
        s.BeginProgress("", c.total, c.startOffset);
        ASSERT_TRUE(s.Skip((LONGLONG)c.startOffset)) << c.name;
        std::string got;
        int end = 0;
        try {
            for (int i = 0; i < 5000; ++i)
                got += (char)s.ReadByte();
        } catch (int e) {
            end = e;
        }
        EXPECT_EQ(end, BYTESTREAM_END_OF_DATA) << c.name;
        const size_t from = (size_t)(c.startSector * 512 + c.startOffset);
        EXPECT_EQ(got, std::string((const char*)pane.data.data() + from, (size_t)c.total)) << c.name;
    }
    // 1,000 raw bytes asked: one sector read, 512 given.
    CSectorSourceStream s(&pane);
    std::vector<BYTE> buffer(1000);
    s.SetStartSector(2);
    EXPECT_EQ(s.ReadRaw(buffer.data(), 1000), 512u);
    EXPECT_EQ(s.GetLastReadSector(), 2u);
    EXPECT_EQ(memcmp(buffer.data(), pane.data.data() + 1024, 512), 0);
    EXPECT_EQ(s.ReadRaw(buffer.data(), 1000), 512u);
    EXPECT_EQ(s.GetLastReadSector(), 3u);
    EXPECT_EQ(s.ReadRaw(buffer.data(), 100), 0u);
}

TEST_F(SectorSourceStreamTest, AShortReadNeverShiftsTheBytesThatFollow)
{
    // Sector 3 cannot be read: the stream ends there instead of handing out
    // sector 4's bytes in its place.
    pane.failing = {3};
    CSectorSourceStream s(&pane);
    ASSERT_TRUE(s.Open());
    s.SetStartSector(0);
    s.BeginProgress("", 4096, 0);
    std::vector<BYTE> all(4096);
    EXPECT_EQ(s.Read(all.data(), all.size()), 3u * 512);
    EXPECT_EQ(memcmp(all.data(), pane.data.data(), 3 * 512), 0);
}

TEST_F(SectorSourceStreamTest, ProgressBarAndANoReaderPane)
{
    CSectorSourceStream s(&pane);
    s.BeginProgress("C:\\out\\sel.bin", 1000, 0);
    ASSERT_NE(s.GetProgressDialog().m_hWnd, nullptr);
    CProgressCtrl& bar = s.GetProgressDialog().m_progress;
    s.ShowProgress(500);
    EXPECT_EQ(bar.GetPos(), 50);
    s.ShowProgress(5000);
    EXPECT_EQ(bar.GetPos(), 100);
    // A total of 0 shows the copy as done instead of dividing by it.
    s.SetTotal(0);
    s.ShowProgress(0);
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(s.PumpProgress(), 0);

    class NoReader : public CMemorySectorPane {
    public:
        int OpenReader(CEntryReader&) override { return 0; }
    } closed;
    closed.m_document = &doc;
    CSectorSourceStream none(&closed);
    BYTE buffer[512];
    EXPECT_EQ(none.ReadRaw(buffer, 512), 0u);
}

TEST_F(SectorSourceStreamTest, PumpingDropsOnlyInputForOtherWindows)
{
    CSectorSourceStream s(&pane);
    s.BeginProgress("", 10, 0);
    // A posted command and a paint-like message of another window still run;
    // its mouse click does not.
    struct Counter : CWnd {
        int clicks = 0, commands = 0;
        LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override
        {
            if (message == WM_LBUTTONDOWN)
                ++clicks;
            if (message == WM_USER + 5)
                ++commands;
            return CWnd::WindowProc(message, w, l);
        }
    } other;
    ASSERT_TRUE(other.CreateEx(0, AfxRegisterWndClass(0), "other", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    ::PostMessage(other.m_hWnd, WM_LBUTTONDOWN, 0, 0);
    ::PostMessage(other.m_hWnd, WM_USER + 5, 0, 0);
    ::PostMessage(nullptr, WM_QUIT, 3, 0);
    for (int i = 0; i < 10; ++i)
        s.PumpProgress();
    EXPECT_EQ(other.clicks, 0);
    EXPECT_EQ(other.commands, 1);
    // The quit request is still there for the application's loop.
    MSG msg;
    bool quit = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        quit = quit || msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
    other.DestroyWindow();
}

} // namespace
