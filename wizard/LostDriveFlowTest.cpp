// The lost-drive task through the wizard frame: a disk made with sfdisk,
// mkfs.fat and mkntfs whose partition table was zeroed with dd, presented as
// physical drive 1; the lost-drive page, the partition search (721), the
// partition list (257) and the chosen partition's root on page 255; Cancel
// mid-search, Back and a second search; a partition beyond sector 2^32.
#include "core/DiskVolume.h"
#include "core/DriveIdTable.h"
#include "core/PartitionList.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/PhysicalDriveListCtrl.h"
#include "unixfs/UnixVolume.h"
#include "wizard/LostDriveListPage.h"
#include "wizard/LostFileResultPage.h"
#include "wizard/PartitionListPage.h"
#include "wizard/PartitionScanPage.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

CWizardFrameDlg* g_frame = nullptr;
// What the timer saw of page 721 while it searched.
std::string g_scanMessage;
bool g_grabbed = false;
bool g_cancel = false;
bool g_cancelled = false;

void CALLBACK WatchScanPage(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    WizardPageEntry* entry = g_frame ? g_frame->GetCurrentEntry() : nullptr;
    auto* page = entry ? dynamic_cast<CPartitionScanPage*>(entry->page) : nullptr;
    if (!page) {
        // Until the search has handed over (or the test is over).
        if (g_frame && g_frame->GetSafeHwnd() && g_frame->GetCurrentPageId() != IDD_PAGE_PARTITIONS)
            SetTimer(nullptr, 0, 0, WatchScanPage);
        return;
    }
    char text[256] = "";
    ::GetDlgItemText(page->m_hWnd, IDC_SCAN_MESSAGE, text, sizeof text);
    g_scanMessage = text;
    if (!g_grabbed)
        g_grabbed = winui::test::Grab(g_frame->m_hWnd, winui::test::GrabPath("lost-drive-2-partition-scan"));
    // Cancel as the page runs: the search stops after the cylinder under way.
    if (g_cancel && !g_cancelled) {
        g_cancelled = true;
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SCAN_CANCEL, BN_CLICKED), 0);
        return;
    }
    SetTimer(nullptr, 0, 0, WatchScanPage);
}

class LostDriveFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ResultSortColumn() = 0;
        ResultSortDirection() = 1;
        LastDestinationFolder() = "";
        std::memcpy(m_savedIds, GetDriveIdTable()->m_entries, sizeof m_savedIds);
        g_scanMessage.clear();
        g_grabbed = g_cancel = g_cancelled = false;
    }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        g_frame = nullptr;
        FinishWindowTest();
        doc.reset();
        std::memcpy(GetDriveIdTable()->m_entries, m_savedIds, sizeof m_savedIds);
    }
    void Start()
    {
        doc = std::make_unique<CCorvessaDoc>();
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        g_frame = frame.get();
        ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
    }
    int Page() const { return frame->GetCurrentPageId(); }
    CWnd* CurrentPage() const
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? entry->page : nullptr;
    }
    void ClickCentre(int id)
    {
        HWND button = ::GetDlgItem(CurrentPage()->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(CurrentPage()->m_hWnd, id)) != FALSE; }
    void ClickListRow(CListCtrl& list, int row)
    {
        RECT r{};
        ASSERT_TRUE(list.GetItemRect(row, &r, LVIR_BOUNDS));
        winui::test::Click(list.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
    }
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }
    // On page 256: the only drive chosen; Next runs the search (watched) to page 257.
    void SearchTheDrive()
    {
        ASSERT_EQ(Page(), IDD_PAGE_LOST_DRIVES);
        auto* drives = dynamic_cast<CLostDriveListPage*>(CurrentPage());
        ASSERT_NE(drives, nullptr);
        ASSERT_EQ(drives->GetDriveList().GetItemCount(), 1);
        ClickListRow(drives->GetDriveList(), 0);
        SetTimer(nullptr, 0, 0, WatchScanPage);
        ClickCentre(CLostDriveListPage::kNextCommand);
        ASSERT_EQ(Page(), IDD_PAGE_PARTITIONS);
    }
    std::vector<std::pair<ULONGLONG, ULONGLONG>> Found()
    {
        std::vector<std::pair<ULONGLONG, ULONGLONG>> found;
        for (int i = 0; i < doc->m_partitions.GetCount(); ++i)
            found.push_back({doc->m_partitions.GetAt(i).m_startSector, doc->m_partitions.GetAt(i).m_sectorCount});
        return found;
    }
    std::set<std::string> RootNames()
    {
        std::set<std::string> names;
        for (int i = 0; i < doc->m_rootEntries.GetCount(); ++i)
            if (doc->IsEntryShown(doc->m_rootEntries.GetAt(i)))
                names.insert(doc->GetDisplayName(doc->m_rootEntries.GetAt(i)));
        return names;
    }

    TempDir dir;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
    DriveIdEntry m_savedIds[CDriveIdTable::ENTRIES];
};

