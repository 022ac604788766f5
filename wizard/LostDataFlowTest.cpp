// The lost-data task through the wizard frame as a person drives it, by
// synthetic clicks only: main menu, recover menu, lost data, a FAT image
// drive chosen in the drive tree, Scan; the scan page carves the free
// clusters and hands over to the result page. A user format ("fLaC", fixed
// size) finds the FLAC files written by sox and deleted with mdel, named by
// cluster, holding the originals' bytes, as many as photorec finds there.
// A partition of a disk image chosen in the tree is walked sector by sector;
// its finds are named by their sector in the partition and read back as the
// originals.
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/LostDataSourcePage.h"
#include "wizard/RecoveryLoop.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

using filetypetest::Capture;
using filetypetest::FatFirstSector;

namespace {

std::string ReadBytes(const std::string& path, long long offset = 0, size_t size = std::string::npos)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return size == std::string::npos ? all : all.substr(0, size);
}

size_t CountPhotorecFlac(const std::string& parent, const std::string& prefix)
{
    size_t count = 0;
    for (int i = 1; i < 100; ++i) {
        DIR* d = opendir((parent + "/" + prefix + "." + std::to_string(i)).c_str());
        if (!d)
            break;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            count += name.size() > 5 && name.compare(name.size() - 5, 5, ".flac") == 0;
        }
        closedir(d);
    }
    return count;
}

class LostDataFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        if (doc) {
            doc->SetFileTypeRegistry(nullptr);
            doc->SetCustomFormats(nullptr);
        }
        doc.reset();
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
    void Grab(const char* name) { winui::test::Grab(frame->m_hWnd, winui::test::GrabPath(name)); }

    TempDir dir;
    CCustomFormatList formats;
    CFileTypeRegistry registry;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
};

