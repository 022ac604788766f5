// The drive page, the lost-drive page and the lost-data source page in a
// small page host, over drive tables that present images made here as drives.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/DriveIdTable.h"
#include "core/TextFormat.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "platform/winui/CommCtrl.h"
#include "testsupport/TempDir.h"
#include "ui/WizardPageHost.h"
#include "wizard/DriveSelectPage.h"
#include "wizard/LostDataSourcePage.h"
#include "wizard/LostDriveListPage.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The frame's part of the page protocol: a page sends its command and is
// gone when the send returns.
class CSourcePageHost : public CWizardPageHost {
public:
    CSourcePageHost() : CWizardPageHost(1012, IDD_WIZARD_FRAME, nullptr) {}
    CWizardPage* CreatePage(UINT id) override
    {
        if (id == IDD_PAGE_DRIVE_SELECT)
            return new CDriveSelectPage;
        if (id == IDD_PAGE_LOST_DRIVES)
            return new CLostDriveListPage;
        if (id == IDD_PAGE_LOST_SOURCE)
            return new CLostDataSourcePage;
        return nullptr;
    }
    void OnPageShown(UINT, BOOL) override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam != 0)
            return CWizardPageHost::OnCommand(wParam, lParam);
        m_commands.push_back((int)lParam);
        RemovePage(GetShownEntry());
        return TRUE;
    }
    std::vector<int> m_commands;
};

class SourcePages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        ASSERT_TRUE(m_background.LoadBitmap(IDB_WIZARD_BACKGROUND));
        ASSERT_TRUE(m_host.Create(IDD_WIZARD_FRAME, nullptr));
        BITMAP size{};
        m_background.GetBitmap(&size);
        m_host.SetWindowPos(nullptr, 0, 0, size.bmWidth, size.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
        m_host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        FinishWindowTest();
    }
    template <class Page>
    Page* ShowPage(UINT id)
    {
        WizardPageEntry* entry = m_host.AddPage(id);
        if (!entry)
            return nullptr;
        entry->page->SetBackground(&m_background);
        m_host.ShowPage(id);
        winui::test::PumpAll();
        return static_cast<Page*>(entry->page);
    }
    bool PageIsGone(UINT id) { return m_host.FindEntry(id) == nullptr; }

    CCorvessaDoc m_doc;
    CBitmap m_background;
    CSourcePageHost m_host;
};

bool HaveMtools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mmd >/dev/null") == 0;
}

// A FAT12 image with two live files, a folder and a deleted file.
std::string MakeFatImage(const TempDir& dir)
{
    std::string image = dir.File("fat.img");
    std::string d = "'" + dir.Path() + "'";
    int rc = RunTool("cd " + d + " && mkfs.fat -C -F 12 -n FATIMG fat.img 2048 >/dev/null && echo hi > hello.txt && "
                     "mcopy -i fat.img hello.txt ::/HELLO.TXT && mcopy -i fat.img hello.txt '::/a long file name.txt' && "
                     "mmd -i fat.img ::/DOCS && mcopy -i fat.img hello.txt ::/GONE.TXT && mdel -i fat.img ::/GONE.TXT");
    return rc == 0 ? image : std::string();
}

// The root entries mtools lists, in its order.
std::vector<std::string> MdirRoot(const std::string& image)
{
    TempDir out;
    RunTool("mdir -b -i '" + image + "' ::/ > '" + out.File("list") + "'");
    std::vector<std::string> names;
    std::istringstream in(ReadHostFile(out.File("list")));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("::/", 0) != 0)
            continue;
        line = line.substr(3);
        if (!line.empty() && line.back() == '/')
            line.pop_back();
        names.push_back(Utf8ToAnsi(line));
    }
    return names;
}

std::vector<std::string> LiveNames(CCorvessaDoc& doc, const CFileRecordList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* r = list.GetAt(i);
        if (!doc.IsEntryDeleted(r) && r->GetName())
            names.push_back(r->GetName());
    }
    return names;
}

std::string Size(ULONGLONG bytes)
{
    char text[64];
    FormatSizeText(bytes, text, sizeof text);
    return text;
}