// mmls' partitions before the zeroing: start and length of each file-system slot.
std::vector<std::pair<ULONGLONG, ULONGLONG>> MmlsPartitions(const std::string& listing)
{
    std::vector<std::pair<ULONGLONG, ULONGLONG>> parts;
    std::regex row(R"(^\d+:\s+\d+:\d+\s+(\d+)\s+\d+\s+(\d+)\s+(.*)$)");
    std::stringstream in(listing);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row) && m[3].str().find("Extended") == std::string::npos)
            parts.push_back({std::stoull(m[1]), std::stoull(m[2])});
    return parts;
}

// The FAT and NTFS volumes TestDisk's search writes to its log: CHS start
// (255 heads, 63 sectors), CHS end, size in sectors.
std::set<std::pair<ULONGLONG, ULONGLONG>> TestDiskFinds(const std::string& log)
{
    std::set<std::pair<ULONGLONG, ULONGLONG>> parts;
    std::regex row(R"(^     (FAT\S*( <32M| LBA)?|HPFS - NTFS)\s+(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d+\s+(\d+)(\s+\[.*\])?$)");
    std::stringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row))
            parts.insert({(std::stoull(m[3]) * 255 + std::stoull(m[4])) * 63 + std::stoull(m[5]) - 1, std::stoull(m[6])});
    return parts;
}

