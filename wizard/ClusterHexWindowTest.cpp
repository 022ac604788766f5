// The cluster hex window of the list view over a FAT image made by mkfs.fat
// and an ext2 image made by mke2fs -d: its range texts, the cluster and
// sector edits in both radixes against fsstat's and debugfs's numbers, the
// spin, and the drag of the cluster number to a drop target while a FAT
// map window of the view is open.
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "platform/afx/ui/OleDropTarget.h"
#include "resources/resource.h"
#include "sectortools/ui/ClusterValueSource.h"
#include "sectortools/ui/SectorSearchDlg.h"
#include "sectortools/ui/ViewModeCombo.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ScriptedPrompt.h"
#include "unixfs/UnixVolume.h"
#include "wizard/test/CorvessaViewFixture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using viewtest::CorvessaViewFixture;

// A window that takes "Cluster Value" drops and keeps the bytes and the value.
class CValueDropTarget : public COleDropTarget {
public:
    std::string bytes;
    DWORD value = 0;
    int drops = 0;
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override
    {
        return data->IsDataAvailable(CClusterValueSource::GetFormat()) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override
    {
        return OnDragEnter(wnd, data, keys, point);
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override
    {
        ++drops;
        HGLOBAL block = data->GetGlobalData(CClusterValueSource::GetFormat());
        if (block) {
            bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return CClusterValueSource::ReadValue(data, value);
    }
};

// "Label: A - B" of fsstat's output.
bool RangeOf(const std::string& text, const std::string& label, unsigned long long& a, unsigned long long& b)
{
    const size_t at = text.find(label + ": ");
    return at != std::string::npos && sscanf(text.c_str() + at + label.size() + 2, "%llu - %llu", &a, &b) == 2;
}

class ClusterHexWindow : public CorvessaViewFixture {
protected:
    void TearDown() override
    {
        AfxSetDragDropHookForTest(nullptr);
        CorvessaViewFixture::TearDown();
    }
    CClusterHexDlg& Window() { return view->GetClusterHexView(); }
    std::string Text(int id)
    {
        char text[128] = {};
        ::GetDlgItemText(Window().m_hWnd, id, text, sizeof text);
        return text;
    }
    // Types text into an edit and presses Enter there.
    void Enter(int id, const char* text)
    {
        ::SetDlgItemText(Window().m_hWnd, id, text);
        ::SetFocus(::GetDlgItem(Window().m_hWnd, id));
        Window().SendMessage(WM_COMMAND, IDOK, 0);
        winui::test::PumpAll();
    }
    void SetHex(bool on)
    {
        ::CheckDlgButton(Window().m_hWnd, CClusterHexDlg::kHexNumbers, on ? BST_CHECKED : BST_UNCHECKED);
        Window().SendMessage(WM_COMMAND, MAKEWPARAM(CClusterHexDlg::kHexNumbers, BN_CLICKED),
                             (LPARAM)::GetDlgItem(Window().m_hWnd, CClusterHexDlg::kHexNumbers));
    }
    // The left button pressed and released in the middle of the drag area.
    void PressDragArea()
    {
        HWND area = ::GetDlgItem(Window().m_hWnd, CClusterHexDlg::kDragArea);
        RECT r;
        ::GetClientRect(area, &r);
        winui::test::MouseDown(area, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
        winui::test::MouseUp(area, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    bool OpenExt2()
    {
        RegisterUnixVolumes();
        if (!doc.OnNewDocument())
            return false;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE))
            return false;
        doc.m_volume = v;
        records.RemoveAll();
        doc.FillFolderList(doc.m_volume->m_rootLocation, records);
        doc.SetCurrentList(&records, 0);
        return true;
    }
    std::string Image() { return dir.File("src") + "/f.img"; }
};

TEST_F(ClusterHexWindow, FatNumbersFollowFsstatInBothRadixes)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v fsstat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat or fsstat missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 4 f.img 16384 >/dev/null"), 0);
    const std::string stat = CommandOutput("fsstat -f fat '" + Image() + "'");
    unsigned long long areaFirst = 0, areaLast = 0, firstCluster = 0, lastCluster = 0, dataFirst = 0, imageLast = 0;
    ASSERT_TRUE(RangeOf(stat, "Cluster Area", areaFirst, areaLast)) << stat;
    ASSERT_TRUE(RangeOf(stat, "Total Cluster Range", firstCluster, lastCluster)) << stat;
    ASSERT_TRUE(RangeOf(stat, "Total Range", dataFirst, imageLast)) << stat;
    const unsigned long long perCluster = 4;
    auto sectorOf = [&](unsigned long long c) { return areaFirst + (c - firstCluster) * perCluster; };

    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    ASSERT_TRUE(Window().IsCreated());
    EXPECT_TRUE(Window().IsWindowVisible());
    EXPECT_EQ(Text(1119), "(" + std::to_string(firstCluster) + " ~ " + std::to_string(lastCluster) + ")");
    EXPECT_EQ(Text(1122), "(0 ~ " + std::to_string(imageLast) + ")");
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(Window().m_hWnd, CClusterHexDlg::kEditable)));

    // Decimal: a cluster goes to fsstat's sector; "0x" reads hexadecimal always.
    struct Case {
        bool hex;
        const char* typed;
        unsigned long long cluster;
    };
    const Case cases[] = {{false, "258", 258}, {false, "0x1f", 31}, {true, "1f", 31}, {true, "31", 49},
                          {true, "0x1F", 31}, {false, "40", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetHex(c.hex);
        Enter(CClusterHexDlg::kClusterEdit, c.typed);
        EXPECT_EQ(Window().m_pane.GetCaretCluster(), c.cluster);
        EXPECT_EQ(Window().m_pane.GetCaretSector(), sectorOf(c.cluster));
        char expected[32];
        snprintf(expected, sizeof expected, c.hex ? "%llx" : "%llu", sectorOf(c.cluster));
        EXPECT_EQ(Text(CClusterHexDlg::kSectorEdit), expected);
    }
    EXPECT_TRUE(prompt.Shown().empty());

    // The range texts follow the radix.
    SetHex(true);
    char range[64];
    snprintf(range, sizeof range, "(%llx ~ %llx)", firstCluster, lastCluster);
    EXPECT_EQ(Text(1119), range);
    snprintf(range, sizeof range, "(0 ~ %llx)", imageLast);
    EXPECT_EQ(Text(1122), range);
    winui::test::Grab(Window().m_hWnd, winui::test::GrabPath("cluster-hex-227"));

    // Without hexadecimal numbers "1f" is no number (51736, read as 0,
    // which is outside the range: 51250) and the edit shows the caret's cluster again.
    SetHex(false);
    prompt.Answer(IDOK);
    prompt.Answer(IDOK);
    Enter(CClusterHexDlg::kClusterEdit, "1f");
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51736u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51250u);
    EXPECT_EQ(Window().m_pane.GetCaretCluster(), 40u) << "the pane stays";
    EXPECT_EQ(Text(CClusterHexDlg::kClusterEdit), "40");

    // Outside the range: the cluster past the last and the sector at the count.
    prompt.Clear();
    prompt.Answer(IDOK);
    prompt.Answer(IDOK);
    Enter(CClusterHexDlg::kClusterEdit, std::to_string(lastCluster + 1).c_str());
    Enter(CClusterHexDlg::kSectorEdit, std::to_string(imageLast + 1).c_str());
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51250u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51250u);
    EXPECT_EQ(Text(CClusterHexDlg::kSectorEdit), std::to_string(sectorOf(40)));