void ClickRow(CListCtrl& list, int row)
{
    RECT r{};
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    winui::test::Click(list.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
    winui::test::PumpAll();
}

void DoubleClickRow(CListCtrl& list, int row)
{
    RECT r{};
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    LPARAM at = MAKELPARAM(r.left + 30, (r.top + r.bottom) / 2);
    winui::test::Click(list.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
    winui::test::PumpAll();
    ::SendMessage(list.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    winui::test::PumpAll();
}

void ClickButton(CWnd* page, int id)
{
    HWND button = ::GetDlgItem(page->m_hWnd, id);
    RECT r{};
    ::GetClientRect(button, &r);
    winui::test::Click(button, r.right / 2, r.bottom / 2);
    winui::test::PumpAll();
}

std::string PageText(CWnd* page)
{
    char text[2048] = {};
    ::GetWindowText(::GetDlgItem(page->m_hWnd, 1011), text, sizeof text);
    return text;
}

// The drive page lists the table's drives; choosing the FAT image drive and
// Scan opens it, lists its root into the document and sends 1028.
TEST_F(SourcePages, DrivePageScanOpensTheChosenDrive)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    TempDir dir;
    std::string image = MakeFatImage(dir);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("home") + "'"), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "drive C type=fixed folder=" + dir.File("home") +
                                                       " label=SYSTEM fs=NTFS\n"
                                                       "drive E type=fixed image=" + image + " label=FATIMG fs=FAT\n"
                                                       "drive F type=removable image=" + image + "\n");
    ULARGE_INTEGER total{};
    ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", nullptr, &total, nullptr));
    m_doc.m_mode = CDriveSelectPage::kDeletedFilesMode;
    m_doc.m_rootEntries.Add(CFileRecord()); // left from an earlier run

    auto* page = ShowPage<CDriveSelectPage>(IDD_PAGE_DRIVE_SELECT);
    ASSERT_NE(page, nullptr);
    CDriveList& list = page->GetDriveList();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(std::string(list.GetItemText(0, 0)), "SYSTEM (C:)");
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), Size(total.QuadPart));
    EXPECT_EQ(std::string(list.GetItemText(0, 2)), "NTFS");
    EXPECT_EQ(std::string(list.GetItemText(1, 0)), "FATIMG (E:)");
    EXPECT_EQ(std::string(list.GetItemText(1, 2)), "FAT");
    EXPECT_EQ(std::string(list.GetItemText(2, 0)), Utf8ToAnsi("リムーバブル ディスク (F:)"));
    EXPECT_EQ(std::string(list.GetItemText(1, 1)), Size(ReadHostFile(image).size())) << "an image drive's size";
    EXPECT_EQ(list.GetEntry(1).m_driveType, (UINT)DRIVE_FIXED);
    EXPECT_EQ(list.GetEntry(2).m_driveType, (UINT)DRIVE_REMOVABLE);
    EXPECT_NE(PageText(page).find(Utf8ToAnsi("削除されたファイル")), std::string::npos);

    CWnd* scan = page->GetDlgItem(CDriveSelectPage::kScanCommand);
    EXPECT_FALSE(scan->IsWindowEnabled()) << "disabled until a drive is chosen";
    ClickRow(list, 1);
    EXPECT_TRUE(scan->IsWindowEnabled());
    EXPECT_EQ(list.GetSelectedDriveLetter(), 'E');
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("page-229-drive-select"));

    ClickButton(page, CDriveSelectPage::kScanCommand);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1028});
    EXPECT_TRUE(PageIsGone(IDD_PAGE_DRIVE_SELECT));
    CRecoveryEngine& engine = m_doc.m_engine;
    EXPECT_EQ(engine.GetSourceKind(), SOURCE_LOGICAL);
    EXPECT_STREQ(engine.GetSourcePathText(), "E:\\");
    EXPECT_EQ(engine.GetDriveNumber(), 'E');
    ASSERT_NE(m_doc.m_volume, nullptr);
    EXPECT_EQ(m_doc.m_volume, engine.GetVolume());
    EXPECT_EQ(m_doc.m_volume->m_fsCode, FS_FAT);
    EXPECT_EQ(LiveNames(m_doc, m_doc.m_rootEntries), MdirRoot(image)) << "the root listed afresh, as mtools lists it";
    EXPECT_EQ(m_doc.m_rootEntries.GetCount(), 4) << "the deleted file is listed too";
}

