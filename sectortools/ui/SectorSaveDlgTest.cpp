// The sector save dialog (template 228): its refusals as a table over a
// volume in memory (64-bit numbers, never cut), and a real save of ranges
// of a mkfs.fat image that reopens as a source and reads like the image
// inside its ranges.
#include "sectortools/ui/SectorSaveDlg.h"

#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "core/ui/ModalScriptForTest.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <functional>
#include <string>

namespace {

class SectorSaveDlgTest : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        prompt.AnswerAll(IDOK);
    }
    // Runs the dialog over the document with one step on it, then ends it.
    void Run(std::function<void(CSectorSaveDlg&)> step, bool cancel = true)
    {
        CSectorSaveDlg dialog;
        dialog.m_document = &doc;
        ModalScript script;
        script.Then([&](CDialog& d) {
            auto& s = static_cast<CSectorSaveDlg&>(d);
            step(s);
            if (cancel && s.m_hWnd && ::IsWindow(s.m_hWnd))
                s.EndDialog(IDCANCEL);
        });
        last = dialog.DoModal();
        EXPECT_TRUE(script.Done());
    }
    static void Numbers(CSectorSaveDlg& d, const std::string& first, const std::string& last)
    {
        ::SetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_FIRST, first.c_str());
        ::SetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_LAST, last.c_str());
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const auto& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }
    ScriptedPrompt prompt;
    INT_PTR last = 0;
};

TEST_F(SectorSaveDlgTest, RefusalsOfAddAndReplace)
{
    TestEngine engine;
    CMemoryVolume volume(&engine, 1100);
    volume.m_partition.m_startSector = 100;
    volume.m_totalSectors = 1000; // sectors 100 to 1099
    volume.m_sectorsPerCluster = 2;
    volume.m_clusterCount = 480;
    doc.m_volume = &volume;
    const ULONGLONG x = volume.ClusterToSector(volume.GetLastClusterNumber() + 1);
    ASSERT_GT(x, 300u);
    struct Case {
        const char* name;
        UINT command;
        std::string first, last;
        UINT message; // 0: accepted
    };
    const Case cases[] = {
        {"around the volume", IDC_SECTOR_SAVE_ADD, "50", "1200", 51325},
        {"after the volume", IDC_SECTOR_SAVE_ADD, "1200", "1300", 51325},
        {"before the volume", IDC_SECTOR_SAVE_ADD, "10", "50", 51325},
        {"first past the end, last inside", IDC_SECTOR_SAVE_ADD, "1200", "1000", 51325},
        {"last below first inside", IDC_SECTOR_SAVE_ADD, "500", "400", 51720},
        {"first past the end, last at the end", IDC_SECTOR_SAVE_ADD, "1200", "1099", 51603},
        {"first before the start", IDC_SECTOR_SAVE_ADD, "50", "500", 51604},
        {"last past the end", IDC_SECTOR_SAVE_ADD, "500", "1200", 51605},
        {"not digits", IDC_SECTOR_SAVE_ADD, "12a", "500", 51736},
        {"negative", IDC_SECTOR_SAVE_ADD, "-1", "500", 51736},
        {"the whole volume", IDC_SECTOR_SAVE_ADD, "100", "1099", 0},
        {"replace: last below first", IDC_SECTOR_SAVE_REPLACE, "500", "400", 51711},
        {"replace: first past the last cluster", IDC_SECTOR_SAVE_REPLACE, std::to_string(x + 1),
         std::to_string(x + 2), 51603},
        {"replace: last past the last cluster", IDC_SECTOR_SAVE_REPLACE, "200", std::to_string(x + 1), 51605},
        {"replace", IDC_SECTOR_SAVE_REPLACE, "200", "300", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        std::vector<SectorSaveRange> ranges;
        Run([&](CSectorSaveDlg& d) {
            // One range in the list for Replace to work on.
            d.m_ranges = {{150, 160}};
            d.m_rangeList.AddString("150\t160");
            d.m_rangeList.SetCaretIndex(0);
            Numbers(d, c.first, c.last);
            ::SendMessage(d.m_hWnd, WM_COMMAND, c.command, 0);
            ranges = d.m_ranges;
        });
        if (c.message) {
            EXPECT_EQ(Messages(), std::vector<UINT>{c.message});
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_EQ(ranges[0].first, 150u);
        } else {
            EXPECT_TRUE(prompt.Shown().empty());
            const bool add = c.command == IDC_SECTOR_SAVE_ADD;
            ASSERT_EQ(ranges.size(), add ? 2u : 1u);
            EXPECT_EQ(ranges.back().first, (DWORD)std::stoul(c.first));
            EXPECT_EQ(ranges.back().last, (DWORD)std::stoul(c.last));
        }
    }
    // Sector numbers past 32 bits are refused, never cut to other sectors.
    volume.m_totalSectors = 1ULL << 33;
    prompt.Clear();
    std::vector<SectorSaveRange> ranges;
    Run([&](CSectorSaveDlg& d) {
        Numbers(d, std::to_string((1ULL << 32) + 5), std::to_string((1ULL << 32) + 9));
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDC_SECTOR_SAVE_ADD, 0);
        ranges = d.m_ranges;
    });
    EXPECT_EQ(Messages(), std::vector<UINT>{51786});
    EXPECT_TRUE(ranges.empty());
    doc.m_volume = nullptr;
}