TEST_F(LostDriveFlow, FromAZeroedPartitionTableToThePartitionsRoot)
{
    if (RunTool("for t in sfdisk mkfs.fat mcopy mkntfs ntfscp mmls; do command -v $t >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "sfdisk, mtools, ntfs-3g or sleuthkit missing";
    ASSERT_EQ(RunTool("sh '" CORVESSA_SOURCE_DIR "/tools/fsprobe/make-lost-disk.sh' '" + dir.Path() + "'"), 0);
    std::vector<std::pair<ULONGLONG, ULONGLONG>> listed = MmlsPartitions(ReadHostFile(dir.File("mmls.txt")));
    ASSERT_EQ(listed.size(), 4u);
    ScopedDriveTable drives(dir.File("drives.txt"), "disk 1 image=" + dir.File("lost.img") + "\n");
    ScriptedPrompt prompt;
    Start();
    ClickCentre(1004); // lost drives
    ASSERT_EQ(Page(), IDD_PAGE_LOST_DRIVES);
    EXPECT_EQ(doc->m_mode, 1017u);
    DriveIdEntry* identity = GetDriveIdTable()->GetEntry(1);
    std::strcpy(identity->m_model, "LOST DISK");
    std::strcpy(identity->m_firmware, "2.0");
    identity->m_filled = 1;
    Grab("lost-drive-1-drives");

    // Cancel once the search is under way: what was found so far is listed.
    g_cancel = true;
    ASSERT_NO_FATAL_FAILURE(SearchTheDrive());
    EXPECT_TRUE(g_cancelled);
    CString message;
    message.Format(LoadStringText(61374).c_str(), "LOST DISK 2.0");
    EXPECT_EQ(g_scanMessage, std::string(message));
    EXPECT_TRUE(g_grabbed);
    std::vector<std::pair<ULONGLONG, ULONGLONG>> partial = Found();
    ASSERT_FALSE(partial.empty());
    EXPECT_LT(partial.size(), listed.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), listed.begin()));
    auto* list = dynamic_cast<CPartitionListPage*>(CurrentPage());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetList().GetItemCount(), (int)partial.size());

    // Back, and a second search: it starts from an empty list.
    ClickCentre(1018);
    ASSERT_EQ(Page(), IDD_PAGE_LOST_DRIVES);
    CPartitionEntry stale;
    stale.m_startSector = 5;
    stale.m_sectorCount = 7;
    ASSERT_TRUE(doc->m_partitions.InsertSorted(stale));
    g_cancel = false;
    ASSERT_NO_FATAL_FAILURE(SearchTheDrive());
    EXPECT_EQ(Found(), listed) << "every partition mmls listed, at its start and of its size";
    // And every one TestDisk's scripted search finds on the same image.
    if (RunTool("command -v testdisk >/dev/null") == 0) {
        ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && testdisk /log /cmd lost.img partition_i386,analyse,search "
                          ">/dev/null 2>&1"),
                  0);
        std::set<std::pair<ULONGLONG, ULONGLONG>> testdisk = TestDiskFinds(ReadHostFile(dir.File("testdisk.log")));
        EXPECT_EQ(testdisk.size(), 4u);
        std::vector<std::pair<ULONGLONG, ULONGLONG>> found = Found();
        for (const auto& part : testdisk)
            EXPECT_NE(std::find(found.begin(), found.end(), part), found.end()) << part.first;
    }
    list = dynamic_cast<CPartitionListPage*>(CurrentPage());
    ASSERT_NE(list, nullptr);
    CPartitionListCtrl& rows = list->GetList();
    ASSERT_EQ(rows.GetItemCount(), 4);
    EXPECT_FALSE(Enabled(CPartitionListPage::kNextCommand));
    // Next without a chosen row does nothing.
    list->Next();
    EXPECT_EQ(Page(), IDD_PAGE_PARTITIONS);
    ClickListRow(rows, 0);
    EXPECT_TRUE(Enabled(CPartitionListPage::kNextCommand));
    Grab("lost-drive-3-partitions");

    // Next opens the first FAT16 partition and lists its root without the deleted entry.
    ClickCentre(CPartitionListPage::kNextCommand);
    ASSERT_EQ(Page(), IDD_PAGE_LOST_RESULT);
    EXPECT_EQ(doc->m_engine.m_listDeleted, 0);
    ASSERT_NE(doc->m_volume, nullptr);
    EXPECT_EQ(doc->m_volume->m_baseSector, 63u);
    EXPECT_EQ(doc->m_volume->m_fsCode, FS_FAT);
    EXPECT_EQ(RootNames(), (std::set<std::string>{"KEEP.TXT"}));
    auto* result = dynamic_cast<CLostFileResultPage*>(CurrentPage());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetList().GetItemCount(), 1);
    EXPECT_STREQ(result->GetList().GetItemText(0, 0), "KEEP.TXT");
    EXPECT_EQ(result->GetTree().GetNormalRoot(), result->GetTree().GetRootItem());
    Grab("lost-drive-4-result-page");

    // Back to the list, and its Back: deleted entries are listed again.
    frame->SendMessage(WM_COMMAND, 0, 1018);
    winui::test::PumpAll();
    ASSERT_EQ(Page(), IDD_PAGE_PARTITIONS);
    ClickCentre(1018);
    EXPECT_EQ(Page(), IDD_PAGE_LOST_DRIVES);
    EXPECT_EQ(doc->m_engine.m_listDeleted, 1);
    doc->m_rootEntries.RemoveAll();
    doc->m_engine.ListFolderInto(doc->m_volume->m_rootLocation, doc->m_rootEntries);
    EXPECT_EQ(RootNames(), (std::set<std::string>{"KEEP.TXT", "#ONE.TXT"}));
    // A deleted-files run on it finds the deleted entry.
    doc->m_mode = 1013;
    ASSERT_EQ(frame->ShowWizardPage(IDD_PAGE_SCAN_PROGRESS, FALSE), 1);
    for (int n = 0; n < 2000 && Page() != IDD_PAGE_FILE_RESULT; ++n) {
        winui::test::PumpAll();
        usleep(2000);
    }
    ASSERT_EQ(Page(), IDD_PAGE_FILE_RESULT);
    std::set<std::string> deleted;
    for (int i = 0; i < doc->m_deletedFiles.GetCount(); ++i)
        deleted.insert(doc->GetDisplayName(doc->m_deletedFiles.GetAt(i)));
    EXPECT_EQ(deleted, (std::set<std::string>{"#ONE.TXT"}));
    EXPECT_TRUE(prompt.Shown().empty());
}