// A double click is Scan; the recently-deleted mode shows its own text.
TEST_F(SourcePages, DrivePageDoubleClickAndRecentText)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    TempDir dir;
    std::string image = MakeFatImage(dir);
    ASSERT_FALSE(image.empty());
    ScopedDriveTable table(dir.File("drives.txt"), "drive G type=fixed image=" + image + " fs=FAT\n");
    m_doc.m_mode = 1014;
    auto* page = ShowPage<CDriveSelectPage>(IDD_PAGE_DRIVE_SELECT);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(PageText(page).find(Utf8ToAnsi("最近削除した")), std::string::npos);
    EXPECT_EQ(PageText(page).find(Utf8ToAnsi("削除されたファイル")), std::string::npos);
    DoubleClickRow(page->GetDriveList(), 0);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1028});
    EXPECT_STREQ(m_doc.m_engine.GetSourcePathText(), "G:\\");
    EXPECT_EQ(LiveNames(m_doc, m_doc.m_rootEntries), MdirRoot(image));
}

// A drive that does not open: the page stays, the source is reset and the
// result lists are empty; Scan without a chosen drive does nothing.
TEST_F(SourcePages, DrivePageStaysWhenTheDriveDoesNotOpen)
{
    TempDir dir;
    ScopedDriveTable table(dir.File("drives.txt"), "drive H type=fixed image=" + dir.File("missing.img") + "\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    m_doc.m_engine.SetSource(SOURCE_LOGICAL, 'C', "C:\\");
    m_doc.m_deletedFiles.Add(CFileRecord());
    auto* page = ShowPage<CDriveSelectPage>(IDD_PAGE_DRIVE_SELECT);
    ASSERT_NE(page, nullptr);
    page->Scan();
    EXPECT_TRUE(m_host.m_commands.empty());
    EXPECT_STREQ(m_doc.m_engine.GetSourcePathText(), "C:\\") << "no drive chosen: nothing happens";
    ClickRow(page->GetDriveList(), 0);
    ClickButton(page, CDriveSelectPage::kScanCommand);
    EXPECT_TRUE(m_host.m_commands.empty());
    EXPECT_FALSE(PageIsGone(IDD_PAGE_DRIVE_SELECT));
    EXPECT_EQ(m_doc.m_deletedFiles.GetCount(), 0);
    EXPECT_EQ(m_doc.m_rootEntries.GetCount(), 0);
}

// The root folder's sector cannot be read: with skip-all off the volume asks
// the bad-sector question; Retry reads it again, Skip goes on without it.
TEST_F(SourcePages, DrivePageAsksAboutABadRootSector)
{
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    TempDir dir;
    std::string image = MakeFatImage(dir);
    ASSERT_FALSE(image.empty());
    std::string boot = ReadHostFile(image).substr(0, 512);
    ASSERT_EQ(boot.size(), 512u);
    auto le16 = [&](int at) { return (unsigned)(BYTE)boot[at] | (unsigned)(BYTE)boot[at + 1] << 8; };
    const ULONGLONG rootSector = le16(14) + (ULONGLONG)(BYTE)boot[16] * le16(22);
    ScopedDriveTable table(dir.File("drives.txt"), "drive E type=fixed image=" + image + " fs=FAT\n");
    m_doc.m_engine.m_skipAllDefault = 0;
    m_doc.m_mode = CDriveSelectPage::kDeletedFilesMode;

    struct Case {
        int answer;
        int faultCount;
        std::vector<std::string> names;
    } cases[] = {
        // The whole read and the sector's own read fail; the retry the user asks for reads it.
        {BADSECTOR_RETRY, 2, MdirRoot(image)},
        {BADSECTOR_SKIP, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_host.m_commands.clear();
        ScriptedPrompt prompt;
        prompt.AnswerBadSector(c.answer);
        FaultSpec fault;
        fault.op = FaultOp::Read;
        fault.begin = rootSector * 512;
        fault.end = fault.begin + 512;
        fault.count = c.faultCount;
        InjectFaultForPath(image, fault);
        auto* page = ShowPage<CDriveSelectPage>(IDD_PAGE_DRIVE_SELECT);
        ASSERT_NE(page, nullptr);
        ClickRow(page->GetDriveList(), 0);
        ClickButton(page, CDriveSelectPage::kScanCommand);
        ClearFaults();
        EXPECT_EQ(m_host.m_commands, std::vector<int>{1028}) << "the scan goes on after the answer";
        ASSERT_FALSE(prompt.BadSectorsAsked().empty());
        EXPECT_EQ(prompt.BadSectorsAsked().front(), rootSector);
        EXPECT_EQ(prompt.BadSectorsAsked().size(), 1u);
        EXPECT_EQ(LiveNames(m_doc, m_doc.m_rootEntries), c.names);
        if (!PageIsGone(IDD_PAGE_DRIVE_SELECT))
            m_host.RemovePage(m_host.FindEntry(IDD_PAGE_DRIVE_SELECT));
    }
}

TEST(PhysicalDriveValue, NumberAfterThePrefixPlusOne)
{
    struct Case {
        const char* path;
        int value;
    } cases[] = {
        {"\\\\.\\PHYSICALDRIVE0", 1},   {"\\\\.\\PHYSICALDRIVE12", 13},
        {"\\\\.\\PHYSICALDRIVE255", 256}, {"\\\\.\\PHYSICALDRIVE300", 45},
        {"\\\\.\\PHYSICALDRIVE", 1},    {"\\\\.\\PHYS", 1},
        // A long run of digits is read without overflow, kept to its low 8 bits.
        {"\\\\.\\PHYSICALDRIVE99999999999999999999", 0x100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicalDriveValue(c.path), c.value) << c.path;
    EXPECT_EQ(PhysicalDriveValue(nullptr), 1);
}

// The lost-drive page lists a disk image presented as a physical drive with
// its size; Next makes the chosen one a physical-drive source and sends 1057.
TEST_F(SourcePages, LostDrivePageHandsTheChosenDiskOn)
{
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && truncate -s 64M zero.img && truncate -s 16M three.img"), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("zero.img") + "\ndisk 3 image=" +
                                                       dir.File("three.img") + "\n");
    CDriveIdTable* ids = GetDriveIdTable();
    DriveIdEntry saved[CDriveIdTable::ENTRIES];
    std::memcpy(saved, ids->m_entries, sizeof saved);
    std::memset(ids->m_entries, 0, sizeof ids->m_entries);
    m_doc.m_mode = 1017;
    m_doc.m_deletedFiles.Add(CFileRecord());

    auto* page = ShowPage<CLostDriveListPage>(IDD_PAGE_LOST_DRIVES);
    std::memcpy(ids->m_entries, saved, sizeof saved);
    ASSERT_NE(page, nullptr);
    CPhysicalDriveListCtrl& list = page->GetDriveList();
    ASSERT_EQ(list.GetItemCount(), 2);
    CString first, fourth;
    first.Format(LoadStringText(51294).c_str(), 1);
    fourth.Format(LoadStringText(51294).c_str(), 4);
    EXPECT_EQ(std::string(list.GetItemText(0, 0)), std::string(first));
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), Size(64ull << 20));
    EXPECT_EQ(std::string(list.GetItemText(1, 0)), std::string(fourth));
    EXPECT_EQ(std::string(list.GetItemText(1, 1)), Size(16ull << 20));
    EXPECT_NE(PageText(page).find(Utf8ToAnsi("物理ドライブ")), std::string::npos);

    CWnd* next = page->GetDlgItem(CLostDriveListPage::kNextCommand);
    EXPECT_FALSE(next->IsWindowEnabled());
    page->Next();
    EXPECT_TRUE(m_host.m_commands.empty()) << "no drive chosen: nothing happens";
    ClickRow(list, 1);
    EXPECT_TRUE(next->IsWindowEnabled());
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("page-256-lost-drives"));
    ClickButton(page, CLostDriveListPage::kNextCommand);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1057});
    EXPECT_TRUE(PageIsGone(IDD_PAGE_LOST_DRIVES));
    EXPECT_EQ(m_doc.m_engine.GetSourceKind(), SOURCE_PHYSICAL);
    EXPECT_STREQ(m_doc.m_engine.GetSourcePathText(), "\\\\.\\PHYSICALDRIVE3");
    EXPECT_EQ(m_doc.m_engine.GetDriveNumber(), 4);
    EXPECT_EQ(m_doc.m_deletedFiles.GetCount(), 0);
}

