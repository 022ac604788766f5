// The scan pages 230 and 238 in a page host, offscreen, over FAT images made
// here with mkfs.fat and mtools and over the shared NTFS fixtures, each
// presented as drive E: the deleted lists against fls -r -d, Cancel, the
// long-path question, failing sectors, the controls the pages move.
#include "wizard/ScanTestSupport.h"

#include "platform/afx/ui/WinApp.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

using namespace scantest;

namespace {

bool HaveFatTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null") == 0;
}

// Runs a script of mtools commands on img, made first by mkfs.fat with the
// options and size (KiB).
bool MakeFat(const TempDir& dir, const std::string& mkfs, int kilobytes, const std::string& body)
{
    std::string script = "set -e; export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1; cd '" + dir.Path() + "'; img=fat.img; " +
                         "mkfs.fat -C " + mkfs + " fat.img " + std::to_string(kilobytes) +
                         " >/dev/null; echo hello > small.txt; " +
                         "head -c 70000 /dev/urandom > big.bin; " + body;
    return WriteHostFile(dir.File("make.sh"), script) && RunTool("bash '" + dir.File("make.sh") + "'") == 0;
}

// Live and deleted files and folders: deleted with mdel, mdeltree and mrd,
// a deleted folder inside a deleted folder, long and Japanese names.
const char kTreeScript[] =
    "mmd -i $img ::/docs ::/gone ::/gone/inner ::/empty ::/deep ::/deep/a ::/deep/a/b ::/後で消す; "
    "mcopy -i $img small.txt ::/docs/keep.txt; mcopy -i $img small.txt ::/docs/DEL1.TXT; "
    "mcopy -i $img big.bin '::/docs/Deleted long name.bin'; mcopy -i $img small.txt ::/gone/g.txt; "
    "mcopy -i $img big.bin ::/gone/inner/i.bin; mcopy -i $img small.txt ::/root.txt; "
    "mcopy -i $img small.txt ::/deep/a/b/leaf.txt; mcopy -i $img big.bin ::/deep/a/b/LEAF2.BIN; "
    "mcopy -i $img small.txt ::/後で消す/日本語.txt; mcopy -i $img small.txt ::/後で消す/残す.txt; "
    "for i in $(seq 1 40); do mcopy -i $img small.txt ::/docs/file$i.txt; done; "
    "mdel -i $img ::/docs/DEL1.TXT '::/docs/Deleted long name.bin' ::/root.txt ::/deep/a/b/LEAF2.BIN "
    "::/後で消す/日本語.txt; "
    "for i in $(seq 2 3 40); do mdel -i $img ::/docs/file$i.txt; done; "
    "mdeltree -i $img ::/gone; mrd -i $img ::/empty; ";

class ScanPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_mode = SCAN_MODE_DELETED_FILES;
        ASSERT_TRUE(host.Create(IDD_WIZARD_FRAME, nullptr));
        host.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        if (host.GetSafeHwnd())
            host.DestroyWindow();
        FinishWindowTest();
    }

    void PresentImage(const std::string& image, const char* fs)
    {
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"),
                                                   "drive E type=3 image=" + image + " fs=" + fs);
        ASSERT_TRUE(OpenDriveE(doc));
    }
    // Shows the page and pumps until it has sent 1028 to the host.
    bool RunPage(UINT id)
    {
        WizardPageEntry* entry = host.AddPage(id);
        if (!entry)
            return false;
        if (!m_background.GetSafeHandle())
            m_background.LoadBitmap(IDB_WIZARD_BACKGROUND);
        entry->page->SetBackground(&m_background);
        host.ShowPage(id);
        for (int i = 0; i < 1000 && host.m_commands.empty(); ++i)
            winui::test::PumpAll();
        return host.m_commands == std::vector<int>{IDC_SCAN_START};
    }
    CWnd* Page() { return host.GetShownEntry() ? host.GetShownEntry()->page : nullptr; }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    ScriptedPrompt prompt;
    CCorvessaDoc doc;
    CScanTestHost host;
    CBitmap m_background;
};