TEST_F(SectorSaveDlgTest, InsertModesDeleteAndOkWithoutPathOrRanges)
{
    TestEngine engine;
    CMemoryVolume volume(&engine, 1000);
    doc.m_volume = &volume;
    std::vector<SectorSaveRange> ranges;
    Run([&](CSectorSaveDlg& d) {
        // The volume's ends are shown, and both can be typed over.
        char text[32];
        ::GetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_FIRST, text, sizeof text);
        EXPECT_STREQ(text, "0");
        ::GetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_LAST, text, sizeof text);
        EXPECT_STREQ(text, "999");
        // The browse image button stays in the dialog, clear of the path field.
        RECT client{}, browse{}, field{}, overlap{};
        d.GetClientRect(&client);
        d.m_browse.GetWindowRect(&browse);
        ::GetWindowRect(::GetDlgItem(d.m_hWnd, IDC_SECTOR_SAVE_PATH), &field);
        ::MapWindowPoints(nullptr, d.m_hWnd, (POINT*)&browse, 2);
        ::MapWindowPoints(nullptr, d.m_hWnd, (POINT*)&field, 2);
        EXPECT_TRUE(browse.left >= 0 && browse.top >= 0 && browse.right <= client.right &&
                    browse.bottom <= client.bottom);
        EXPECT_FALSE(::IntersectRect(&overlap, &browse, &field));
        winui::test::Grab(d.m_hWnd, winui::test::GrabPath("SectorSaveDlg"));
        HWND first = ::GetDlgItem(d.m_hWnd, IDC_SECTOR_SAVE_FIRST);
        EXPECT_TRUE(::IsWindowEnabled(first));
        ::SetFocus(first);
        ::SendMessage(first, EM_SETSEL, 0, -1);
        winui::test::Type(first, "200");
        winui::test::PumpAll();
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDC_SECTOR_SAVE_ADD, 0);
        ASSERT_EQ(d.m_ranges.size(), 1u);
        EXPECT_EQ(d.m_ranges[0].first, 200u);
        EXPECT_EQ(d.m_ranges[0].last, 999u);
        d.m_ranges.clear();
        d.m_rangeList.ResetContent();
        auto add = [&](const char* f, const char* l) {
            Numbers(d, f, l);
            ::SendMessage(d.m_hWnd, WM_COMMAND, IDC_SECTOR_SAVE_ADD, 0);
        };
        add("1", "2");
        add("3", "4"); // at the end (mode 2)
        d.m_insertBox.SetCurSel(0);
        ::SendMessage(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SECTOR_SAVE_INSERT, CBN_SELCHANGE),
                      (LPARAM)d.m_insertBox.m_hWnd);
        d.m_rangeList.SetCaretIndex(1);
        add("5", "6"); // before the focused line
        EXPECT_EQ(d.m_rangeList.GetCaretIndex(), 1);
        d.m_insertMode = 1;
        add("7", "8"); // after it
        char line[32];
        d.m_rangeList.GetText(2, line);
        EXPECT_STREQ(line, "7\t8");
        // Delete the selected lines.
        d.m_rangeList.SetSel(0, TRUE);
        d.m_rangeList.SetSel(3, TRUE);
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDC_SECTOR_SAVE_DELETE, 0);
        ranges = d.m_ranges;
        // OK without a path.
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDOK, 0);
        // OK with a path, no ranges and numbers Add refuses.
        d.m_ranges.clear();
        ::SetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_PATH, "S:\\none.dat");
        Numbers(d, "5", "2000");
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].first, 5u);
    EXPECT_EQ(ranges[1].first, 7u);
    EXPECT_EQ(Messages(), (std::vector<UINT>{51302, 51605, 51381}));
    EXPECT_FALSE(HostFileExists(dir.File("src/none.dat")));
    doc.m_volume = nullptr;
}

