// The partition choice dialog over a disk made by sfdisk and mkfs.fat: its
// rows agree with sfdisk -d, OK takes only recognised partitions, the
// sector-search button takes any, and through the dialog interface the
// document opens the chosen partition.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/VolumeCollector.h"
#include "core/ui/ModalScriptForTest.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "resources/ProgramResources.h"
#include "testsupport/TempDir.h"
#include "wizard/PartitionChoiceDlg.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SfdiskPartition {
    ULONGLONG start = 0, size = 0;
};

// "disk.img1 : start=        2048, size=       40960, type=6"
std::vector<SfdiskPartition> ParseSfdiskDump(const std::string& dump)
{
    std::vector<SfdiskPartition> out;
    std::regex row(R"(start=\s*(\d+),\s*size=\s*(\d+))");
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            out.push_back({std::stoull(m[1]), std::stoull(m[2])});
    }
    return out;
}

std::string Megabytes(ULONGLONG sectors)
{
    char text[24];
    snprintf(text, sizeof text, "%lluM", (unsigned long long)(sectors * 512 / 1048576));
    return text;
}

const ULONGLONG kFirstStart = 2048;
const ULONGLONG kThirdStart = 2140160;

class PartitionChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        if (RunTool("command -v sfdisk >/dev/null && command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") !=
            0)
            return;
        s_dir = new TempDir;
        std::string disk = s_dir->File("disk.img");
        std::string q = "'" + disk + "'";
        std::string third = std::to_string(kThirdStart * 512);
        int rc = RunTool("truncate -s 1060M " + q + " && printf 'label: dos\\nstart=2048, size=40960, type=6\\n"
                         "start=43008, size=2097152, type=83\\nstart=2140160, size=16384, type=1\\n' | sfdisk -q " +
                         q + " >/dev/null && mkfs.fat -F 16 -n PARTONE --offset 2048 " + q +
                         " 20480 >/dev/null 2>&1 && mkfs.fat -F 12 -n PARTTHREE --offset 2140160 " + q +
                         " 8192 >/dev/null 2>&1 && echo three > '" + s_dir->File("t.txt") + "' && mcopy -i " + q +
                         "@@" + third + " '" + s_dir->File("t.txt") + "' ::/THREE.TXT && mmd -i " + q + "@@" + third +
                         " ::/SUB && sfdisk -d " + q + " > '" + s_dir->File("dump") + "'");
        if (rc == 0)
            s_disk = disk;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (s_disk.empty())
            GTEST_SKIP() << "sfdisk, mkfs.fat or mtools missing";
        m_table = std::make_unique<ScopedDriveTable>(s_dir->File("drives.txt"), "disk 0 image=" + s_disk);
    }
    void TearDown() override
    {
        m_table.reset();
        FinishWindowTest();
    }
    // What the label search finds: every partition of the table with the
    // boot sector's file system when it has one.
    static void FillFoundPartitions(CPartitionList& list)
    {
        for (const SfdiskPartition& p : ParseSfdiskDump(ReadHostFile(s_dir->File("dump")))) {
            CPartitionEntry e;
            FILE* f = fopen(s_disk.c_str(), "rb");
            BYTE sector[512] = {};
            if (f) {
                fseeko(f, (off_t)(p.start * 512), SEEK_SET);
                if (fread(sector, 1, sizeof sector, f) != sizeof sector)
                    sector[510] = 0;
                fclose(f);
            }
            ParseBootSector(sector, e);
            e.m_startSector = p.start;
            e.m_sectorCount = p.size;
            list.InsertSorted(e);
        }
    }
    static inline TempDir* s_dir = nullptr;
    static inline std::string s_disk;
    std::unique_ptr<ScopedDriveTable> m_table;
};

std::vector<std::vector<std::string>> Rows(CListCtrl& list)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < 4; ++c)
            row.push_back(std::string(list.GetItemText(i, c)));
        rows.push_back(row);
    }
    return rows;
}

CListCtrl& ListOf(CDialog& d)
{
    return static_cast<CPartitionChoiceDlg&>(d).GetList();
}

void Select(CDialog& d, int row)
{
    ListOf(d).SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    winui::test::PumpAll();
}