struct FatCase {
    const char* name;
    const char* mkfs;
    int kilobytes;
    UINT page;
};

class FatScans : public ScanPages, public ::testing::WithParamInterface<FatCase> {};

TEST_P(FatScans, DeletedListsAreWhatFlsListsAsDeleted)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    const FatCase& c = GetParam();
    ASSERT_TRUE(MakeFat(dir, c.mkfs, c.kilobytes, kTreeScript));
    std::string image = dir.File("fat.img");
    PresentImage(image, "FAT");
    FlsDeleted expected = ReadFlsDeleted(image);
    ASSERT_GE(expected.files.size(), 10u);

    ASSERT_TRUE(RunPage(c.page));
    EXPECT_EQ(doc.m_currentList, &doc.m_deletedFiles);
    NameSet files = RecordNames(doc.m_deletedFiles, true);
    EXPECT_EQ(files, expected.files) << Diff(files, expected.files);
    NameSet folders = RecordNames(doc.m_deletedFolders, false);
    EXPECT_EQ(folders, expected.folders) << Diff(folders, expected.folders);
    EXPECT_EQ(folders.count("_mpty"), 0u) << "an empty deleted folder is walked, not listed";

    // Every folder is entered once, never the root again; the lists the
    // binary searches use are in order.
    const std::vector<std::string>& entered = host.m_hooks.folders;
    std::set<std::string> distinct(entered.begin(), entered.end());
    EXPECT_EQ(distinct.size(), entered.size());
    EXPECT_EQ(entered.size(), (size_t)doc.m_visitedFolderClusters.GetCount());
    EXPECT_TRUE(IsAscending(doc.m_visitedFolderClusters));
    EXPECT_TRUE(IsAscending(doc.m_knownFileClusters));
    EXPECT_TRUE(IsAscending(doc.m_knownFileRecords));
    std::string root = c.page == IDD_PAGE_FAT_SCAN ? "E:\\" : "\\";
    EXPECT_NE(distinct.count(root + "deep\\a\\b"), 0u);
    for (const std::string& path : entered)
        EXPECT_EQ(path.rfind(root, 0), 0u) << path;
}

INSTANTIATE_TEST_SUITE_P(Images, FatScans,
                         ::testing::Values(FatCase{"fat12_238", "-F 12 -s 1", 2000, IDD_PAGE_FAT_SCAN},
                                           FatCase{"fat16_238", "-F 16 -s 2", 8192, IDD_PAGE_FAT_SCAN},
                                           FatCase{"fat32_238", "-F 32 -s 1", 40000, IDD_PAGE_FAT_SCAN},
                                           FatCase{"fat16_230", "-F 16 -s 4", 16384, IDD_PAGE_SCAN_PROGRESS}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanPages, FatPageShowsEachFolderAndCancelKeepsWhatWasFound)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    std::string body = "for d in $(seq -w 1 12); do mmd -i $img ::/dir$d; mcopy -i $img small.txt ::/dir$d/a.txt; "
                       "mcopy -i $img small.txt ::/dir$d/b.txt; mdel -i $img ::/dir$d/a.txt; done; ";
    ASSERT_TRUE(MakeFat(dir, "-F 16", 16384, body));
    PresentImage(dir.File("fat.img"), "FAT");
    HWND cancel = nullptr;
    host.m_hooks.folder = [&](CWnd* page, const std::string& path) {
        // The folder line shows the folder being entered.
        CString shown;
        page->GetDlgItemText(IDC_SCAN_FOLDER, shown);
        EXPECT_EQ(std::string((const char*)shown), path);
        if (host.m_hooks.folders.size() == 5) {
            winui::test::Grab(page->m_hWnd, winui::test::GrabPath("scan-page-238"));
            cancel = ::GetDlgItem(page->m_hWnd, IDC_SCAN_CANCEL);
            RECT r{};
            ::GetClientRect(cancel, &r);
            winui::test::Click(cancel, r.right / 2, r.bottom / 2);
        }
    };
    ASSERT_TRUE(RunPage(IDD_PAGE_FAT_SCAN));
    ASSERT_NE(cancel, nullptr);
    // The press is seen within the next few steps: what was found so far stays.
    ASSERT_GE(host.m_hooks.folders.size(), 5u);
    EXPECT_LE(host.m_hooks.folders.size(), 6u);
    EXPECT_EQ(host.m_hooks.folders[4], "E:\\dir05");
    EXPECT_GE(doc.m_deletedFiles.GetCount(), 4);
    EXPECT_LE(doc.m_deletedFiles.GetCount(), 6);
    EXPECT_EQ(doc.m_currentList, &doc.m_deletedFiles);
    EXPECT_TRUE(IsAscending(doc.m_visitedFolderClusters));
    EXPECT_TRUE(IsAscending(doc.m_knownFileClusters));
    EXPECT_TRUE(IsAscending(doc.m_knownFileRecords));
}

