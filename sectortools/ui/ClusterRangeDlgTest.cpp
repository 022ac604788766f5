// The cluster chain search (template 241) over a mkfs.fat image where a
// JPEG made by ImageMagick was written around a one-cluster hole that a ZIP
// then took, both then deleted with mdel: modes 2 and 4 rebuild the JPEG's
// list that mshowfat gave before the deletion, and a ZIP around a small
// JPEG likewise; Stop keeps the list; the input refusals; free clusters
// only; Apply and the OK question.
#include "sectortools/ui/ClusterRangeDlg.h"

#include "core/DiskVolume.h"
#include "core/ui/ModalScriptForTest.h"
#include "filetypes/FileTypeRegistry.h"
#include "filetypes/JpgFileType.h"
#include "filetypes/ZipFileType.h"
#include "preview/PictureMeasures.h"
#include "resources/resource.h"
#include "sectortools/ui/FatImageForTest.h"
#include "sectortools/ui/FileFatDlg.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <strings.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

namespace {

class ClusterRangeDlgTest : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        if (!HaveFatTools() || RunTool("command -v convert >/dev/null && command -v zip >/dev/null") != 0)
            GTEST_SKIP() << "mtools, ImageMagick or zip missing";
        RegisterPictureMeasures();
        doc.SetFileTypeRegistry(&types);
        // x1 leaves a hole of three clusters, x2 one of one cluster inside the JPEG.
        ASSERT_EQ(InImageFolder("export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                                "convert -seed 7 -size 120x120 xc: +noise Random -quality 90 pic.jpg && "
                                "head -c 1500 /dev/urandom > x1 && head -c 100 /dev/urandom > x2 && "
                                "head -c 3000 /dev/zero > d.bin && zip -q -0 z.zip d.bin && "
                                "mcopy -i f.img x1 ::/x1 && mcopy -i f.img x2 ::/x2 && mdel -i f.img ::/x1 && "
                                "mcopy -i f.img pic.jpg ::/pic.jpg && mdel -i f.img ::/x2 && "
                                "mcopy -i f.img z.zip ::/z.zip"),
                  0);
        jpeg = MShowFatClusters(Image(), "/pic.jpg");
        zip = MShowFatClusters(Image(), "/z.zip");
        ASSERT_GE(jpeg.size(), 8u);
        ASSERT_EQ(InImageFolder("MTOOLS_SKIP_CHECK=1 mdel -i f.img ::/pic.jpg ::/z.zip"), 0);
        g_currentFatCopy = 0;
        ASSERT_TRUE(Open());
        record = nullptr;
        for (int i = 0; i < records.GetCount(); ++i) {
            const char* name = records.GetAt(i)->GetName();
            const size_t n = strlen(name);
            if (n >= 6 && strcasecmp(name + n - 6, "ic.jpg") == 0)
                record = records.GetAt(i);
        }
        ASSERT_NE(record, nullptr);
        fat.m_map.m_doc = &doc;
        fat.m_map.m_record = record;
        ASSERT_TRUE(fat.Create(IDD_FILE_FAT, nullptr));
        fat.m_map.Reset();
        prompt.AnswerAll(IDOK);
    }
    void TearDown() override
    {
        if (fat.m_hWnd)
            fat.DestroyWindow();
        g_currentFatCopy = -1;
        SectorImageTest::TearDown();
    }
    // Runs the dialog: the step acts on it (the run is synchronous inside
    // Start), then it is ended with Cancel unless the step ended it.
    INT_PTR Run(CClusterRangeDlg& d, std::function<void(CClusterRangeDlg&)> step)
    {
        d.m_document = &doc;
        d.m_fatDialog = &fat;
        d.m_record = record;
        d.m_clusterCount = (DWORD)fat.m_map.m_list.size();
        d.m_recogniser = recogniser ? recogniser : &jpegType;
        ModalScript script;
        script.Then([&](CDialog&) {
            step(d);
            if (d.m_nModalResult == -1)
                d.EndDialog(IDCANCEL);
        });
        return d.DoModal();
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const auto& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }
    CFileTypeRegistry types;
    CJpgFileType jpegType;
    CZipFileType zipType;
    CFileTypeBase* recogniser = nullptr;
    ScriptedPrompt prompt;
    CFileFatDlg fat;
    CFileRecord* record = nullptr;
    std::vector<DWORD> jpeg, zip;
};