    // A sector inside: the cluster edit shows its cluster.
    Enter(CClusterHexDlg::kSectorEdit, std::to_string(sectorOf(300) + 2).c_str());
    EXPECT_EQ(Window().m_pane.GetCaretSector(), sectorOf(300) + 2);
    EXPECT_EQ(Text(CClusterHexDlg::kClusterEdit), "300");

    // The spin moves the pane one cluster.
    HWND spin = ::GetDlgItem(Window().m_hWnd, CClusterHexDlg::kSpin);
    RECT r;
    ::GetClientRect(spin, &r);
    winui::test::Click(spin, r.right / 2, 2);
    winui::test::PumpAll();
    EXPECT_EQ(Window().m_pane.GetCaretCluster(), 301u);
    EXPECT_EQ(Window().m_pane.GetCaretSector(), sectorOf(301));

    // The sector editor's refresh of the cluster view clears its selection.
    ULONGLONG first = 0, last = 0;
    Window().m_pane.SetSelection(Window().m_pane.GetCaretNibble(), Window().m_pane.GetCaretNibble() + 20, 0);
    EXPECT_TRUE(Window().m_pane.GetSelection(first, last));
    view->RefreshClusterView();
    EXPECT_FALSE(Window().m_pane.GetSelection(first, last));

    // A volume whose disk sector count is 0 shows 0 as the sector bound.
    doc.m_volume->m_deviceSectors = 0;
    Window().UpdateRangeTexts();
    EXPECT_EQ(Text(1122), "(0 ~ 0)");
}

