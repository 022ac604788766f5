// The file FAT map and its window (template 225) over mkfs.fat images: the
// list equals mshowfat's for live files, fragmented ones included, a chain
// that ends early gives trailing zeros and positions past the file's
// cluster count are drawn red; the chain is written only after a check of
// the whole list; the ".fft" and ".fat" files against their layout and a
// dd of the FAT region, with their refusals.
#include "sectortools/ui/FileFatDlg.h"

#include "core/DiskVolume.h"
#include "platform/win32/StringTable.h"
#include "resources/resource.h"
#include "sectortools/FatTableFile.h"
#include "sectortools/ui/DiskFatMapCtrl.h"
#include "sectortools/ui/FatImageForTest.h"
#include "sectortools/ui/FatMapForTest.h"
#include "sectortools/ui/SectorImageForTest.h"
#include "platform/winui/test/ScriptedFileDialog.h"

#include <string>
#include <vector>

namespace {

class FileFatMapTest : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        if (!HaveFatTools())
            GTEST_SKIP() << "mtools missing";
        g_currentFatCopy = 0;
        prompt.AnswerAll(IDOK);
    }
    void TearDown() override
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        g_currentFatCopy = -1;
        SectorImageTest::TearDown();
    }
    void Make(const FatImageKind& kind)
    {
        ASSERT_EQ(InImageFolder("rm -f f.img *.fat *.fft && " + FragmentedImageCommands(kind)), 0);
        ASSERT_TRUE(Open());
    }
    // The window over a record of the root.
    void Show(const char* name)
    {
        dialog.m_map.m_doc = &doc;
        dialog.m_map.m_record = const_cast<CFileRecord*>(Record(name));
        ASSERT_NE(dialog.m_map.m_record, nullptr) << name;
        if (!dialog.m_hWnd)
            ASSERT_TRUE(dialog.Create(IDD_FILE_FAT, nullptr));
        dialog.m_map.Reset();
        dialog.ShowWindow(SW_SHOWNA);
        winui::test::PumpAll();
    }
    std::vector<DWORD>& List() { return dialog.m_map.m_list; }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const auto& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }
    ScriptedPrompt prompt;
    CFileFatDlg dialog;
};

TEST_F(FileFatMapTest, ListIsTheChainMshowfatGives)
{
    for (const FatImageKind& kind : kFatImageKinds) {
        SCOPED_TRACE(kind.bits);
        Make(kind);
        ASSERT_FALSE(HasFatalFailure());
        for (const char* name : {"frag.bin", "b.bin"}) {
            SCOPED_TRACE(name);
            Show(name);
            const std::vector<DWORD> expected = MShowFatClusters(Image(), std::string("/") + name);
            EXPECT_EQ(List(), expected);
            EXPECT_EQ(dialog.m_map.GetUsedCount(), expected.size());
        }
        if (kind.bits == 16) {
            Show("frag.bin");
            winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("file-fat-225"));
            EXPECT_NE(std::string(dialog.GetBaseCaption()).find("[frag.bin]"), std::string::npos);
        }
        dialog.DestroyWindow();
    }
}

TEST_F(FileFatMapTest, EarlyEndGivesZerosAndSurplusPositionsAreRed)
{
    Make(kFatImageKinds[1]);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<DWORD> chain = MShowFatClusters(Image(), "/frag.bin");
    ASSERT_EQ(chain.size(), 5u);
    CDiskVolume* v = doc.m_volume;
    v->SetFatEntry(0, chain[1], v->GetEndOfChainMark());
    Show("frag.bin");
    EXPECT_EQ(List(), (std::vector<DWORD>{chain[0], chain[1], 0, 0, 0}));

    // A sixth position: past the file's five clusters, drawn red.
    const DWORD free = v->FindNextFreeFatCluster(0, chain.back());
    dialog.m_map.SetValueRecorded(5, free);
    ASSERT_EQ(List().size(), 6u);
    EXPECT_EQ(dialog.m_map.m_undo.size(), 1u);
    auto cells = PaintCells(dialog.m_map);
    ASSERT_TRUE(cells.count(5) && cells.count(4));
    EXPECT_EQ(cells[5].text, std::to_string(free));
    EXPECT_EQ(cells[5].color, RGB(255, 0, 0));
    EXPECT_EQ(cells[1].color, RGB(0, 0, 0));
    // A value that is no cluster is not taken.
    dialog.m_map.SetValueRecorded(6, v->GetLastClusterNumber() + 1);
    dialog.m_map.SetValueFromText(0, "1");
    EXPECT_EQ(List().size(), 6u);
    EXPECT_EQ(List()[0], chain[0]);

    // No FAT copy chosen: the clusters follow one another.
    g_currentFatCopy = -1;
    dialog.m_map.Reset();
    EXPECT_EQ(List(), (std::vector<DWORD>{chain[0], chain[0] + 1, chain[0] + 2, chain[0] + 3, chain[0] + 4}));
}