TEST_F(ScanPages, PagesPlaceTheirControls)
{
    struct Expect {
        UINT page;
        DWORD mode;
        UINT id;
        RECT rect;
    };
    const Expect cases[] = {
        {IDD_PAGE_SCAN_PROGRESS, SCAN_MODE_DELETED_FILES, IDC_SCAN_MESSAGE, {120, 170, 790, 202}},
        {IDD_PAGE_SCAN_PROGRESS, SCAN_MODE_DELETED_FILES, IDC_SCAN_PROGRESS, {60, 250, 730, 272}},
        {IDD_PAGE_SCAN_PROGRESS, SCAN_MODE_OUTLOOK_EXPRESS, IDC_SCAN_ANIMATION, {50, 150, 0, 0}},
        {IDD_PAGE_FAT_SCAN, SCAN_MODE_DELETED_FILES, IDC_SCAN_MESSAGE, {60, 190, 730, 222}},
        {IDD_PAGE_FAT_SCAN, SCAN_MODE_EUDORA, IDC_SCAN_FOLDER, {60, 250, 730, 272}},
        {IDD_PAGE_FAT_SCAN, SCAN_MODE_EUDORA, IDC_SCAN_CANCEL, {320, 310, 0, 0}},
    };
    for (const Expect& e : cases) {
        doc.m_mode = e.mode;
        std::unique_ptr<CWizardPage> page(e.page == IDD_PAGE_FAT_SCAN ? (CWizardPage*)new CFatScanPage
                                                                       : (CWizardPage*)new CScanProgressPage);
        ASSERT_TRUE(page->Create(e.page, &host));
        HWND control = ::GetDlgItem(page->m_hWnd, (int)e.id);
        ASSERT_NE(control, nullptr);
        RECT r{};
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, page->m_hWnd, (POINT*)&r, 2);
        EXPECT_EQ(r.left, e.rect.left) << e.page << " " << e.id;
        EXPECT_EQ(r.top, e.rect.top) << e.page << " " << e.id;
        if (e.rect.right) {
            EXPECT_EQ(r.right, e.rect.right) << e.page << " " << e.id;
            EXPECT_EQ(r.bottom, e.rect.bottom) << e.page << " " << e.id;
        }
        CString text;
        page->GetDlgItemText(IDC_SCAN_MESSAGE, text);
        EXPECT_EQ(std::string((const char*)text),
                  LoadStringText(IsMailClientMode(e.mode) ? IDS_SCANNING_MAIL : IDS_SCANNING_DISK));
        if (e.page == IDD_PAGE_SCAN_PROGRESS)
            EXPECT_EQ(static_cast<CScanProgressPage*>(page.get())->m_message.m_bkColor, RGB(0xBC, 0xD6, 0xEF));
        else
            EXPECT_EQ(static_cast<CFatScanPage*>(page.get())->m_message.m_bkColor, RGB(0xBC, 0xD6, 0xEF));
        for (int hidden : {IDC_SCAN_START, IDC_PAGE_LOGO})
            EXPECT_EQ(::GetWindowLong(::GetDlgItem(page->m_hWnd, hidden), GWL_STYLE) & WS_VISIBLE, 0) << hidden;
        // Until shown, the start timer does nothing.
        winui::test::PumpAll();
        EXPECT_TRUE(::IsWindow(page->m_hWnd));
        EXPECT_TRUE(host.m_commands.empty());
        page->DestroyWindow();
    }
}