TEST_F(ClusterRangeDlgTest, ModeTwoRebuildsTheListMshowfatGave)
{
    ASSERT_EQ(fat.m_map.m_list.size(), jpeg.size());
    EXPECT_NE(fat.m_map.m_list, jpeg) << "the free clusters after the first run through the ZIP's cluster";
    CClusterRangeDlg d;
    d.m_mode = 2;
    Run(d, [&](CClusterRangeDlg& dlg) {
        dlg.Start();
        winui::test::Grab(dlg.m_hWnd, winui::test::GrabPath("cluster-chain-241"));
    });
    EXPECT_EQ(d.m_done, 1);
    EXPECT_EQ(d.m_list, jpeg);
}

TEST_F(ClusterRangeDlgTest, BadInputIsRefusedBeforeARun)
{
    CDiskVolume* v = doc.m_volume;
    const std::string first = std::to_string(v->GetFirstClusterNumber());
    const std::string last = std::to_string(v->GetLastClusterNumber());
    const std::string f = std::to_string(record->GetFirstCluster());
    struct Case {
        const char* name;
        std::string rounds, from, to;
        UINT message;
    };
    const Case cases[] = {
        {"no rounds", "0", first, last, 51340},
        {"rounds not a number", "x", first, last, 51340},
        {"last before first", "5", "100", "50", 51341},
        {"before the volume", "5", "1", last, 51342},
        {"after the volume", "5", first, std::to_string(v->GetLastClusterNumber() + 1), 51343},
        {"the file's first cluster outside", "5", std::to_string(record->GetFirstCluster() + 1), last, 51344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        CClusterRangeDlg d;
        Run(d, [&](CClusterRangeDlg& dlg) {
            ::SetDlgItemText(dlg.m_hWnd, IDC_CHAIN_ROUNDS, c.rounds.c_str());
            ::SetDlgItemText(dlg.m_hWnd, IDC_CHAIN_FIRST, c.from.c_str());
            ::SetDlgItemText(dlg.m_hWnd, IDC_CHAIN_LAST, c.to.c_str());
            dlg.Start();
        });
        EXPECT_EQ(Messages(), std::vector<UINT>{c.message});
        EXPECT_EQ(d.m_done, 0);
        EXPECT_TRUE(d.m_list.empty()) << "no run";
    }
    (void)f;
}

TEST_F(ClusterRangeDlgTest, FreeOnlyNeverTakesAUsedCluster)
{
    // Two clusters of the JPEG's old tail in use again.
    CDiskVolume* v = doc.m_volume;
    const DWORD used1 = jpeg[6], used2 = jpeg[7];
    v->SetFatEntryAllCopies(used1, used2);
    v->SetFatEntryAllCopies(used2, v->GetEndOfChainMark());
    CClusterRangeDlg d;
    d.m_mode = 2;
    Run(d, [&](CClusterRangeDlg& dlg) { dlg.Start(); });
    ASSERT_EQ(d.m_list.size(), jpeg.size());
    for (size_t i = 1; i < d.m_list.size(); ++i)
        EXPECT_TRUE(v->IsFatEntryFree(0, d.m_list[i])) << i << ": " << d.m_list[i];
    EXPECT_EQ(std::count(d.m_list.begin(), d.m_list.end(), used1), 0);
}

TEST_F(ClusterRangeDlgTest, ApplyAndTheOkQuestion)
{
    const std::vector<DWORD> before = fat.m_map.m_list;
    // No at the question leaves the file map alone.
    prompt.Clear();
    prompt.Answer(IDNO);
    CClusterRangeDlg declined;
    declined.m_mode = 2;
    Run(declined, [&](CClusterRangeDlg& dlg) {
        dlg.Start();
        ::SendMessage(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Messages(), std::vector<UINT>{51360});
    EXPECT_EQ(fat.m_map.m_list, before);
    EXPECT_TRUE(fat.m_map.m_undo.empty());

    // Yes applies the chain found, as one change record.
    prompt.Clear();
    prompt.Answer(IDYES);
    CClusterRangeDlg d;
    d.m_mode = 2;
    Run(d, [&](CClusterRangeDlg& dlg) {
        dlg.Start();
        ::SendMessage(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Messages(), std::vector<UINT>{51360});
    EXPECT_EQ(fat.m_map.m_list, jpeg);
    EXPECT_EQ(fat.m_map.m_undo.size(), 1u);

    // A finished chain refuses another run.
    prompt.Clear();
    prompt.Answer(IDOK);
    CClusterRangeDlg done;
    done.m_mode = 2;
    Run(done, [&](CClusterRangeDlg& dlg) {
        dlg.Start();
        dlg.Start();
    });
    EXPECT_EQ(Messages(), std::vector<UINT>{51338});
}

TEST_F(ClusterRangeDlgTest, ModeFourRebuildsTheListMshowfatGave)
{
    // The JPEG's own first cluster begins its type; it stays first.
    CClusterRangeDlg d;
    d.m_mode = 4;
    Run(d, [&](CClusterRangeDlg& dlg) { dlg.Start(); });
    EXPECT_EQ(d.m_done, 1);
    EXPECT_EQ(d.m_list, jpeg);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ClusterRangeDlgTest, StopKeepsTheListFoundSoFar)
{
    const std::vector<DWORD> before = fat.m_map.m_list;
    CClusterRangeDlg d;
    d.m_mode = 4;
    std::vector<std::string> shown;
    Run(d, [&](CClusterRangeDlg& dlg) {
        winui::test::PumpAll();
        // Stop pressed while the run pumps: the first notice goes to the
        // pump before the run, the next ones to the run's first steps.
        for (int i = 0; i < 3; ++i)
            dlg.PostMessage(WM_COMMAND, IDC_CHAIN_STOP, 0);
        dlg.Start();
        HWND box = ::GetDlgItem(dlg.m_hWnd, IDC_CHAIN_LIST);
        const int n = (int)::SendMessage(box, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            char line[32] = {};
            ::SendMessage(box, LB_GETTEXT, i, (LPARAM)line);
            shown.push_back(line);
        }
    });
    EXPECT_EQ(d.m_done, 0);
    EXPECT_EQ(d.m_running, 0);
    EXPECT_TRUE(Messages().empty()) << "no rounds used up";
    // Nothing verified yet: the list is the one the run began with, shown
    // without its zeros, and the file map keeps its own.
    EXPECT_EQ(d.m_list, before);
    std::vector<std::string> expected;
    for (DWORD c : d.m_list)
        if (c)
            expected.push_back(std::to_string(c));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(fat.m_map.m_list, before);
    EXPECT_TRUE(fat.m_map.m_undo.empty());
}

// A ZIP of random bytes written around a one-cluster JPEG made by
// ImageMagick, both then deleted: the JPEG's cluster begins a known type and
// is passed over, so both modes rebuild the list mshowfat gave.
TEST_F(ClusterRangeDlgTest, ZipRebuiltInModesTwoAndFour)
{
    ASSERT_EQ(InImageFolder("export MTOOLS_SKIP_CHECK=1 && rm -f f.img && "
                            "mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && head -c 100 /dev/urandom > h && "
                            "convert -size 8x8 xc:red -strip -quality 50 dot.jpg && head -c 3000 /dev/urandom > r.bin && "
                            "zip -q -0 r.zip r.bin && mcopy -i f.img h ::/h && mcopy -i f.img dot.jpg ::/dot.jpg && "
                            "mdel -i f.img ::/h && mcopy -i f.img r.zip ::/z.zip"),
              0);
    const std::vector<DWORD> expected = MShowFatClusters(Image(), "/z.zip");
    ASSERT_GE(expected.size(), 4u);
    ASSERT_EQ(expected[1], expected[0] + 2) << "the JPEG's cluster between";
    ASSERT_EQ(InImageFolder("MTOOLS_SKIP_CHECK=1 mdel -i f.img ::/z.zip ::/dot.jpg"), 0);
    ASSERT_TRUE(Open());
    record = nullptr;
    for (int i = 0; i < records.GetCount(); ++i) {
        const char* name = records.GetAt(i)->GetName();
        const size_t n = strlen(name);
        if (n >= 4 && strcasecmp(name + n - 4, ".zip") == 0)
            record = records.GetAt(i);
    }
    ASSERT_NE(record, nullptr);
    fat.m_map.m_doc = &doc;
    fat.m_map.m_record = record;
    fat.m_map.Reset();
    ASSERT_EQ(fat.m_map.m_list.size(), expected.size());
    EXPECT_NE(fat.m_map.m_list, expected) << "the deleted file's list runs through the JPEG";
    recogniser = &zipType;
    for (int mode : {2, 4}) {
        SCOPED_TRACE(mode);
        CClusterRangeDlg d;
        d.m_mode = mode;
        Run(d, [&](CClusterRangeDlg& dlg) { dlg.Start(); });
        EXPECT_EQ(d.m_done, 1);
        EXPECT_EQ(d.m_list, expected);
    }
}

} // namespace