TEST_F(SourcePages, LostDrivePageDoubleClickAndBack)
{
    TempDir dir;
    ASSERT_EQ(RunTool("truncate -s 8M '" + dir.File("zero.img") + "'"), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + dir.File("zero.img") + "\n");
    auto* page = ShowPage<CLostDriveListPage>(IDD_PAGE_LOST_DRIVES);
    ASSERT_NE(page, nullptr);
    DoubleClickRow(page->GetDriveList(), 0);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1057});
    EXPECT_STREQ(m_doc.m_engine.GetSourcePathText(), "\\\\.\\PHYSICALDRIVE0");

    m_host.m_commands.clear();
    page = ShowPage<CLostDriveListPage>(IDD_PAGE_LOST_DRIVES);
    ASSERT_NE(page, nullptr);
    ClickButton(page, 1018);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1018});
}


// The row of the drive tree whose entry has the given display name.
HTREEITEM TreeRow(CDriveTree& tree, const std::string& name)
{
    std::vector<HTREEITEM> stack{tree.GetRootItem()};
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        if (!item)
            continue;
        if (const CVolumeEntry* e = tree.GetVolume((int)tree.GetItemUserValue(item)))
            if (e->m_displayName == name)
                return item;
        stack.push_back(tree.GetNextSiblingItem(item));
        stack.push_back(tree.GetChildItem(item));
    }
    return nullptr;
}