TEST_F(SectorSaveDlgTest, OkAddsTheRangeSavesItAndTheImageReadsLikeTheSource)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && head -c 300000 /dev/urandom > r.bin && "
                            "mcopy -i f.img r.bin ::/"),
              0);
    ASSERT_TRUE(Open());
    // The source image itself is refused.
    Run([&](CSectorSaveDlg& d) {
        ::SetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_PATH, "S:\\f.img");
        ::SendMessage(d.m_hWnd, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Messages(), std::vector<UINT>{51235});
    prompt.Clear();
    // Two ranges: the first added, the second added by OK's own Add.
    Run(
        [&](CSectorSaveDlg& d) {
            Numbers(d, "0", "99");
            ::SendMessage(d.m_hWnd, WM_COMMAND, IDC_SECTOR_SAVE_ADD, 0);
            Numbers(d, "0", "8191");
            d.m_ranges.push_back({2003, 2103});
            ::SetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_PATH, "S:\\ranges.dat");
            ::SendMessage(d.m_hWnd, WM_COMMAND, IDOK, 0);
        },
        false);
    EXPECT_EQ(last, IDOK);
    EXPECT_EQ(Messages(), std::vector<UINT>{51594});
    // Without ranges OK adds the numbers shown and saves them.
    prompt.Clear();
    Run(
        [&](CSectorSaveDlg& d) {
            Numbers(d, "0", "8191");
            d.m_format = SECTOR_SAVE_HEX;
            ::SetDlgItemText(d.m_hWnd, IDC_SECTOR_SAVE_PATH, "S:\\all.txt");
            ::SendMessage(d.m_hWnd, WM_COMMAND, IDOK, 0);
        },
        false);
    EXPECT_EQ(last, IDOK);
    EXPECT_EQ(Messages(), std::vector<UINT>{51594});
    EXPECT_GT(ReadHostFile(dir.File("src/all.txt")).size(), 8192u * 512);

    // The image reopens as a source: its sectors are the ranges back to back.
    TestEngine engine;
    CDiskVolumeNT saved(&engine);
    saved.ResetSourceState(FALSE);
    ASSERT_TRUE(saved.OpenSource("S:\\ranges.dat", SOURCE_DISK_IMAGE));
    const std::string source = ReadHostFile(Image());
    const std::string expected = source.substr(0, 100 * 512) + source.substr(2003 * 512, 101 * 512);
    std::string read(expected.size(), '\0');
    ASSERT_EQ(saved.ReadSectors((BYTE*)read.data(), 0, 201), 201);
    EXPECT_TRUE(read == expected);
    saved.Close();
}

} // namespace