TEST_F(ClusterHexWindow, DragOfClusterGivesItsFourBytesOnlyWhileAFatMapIsOpen)
{
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null"), 0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    ASSERT_TRUE(Window().IsCreated());

    CWnd targetWindow;
    ASSERT_TRUE(targetWindow.CreateEx(0, AfxRegisterWndClass(0), "map", WS_OVERLAPPED, CRect(0, 0, 80, 80), nullptr, 0));
    CValueDropTarget target;
    ASSERT_TRUE(target.Register(&targetWindow));
    int drags = 0;
    DWORD allowed = 0;
    AfxSetDragDropHookForTest([&](COleDataSource& source, DWORD ok) {
        ++drags;
        allowed = ok;
        return AfxDeliverDrop(targetWindow.m_hWnd, POINT{10, 10}, source, MK_LBUTTON, ok);
    });
    Enter(CClusterHexDlg::kClusterEdit, "258");
    ASSERT_EQ(Window().m_pane.GetCaretCluster(), 258u);

    // Both flags clear: no drag.
    PressDragArea();
    EXPECT_EQ(drags, 0);

    struct Case {
        int fileMap, diskMap;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.fileMap ? "file map open" : "volume map open");
        view->m_fileFatMapOpen = c.fileMap;
        view->m_diskFatMapOpen = c.diskMap;
        target.bytes.clear();
        const int before = drags;
        PressDragArea();
        EXPECT_EQ(drags, before + 1);
        EXPECT_EQ(allowed, (DWORD)DROPEFFECT_COPY) << "copy only";
        EXPECT_EQ(target.bytes, std::string("\x02\x01\x00\x00", 4));
        EXPECT_EQ(target.value, 258u);
    }

    // A press outside the drag area starts none.
    const int before = drags;
    HWND edit = ::GetDlgItem(Window().m_hWnd, CClusterHexDlg::kClusterRange);
    winui::test::MouseDown(edit, 2, 2);
    winui::test::PumpAll();
    winui::test::MouseUp(edit, 2, 2);
    winui::test::PumpAll();
    EXPECT_EQ(drags, before);
    // A text that is no number drags 0 after 51736.
    ::SetDlgItemText(Window().m_hWnd, CClusterHexDlg::kClusterEdit, "zz");
    prompt.Answer(IDOK);
    PressDragArea();
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51736u);
    EXPECT_EQ(target.bytes, std::string("\x00\x00\x00\x00", 4));
    view->m_fileFatMapOpen = view->m_diskFatMapOpen = 0;
    target.Revoke();
    targetWindow.DestroyWindow();
}

