// The cluster range compare window of the list view's Tools menu over a
// FAT image made by mkfs.fat and patched with dd: its difference runs
// against cmp -l of the same clusters, the previous and next buttons, and
// runs that reach past the volume's last cluster.
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ScriptedPrompt.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using viewtest::CorvessaViewFixture;
using DiffRun = std::tuple<DWORD, DWORD, DWORD>;

class ClusterCompareWindow : public CorvessaViewFixture {
protected:
    static constexpr int kSectorsPerCluster = 4;
    static constexpr int kClusterBytes = kSectorsPerCluster * 512;

    void SetUp() override
    {
        CorvessaViewFixture::SetUp();
        if (RunTool("command -v mkfs.fat >/dev/null && command -v fsstat >/dev/null && command -v cmp >/dev/null") !=
            0)
            GTEST_SKIP() << "mkfs.fat, fsstat or cmp missing";
        ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 4 f.img 16384 >/dev/null"), 0);
        const std::string stat = CommandOutput("fsstat -f fat '" + Image() + "'");
        const size_t at = stat.find("Cluster Area: ");
        ASSERT_NE(at, std::string::npos) << stat;
        ASSERT_EQ(sscanf(stat.c_str() + at, "Cluster Area: %llu", &m_areaStart), 1);
    }
    std::string Image() { return dir.File("src") + "/f.img"; }
    unsigned long long ByteOf(unsigned cluster) { return (m_areaStart + (cluster - 2ull) * kSectorsPerCluster) * 512; }
    // Writes bytes (as printf's escapes) at an offset into a cluster.
    void Patch(unsigned cluster, unsigned offset, const std::string& escapes)
    {
        ASSERT_EQ(RunTool("printf '" + escapes + "' | dd of='" + Image() + "' bs=1 seek=" +
                          std::to_string(ByteOf(cluster) + offset) + " conv=notrunc status=none"),
                  0);
    }
    // The runs cmp -l finds between two runs of n clusters.
    std::vector<DiffRun> CmpRuns(unsigned a, unsigned b, unsigned n)
    {
        auto extract = [&](unsigned c, const char* name) {
            RunTool("dd if='" + Image() + "' of='" + dir.File(name) + "' bs=512 skip=" +
                    std::to_string(ByteOf(c) / 512) + " count=" + std::to_string(n * kSectorsPerCluster) +
                    " status=none");
        };
        extract(a, "a.bin");
        extract(b, "b.bin");
        std::istringstream lines(CommandOutput("cmp -l '" + dir.File("a.bin") + "' '" + dir.File("b.bin") + "'"));
        std::vector<DiffRun> runs;
        const DWORD size = n * kClusterBytes;
        DWORD start = 0;
        DWORD last = ~0u;
        bool red = false;
        unsigned long long position;
        std::string rest;
        while (lines >> position && std::getline(lines, rest)) {
            const DWORD p = (DWORD)position - 1;
            if (red && p != last + 1) {
                runs.emplace_back(start, last + 1, 0xFF);
                start = last + 1;
                red = false;
            }
            if (!red) {
                if (p > start || runs.empty()) {
                    if (p > 0)
                        runs.emplace_back(start, p, 0);
                }
                start = p;
                red = true;
            }
            last = p;
        }
        if (red) {
            runs.emplace_back(start, last + 1, 0xFF);
            start = last + 1;
        }
        runs.emplace_back(start, size, 0);
        return runs;
    }
    CClusterCompareDlg& Window() { return view->GetClusterCompareWindow(); }
    void Compare(unsigned a, unsigned b, unsigned n)
    {
        ::SetDlgItemText(Window().m_hWnd, CClusterCompareDlg::kStartA, std::to_string(a).c_str());
        ::SetDlgItemText(Window().m_hWnd, CClusterCompareDlg::kStartB, std::to_string(b).c_str());
        ::SetDlgItemText(Window().m_hWnd, CClusterCompareDlg::kCount, std::to_string(n).c_str());
        Window().SendMessage(WM_COMMAND, CClusterCompareDlg::kCompare, 0);
        winui::test::PumpAll();
    }
    std::vector<DiffRun> Runs()
    {
        std::vector<DiffRun> runs;
        for (const ClusterDifferenceRun& r : Window().m_differences)
            runs.emplace_back(r.first, r.end, r.color);
        return runs;
    }
    bool OpenWindow()
    {
        if (!Open() || !MakeFrame())
            return false;
        frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_COMPARE, 0);
        winui::test::PumpAll();
        return Window().IsCreated() && Window().IsWindowVisible();
    }
    void Press(int id)
    {
        Window().SendMessage(WM_COMMAND, id, 0);
        winui::test::PumpAll();
    }
    unsigned long long m_areaStart = 0;
};