TEST_F(ScanPages, AnimationStepsAtMostOnceASecond)
{
    winui::test::TestClock clock(SYSTEMTIME{2026, 12, 6, 26, 10, 0, 0, 0});
    CScanProgressPage page;
    ASSERT_TRUE(page.Create(IDD_PAGE_SCAN_PROGRESS, &host));
    ASSERT_EQ(page.m_animation.m_frameCount, 8);
    EXPECT_EQ(page.m_animation.m_frameIndex, 1) << "the first frame is shown at once";
    page.StepScanAnimation();
    int shown = page.m_animation.m_frameIndex;
    for (int ms : {0, 300, 699}) {
        clock.Advance((ULONGLONG)ms);
        page.StepScanAnimation();
        EXPECT_EQ(page.m_animation.m_frameIndex, shown) << "same second";
    }
    clock.Advance(1);
    page.StepScanAnimation();
    page.StepScanAnimation();
    EXPECT_EQ(page.m_animation.m_frameIndex, (shown + 1) % 8) << "one frame in the next second";
    page.DestroyWindow();
}

TEST_F(ScanPages, LongPathQuestionSkipsTheFolderOrStopsTheWalk)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    // "E:\" + four 250-character folders + 17 characters: 1,024; one more is 1,025.
    std::string deep = "::/$(printf 'a%.0s' $(seq 250))/$(printf 'b%.0s' $(seq 250))/$(printf 'c%.0s' $(seq 250))/"
                       "$(printf 'd%.0s' $(seq 250))";
    std::string body = "p=" + deep + "; q=$(printf 'a%.0s' $(seq 250)); mmd -i $img ::/$q; "
                       "mmd -i $img ::/$q/$(printf 'b%.0s' $(seq 250)); "
                       "mmd -i $img ::/$q/$(printf 'b%.0s' $(seq 250))/$(printf 'c%.0s' $(seq 250)); mmd -i $img $p; "
                       "mmd -i $img $p/$(printf 'e%.0s' $(seq 17)) $p/$(printf 'f%.0s' $(seq 18)) ::/zlast; "
                       "mcopy -i $img small.txt $p/$(printf 'e%.0s' $(seq 17))/EFILE.TXT; "
                       "mcopy -i $img small.txt $p/$(printf 'f%.0s' $(seq 18))/FFILE.TXT; "
                       "mcopy -i $img small.txt ::/zlast/ZFILE.TXT; "
                       "mdel -i $img $p/$(printf 'e%.0s' $(seq 17))/EFILE.TXT $p/$(printf 'f%.0s' $(seq 18))/FFILE.TXT "
                       "::/zlast/ZFILE.TXT; ";
    ASSERT_TRUE(MakeFat(dir, "-F 16", 16384, body));
    PresentImage(dir.File("fat.img"), "FAT");
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        ASSERT_TRUE(OpenDriveE(doc));
        host.m_commands.clear();
        host.m_hooks.folders.clear();
        prompt.Clear();
        prompt.Answer(answer);
        ASSERT_TRUE(RunPage(IDD_PAGE_FAT_SCAN));
        ASSERT_EQ(prompt.Shown().size(), 1u);
        const ShownMessage& asked = prompt.Shown()[0];
        EXPECT_EQ(asked.stringId, (UINT)IDS_FOLDER_PATH_TOO_LONG);
        std::string subPath = asked.text.substr(0, asked.text.find('\n'));
        EXPECT_EQ(subPath.size(), 1025u);
        EXPECT_EQ(subPath.substr(subPath.size() - 19), "\\" + std::string(18, 'f'));
        EXPECT_EQ((asked.style & 0xF), (UINT)MB_YESNO);
        NameSet files = RecordNames(doc.m_deletedFiles, false);
        EXPECT_EQ(files.count("_FILE.TXT"), answer == IDYES ? 2u : 1u) << "the 1,024-character folder is walked";
        EXPECT_EQ(host.m_hooks.folders.back().size(), answer == IDYES ? 8u : 1024u);
    }
}