TEST_F(LostDataFlow, FromTheMainMenuTheScanFindsTheDeletedFiles)
{
    if (Capture("for t in mkfs.fat mcopy mdel sox convert istat ifind fsstat photorec; do command -v $t >/dev/null "
                "|| echo $t; done") != "")
        GTEST_SKIP() << "mkfs.fat, mtools, sox, ImageMagick, sleuthkit or photorec missing";
    const std::string image = dir.File("fat.img");
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; for i in 1 2 3 4 5; do sox -n -r 8000 -c 1 -t flac S$i.FLA "
                      "synth 0.$((i * 17)) sine $((250 + i * 70)); done; convert -size 36x24 gradient:green-blue "
                      "bmp3:P.BMP; head -c 12000 /usr/share/common-licenses/GPL-3 > KEEP.TXT; "
                      "mkfs.fat -C -F 16 -s 4 -n LOSTDATA fat.img 16000 >/dev/null; "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img S1.FLA KEEP.TXT S2.FLA P.BMP S3.FLA S4.FLA S5.FLA ::/"),
              0);
    std::string fsstat = Capture("fsstat '" + image + "'");
    size_t at = fsstat.find("Cluster Area: ");
    ASSERT_NE(at, std::string::npos);
    long long areaStart = std::atoll(fsstat.c_str() + at + 14);
    const std::vector<std::string> deleted = {"S1.FLA", "S3.FLA", "S5.FLA", "P.BMP"};
    std::map<std::string, long long> clusterOf;
    for (const std::string& name : deleted) {
        long long sector = FatFirstSector(image, "/" + name);
        ASSERT_GE(sector, areaStart) << name;
        clusterOf[name] = (sector - areaStart) / 4 + 2;
    }
    std::string remove = "MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'";
    for (const std::string& name : deleted)
        remove += " ::/" + name;
    ASSERT_EQ(RunTool(remove), 0);
    ASSERT_EQ(RunTool("mkdir -p '" + dir.File("home") + "'"), 0);
    ScopedDriveTable table(dir.File("drives.txt"), "drive C type=fixed folder=" + dir.File("home") +
                                                       " label=SYSTEM serial=5\ndrive E type=fixed image=" + image +
                                                       " label=LOSTDATA fs=FAT serial=1A2B\n");

    // The user format: "fLaC" at offset 0, a fixed size.
    auto* flac = new CCustomFileFormat;
    snprintf(flac->m_name, sizeof flac->m_name, "%s", "flac");
    flac->m_size = 16384;
    CCustomSignature signature;
    memcpy(signature.m_pattern, "fLaC", 4);
    signature.m_length = 4;
    signature.m_connective = CUSTOM_FIRST;
    signature.m_offset = 0;
    flac->AddSignature(signature);
    formats.Add(flac);

    doc = std::make_unique<CCorvessaDoc>();
    doc->SetCustomFormats(&formats);
    doc->SetFileTypeRegistry(&registry);
    frame = std::make_unique<CWizardFrameDlg>(nullptr);
    ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
    frame->ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    ASSERT_EQ(Page(), IDD_PAGE_MAIN_MENU);
    ClickCentre(1002); // file recovery
    ASSERT_EQ(Page(), IDD_PAGE_RECOVER_MENU);
    ClickCentre(1016); // lost data
    ASSERT_EQ(Page(), IDD_PAGE_LOST_SOURCE);
    EXPECT_EQ(doc->m_mode, 1016u);
    auto* page = dynamic_cast<CLostDataSourcePage*>(CurrentPage());
    ASSERT_NE(page, nullptr);
    CDriveTree& tree = page->GetDriveTree();
    HTREEITEM row = nullptr;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
        if (std::string(tree.GetItemText(i, 0)) == "LOSTDATA (E:)")
            row = i;
    ASSERT_NE(row, nullptr);
    RECT r{};
    tree.GetItemRect(row, &r, FALSE);
    winui::test::Click(tree.m_hWnd, 60, (r.top + r.bottom) / 2);
    winui::test::PumpAll();
    ASSERT_EQ(tree.GetSelectedItem(), row);
    Grab("lost-data-1-source-page");
    ClickCentre(CLostDataSourcePage::kScanCommand);
    // The scan page starts by itself and hands over to the result page.
    for (int n = 0; n < 3000 && Page() != IDD_PAGE_LOST_RESULT; ++n) {
        winui::test::PumpAll();
        usleep(2000);
    }
    ASSERT_EQ(Page(), IDD_PAGE_LOST_RESULT);
    Grab("lost-data-2-after-scan");
    EXPECT_EQ(doc->m_engine.GetSourceKind(), SOURCE_LOGICAL);
    EXPECT_EQ(doc->m_currentList, &doc->m_fileTypeFolders);

    // Every find by type: the deleted FLAC files and the bitmap, named by
    // their first cluster.
    std::set<std::string> names, expected;
    size_t flacFinds = 0;
    for (int type = 0; type < registry.GetCount(); ++type) {
        CFileRecordList* list = registry.GetFoundList(type);
        for (int i = 0; list && i < list->GetCount(); ++i) {
            const CFileRecord& found = *list->GetAt(i);
            std::string name = found.GetName();
            names.insert(name);
            std::string extension = registry.GetTypeName(*doc, type);
            EXPECT_EQ(name, "#" + std::to_string(found.m_location) + extension);
            if (extension == ".flac") {
                ++flacFinds;
                // The fixed size, cut where the next find starts.
                EXPECT_LE(found.m_size, 16384u);
            }
        }
    }
    for (const std::string& name : deleted)
        expected.insert("#" + std::to_string(clusterOf[name]) + (name == "P.BMP" ? ".BMP" : ".flac"));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(doc->m_fileTypeFolders.GetCount(), 2) << "one folder per type found";
    // What lies at each find's cluster is the original's bytes.
    for (const std::string& name : deleted) {
        SCOPED_TRACE(name);
        std::string original = ReadBytes(dir.File(name));
        long long offset = (areaStart + (clusterOf[name] - 2) * 4) * 512;
        EXPECT_EQ(ReadBytes(image, offset, original.size()), original);
    }

    // photorec over the same free space finds as many FLAC files.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && photorec /log /d '" + dir.File("rec") + "' /cmd '" + image +
                      "' partition_none,fileopt,everything,disable,flac,enable,freespace,search >/dev/null 2>&1"),
              0);
    EXPECT_EQ(flacFinds, CountPhotorecFlac(dir.Path(), "rec"));
    EXPECT_EQ(flacFinds, 3u);

    // Saved by type: one folder per type, named without the leading dot.
    ASSERT_EQ(RunTool("mkdir '" + dir.File("home/saved") + "'"), 0);
    {
        ScriptedPrompt prompt;
        prompt.AnswerAll(IDOK);
        CScriptedRecoveryHost host;
        CRecoveryLoop loop(*doc, host);
        ASSERT_TRUE(loop.Begin());
        EXPECT_EQ(loop.Run(doc->m_fileTypeFolders, "C:\\saved"), 1);
    }
    EXPECT_EQ(Capture("cd '" + dir.File("home/saved") + "' && ls -A"), "BMP\nflac\n");
    EXPECT_EQ(ReadBytes(dir.File("home/saved/BMP/#" + std::to_string(clusterOf["P.BMP"]) + ".BMP")),
              ReadBytes(dir.File("P.BMP")));
}