POINT RowPoint(CDriveTree& tree, HTREEITEM item)
{
    tree.EnsureVisible(item);
    winui::test::PumpAll();
    RECT r{};
    tree.GetItemRect(item, &r, FALSE);
    return {200, (int)(r.top + r.bottom) / 2};
}

class LostSourcePage : public SourcePages {
protected:
    void SetUp() override
    {
        SourcePages::SetUp();
        CDriveIdTable* ids = GetDriveIdTable();
        std::memcpy(m_savedIds, ids->m_entries, sizeof m_savedIds);
        std::memset(ids->m_entries, 0, sizeof ids->m_entries);
    }
    void TearDown() override
    {
        SourcePages::TearDown();
        std::memcpy(GetDriveIdTable()->m_entries, m_savedIds, sizeof m_savedIds);
    }
    // Disk 3 holds one FAT16 partition at sector 2048; E: is a FAT image
    // drive, G: an empty CD drive.
    std::string MakeDrives(TempDir& dir)
    {
        std::string image = MakeFatImage(dir);
        if (image.empty() ||
            RunTool("set -e; cd '" + dir.Path() + "'; truncate -s 32M disk.img; printf 'label: dos\\nstart=2048, "
                    "size=40960, type=6\\n' | sfdisk -q disk.img >/dev/null; mkfs.fat -F 16 -n PART --offset 2048 "
                    "disk.img 20480 >/dev/null") != 0)
            return "";
        return "disk 3 image=" + dir.File("disk.img") + "\ndrive E type=fixed image=" + image +
               " label=FATIMG fs=FAT serial=77\ndrive G type=cdrom\n";
    }
    DriveIdEntry m_savedIds[CDriveIdTable::ENTRIES];
};

