// The database page scan dialog: what a page scan sets shows in its
// controls, Cancel stops it with the cancel result, an engine code without
// a page scan ends it at once, and the Oracle scan over built blocks runs
// in the dialog to OK with its counters and times shown.
#include "scans/DbPageScanDlg.h"

#include "core/DiskVolume.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/test/DbTestBench.h"
#include "platform/win32/Threads.h"
#include "platform/winui/CommCtrl.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace orablk;

namespace {

std::string Text(HWND h, int id)
{
    char text[128] = {};
    GetDlgItemText(h, id, text, sizeof text);
    return text;
}

int Bar(HWND h)
{
    return (int)SendDlgItemMessage(h, IDC_DBSCAN_PROGRESS, PBM_GETPOS, 0, 0);
}

// A page scan of the test's own: each step is told by the test.
class CScriptedScanDlg : public CDbPageScanDlg {
public:
    std::function<int(CScriptedScanDlg&)> scan;
    int runs = 0;
    int RunPageScan() override
    {
        ++runs;
        return scan(*this);
    }
};

class DbPageScanDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        m_bench.Volume().m_clusterCount = 1024;
        m_bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
    }
    void TearDown() override { FinishWindowTest(); }
    void Prepare(CDbPageScanDlg& dialog, ULONGLONG first, ULONGLONG last)
    {
        dialog.m_doc = &m_bench.Doc();
        dialog.m_engine = &m_bench.Doc().m_engine;
        dialog.m_volume = &m_bench.Volume();
        dialog.m_firstCluster = first;
        dialog.m_lastCluster = last;
    }

    testdb::DbBench m_bench{1024};
};

} // namespace

TEST_F(DbPageScanDlgTest, TheControlsShowWhatTheScanSets)
{
    CScriptedScanDlg dialog;
    Prepare(dialog, 100, 300);
    std::string range, size, before1, before2;
    dialog.scan = [&](CScriptedScanDlg& d) {
        HWND h = d.m_hWnd;
        range = Text(h, IDC_DBSCAN_RANGE);
        size = Text(h, IDC_DBSCAN_VOLUME_SIZE);
        before1 = Text(h, IDC_DBSCAN_COUNT1);
        before2 = Text(h, IDC_DBSCAN_COUNT2);
        d.SetText(DB_SCAN_TEXT_HITS, "7");
        d.SetText(DB_SCAN_TEXT_OBJECTS, "3");
        d.SetText(DB_SCAN_TEXT_CLUSTER, "250");
        d.SetText(DB_SCAN_TEXT_ELAPSED, "0:00:04");
        d.SetText(DB_SCAN_TEXT_REMAINING, "0:00:02");
        d.SetProgress(75);
        EXPECT_EQ(Bar(h), 75) << "the bar moves at once";
        EXPECT_EQ(Text(h, IDC_DBSCAN_COUNT1), "0") << "texts wait for Refresh";
        d.Refresh();
        EXPECT_EQ(Text(h, IDC_DBSCAN_COUNT1), "7");
        EXPECT_EQ(Text(h, IDC_DBSCAN_COUNT2), "3");
        EXPECT_EQ(Text(h, IDC_DBSCAN_POSITION), "250");
        EXPECT_EQ(Text(h, IDC_DBSCAN_ELAPSED), "0:00:04");
        EXPECT_EQ(Text(h, IDC_DBSCAN_REMAINING), "0:00:02");
        // What is set after the last Refresh is shown at the end.
        d.SetText(DB_SCAN_TEXT_CLUSTER, "300");
        return IDOK;
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.runs, 1);
    EXPECT_EQ(range, "100 - 300");
    EXPECT_EQ(size, "1024(0M)");
    EXPECT_EQ(before1, "0");
    EXPECT_EQ(before2, "0");
    EXPECT_EQ(dialog.m_positionText, "300");
    EXPECT_EQ(dialog.m_countText1, "7");
}

TEST_F(DbPageScanDlgTest, CancelStopsTheScanWithTheCancelResult)
{
    CScriptedScanDlg dialog;
    Prepare(dialog, 0, 1000);
    int steps = 0;
    dialog.scan = [&](CScriptedScanDlg& d) {
        // Cancel arrives through the queue, like a click.
        ::PostMessage(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        for (; steps < 1000; ++steps) {
            d.Pump();
            if (d.IsCancelRequested())
                return IDCANCEL;
        }
        return IDOK;
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_LT(steps, 1000);
    EXPECT_EQ(dialog.m_cancelled, 1);
}

TEST_F(DbPageScanDlgTest, AnEngineWithoutAPageScanEndsAtOnce)
{
    Block b;
    b.objectId = 55;
    Row r;
    r.flag = 0x2C;
    r.values = {V("a")};
    b.rows = {r};
    Bytes block = Build(b);
    std::memcpy(&m_bench.Volume().m_data[77 * 512], block.data(), block.size());
    for (DWORD engine : {0u, (DWORD)DB_ENGINE_ACCESS, 99u}) {
        SCOPED_TRACE(engine);
        m_bench.Doc().m_dbEngine = engine;
        CScriptedScanDlg dialog;
        Prepare(dialog, 0, 1023);
        dialog.scan = [](CScriptedScanDlg&) { return IDOK; };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.runs, 0);
    }
    // The real scan with code 0 finds nothing over the block.
    m_bench.Doc().m_dbEngine = 0;
    CDbPageScanDlg real;
    Prepare(real, 0, 1023);
    EXPECT_EQ(real.DoModal(), IDCANCEL);
    EXPECT_EQ(GetDbNormalObjects().GetCount(), 0);
    m_bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
    CDbPageScanDlg oracle;
    Prepare(oracle, 0, 1023);
    EXPECT_EQ(oracle.DoModal(), IDOK) << "the same block is found by the Oracle scan";
    EXPECT_EQ(GetDbNormalObjects().GetCount(), 1);
    // No volume: nothing to run either.
    CScriptedScanDlg dialog;
    Prepare(dialog, 0, 1023);
    dialog.m_volume = nullptr;
    dialog.scan = [](CScriptedScanDlg&) { return IDOK; };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.runs, 0);
}