TEST_F(ScanPages, FailingFolderSectorsAskAndTheWalkGoesOn)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    std::string body = "mmd -i $img ::/first ::/broken ::/last; for d in first broken last; do "
                       "mcopy -i $img small.txt ::/$d/GONE.TXT; mdel -i $img ::/$d/GONE.TXT; done; ";
    ASSERT_TRUE(MakeFat(dir, "-F 16 -s 1", 8192, body));
    PresentImage(dir.File("fat.img"), "FAT");
    for (int answer : {BADSECTOR_SKIP, BADSECTOR_STOP}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(OpenDriveE(doc));
        CDiskVolume* v = doc.m_volume;
        v->m_skipAllBadSectors = 0;
        const CFileRecord* broken = nullptr;
        for (int i = 0; i < doc.m_rootEntries.GetCount(); ++i)
            if (strcasecmp(doc.m_rootEntries.GetAt(i)->GetName(), "broken") == 0)
                broken = doc.m_rootEntries.GetAt(i);
        ASSERT_NE(broken, nullptr);
        ULONGLONG sector = v->ClusterToSector((DWORD)broken->m_location);
        FaultSpec fault;
        fault.begin = sector * v->m_sectorSize;
        fault.end = fault.begin + v->m_sectorSize;
        ASSERT_TRUE(InjectFault(v->m_handle, fault));
        host.m_commands.clear();
        prompt.Clear();
        prompt.AnswerBadSector(answer);
        ASSERT_TRUE(RunPage(IDD_PAGE_FAT_SCAN));
        EXPECT_EQ(prompt.BadSectorsAsked(), std::vector<ULONGLONG>{sector});
        // The folders around the bad one are still walked.
        EXPECT_EQ(doc.m_deletedFiles.GetCount(), 2);
        ClearFaults();
    }
}

TEST_F(ScanPages, MailModeWalksFilesForTheClientsList)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    ASSERT_TRUE(MakeFat(dir, "-F 12", 4096, kTreeScript));
    PresentImage(dir.File("fat.img"), "FAT");
    doc.m_mode = SCAN_MODE_EUDORA;
    ASSERT_TRUE(RunPage(IDD_PAGE_FAT_SCAN));
    EXPECT_EQ(doc.m_currentList, &doc.m_eudoraStores);
    EXPECT_EQ(doc.m_deletedFiles.GetCount(), 0) << "a mail search files no deleted entries";
    EXPECT_EQ(doc.m_deletedFolders.GetCount(), 0);
    EXPECT_GT(doc.m_knownFileClusters.GetCount(), 40);
    EXPECT_TRUE(IsAscending(doc.m_knownFileClusters));
}