TEST_F(ClusterCompareWindow, RunsMatchCmpOfTheSameClusters)
{
    Patch(300, 0, "\\252");
    Patch(500, 10, "abc");
    Patch(500, 2 * kClusterBytes + 7, "\\001");
    ASSERT_TRUE(OpenWindow());
    ScriptedPrompt prompt;

    struct Case {
        const char* name;
        unsigned a, b, n;
        std::vector<DiffRun> expected;
    };
    const DWORD ten = 10 * kClusterBytes;
    const std::vector<Case> cases = {
        {"equal runs", 100, 200, 10, {DiffRun{0, ten, 0}}},
        {"first byte only", 300, 400, 10, {DiffRun{0, 1, 0xFF}, DiffRun{1, ten, 0}}},
        {"inside and later", 500, 600, 10,
         {DiffRun{0, 10, 0}, DiffRun{10, 13, 0xFF}, DiffRun{13, 2 * kClusterBytes + 7, 0},
          DiffRun{2 * kClusterBytes + 7, 2 * kClusterBytes + 8, 0xFF}, DiffRun{2 * kClusterBytes + 8, ten, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compare(c.a, c.b, c.n);
        EXPECT_EQ(Runs(), c.expected);
        EXPECT_EQ(Runs(), CmpRuns(c.a, c.b, c.n)) << "cmp -l agrees";
        // Both panes carry the runs as marks, a later one winning at the shared byte.
        ASSERT_EQ(Window().m_paneA.m_marks.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(Window().m_paneA.m_marks[i].first, std::get<0>(c.expected[i]));
            EXPECT_EQ(Window().m_paneA.m_marks[i].last, std::get<1>(c.expected[i]));
            EXPECT_EQ(Window().m_paneB.m_marks[i].color, std::get<2>(c.expected[i]));
        }
        EXPECT_EQ(Window().m_paneA.GetDisplaySize(), (ULONGLONG)ten);
        EXPECT_EQ(Window().m_recordA.m_location, c.a);
        EXPECT_EQ(Window().m_recordB.m_location, c.b);
    }
    EXPECT_TRUE(prompt.Shown().empty());
    winui::test::Grab(Window().m_hWnd, winui::test::GrabPath("cluster-compare-313"));
    // The window fits the screen; the panes share its width.
    RECT window{}, client{}, paneB{};
    Window().GetWindowRect(&window);
    Window().GetClientRect(&client);
    EXPECT_LE(window.right - window.left, ::GetSystemMetrics(SM_CXSCREEN));
    Window().m_paneB.GetWindowRect(&paneB);
    ::MapWindowPoints(nullptr, Window().m_hWnd, (POINT*)&paneB, 2);
    EXPECT_EQ(paneB.right, client.right);
}

TEST_F(ClusterCompareWindow, NextAndPreviousStepThroughTheRuns)
{
    Patch(500, 10, "abc");
    Patch(500, 2 * kClusterBytes + 7, "\\001");
    ASSERT_TRUE(OpenWindow());
    ScriptedPrompt prompt;
    Compare(500, 600, 10);
    ASSERT_EQ(Runs().size(), 5u);
    CClusterCompareDlg& w = Window();
    const ULONGLONG later = 2 * kClusterBytes + 7;

    // The panes scroll on their own here; both move while 1435 is set.
    ::CheckDlgButton(w.m_hWnd, CClusterCompareDlg::kScrollTogether, BST_UNCHECKED);
    Press(CClusterCompareDlg::kScrollTogether);
    ::CheckDlgButton(w.m_hWnd, CClusterCompareDlg::kMoveBoth, BST_CHECKED);
    Press(CClusterCompareDlg::kNext);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), 10u);
    EXPECT_EQ(w.m_paneB.GetCaretByte(), 10u);
    Press(CClusterCompareDlg::kNext);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), 13u);
    Press(CClusterCompareDlg::kNext);
    Press(CClusterCompareDlg::kNext);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), later + 1) << "the last run";
    Press(CClusterCompareDlg::kNext);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), later + 1) << "Next on the last run stays";
    EXPECT_EQ(w.m_paneB.GetCaretByte(), later + 1);
    // Previous from inside a run goes to the start of the run before the
    // one whose end it reaches: from the last run to the black run at 13.
    Press(CClusterCompareDlg::kPrevious);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), 13u);
    Press(CClusterCompareDlg::kPrevious);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), 0u);
    EXPECT_EQ(w.m_paneB.GetCaretByte(), 0u);
    Press(CClusterCompareDlg::kNext);
    Press(CClusterCompareDlg::kNext);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), 13u);

    // With 1435 clear only the active pane moves: pane B after a click on it.
    ::CheckDlgButton(w.m_hWnd, CClusterCompareDlg::kMoveBoth, BST_UNCHECKED);
    EXPECT_EQ(w.OnPaneClicked(1), 1);
    EXPECT_EQ(w.OnPaneClicked(2), 0) << "other panes are refused";
    w.m_paneB.GoToByte(0);
    Press(CClusterCompareDlg::kNext);
    EXPECT_EQ(w.m_paneB.GetCaretByte(), 10u);
    EXPECT_EQ(w.m_paneA.GetCaretByte(), 13u) << "pane A stays";
    Press(CClusterCompareDlg::kPrevious);
    EXPECT_EQ(w.m_paneB.GetCaretByte(), 0u);
    Press(CClusterCompareDlg::kPrevious);
    EXPECT_EQ(w.m_paneB.GetCaretByte(), 0u) << "Previous on the first run stays";

    // Scrolling together and moving both: each caret lands on the run, far
    // enough for both panes to scroll.
    ::CheckDlgButton(w.m_hWnd, CClusterCompareDlg::kScrollTogether, BST_CHECKED);
    Press(CClusterCompareDlg::kScrollTogether);
    ::CheckDlgButton(w.m_hWnd, CClusterCompareDlg::kMoveBoth, BST_CHECKED);
    w.m_paneA.GoToByte(0);
    w.m_paneB.GoToByte(0);
    for (ULONGLONG target : {(ULONGLONG)10, (ULONGLONG)13, later, later + 1}) {
        Press(CClusterCompareDlg::kNext);
        EXPECT_EQ(w.m_paneA.GetCaretByte(), target);
        EXPECT_EQ(w.m_paneB.GetCaretByte(), target);
    }
    // Scrolling one pane alone moves the other to its top.
    ::CheckDlgButton(w.m_hWnd, CClusterCompareDlg::kMoveBoth, BST_UNCHECKED);
    w.m_paneA.GoToByte(0);
    EXPECT_EQ(w.m_paneA.m_topLine, 0u);
    EXPECT_EQ(w.m_paneB.GetCaretByte(), 0u) << "B followed A's scroll";
    EXPECT_EQ(w.OnPaneScrolled(5, 0), 0) << "other panes are refused";
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(ClusterCompareWindow, RunsPastTheLastClusterAreEmptyAndSaid)
{
    ASSERT_TRUE(OpenWindow());
    CDiskVolume* volume = doc.m_volume;
    const DWORD last = volume->GetLastClusterNumber();
    ScriptedPrompt prompt;
    prompt.Answer(IDOK);
    // Pane B starts 3 clusters before the end: 7 of its 10 clusters lie beyond.
    Compare(100, last - 2, 10);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51516u);
    EXPECT_NE(prompt.Shown()[0].text.find(std::to_string(last)), std::string::npos) << prompt.Shown()[0].text;
    EXPECT_NE(prompt.Shown()[0].text.find("2 "), std::string::npos) << "the first cluster number";
    std::vector<DWORD> expected = {last - 2, last - 1, last, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Window().m_clustersB, expected) << "clusters past the end are holes, never read";
    CEntryReader reader(volume);
    ASSERT_TRUE(Window().m_paneB.OpenReader(reader));
    BOOL ok = TRUE;
    EXPECT_NE(Window().m_paneB.MapToDiskSector(reader, 0, &ok), 0u);
    EXPECT_TRUE(ok);
    Window().m_paneB.MapToDiskSector(reader, 3 * kSectorsPerCluster, &ok);
    EXPECT_FALSE(ok) << "the fourth cluster has no place on the disk";
    Window().m_paneB.CloseReader(reader);
    // Both runs are zeros there: one black run.
    EXPECT_EQ(Runs(), (std::vector<DiffRun>{DiffRun{0, 10 * kClusterBytes, 0}}));

    // A start that wraps past 32 bits reads nothing either.
    prompt.Answer(IDOK);
    prompt.Answer(IDOK);
    Compare(4294967290u, 4294967290u, 10);
    EXPECT_EQ(Window().m_clustersA, std::vector<DWORD>(10, 0));
}

} // namespace