TEST_F(FileFatMapTest, ChainIsWrittenOnlyFromAWholeGoodList)
{
    Make(kFatImageKinds[0]);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(InImageFolder("MTOOLS_SKIP_CHECK=1 mdel -i f.img ::/b.bin"), 0);
    ASSERT_TRUE(Open());
    CDiskVolume* v = doc.m_volume;
    const std::string table((const char*)v->GetFatCopyData(0), v->GetFatCopyBytes());
    Show("frag.bin");
    const std::vector<DWORD> chain = List();
    // A cluster twice: asked, then refused with 51318; nothing changes.
    dialog.m_map.SetValueRecorded(3, chain[0]);
    prompt.Clear();
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    dialog.Refresh();
    EXPECT_EQ(Messages(), (std::vector<UINT>{51360, 51318}));
    EXPECT_EQ(std::string((const char*)v->GetFatCopyData(0), v->GetFatCopyBytes()), table);
    EXPECT_TRUE(dialog.m_map.m_undo.empty()) << "the map was reset";
    EXPECT_EQ(List(), chain);

    // No at the question writes nothing either.
    const DWORD free = v->FindNextFreeFatCluster(0, chain.back());
    dialog.m_map.SetValueRecorded(4, free);
    prompt.Clear();
    prompt.Answer(IDNO);
    dialog.m_map.ConfirmPendingChanges();
    EXPECT_EQ(Messages(), std::vector<UINT>{51360});
    EXPECT_EQ(std::string((const char*)v->GetFatCopyData(0), v->GetFatCopyBytes()), table);

    // Yes with a good list: the chain runs through the new last cluster in every copy.
    dialog.m_map.SetValueRecorded(4, free);
    prompt.Clear();
    prompt.Answer(IDYES);
    dialog.m_map.ConfirmPendingChanges();
    EXPECT_EQ(Messages(), std::vector<UINT>{51360});
    for (int copy = 0; copy < v->GetLoadedFatCopies(); ++copy) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(v->GetFatEntry(copy, chain[3]), free);
        EXPECT_TRUE(v->IsEndOfChain(v->GetFatEntry(copy, free)));
    }

    // Without FAT copies in memory the write button is off.
    v->FreeAllocationTables();
    dialog.Refresh();
    EXPECT_FALSE(dialog.m_writeChainButton.IsWindowEnabled());
}

TEST_F(FileFatMapTest, FftFilesRoundTripAndAreRefusedWhenWrong)
{
    Make(kFatImageKinds[1]);
    ASSERT_FALSE(HasFatalFailure());
    Show("frag.bin");
    const std::vector<DWORD> chain = List();
    const ULONGLONG clusters = doc.m_volume->m_clusterCount;
    winui::test::ScriptedFileDialog files;
    files.Choose("S:\\list.fft", "fft-save-dialog");
    EXPECT_EQ(dialog.m_map.SaveFftTable(), FAT_TABLE_OK);
    const std::string saved = ReadHostFile(dir.File("src/list.fft"));
    ASSERT_EQ(saved.size(), 27u + 4 * chain.size());
    EXPECT_EQ(saved.substr(0, 9), "FFT_TABLE");
    EXPECT_EQ((unsigned char)saved[15] | (unsigned char)saved[16] << 8, (int)(clusters & 0xFFFF));

    // Loading gives the list back, without change records.
    List().assign({7, 8});
    files.Choose("S:\\list.fft");
    EXPECT_EQ(dialog.m_map.LoadFftTable(), FAT_TABLE_OK);
    EXPECT_EQ(List(), chain);
    EXPECT_TRUE(dialog.m_map.m_undo.empty());

    // One byte appended: refused, the list stays.
    WriteHostFile(dir.File("src/long.fft"), saved + "x");
    List().assign({7, 8});
    files.Choose("S:\\long.fft");
    EXPECT_EQ(dialog.m_map.LoadFftTable(), FAT_TABLE_BAD_LENGTH);
    EXPECT_EQ(List(), (std::vector<DWORD>{7, 8}));

    // An empty list is 27 bytes and loads as an empty list.
    List().clear();
    files.Choose("S:\\empty.fft");
    EXPECT_EQ(dialog.m_map.SaveFftTable(), FAT_TABLE_OK);
    EXPECT_EQ(ReadHostFile(dir.File("src/empty.fft")).size(), 27u);
    List().assign({7});
    files.Choose("S:\\empty.fft");
    EXPECT_EQ(dialog.m_map.LoadFftTable(), FAT_TABLE_OK);
    EXPECT_TRUE(List().empty());

    // The scanned image itself is no destination.
    const std::string image = ReadHostFile(Image());
    prompt.Clear();
    prompt.Answer(IDYES); // the file dialog's own question: replace it?
    files.Choose("S:\\f.img");
    EXPECT_EQ(dialog.m_map.SaveFftTable(), FAT_TABLE_CANCELLED);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 51235u);
    EXPECT_TRUE(ReadHostFile(Image()) == image);
}