TEST_F(ScanPages, MailModeOnNtfsSearchesTheRecordsForTheClientsList)
{
    std::string image = SharedFixturePath("ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    PresentImage(image, "NTFS");
    doc.m_mode = SCAN_MODE_OUTLOOK_EXPRESS;
    ASSERT_TRUE(RunPage(IDD_PAGE_SCAN_PROGRESS));
    EXPECT_EQ(doc.m_currentList, &doc.m_dbxStores);
    EXPECT_EQ(doc.m_deletedFiles.GetCount(), 0);
    EXPECT_GT(doc.m_claimedClusters.GetCount(), 300) << "data starts of the file records";
    EXPECT_TRUE(IsAscending(doc.m_claimedClusters));
    EXPECT_EQ(host.m_hooks.percents.back(), 99);
}

class NtfsScans : public ScanPages, public ::testing::WithParamInterface<const char*> {};

TEST_P(NtfsScans, DeletedRecordsAreWhatFlsListsAsDeleted)
{
    std::string image = SharedFixturePath(GetParam());
    if (image.empty() || RunTool("command -v fls >/dev/null") != 0)
        GTEST_SKIP() << "no shared fixtures or fls";
    PresentImage(image, "NTFS");
    ASSERT_EQ(doc.m_volume->m_fsCode, FS_NTFS);
    FlsDeleted expected = ReadFlsDeleted(image, true);
    ASSERT_GE(expected.files.size(), 50u);
    host.m_hooks.progress = [&](CWnd* page, int percent) {
        // The bar shows what the scan reports.
        EXPECT_EQ((int)::SendMessage(::GetDlgItem(page->m_hWnd, IDC_SCAN_PROGRESS), PBM_GETPOS, 0, 0), percent);
        if (percent == 50)
            winui::test::Grab(page->m_hWnd, winui::test::GrabPath(std::string("scan-page-230-") + GetParam()));
    };
    ASSERT_TRUE(RunPage(IDD_PAGE_SCAN_PROGRESS));
    EXPECT_EQ(doc.m_currentList, &doc.m_deletedFiles);
    NameSet files = RecordNames(doc.m_deletedFiles, true);
    EXPECT_EQ(files, expected.files) << Diff(files, expected.files);
    NameSet folders = RecordNames(doc.m_deletedFolders, false);
    EXPECT_EQ(folders, expected.folders) << Diff(folders, expected.folders);
    std::set<unsigned long> numbers;
    for (int i = 0; i < doc.m_deletedFiles.GetCount(); ++i)
        numbers.insert((unsigned long)doc.m_deletedFiles.GetAt(i)->m_recordNumber);
    EXPECT_EQ(numbers, expected.fileInodes);
    EXPECT_GE(*numbers.begin(), 16ul);

    // The bar moves up to the last percentage, one step per change.
    const std::vector<int>& p = host.m_hooks.percents;
    ASSERT_GE(p.size(), 90u);
    for (size_t i = 1; i < p.size(); ++i)
        EXPECT_EQ(p[i], p[i - 1] + 1);
    EXPECT_EQ(p.back(), 99);
    for (const CLocationList* list : {&doc.m_deletedFolderClusters, &doc.m_deletedFileClusters, &doc.m_knownFileRecords,
                                   &doc.m_claimedClusters})
        EXPECT_TRUE(IsAscending(*list));
    EXPECT_EQ(doc.m_deletedFileClusters.GetCount(), doc.m_deletedFiles.GetCount());
    EXPECT_GT(doc.m_claimedClusters.GetCount(), doc.m_deletedFiles.GetCount());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NtfsScans, ::testing::Values("ntfs-basic.img", "ntfs-many.img"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.substr(5, n.find('.') - 5);
                         });

// Escape reaches a dialog as IDCANCEL; the page's OnCancel sets the flag.
TEST_F(ScanPages, CancelMidScanKeepsTheRecordsFoundAndSortsTheLists)
{
    std::string image = SharedFixturePath("ntfs-many.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    PresentImage(image, "NTFS");
    ULONGLONG count = doc.m_volume->GetMftRecordCount();
    ASSERT_GT(count, 20000u);
    host.m_hooks.progress = [&](CWnd* page, int percent) {
        if (percent == 40)
            page->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    ASSERT_TRUE(RunPage(IDD_PAGE_SCAN_PROGRESS));
    EXPECT_EQ(host.m_hooks.percents.back(), 40) << "stopped at the next step";
    EXPECT_TRUE(host.m_hooks.ntfs.cancelled);
    int found = doc.m_deletedFiles.GetCount();
    EXPECT_GT(found, 500);
    EXPECT_LT(found, 2000);
    // What was found is every deleted record below where the scan stopped.
    ULONGLONG highest = 0;
    for (int i = 0; i < found; ++i)
        highest = std::max(highest, doc.m_deletedFiles.GetAt(i)->m_recordNumber);
    EXPECT_LE(highest, 16 + (count - 16) * 41 / 100);
    for (const CLocationList* list : {&doc.m_deletedFolderClusters, &doc.m_deletedFileClusters, &doc.m_knownFileRecords,
                                   &doc.m_claimedClusters})
        EXPECT_TRUE(IsAscending(*list));
    EXPECT_EQ(doc.m_currentList, &doc.m_deletedFiles);
}

TEST_F(ScanPages, UnreadableMftRecordIsAskedAboutAndPassedOver)
{
    std::string image = SharedFixturePath("ntfs-basic.img");
    if (image.empty() || RunTool("command -v fls >/dev/null") != 0)
        GTEST_SKIP() << "no shared fixtures or fls";
    PresentImage(image, "NTFS");
    FlsDeleted expected = ReadFlsDeleted(image, true);
    for (int answer : {BADSECTOR_SKIP, BADSECTOR_STOP}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(OpenDriveE(doc));
        CDiskVolume* v = doc.m_volume;
        v->m_skipAllBadSectors = 0;
        // gone-large.bin (record 72) lies on a sector that cannot be read.
        LONGLONG sector = v->GetMftRecordLocation(72);
        ASSERT_GT(sector, 0);
        FaultSpec fault;
        fault.begin = (ULONGLONG)sector * v->m_sectorSize;
        fault.end = fault.begin + v->m_sectorSize;
        ASSERT_TRUE(InjectFault(v->m_handle, fault));
        host.m_commands.clear();
        prompt.Clear();
        prompt.AnswerBadSector(answer);
        ASSERT_TRUE(RunPage(IDD_PAGE_SCAN_PROGRESS));
        EXPECT_EQ(prompt.BadSectorsAsked(), std::vector<ULONGLONG>{(ULONGLONG)sector});
        NameSet files = RecordNames(doc.m_deletedFiles, false);
        EXPECT_EQ(files.count("gone-large.bin"), 0u);
        EXPECT_EQ(files.size(), expected.files.size() - 1) << "every other deleted record is still found";
        EXPECT_EQ(files.count("old.txt"), 1u);
        // A record that stays unreadable is counted; a skipped sector reads as zeros, no record.
        EXPECT_EQ(host.m_hooks.ntfs.unreadable, answer == BADSECTOR_STOP ? 1u : 0u);
        EXPECT_TRUE(host.m_hooks.ntfs.ran);
        EXPECT_FALSE(host.m_hooks.ntfs.cancelled);
        ClearFaults();
    }
}

// Mail files of every client on an image: mailboxes written by Python's
// mailbox library, the real ANSI PST of the fixtures, and Outlook Express
// and AL-Mail heads written from public format descriptions (marked so).
struct MailFile {
    const char* name;
    std::string bytes;
    DWORD mode; // the client whose list holds it; 0: none
};

std::vector<MailFile> MakeMailFiles(const TempDir& dir)
{
    auto mailbox = [&](const char* name, const char* separator) {
        std::string path = dir.File(name);
        RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/testsupport/scripts/make_mailbox.py' '" + path + "' '" +
                separator + "' 3");
        return ReadHostFile(path);
    };
    std::string oe4 = "JMF6" + std::string(80, '\0');
    std::string dbx = std::string("\xCF\xAD\x12\xFE", 4) + std::string(200, '\0');
    std::string pstPath = SharedFixturePath("real/mail/sample2.pst");
    std::vector<MailFile> files = {
        {"EUDORA.MBX", mailbox("eudora.src", "???@??? Mon Jan 01 10:00:00 2024"), SCAN_MODE_EUDORA},
        {"INBOX", mailbox("inbox.src", "- Mon Jan 01 10:00:00 2024"), SCAN_MODE_NETSCAPE},
        {"OE4.MBX", oe4, SCAN_MODE_OUTLOOK_EXPRESS},
        {"INBOX.DBX", dbx, SCAN_MODE_OUTLOOK_EXPRESS},
        {"MSG.ALM", "X-ALMail-Status: 0\r\nSubject: a\r\n\r\nbody\r\n", 0},
        {"0001.BMF", "Subject: a\r\n\r\nbody\r\n.\r\n", SCAN_MODE_BECKY},
        {"NOTE.TXT", "From the desk of nobody\r\n", 0},
    };
    if (!pstPath.empty())
        files.push_back({"OUTLOOK.PST", ReadHostFile(pstPath), SCAN_MODE_OUTLOOK});
    for (const MailFile& f : files)
        WriteHostFile(dir.File(f.name), f.bytes);
    return files;
}

NameSet ExpectedMailFiles(const std::vector<MailFile>& files, DWORD mode)
{
    NameSet expected;
    for (const MailFile& f : files)
        if (f.mode == mode)
            expected.insert(std::string(f.name) + "|" + std::to_string(f.bytes.size()));
    return expected;
}

// By the wizard mode of each mail client.
class MailScans : public ScanPages, public ::testing::WithParamInterface<DWORD> {};

TEST_P(MailScans, FatImageListsTheClientsMailFiles)
{
    if (!HaveFatTools() || RunTool("/usr/bin/python3 -c 'import mailbox'") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools, fls or python3 missing";
    std::vector<MailFile> files = MakeMailFiles(dir);
    std::string body = "mmd -i $img ::/mail; ";
    for (const MailFile& f : files)
        body += std::string("mcopy -i $img ") + f.name + " ::/mail/" + f.name + "; ";
    ASSERT_TRUE(MakeFat(dir, "-F 16", 16384, body));
    PresentImage(dir.File("fat.img"), "FAT");
    doc.m_mode = GetParam();
    ASSERT_TRUE(RunPage(IDD_PAGE_FAT_SCAN));
    CFileRecordList* list = GetMailCandidateList(doc, GetParam());
    ASSERT_TRUE(list);
    EXPECT_EQ(doc.m_currentList, list);
    NameSet expected = ExpectedMailFiles(files, GetParam());
    NameSet listed = RecordNames(*list, true);
    EXPECT_EQ(listed, expected) << Diff(listed, expected);
}

TEST_P(MailScans, NtfsImageListsTheClientsMailFiles)
{
    if (RunTool("command -v mkntfs >/dev/null && command -v ntfscp >/dev/null && "
                "/usr/bin/python3 -c 'import mailbox'") != 0)
        GTEST_SKIP() << "mkntfs, ntfscp or python3 missing";
    std::vector<MailFile> files = MakeMailFiles(dir);
    std::string script = "set -e; cd '" + dir.Path() + "'; truncate -s 16M ntfs.img; "
                         "mkntfs -Q -F -q -s 512 ntfs.img >/dev/null 2>&1; ";
    for (const MailFile& f : files)
        script += std::string("ntfscp -q ntfs.img ") + f.name + " " + f.name + " >/dev/null 2>&1; ";
    ASSERT_TRUE(WriteHostFile(dir.File("make.sh"), script));
    ASSERT_EQ(RunTool("bash '" + dir.File("make.sh") + "'"), 0);
    PresentImage(dir.File("ntfs.img"), "NTFS");
    doc.m_mode = GetParam();
    ASSERT_TRUE(RunPage(IDD_PAGE_SCAN_PROGRESS));
    CFileRecordList* list = GetMailCandidateList(doc, GetParam());
    ASSERT_TRUE(list);
    EXPECT_EQ(doc.m_currentList, list);
    NameSet expected = ExpectedMailFiles(files, GetParam());
    NameSet listed = RecordNames(*list, true);
    EXPECT_EQ(listed, expected) << Diff(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(Clients, MailScans,
                         ::testing::Values(SCAN_MODE_BECKY, SCAN_MODE_OUTLOOK_EXPRESS, SCAN_MODE_NETSCAPE,
                                           SCAN_MODE_EUDORA, SCAN_MODE_OUTLOOK));

} // namespace