// The tree lists the disk with its partition and the drives; choosing the
// partition and Scan makes it a physical-drive source at its start and
// count, opens the disk and sends 1028.
TEST_F(LostSourcePage, ScanOpensThePartitionOfTheChosenDisk)
{
    if (!HaveMtools() || RunTool("command -v sfdisk >/dev/null") != 0)
        GTEST_SKIP() << "mtools or sfdisk missing";
    TempDir dir;
    std::string lines = MakeDrives(dir);
    ASSERT_FALSE(lines.empty());
    ScopedDriveTable table(dir.File("drives.txt"), lines);
    m_doc.m_mode = 1016;
    m_doc.m_deletedFiles.Add(CFileRecord());

    auto* page = ShowPage<CLostDataSourcePage>(IDD_PAGE_LOST_SOURCE);
    ASSERT_NE(page, nullptr);
    CDriveTree& tree = page->GetDriveTree();
    EXPECT_EQ(tree.GetItemCount(), 4);
    HTREEITEM partition = TreeRow(tree, "Partition 1");
    ASSERT_NE(partition, nullptr);
    EXPECT_STREQ(tree.GetItemText(partition, 2), "FAT16");
    EXPECT_NE(TreeRow(tree, "FATIMG (E:)"), nullptr);
    EXPECT_NE(TreeRow(tree, " (G:)"), nullptr);
    EXPECT_NE(PageText(page).find(Utf8ToAnsi("パーティション")), std::string::npos);

    // The header sits on the page directly above the tree, both 330 wide.
    RECT header{}, treeRect{};
    ::GetWindowRect(tree.m_header.m_hWnd, &header);
    ::GetWindowRect(tree.m_hWnd, &treeRect);
    POINT headerAt{header.left, header.top}, treeAt{treeRect.left, treeRect.top};
    ::ScreenToClient(page->m_hWnd, &headerAt);
    ::ScreenToClient(page->m_hWnd, &treeAt);
    EXPECT_EQ(headerAt.x, 50);
    EXPECT_EQ(headerAt.y, 150);
    EXPECT_EQ(header.right - header.left, 330);
    EXPECT_EQ(treeAt.x, 50);
    EXPECT_EQ(treeAt.y, 150 + (header.bottom - header.top));
    EXPECT_EQ(treeAt.y + (treeRect.bottom - treeRect.top), 450);

    CWnd* scan = page->GetDlgItem(CLostDataSourcePage::kScanCommand);
    EXPECT_FALSE(scan->IsWindowEnabled());
    page->Scan();
    EXPECT_TRUE(m_host.m_commands.empty()) << "no selection: nothing happens";
    POINT at = RowPoint(tree, partition);
    winui::test::Click(tree.m_hWnd, at.x, at.y);
    winui::test::PumpAll();
    EXPECT_TRUE(scan->IsWindowEnabled());
    EXPECT_EQ(tree.GetSelectedItem(), partition);
    winui::test::Grab(m_host.m_hWnd, winui::test::GrabPath("page-251-lost-source"));
    // A column resized in the header changes the tree's total width.
    HDITEM width{};
    width.mask = HDI_WIDTH;
    width.cxy = 200;
    tree.m_header.SetItem(0, &width);
    winui::test::PumpAll();
    EXPECT_EQ(tree.GetTotalWidth(), 200 + 70 + 80);
    ClickButton(page, CLostDataSourcePage::kScanCommand);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1028});
    EXPECT_TRUE(PageIsGone(IDD_PAGE_LOST_SOURCE));
    CRecoveryEngine& engine = m_doc.m_engine;
    EXPECT_EQ(engine.GetSourceKind(), SOURCE_PHYSICAL);
    EXPECT_STREQ(engine.GetSourcePathText(), "\\\\.\\PHYSICALDRIVE3");
    EXPECT_EQ(engine.GetDriveNumber(), 4) << "physical drive 3 gives the drive value 4";
    ASSERT_NE(m_doc.m_volume, nullptr);
    EXPECT_EQ(m_doc.m_volume->m_partition.m_startSector, 2048u);
    EXPECT_EQ(m_doc.m_volume->m_partition.m_sectorCount, 40960u);
    EXPECT_EQ(m_doc.m_deletedFiles.GetCount(), 0) << "the results were cleared";
}