void DoubleClick(CDialog& d, int row)
{
    CListCtrl& list = ListOf(d);
    RECT r{};
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    int x = r.left + 10, y = (r.top + r.bottom) / 2;
    winui::test::Click(list.m_hWnd, x, y);
    winui::test::PumpAll();
    ::SendMessage(list.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
}

bool OkEnabled(CDialog& d)
{
    return ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, IDOK)) != FALSE;
}

TEST_F(PartitionChoice, RowsAgreeWithSfdiskAndOkTakesRecognisedOnes)
{
    CPartitionList list;
    FillFoundPartitions(list);
    ASSERT_EQ(list.GetCount(), 3);
    std::vector<std::vector<std::string>> expected;
    const char* labels[] = {"PARTONE", "NONE", "PARTTHREE"};
    const char* systems[] = {"FAT16", "NONE", "FAT12"};
    std::vector<SfdiskPartition> table = ParseSfdiskDump(ReadHostFile(s_dir->File("dump")));
    ASSERT_EQ(table.size(), 3u);
    for (int i = 0; i < 3; ++i)
        expected.push_back({labels[i], systems[i], Megabytes(table[i].start), Megabytes(table[i].size)});
    EXPECT_EQ(expected[1][3], "1024M");

    DialogRequest request;
    request.list = &list;
    ModalScript script;
    std::vector<std::vector<std::string>> rows;
    script.Then([&](CDialog& d) {
        rows = Rows(ListOf(d));
        EXPECT_FALSE(OkEnabled(d)) << "nothing selected";
        Select(d, 1);
        EXPECT_FALSE(OkEnabled(d)) << "no file system to open";
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("partition-choice-dialog"));
        DoubleClick(d, 1);
    });
    script.Then([&](CDialog& d) {
        EXPECT_TRUE(d.IsWindowVisible()) << "a double click on an unrecognised partition chooses nothing";
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    script.Then([&](CDialog& d) {
        EXPECT_TRUE(d.IsWindowVisible()) << "OK (also by Enter) takes only a recognised partition";
        Select(d, 2);
        EXPECT_TRUE(OkEnabled(d));
        ClickControl(d, IDOK);
    });
    EXPECT_EQ(RunPartitionChoiceDialog(request), IDOK);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(request.selected, 2);
    EXPECT_EQ(request.choice, PARTITION_READ_BY_FILE_SYSTEM);
}

TEST_F(PartitionChoice, SectorSearchTakesAnyPartition)
{
    CPartitionList list;
    FillFoundPartitions(list);
    DialogRequest request;
    request.list = &list;
    ModalScript script;
    script.Then([](CDialog& d) {
        ClickControl(d, CPartitionChoiceDlg::kSearchSectorsCommand);
    });
    script.Then([](CDialog& d) {
        EXPECT_TRUE(d.IsWindowVisible()) << "no row selected: nothing happens";
        Select(d, 1);
        ClickControl(d, CPartitionChoiceDlg::kSearchSectorsCommand);
    });
    EXPECT_EQ(RunPartitionChoiceDialog(request), IDOK);
    EXPECT_EQ(request.selected, 1);
    EXPECT_EQ(request.choice, PARTITION_SEARCH_SECTORS);

    DialogRequest cancelled;
    cancelled.list = &list;
    script.Then([](CDialog& d) {
        DoubleClick(d, 0);
    });
    EXPECT_EQ(RunPartitionChoiceDialog(cancelled), IDOK) << "a double click opens a recognised partition";
    EXPECT_EQ(cancelled.selected, 0);
    script.Then([](CDialog& d) { ClickControl(d, IDCANCEL); });
    DialogRequest none;
    none.list = &list;
    EXPECT_EQ(RunPartitionChoiceDialog(none), IDCANCEL);
    EXPECT_EQ(none.selected, -1);
}

// The label search and the lost-folder dialogs answered here; the partition
// dialogs are the real ones underneath.
class CSearchDialogs : public IDialogFactory {
public:
    CSearchDialogs() : m_next(GetDialogFactory()) { SetDialogFactory(this); }
    ~CSearchDialogs() override { SetDialogFactory(m_next); }
    int RunModal(UINT templateId, DialogRequest& request) override
    {
        shown.push_back(templateId);
        if (templateId == IDD_UNIX_LABEL_SCAN) {
            FillFound(*static_cast<CPartitionList*>(request.list));
            return IDOK;
        }
        if (templateId == IDD_LOST_FOLDER_RANGE || templateId == IDD_LOST_FOLDER_SEARCH)
            return IDOK;
        return m_next ? m_next->RunModal(templateId, request) : IDCANCEL;
    }
    void (*FillFound)(CPartitionList&) = nullptr;
    std::vector<UINT> shown;

private:
    IDialogFactory* m_next;
};

std::vector<std::string> NamesOf(CCorvessaDoc& doc, const CFileRecordList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        if (!doc.IsEntryDeleted(list.GetAt(i)) && list.GetAt(i)->GetName())
            names.push_back(list.GetAt(i)->GetName());
    return names;
}

TEST_F(PartitionChoice, TheDocumentOpensTheChosenPartition)
{
    CPartitionDialogFactory partitionDialogs;
    partitionDialogs.Install();
    {
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CSearchDialogs search;
        search.FillFound = &PartitionChoice::FillFoundPartitions;
        ModalScript script;
        script.Then([](CDialog& d) {
            Select(d, 2);
            ClickControl(d, IDOK);
        });
        doc.m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE0");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        EXPECT_EQ(search.shown, (std::vector<UINT>{IDD_UNIX_LABEL_SCAN, IDD_PARTITION_CHOICE}));
        EXPECT_EQ(doc.m_partitionChosen, 0u);
        CDiskVolume* v = doc.m_volume;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_baseSector, kThirdStart);
        EXPECT_EQ(v->m_fsCode, FS_FAT);
        ASSERT_TRUE(v->LoadAllocationTables());
        CFileRecordList root;
        ASSERT_TRUE(doc.m_engine.ListFolderInto(v->m_rootLocation, root));
        EXPECT_EQ(NamesOf(doc, root), (std::vector<std::string>{"THREE.TXT", "SUB"}));
        v->Close();
    }
    {
        // The sector search over a partition without a file system: the
        // lost-folder search is offered over it.
        CCorvessaDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CSearchDialogs search;
        search.FillFound = &PartitionChoice::FillFoundPartitions;
        ModalScript script;
        script.Then([](CDialog& d) {
            Select(d, 1);
            ClickControl(d, CPartitionChoiceDlg::kSearchSectorsCommand);
        });
        doc.m_engine.SetSource(SOURCE_PHYSICAL, 1, "\\\\.\\PHYSICALDRIVE0");
        ASSERT_EQ(doc.OpenSourceWithPartitions(), 1);
        EXPECT_EQ(doc.m_partitionChosen, (DWORD)PARTITION_SEARCH_SECTORS);
        EXPECT_EQ(search.shown, (std::vector<UINT>{IDD_UNIX_LABEL_SCAN, IDD_PARTITION_CHOICE, IDD_LOST_FOLDER_RANGE,
                                                   IDD_LOST_FOLDER_SEARCH}));
        ASSERT_NE(doc.m_volume, nullptr);
        EXPECT_EQ(doc.m_volume->m_baseSector, 43008u);
        doc.m_volume->Close();
    }
    partitionDialogs.Remove();
}

// Templates that are not the partition dialogs go to the factory below.
TEST(PartitionDialogFactory, OtherTemplatesGoToTheEarlierFactory)
{
    struct CEarlier : IDialogFactory {
        std::vector<UINT> seen;
        int RunModal(UINT id, DialogRequest&) override
        {
            seen.push_back(id);
            return IDRETRY;
        }
    } earlier;
    IDialogFactory* before = GetDialogFactory();
    SetDialogFactory(&earlier);
    CPartitionDialogFactory factory;
    factory.Install();
    EXPECT_EQ(GetDialogFactory(), &factory);
    DialogRequest request;
    EXPECT_EQ(RunModalDialog(IDD_LOST_FOLDER_RANGE, request), IDRETRY);
    EXPECT_EQ(earlier.seen, std::vector<UINT>{IDD_LOST_FOLDER_RANGE});
    factory.Remove();
    EXPECT_EQ(GetDialogFactory(), &earlier);
    SetDialogFactory(before);
}

} // namespace