TEST_F(ClusterHexWindow, OneSearchDialogAndTheTextModeBoxes)
{
    if (RunTool("command -v mkfs.fat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null"), 0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    CClusterHexDlg& w = Window();

    // The search button twice gives one search dialog; its closing notice deletes it.
    w.SendMessage(WM_COMMAND, CClusterHexDlg::kSearch, 0);
    CSectorSearchDlg* search = w.m_search;
    ASSERT_NE(search, nullptr);
    w.SendMessage(WM_COMMAND, CClusterHexDlg::kSearch, 0);
    EXPECT_EQ(w.m_search, search);
    EXPECT_EQ(search->m_host, static_cast<ISectorPaneHost*>(&w));
    w.SendMessage(WM_SECTOR_TOOL_CLOSED, 2, 0);
    EXPECT_EQ(w.m_search, nullptr);
    // The view's source change hides the window and closes its search.
    w.SendMessage(WM_COMMAND, CClusterHexDlg::kSearch, 0);
    ASSERT_NE(w.m_search, nullptr);
    w.GoToCluster(500);
    ASSERT_EQ(w.m_pane.GetCaretCluster(), 500u);
    view->HideToolWindows();
    EXPECT_EQ(w.m_search, nullptr);
    EXPECT_FALSE(w.IsWindowVisible());
    EXPECT_EQ(w.m_pane.GetCaretByte(), 0u) << "the pane was reset";
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    EXPECT_TRUE(w.IsWindowVisible());

    // The code-page box is enabled for the third text mode only.
    HWND modes = ::GetDlgItem(w.m_hWnd, CClusterHexDlg::kViewMode);
    HWND pages = ::GetDlgItem(w.m_hWnd, CClusterHexDlg::kCodePage);
    EXPECT_EQ(::SendMessage(modes, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessage(pages, CB_GETCOUNT, 0, 0), 14);
    for (int index : {2, 0, 1, 2}) {
        SCOPED_TRACE(index);
        ::SendMessage(modes, CB_SETCURSEL, index, 0);
        w.SendMessage(WM_COMMAND, MAKEWPARAM(CClusterHexDlg::kViewMode, CBN_SELCHANGE), (LPARAM)modes);
        EXPECT_EQ(::IsWindowEnabled(pages) != 0, index == 2);
        EXPECT_EQ(w.m_pane.m_textMode, g_sectorTextModes[index]);
    }
    ::SendMessage(pages, CB_SETCURSEL, 3, 0);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(CClusterHexDlg::kCodePage, CBN_SELCHANGE), (LPARAM)pages);
    EXPECT_EQ(w.m_pane.m_codePage, SectorCodePageOfRow(3));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(ClusterHexWindow, TypedBytesReachTheImageOnlyAfterYes)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v cmp >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat or cmp missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && cp f.img orig.img"),
              0);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    Enter(CClusterHexDlg::kClusterEdit, "300");
    CDiskSectorEditWnd& pane = Window().m_pane;
    const ULONGLONG offset = pane.GetCaretByte() + 5;
    auto typeQ = [&] {
        pane.m_caretColumn = 0;
        pane.GoToByte(offset);
        winui::test::Type(Window().m_keyEdit.m_hWnd, "Q");
        winui::test::PumpAll();
    };
    auto differences = [&] {
        return CommandOutput("cmp -l '" + dir.File("src") + "/orig.img' '" + Image() + "'");
    };
    // Read-only until 1447 is checked.
    typeQ();
    EXPECT_TRUE(pane.m_undo.empty());
    ::CheckDlgButton(Window().m_hWnd, CClusterHexDlg::kEditable, BST_CHECKED);
    Window().SendMessage(WM_COMMAND, MAKEWPARAM(CClusterHexDlg::kEditable, BN_CLICKED),
                         (LPARAM)::GetDlgItem(Window().m_hWnd, CClusterHexDlg::kEditable));
    typeQ();
    ASSERT_EQ(pane.m_undo.size(), 1u);

    prompt.Answer(IDNO);
    Window().SendMessage(WM_COMMAND, CClusterHexDlg::kWriteBack, 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51725u);
    EXPECT_EQ(differences(), "") << "No writes nothing";

    prompt.Answer(IDYES);
    Window().SendMessage(WM_COMMAND, CClusterHexDlg::kWriteBack, 0);
    // cmp -l: the 1-based offset, the old and the new byte in octal; one line.
    const std::string changed = differences();
    unsigned long long at = 0;
    int from = -1, to = -1, used = 0;
    ASSERT_EQ(sscanf(changed.c_str(), "%llu %o %o %n", &at, &from, &to, &used), 3) << changed;
    EXPECT_EQ(at, offset + 1);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 'Q');
    EXPECT_EQ((size_t)used, changed.size()) << changed;
    EXPECT_EQ(pane.HasUnwrittenEdits(), 0);
}