namespace {

// The dialog with the Oracle scan; one step waits past a second so the
// times show, and the window is grabbed once both counters are set.
class CWatchedScanDlg : public CDbPageScanDlg {
public:
    int pumps = 0;
    bool grabbed = false;
    std::string hits, objects, elapsed, remaining;
    void Pump() override
    {
        CDbPageScanDlg::Pump();
        if (++pumps == 1)
            Sleep(1100);
        if (!grabbed && m_countText2 == "2" && !m_elapsedText.IsEmpty()) {
            grabbed = true;
            Refresh();
            hits = Text(m_hWnd, IDC_DBSCAN_COUNT1);
            objects = Text(m_hWnd, IDC_DBSCAN_COUNT2);
            elapsed = Text(m_hWnd, IDC_DBSCAN_ELAPSED);
            remaining = Text(m_hWnd, IDC_DBSCAN_REMAINING);
            winui::test::Grab(m_hWnd, winui::test::GrabPath("dialog-270"));
        }
    }
};

} // namespace

TEST_F(DbPageScanDlgTest, TheOracleScanOverBuiltBlocksEndsWithOk)
{
    // Object 55 with two rows at sector 77 and one at 400; object 56 at 700.
    auto place = [&](uint32_t objectId, size_t rows, size_t sector) {
        Block b;
        b.objectId = objectId;
        Row r;
        r.flag = 0x2C;
        r.values = {V("a")};
        b.rows.assign(rows, r);
        Bytes block = Build(b);
        std::memcpy(&m_bench.Volume().m_data[sector * 512], block.data(), block.size());
    };
    place(55, 2, 77);
    place(55, 1, 400);
    place(56, 3, 700);
    CDbPageScanDialogs dialogs;
    dialogs.Install();
    CWatchedScanDlg dialog;
    Prepare(dialog, 0, 1023);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    dialogs.Remove();
    ASSERT_EQ(GetDbNormalObjects().GetCount(), 2);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->objectId, 55);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->rowCount, 3u);
    EXPECT_EQ(GetDbNormalObjects().GetAt(1)->objectId, 56);
    EXPECT_TRUE(dialog.grabbed);
    EXPECT_EQ(dialog.hits, "3") << "three blocks";
    EXPECT_EQ(dialog.objects, "2");
    EXPECT_EQ(dialog.elapsed.substr(0, 5), "0:00:");
    EXPECT_FALSE(dialog.remaining.empty());
    EXPECT_EQ(dialog.m_positionText, "1023");
}

TEST_F(DbPageScanDlgTest, TheDialogInterfaceRunsTheScanOverTheRequest)
{
    Block b;
    b.objectId = 55;
    Row r;
    r.flag = 0x2C;
    r.values = {V("a")};
    b.rows = {r, r};
    Bytes block = Build(b);
    std::memcpy(&m_bench.Volume().m_data[77 * 512], block.data(), block.size());
    CDbPageScanDialogs dialogs;
    dialogs.Install();
    DialogRequest request;
    request.document = &m_bench.Doc();
    request.engine = &m_bench.Doc().m_engine;
    request.volume = &m_bench.Volume();
    request.first = 0;
    request.last = 1023;
    EXPECT_EQ(RunModalDialog(CDbPageScanDlg::kTemplate, request), IDOK);
    ASSERT_EQ(GetDbNormalObjects().GetCount(), 1);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->rowCount, 2u);
    // A range beyond 32-bit clusters, another engine and other templates.
    request.last = 0x100000000ull;
    EXPECT_EQ(RunModalDialog(CDbPageScanDlg::kTemplate, request), IDCANCEL);
    request.last = 1023;
    m_bench.Doc().m_dbEngine = 0;
    EXPECT_EQ(RunModalDialog(CDbPageScanDlg::kTemplate, request), IDCANCEL);
    EXPECT_EQ(RunModalDialog(271, request), IDCANCEL);
    dialogs.Remove();
}