TEST_F(FileFatMapTest, FatFileHoldsTheFatRegionDdReads)
{
    for (const FatImageKind& kind : kFatImageKinds) {
        SCOPED_TRACE(kind.bits);
        Make(kind);
        ASSERT_FALSE(HasFatalFailure());
        CDiskVolume* v = doc.m_volume;
        CDiskFatMapCtrl map;
        map.m_doc = &doc;
        CMapFrame frame;
        ASSERT_TRUE(frame.Create(map, 300, 200));
        winui::test::ScriptedFileDialog files;
        files.Choose("S:\\volume.fat");
        ASSERT_EQ(map.SaveFatTable(), FAT_TABLE_OK);
        const std::string saved = ReadHostFile(dir.File("src/volume.fat"));

        // The first FAT as dd reads it, decoded entry by entry.
        const std::string fat = CommandOutput("dd if='" + Image() + "' bs=512 skip=" +
                                              std::to_string(v->m_reservedSectors) + " count=" +
                                              std::to_string(v->m_sectorsPerFat) + " status=none");
        const ULONGLONG count = v->m_clusterCount;
        ASSERT_EQ(saved.size(), 23 + 4 * count);
        bool same = true;
        const BYTE* t = (const BYTE*)fat.data();
        for (DWORD k = 2; k < count + 2 && same; ++k) {
            DWORD e;
            if (kind.bits == 12) {
                const size_t p = (size_t)k * 3 / 2;
                const DWORD w = t[p] | (DWORD)t[p + 1] << 8;
                e = k & 1 ? w >> 4 : w & 0xFFF;
            } else if (kind.bits == 16) {
                e = t[2 * k] | (DWORD)t[2 * k + 1] << 8;
            } else {
                e = (t[4 * k] | (DWORD)t[4 * k + 1] << 8 | (DWORD)t[4 * k + 2] << 16 | (DWORD)t[4 * k + 3] << 24) &
                    0x0FFFFFFF;
            }
            const BYTE* s = (const BYTE*)saved.data() + 23 + 4 * (k - 2);
            const DWORD stored = s[0] | (DWORD)s[1] << 8 | (DWORD)s[2] << 16 | (DWORD)s[3] << 24;
            same = stored == e;
            EXPECT_EQ(stored, e) << "cluster " << k;
        }

        // Loading it back restores a changed entry in every copy.
        const DWORD first = MShowFatClusters(Image(), "/frag.bin")[0];
        const DWORD entry = v->GetFatEntry(0, first);
        v->SetFatEntryAllCopies(first, 0);
        files.Choose("S:\\volume.fat");
        EXPECT_EQ(map.LoadFatTable(), FAT_TABLE_OK);
        EXPECT_EQ(v->GetFatEntry(0, first), entry);
        EXPECT_EQ(v->GetFatEntry(1, first), entry);

        // A volume with one cluster more (or less) refuses it and keeps its table.
        v->SetFatEntryAllCopies(first, 0);
        for (LONGLONG delta : {1, -1}) {
            v->m_clusterCount = count + delta;
            files.Choose("S:\\volume.fat");
            EXPECT_EQ(map.LoadFatTable(), FAT_TABLE_OTHER_VOLUME);
            EXPECT_EQ(v->GetFatEntry(0, first), 0u);
        }
        v->m_clusterCount = count;
        // With no copy chosen every saved entry is 0.
        g_currentFatCopy = -1;
        files.Choose("S:\\zero.fat");
        ASSERT_EQ(map.SaveFatTable(), FAT_TABLE_OK);
        const std::string zero = ReadHostFile(dir.File("src/zero.fat"));
        EXPECT_EQ(zero.find_first_not_of('\0', 23), std::string::npos);
        g_currentFatCopy = 0;
        if (frame.frame.m_hWnd)
            frame.frame.DestroyWindow();
        v->Close();
        doc.m_volume = nullptr;
    }
}

} // namespace