TEST_F(ClusterHexWindow, Ext2ClustersAreDebugfsBlocks)
{
    if (RunTool("command -v mke2fs >/dev/null && command -v debugfs >/dev/null") != 0)
        GTEST_SKIP() << "e2fsprogs missing";
    ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkdir -p tree && head -c 5000 /dev/urandom > tree/a.bin && "
                      "printf 'second file' > tree/b.txt && "
                      "mke2fs -q -F -t ext2 -b 2048 -d tree f.img 8192 >/dev/null"),
              0);
    ASSERT_TRUE(OpenExt2());
    ASSERT_TRUE(MakeFrame());
    ScriptedPrompt prompt;
    frame->SendMessage(WM_COMMAND, ID_LIST_CLUSTER_HEX, 0);
    winui::test::PumpAll();
    ASSERT_TRUE(Window().IsCreated());
    CDiskVolume* volume = doc.m_volume;
    EXPECT_EQ(Text(1119), "(" + std::to_string(volume->GetFirstClusterNumber()) + " ~ " +
                              std::to_string(volume->GetLastClusterNumber()) + ")");
    EXPECT_EQ(Text(1122), "(0 ~ " + std::to_string(8192 * 4 - 1) + ")") << "8,192 blocks of 4 sectors";

    for (const char* name : {"/a.bin", "/b.txt"}) {
        SCOPED_TRACE(name);
        std::string blocks = CommandOutput("debugfs -R 'blocks " + std::string(name) + "' '" + Image() + "' 2>/dev/null");
        unsigned long long block = 0;
        ASSERT_EQ(sscanf(blocks.c_str(), "%llu", &block), 1) << blocks;
        Enter(CClusterHexDlg::kClusterEdit, std::to_string(block).c_str());
        EXPECT_TRUE(prompt.Shown().empty());
        EXPECT_EQ(Window().m_pane.GetCaretSector(), block * 4) << "a 2,048-byte block is 4 sectors";
        EXPECT_EQ(Text(CClusterHexDlg::kSectorEdit), std::to_string(block * 4));
        // The pane shows the file's bytes there.
        const std::string head = CommandOutput("debugfs -R 'cat " + std::string(name) + "' '" + Image() +
                                               "' 2>/dev/null | head -c 16 | od -An -tx1 | tr -d ' \\n'");
        std::vector<BYTE> sector(512);
        ASSERT_EQ(volume->ReadSectors(sector.data(), block * 4, 1), 1);
        char hex[40] = {};
        for (int i = 0; i < 16 && i < (int)head.size() / 2; ++i)
            snprintf(hex + 2 * i, 3, "%02x", sector[(size_t)i]);
        EXPECT_EQ(std::string(hex, head.size()), head);
    }
    winui::test::Grab(Window().m_hWnd, winui::test::GrabPath("cluster-hex-227-ext2"));
}

} // namespace