// A partition beyond 2^32 sectors is opened at its full start and count.
TEST_F(LostSourcePage, FarPartitionKeepsItsWhole64BitStart)
{
    TempDir dir;
    ASSERT_EQ(RunTool("truncate -s 8M '" + dir.File("disk.img") + "'"), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "disk 3 image=" + dir.File("disk.img") + "\n");
    auto* page = ShowPage<CLostDataSourcePage>(IDD_PAGE_LOST_SOURCE);
    ASSERT_NE(page, nullptr);
    CDriveTree& tree = page->GetDriveTree();
    const ULONGLONG far = (1ull << 32) + 2048, count = (1ull << 32) + 7;
    ASSERT_EQ(tree.AddVolume(1, "\\\\.\\PHYSICALDRIVE3", "Far", 2, far, count, 3, 0x07), 1);
    HTREEITEM row = TreeRow(tree, "Far");
    ASSERT_NE(row, nullptr);
    tree.SelectItem(row);
    winui::test::PumpAll();
    page->Scan();
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1028});
    ASSERT_NE(m_doc.m_volume, nullptr);
    EXPECT_EQ(m_doc.m_volume->m_partition.m_startSector, far);
    EXPECT_EQ(m_doc.m_volume->m_partition.m_sectorCount, count);
}

// A double click on a drive is Scan at once: E: opens as a logical drive and
// its root is listed; a double click before any selection does nothing; an
// empty CD drive is opened as a logical drive "G:\" and, failing, the page
// stays; Back goes to the frame.
TEST_F(LostSourcePage, DoubleClickScansADriveAndTheCdOpensAsALogicalDrive)
{
    if (!HaveMtools() || RunTool("command -v sfdisk >/dev/null") != 0)
        GTEST_SKIP() << "mtools or sfdisk missing";
    TempDir dir;
    std::string lines = MakeDrives(dir);
    ASSERT_FALSE(lines.empty());
    ScopedDriveTable table(dir.File("drives.txt"), lines);
    m_doc.m_mode = 1016;
    auto* page = ShowPage<CLostDataSourcePage>(IDD_PAGE_LOST_SOURCE);
    ASSERT_NE(page, nullptr);
    CDriveTree& tree = page->GetDriveTree();
    ::SendMessage(tree.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, 280));
    winui::test::PumpAll();
    EXPECT_TRUE(m_host.m_commands.empty()) << "below the rows, nothing selected";

    HTREEITEM cd = TreeRow(tree, " (G:)");
    ASSERT_NE(cd, nullptr);
    POINT at = RowPoint(tree, cd);
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    winui::test::Click(tree.m_hWnd, at.x, at.y);
    winui::test::PumpAll();
    ::SendMessage(tree.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    winui::test::PumpAll();
    EXPECT_TRUE(m_host.m_commands.empty()) << "the empty CD drive does not open: the page stays";
    EXPECT_FALSE(PageIsGone(IDD_PAGE_LOST_SOURCE));
    EXPECT_EQ(m_doc.m_engine.GetSourceKind(), SOURCE_LOGICAL);
    EXPECT_STREQ(m_doc.m_engine.GetSourcePathText(), "G:\\");

    HTREEITEM drive = TreeRow(tree, "FATIMG (E:)");
    ASSERT_NE(drive, nullptr);
    at = RowPoint(tree, drive);
    winui::test::Click(tree.m_hWnd, at.x, at.y);
    winui::test::PumpAll();
    ::SendMessage(tree.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    winui::test::PumpAll();
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1028});
    EXPECT_EQ(m_doc.m_engine.GetSourceKind(), SOURCE_LOGICAL);
    EXPECT_STREQ(m_doc.m_engine.GetSourcePathText(), "E:\\");
    ASSERT_NE(m_doc.m_volume, nullptr);
    EXPECT_EQ(m_doc.m_volume->m_fsCode, FS_FAT);
    EXPECT_FALSE(LiveNames(m_doc, m_doc.m_rootEntries).empty()) << "the root was listed";

    m_host.m_commands.clear();
    page = ShowPage<CLostDataSourcePage>(IDD_PAGE_LOST_SOURCE);
    ASSERT_NE(page, nullptr);
    ClickButton(page, 1018);
    EXPECT_EQ(m_host.m_commands, std::vector<int>{1018});
}

} // namespace