// A Sun disk made by sfdisk with big-endian UFS slices (makefs): the search
// reads its label, the list shows both slices and the second one opens.
TEST_F(LostDriveFlow, SunDiskSlicesAreListedAndOneOpens)
{
    if (RunTool("for t in sfdisk fdisk makefs mkfs.fat mkntfs mke2fs mmls; do command -v $t >/dev/null || exit 1; "
                "done") != 0)
        GTEST_SKIP() << "sfdisk, fdisk, makefs, dosfstools, ntfs-3g, e2fsprogs or sleuthkit missing";
    ASSERT_EQ(RunTool("sh '" CORVESSA_SOURCE_DIR "/tools/fsprobe/make-label-disks.sh' '" + dir.Path() +
                      "' >/dev/null 2>&1"),
              0);
    ScopedDriveTable drives(dir.File("drives.txt"), "disk 1 image=" + dir.File("sun.img") + "\n");
    // The program registers the UNIX readers at start-up.
    RegisterUnixVolumes();
    ScriptedPrompt prompt;
    Start();
    ClickCentre(1004); // lost drives
    ASSERT_NO_FATAL_FAILURE(SearchTheDrive());
    EXPECT_EQ(Found(), (std::vector<std::pair<ULONGLONG, ULONGLONG>>{{0, 32130}, {32130, 64260}}));
    auto* list = dynamic_cast<CPartitionListPage*>(CurrentPage());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetList().GetItemCount(), 2);
    ClickListRow(list->GetList(), 1);
    Grab("lost-drive-sun-partitions");
    ClickCentre(CPartitionListPage::kNextCommand);
    ASSERT_EQ(Page(), IDD_PAGE_LOST_RESULT);
    ASSERT_NE(doc->m_volume, nullptr);
    EXPECT_EQ(doc->m_volume->m_baseSector, 32130u);
    EXPECT_EQ(doc->m_volume->m_fsCode, 7);
    EXPECT_EQ(RootNames(), (std::set<std::string>{"a.txt", "sub"}));
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(LostDriveFlow, APartitionBeyondSector2To32OpensAtItsFullStart)
{
    if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "mtools missing";
    const ULONGLONG start = (1ull << 32) + 63;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && truncate -s " + std::to_string(((1ull << 32) + 70000) * 512) +
                      " far.img && mkfs.fat -F 16 -n FARAWAY --offset " + std::to_string(start) +
                      " far.img 16000 >/dev/null 2>&1 && echo far > far.txt && MTOOLS_SKIP_CHECK=1 mcopy -i far.img@@" +
                      std::to_string(start * 512) + " far.txt ::/FAR.TXT"),
              0);
    ScopedDriveTable drives(dir.File("drives.txt"), "disk 1 image=" + dir.File("far.img") + "\n");
    ScriptedPrompt prompt;
    Start();
    doc->m_mode = 1017;
    doc->m_engine.SetSource(SOURCE_PHYSICAL, 2, "\\\\.\\PHYSICALDRIVE1");
    CPartitionEntry far;
    far.m_startSector = start;
    far.m_sectorCount = 32000;
    far.m_fsCode = FS_FAT;
    far.SetFsName("FAT16");
    far.SetLabel("FARAWAY");
    ASSERT_TRUE(doc->m_partitions.InsertSorted(far));
    ASSERT_EQ(frame->ShowWizardPage(IDD_PAGE_PARTITIONS, TRUE), 1);
    auto* list = dynamic_cast<CPartitionListPage*>(CurrentPage());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetList().GetItemCount(), 1);
    ClickListRow(list->GetList(), 0);
    ClickCentre(CPartitionListPage::kNextCommand);
    ASSERT_EQ(Page(), IDD_PAGE_LOST_RESULT);
    EXPECT_EQ(doc->m_volume->m_baseSector, start);
    EXPECT_EQ(doc->m_volume->GetPartitionStart(), start);
    EXPECT_EQ(RootNames(), (std::set<std::string>{"FAR.TXT"}));
    EXPECT_TRUE(prompt.Shown().empty());
}

} // namespace

namespace {

TEST_F(LostDriveFlow, ScanAnimationStepsOnceASecondAndAnEmptyListKeepsNextOff)
{
    ScopedDriveTable drives(dir.File("drives.txt"), "");
    ScriptedPrompt prompt;
    Start();
    doc->m_mode = 1017;
    {
        winui::test::TestClock clock(SYSTEMTIME{2026, 12, 0, 27, 10, 0, 0, 0});
        CPartitionScanPage page;
        ASSERT_TRUE(page.Create(IDD_PAGE_PARTITION_SCAN, frame.get()));
        ASSERT_EQ(page.m_animation.m_frameCount, 8);
        page.StepAnimation();
        int shown = page.m_animation.m_frameIndex;
        // However many cylinders pass within one second: one frame.
        for (int ms : {0, 250, 749}) {
            clock.Advance((ULONGLONG)ms);
            page.StepAnimation();
            EXPECT_EQ(page.m_animation.m_frameIndex, shown) << ms;
        }
        clock.Advance(1);
        page.StepAnimation();
        page.StepAnimation();
        EXPECT_EQ(page.m_animation.m_frameIndex, (shown + 1) % 8);
        page.DestroyWindow();
    }
    // No partition found: no rows, Next stays off and does nothing.
    doc->m_partitions.Free();
    ASSERT_EQ(frame->ShowWizardPage(IDD_PAGE_PARTITIONS, TRUE), 1);
    auto* list = dynamic_cast<CPartitionListPage*>(CurrentPage());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetList().GetItemCount(), 0);
    EXPECT_FALSE(Enabled(CPartitionListPage::kNextCommand));
    list->Next();
    ::SendMessage(list->GetList().m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, 40));
    winui::test::PumpAll();
    EXPECT_EQ(Page(), IDD_PAGE_PARTITIONS);
}

} // namespace