TEST_F(LostDataFlow, APartitionIsWalkedSectorBySectorAndItsFindsReadBack)
{
    if (Capture("for t in mkfs.fat mcopy sox convert sfdisk istat ifind; do command -v $t >/dev/null || echo $t; "
                "done") != "")
        GTEST_SKIP() << "mkfs.fat, mtools, sox, ImageMagick, sfdisk or sleuthkit missing";
    const std::string part = dir.File("part.img"), disk = dir.File("disk.img");
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; for i in 1 2; do sox -n -r 8000 -c 1 -t flac S$i.FLA synth "
                      "0.$((i * 21)) sine $((300 + i * 80)); done; convert -size 30x20 gradient:red-yellow "
                      "bmp3:P.BMP; mkfs.fat -C -F 16 -s 4 part.img 20480 >/dev/null; "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i part.img S1.FLA P.BMP S2.FLA ::/; truncate -s 32M disk.img; "
                      "printf 'label: dos\\nstart=2048, size=40960, type=6\\n' | sfdisk -q disk.img >/dev/null; "
                      "dd if=part.img of=disk.img bs=512 seek=2048 conv=notrunc status=none"),
              0);
    std::map<std::string, long long> sectorOf;
    for (const char* name : {"S1.FLA", "S2.FLA", "P.BMP"}) {
        sectorOf[name] = FatFirstSector(part, std::string("/") + name);
        ASSERT_GT(sectorOf[name], 0) << name;
    }
    ScopedDriveTable table(dir.File("drives.txt"), "disk 0 image=" + disk + "\n");
    auto* flac = new CCustomFileFormat;
    snprintf(flac->m_name, sizeof flac->m_name, "%s", "flac");
    flac->m_size = 16384;
    CCustomSignature signature;
    memcpy(signature.m_pattern, "fLaC", 4);
    signature.m_length = 4;
    signature.m_connective = CUSTOM_FIRST;
    flac->AddSignature(signature);
    formats.Add(flac);
    doc = std::make_unique<CCorvessaDoc>();
    doc->SetCustomFormats(&formats);
    doc->SetFileTypeRegistry(&registry);
    frame = std::make_unique<CWizardFrameDlg>(nullptr);
    ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
    frame->ShowWindow(SW_SHOW);
    winui::test::PumpAll();
    ClickCentre(1002);
    ClickCentre(1016);
    ASSERT_EQ(Page(), IDD_PAGE_LOST_SOURCE);
    auto* page = dynamic_cast<CLostDataSourcePage*>(CurrentPage());
    ASSERT_NE(page, nullptr);
    CDriveTree& tree = page->GetDriveTree();
    HTREEITEM row = tree.GetChildItem(tree.GetRootItem());
    ASSERT_NE(row, nullptr);
    ASSERT_STREQ(tree.GetItemText(row, 0), "Partition 1");
    RECT r{};
    tree.GetItemRect(row, &r, FALSE);
    winui::test::Click(tree.m_hWnd, 80, (r.top + r.bottom) / 2);
    winui::test::PumpAll();
    ClickCentre(CLostDataSourcePage::kScanCommand);
    for (int n = 0; n < 3000 && Page() != IDD_PAGE_LOST_RESULT; ++n) {
        winui::test::PumpAll();
        usleep(2000);
    }
    ASSERT_EQ(Page(), IDD_PAGE_LOST_RESULT);
    EXPECT_EQ(doc->m_engine.GetSourceKind(), SOURCE_PHYSICAL);

    std::set<std::string> names, expected;
    for (const auto& [name, sector] : sectorOf)
        expected.insert("#" + std::to_string(sector) + (name == "P.BMP" ? ".BMP" : ".flac"));
    std::map<std::string, std::string> read;
    for (int type = 0; type < registry.GetCount(); ++type) {
        CFileRecordList* list = registry.GetFoundList(type);
        for (int i = 0; list && i < list->GetCount(); ++i) {
            const CFileRecord& found = *list->GetAt(i);
            names.insert(found.GetName());
            CEntryReader reader(doc->m_volume);
            ASSERT_TRUE(reader.Open(&found, 0, FALSE)) << found.GetName();
            std::string bytes((size_t)found.m_size, '\0');
            bytes.resize((size_t)reader.Read(bytes.data(), bytes.size()));
            read[found.GetName()] = bytes;
        }
    }
    EXPECT_EQ(names, expected) << "named by their sector in the partition";
    for (const auto& [name, sector] : sectorOf) {
        SCOPED_TRACE(name);
        std::string original = ReadBytes(dir.File(name));
        std::string bytes = read["#" + std::to_string(sector) + (name == "P.BMP" ? ".BMP" : ".flac")];
        ASSERT_GE(bytes.size(), original.size());
        EXPECT_TRUE(bytes.compare(0, original.size(), original) == 0) << "read where it was found";
        if (name == "P.BMP")
            EXPECT_EQ(bytes.size(), original.size());
    }
}

} // namespace
