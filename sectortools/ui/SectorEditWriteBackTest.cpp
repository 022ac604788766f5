// Write-back of the sector editor on copies of images: a fragmented FAT
// file and the disk pane on a mkfs.fat image, a file of a copy of the
// shared NTFS fixture. cmp -l against the untouched copy must show exactly
// the edited bytes, at the sectors istat maps.
#include "sectortools/ui/DiskSectorEditWnd.h"
#include "sectortools/ui/FileSectorEditWnd.h"

#include "platform/win32/FaultHooks.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/RecordHead.h"
#include "sectortools/ui/SectorImageForTest.h"
#include "testsupport/Fixtures.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Numbers that istat lists for an inode: "Sectors:" on FAT, the clusters
// of the first non-resident $DATA attribute on NTFS.
std::vector<ULONGLONG> IstatAddresses(const std::string& fs, const std::string& image, const std::string& inode)
{
    std::vector<ULONGLONG> out;
    FILE* p = popen(("istat -f " + fs + " '" + image + "' " + inode).c_str(), "r");
    if (!p)
        return out;
    char line[512];
    bool in = false;
    while (fgets(line, sizeof line, p)) {
        std::string l(line);
        if (l.rfind("Sectors:", 0) == 0 || (l.rfind("Type: $DATA", 0) == 0 && l.find("Non-Resident") != std::string::npos)) {
            if (!out.empty())
                break;
            in = true;
            continue;
        }
        if (in && l.rfind("Type:", 0) == 0)
            break;
        if (!in)
            continue;
        std::istringstream words(l);
        unsigned long long n;
        while (words >> n)
            out.push_back(n);
    }
    pclose(p);
    return out;
}

// cmp -l: byte offset (from 0) to the new byte.
std::map<ULONGLONG, int> Differences(const std::string& a, const std::string& b)
{
    std::map<ULONGLONG, int> out;
    FILE* p = popen(("cmp -l '" + a + "' '" + b + "'").c_str(), "r");
    if (!p)
        return out;
    unsigned long long offset;
    int from, to;
    char line[128];
    while (fgets(line, sizeof line, p))
        if (sscanf(line, "%llu %o %o", &offset, &from, &to) == 3)
            out[offset - 1] = to;
    pclose(p);
    return out;
}

std::string Sha1(const std::string& path)
{
    FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r");
    char text[64] = {};
    if (p) {
        if (fscanf(p, "%40s", text) != 1)
            text[0] = 0;
        pclose(p);
    }
    return text;
}

class SectorEditWriteBack : public SectorImageTest {
protected:
    // An image whose c.bin runs over clusters freed by a deleted file and
    // on past another file: two fragments.
    bool MakeFragmented()
    {
        return InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && head -c 2048 /dev/urandom > a.bin && "
                             "head -c 1024 /dev/urandom > b.bin && head -c 6144 /dev/zero > c.bin && "
                             "mcopy -i f.img a.bin b.bin ::/ && mdel -i f.img ::/a.bin && mcopy -i f.img c.bin ::/ && "
                             "cp f.img orig.img") == 0;
    }
    std::string Inode(const std::string& fs, const std::string& name)
    {
        FILE* p = popen(("fls -r -p -f " + fs + " '" + Image() + "'").c_str(), "r");
        char line[512];
        std::string inode;
        while (p && fgets(line, sizeof line, p)) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n')
                l.pop_back();
            const size_t tab = l.find('\t');
            if (tab != std::string::npos && l.substr(tab + 1) == name && l.find('*') == std::string::npos) {
                const size_t colon = l.find(':');
                inode = l.substr(4, colon - 4);
            }
        }
        if (p)
            pclose(p);
        return inode;
    }
    // Types a byte in the text column at a byte offset of the pane.
    void TypeAt(CSectorEditWnd& pane, ULONGLONG offset, char c)
    {
        pane.m_caretColumn = 0;
        pane.GoToByte(offset);
        PaintLogged(pane);
        pane.OnEditKey((UINT)(unsigned char)c, 1, 0);
        PaintLogged(pane);
    }
    std::string Orig() const { return dir.File("src/orig.img"); }
    CRecordingOwnerView owner;
    ScriptedPrompt prompt;
};

TEST_F(SectorEditWriteBack, FragmentedFatFileWritesTheEditedBytesWhereIstatMapsThem)
{
    if (!HaveFatTools() || RunTool("command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "mtools or sleuthkit missing";
    ASSERT_TRUE(MakeFragmented());
    const std::vector<ULONGLONG> sectors = IstatAddresses("fat16", Image(), Inode("fat16", "c.bin"));
    ASSERT_EQ(sectors.size(), 12u);
    ASSERT_NE(sectors[3] + 1, sectors[4]) << "two fragments";
    ASSERT_TRUE(Open());
    CFileSectorEditWnd pane;
    pane.m_document = &doc;
    pane.m_ownerView = &owner;
    pane.m_record = Record("c.bin");
    ASSERT_NE(pane.m_record, nullptr);
    pane.Initialize();
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 400));
    pane.ResetView();

    // Read-only: nothing is typed and nothing written.
    TypeAt(pane, 10, 'Q');
    EXPECT_TRUE(pane.m_undo.empty());
    EXPECT_EQ(pane.WriteBack(), -1);

    pane.SetEditable(1);
    TypeAt(pane, 10, 'Q');
    TypeAt(pane, 3000, 'R'); // file sector 5, in the second fragment
    ASSERT_EQ(pane.m_undo.size(), 2u);
    EXPECT_EQ(pane.HasUnwrittenEdits(), 1);

    // No: nothing written, the edits stay unwritten.
    prompt.Answer(IDNO);
    EXPECT_EQ(pane.WriteBack(), -1);
    EXPECT_TRUE(Differences(Orig(), Image()).empty());
    EXPECT_EQ(pane.HasUnwrittenEdits(), 1);

    // Yes: the question names the source and the volume sectors.
    prompt.Clear();
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 2);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51725u);
    EXPECT_NE(prompt.Shown()[0].text.find("S:\\f.img"), std::string::npos);
    EXPECT_NE(prompt.Shown()[0].text.find(std::to_string(sectors[0]) + ", " + std::to_string(sectors[5])),
              std::string::npos)
        << prompt.Shown()[0].text;
    EXPECT_EQ(owner.reloads, 1);
    std::map<ULONGLONG, int> expected = {{sectors[0] * 512 + 10, 'Q'}, {sectors[5] * 512 + 3000 % 512, 'R'}};
    EXPECT_EQ(Differences(Orig(), Image()), expected);
    EXPECT_EQ(pane.HasUnwrittenEdits(), 0);
    EXPECT_EQ(pane.m_undo[0].state, 3);

    // Undo the second edit and write again: its old byte goes back.
    pane.Undo();
    EXPECT_EQ(pane.m_redo[0].state, 2);
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 1);
    expected.erase(sectors[5] * 512 + 3000 % 512);
    EXPECT_EQ(Differences(Orig(), Image()), expected);
    // Everything undone: the reverted byte is written back too (the undo
    // stack is empty, the redo stack holds it).
    pane.Undo();
    EXPECT_TRUE(pane.m_undo.empty());
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 1);
    EXPECT_TRUE(Differences(Orig(), Image()).empty());
    EXPECT_EQ(pane.HasUnwrittenEdits(), 0);
    winui::test::Grab(pane.m_hWnd, winui::test::GrabPath("sectored-write-back-fat"));
}

TEST_F(SectorEditWriteBack, AReadFaultLeavesItsSectorUnwrittenAndReported)
{
    if (!HaveFatTools() || RunTool("command -v istat >/dev/null") != 0)
        GTEST_SKIP() << "mtools or sleuthkit missing";
    ASSERT_TRUE(MakeFragmented());
    const std::vector<ULONGLONG> sectors = IstatAddresses("fat16", Image(), Inode("fat16", "c.bin"));
    ASSERT_EQ(sectors.size(), 12u);
    ASSERT_TRUE(Open());
    CFileSectorEditWnd pane;
    pane.m_document = &doc;
    pane.m_record = Record("c.bin");
    pane.Initialize();
    pane.SetEditable(1);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 400));
    pane.ResetView();
    TypeAt(pane, 100, 'A');
    TypeAt(pane, 1100, 'B'); // file sector 2
    TypeAt(pane, 1700, 'C'); // file sector 3
    FaultSpec bad;
    bad.op = FaultOp::Read;
    bad.begin = sectors[2] * 512;
    bad.end = bad.begin + 512;
    ASSERT_TRUE(InjectFault(doc.m_volume->m_handle, bad));
    doc.m_volume->InvalidateSectorCache();
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    EXPECT_EQ(pane.WriteBack(), 2);
    ClearFaults();
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51764u);
    EXPECT_NE(prompt.Shown()[1].text.find("2 (1)"), std::string::npos) << prompt.Shown()[1].text;
    const std::map<ULONGLONG, int> expected = {{sectors[0] * 512 + 100, 'A'}, {sectors[3] * 512 + 1700 % 512, 'C'}};
    EXPECT_EQ(Differences(Orig(), Image()), expected);
    EXPECT_EQ(pane.HasUnwrittenEdits(), 1) << "the unread sector's edit";
    EXPECT_EQ(pane.m_undo[1].state, 2);
    // Read again, it is written.
    prompt.Clear();
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 1);
    EXPECT_EQ(Differences(Orig(), Image()).size(), 3u);
}

TEST_F(SectorEditWriteBack, AnEditPastTheFilesChainIsRefused)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && head -c 3000 /dev/urandom > d.bin && "
                            "mcopy -i f.img d.bin ::/"),
              0);
    ASSERT_TRUE(Open());
    const CFileRecord* record = Record("d.bin");
    ASSERT_NE(record, nullptr);
    const DWORD first = (DWORD)record->m_location;
    doc.m_volume->Close();
    doc.m_volume = nullptr;
    // The chain ends after two of the file's three clusters (both FATs).
    {
        std::fstream f(Image(), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char boot[512];
        f.read((char*)boot, sizeof boot);
        const unsigned reserved = boot[14] | boot[15] << 8;
        const unsigned fatSectors = boot[22] | boot[23] << 8;
        for (unsigned copy = 0; copy < boot[16]; ++copy) {
            f.seekp((std::streamoff)(reserved + copy * fatSectors) * 512 + (first + 1) * 2);
            f.write("\xFF\xFF", 2);
        }
    }
    InImageFolder("cp f.img orig.img");
    ASSERT_TRUE(Open());
    CFileSectorEditWnd pane;
    pane.m_document = &doc;
    pane.m_record = Record("d.bin");
    pane.Initialize();
    pane.SetEditable(1);
    EXPECT_EQ(pane.GetDisplaySize(), 3072u);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 400));
    pane.ResetView();
    TypeAt(pane, 2100, 'Z');
    ASSERT_EQ(pane.m_undo.size(), 1u);
    prompt.Answer(IDOK);
    EXPECT_EQ(pane.WriteBack(), -1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51765u);
    EXPECT_TRUE(Differences(Orig(), Image()).empty());
    EXPECT_EQ(pane.HasUnwrittenEdits(), 1);
}

TEST_F(SectorEditWriteBack, DiskPaneWritesSectorsAndThirtySectorsGoInTwoBatches)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && cp f.img orig.img"), 0);
    ASSERT_TRUE(Open());
    CDiskSectorEditWnd pane;
    pane.m_document = &doc;
    pane.AllocBuffer();
    pane.SetEditable(1);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 400));
    pane.ResetView();
    TypeAt(pane, 3, 'X'); // the boot sector: a disk pane may write it
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 1);
    EXPECT_EQ(pane.m_lastWriteBatches, 1);
    EXPECT_EQ(Differences(Orig(), Image()), (std::map<ULONGLONG, int>{{3, 'X'}}));
    // One edit over 30 sectors (zeros on the fresh image): two batches.
    std::vector<BYTE> many(30 * 512 - 8, 0xA5);
    pane.WriteBytes(1000 * 512 + 4, many.data(), (int)many.size(), 1);
    prompt.Clear();
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 30);
    EXPECT_EQ(pane.m_lastWriteBatches, 2);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find("1000-1029 (30)"), std::string::npos) << prompt.Shown()[0].text;
    const auto differences = Differences(Orig(), Image());
    ASSERT_EQ(differences.size(), many.size() + 1);
    for (const auto& d : differences)
        if (d.first != 3)
            EXPECT_TRUE(d.first >= 1000 * 512 + 4 && d.first < 1000 * 512 + 4 + many.size() && d.second == 0xA5);
}

TEST_F(SectorEditWriteBack, NtfsCopyWritesPlainDataAndRefusesCompressedData)
{
    const std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty() || RunTool("command -v istat >/dev/null && command -v icat >/dev/null") != 0)
        GTEST_SKIP() << "the shared NTFS fixture or sleuthkit is missing";
    const std::string sha1 = Sha1(fixture);
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + Image() + "' && chmod 644 '" + Image() + "' && cp '" + Image() +
                      "' '" + Orig() + "'"),
              0);
    ASSERT_TRUE(Open());
    CFileRecordList docs, compressed;
    ASSERT_NE(Record("docs"), nullptr);
    doc.FillEntryFolderList(*Record("docs"), docs);
    ASSERT_NE(Record("compressed"), nullptr);
    doc.FillEntryFolderList(*Record("compressed"), compressed);
    auto find = [](CFileRecordList& list, const char* name) -> const CFileRecord* {
        for (int i = 0; i < list.GetCount(); ++i)
            if (strcmp(list.GetAt(i)->GetName(), name) == 0)
                return list.GetAt(i);
        return nullptr;
    };
    const CFileRecord* plain = find(docs, "frag-a.bin");
    const CFileRecord* packed = find(compressed, "c1.txt");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(packed, nullptr);
    const std::vector<ULONGLONG> clusters = IstatAddresses("ntfs", Image(), "76");
    ASSERT_EQ(clusters.size(), 48u);

    CFileSectorEditWnd pane;
    pane.m_document = &doc;
    pane.m_record = plain;
    pane.Initialize();
    pane.SetEditable(1);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 400));
    pane.ResetView();
    TypeAt(pane, 5, 'N');
    TypeAt(pane, 100000, 'T');
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.WriteBack(), 2);
    const std::map<ULONGLONG, int> expected = {{clusters[0] * 4096 + 5, 'N'},
                                               {clusters[100000 / 4096] * 4096 + 100000 % 4096, 'T'}};
    EXPECT_EQ(Differences(Orig(), Image()), expected);
    // icat reads the file with the new bytes.
    ASSERT_EQ(RunTool("icat -f ntfs '" + Image() + "' 76 > '" + dir.File("frag.out") + "'"), 0);
    const std::string content = ReadHostFile(dir.File("frag.out"));
    ASSERT_EQ(content.size(), 196608u);
    EXPECT_EQ(content[5], 'N');
    EXPECT_EQ(content[100000], 'T');

    // Compressed data has no sectors of its own to write over.
    pane.m_record = packed;
    pane.m_dataSize = pane.GetDataSize();
    pane.ResetView();
    TypeAt(pane, 10, 'K');
    prompt.Clear();
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    EXPECT_LE(pane.WriteBack(), 0);
    ASSERT_FALSE(prompt.Shown().empty());
    EXPECT_EQ(prompt.Shown().back().stringId, 51765u);
    EXPECT_EQ(Differences(Orig(), Image()), expected);
    EXPECT_EQ(Sha1(fixture), sha1) << "the shared fixture is never written";
}

TEST_F(SectorEditWriteBack, RefusalsOfTheGateAreShownAndNothingIsWritten)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && cp f.img orig.img"), 0);
    ASSERT_TRUE(Open());
    CDiskSectorEditWnd pane;
    pane.m_document = &doc;
    pane.AllocBuffer();
    pane.SetEditable(1);
    CPaneFrame frame;
    ASSERT_TRUE(frame.Create(pane, 600, 400));
    pane.ResetView();
    TypeAt(pane, 600, 'w');
    doc.m_volume->m_isBinImage = 1;
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    EXPECT_EQ(pane.WriteBack(), -1);
    doc.m_volume->m_isBinImage = 0;
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51762u);
    EXPECT_NE(prompt.Shown()[1].text.find(LoadStringText(51757)), std::string::npos);
    EXPECT_TRUE(Differences(Orig(), Image()).empty());
    // The host asks before it drops the edits; Yes writes them.
    prompt.Clear();
    prompt.Answer(IDYES);
    EXPECT_EQ(pane.AskToWriteBack(), 1);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51599u);
    EXPECT_EQ(Differences(Orig(), Image()).size(), 1u);
    EXPECT_EQ(pane.AskToWriteBack(), 0) << "nothing left to ask about";
}

using RecordHead = SectorImageTest;

TEST_F(RecordHead, ReadsTheFirstBytesThroughTheClusterList)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_EQ(InImageFolder("mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && head -c 300 /dev/urandom > s.bin && "
                            "head -c 5000 /dev/urandom > l.bin && mcopy -i f.img s.bin l.bin ::/"),
              0);
    ASSERT_TRUE(Open());
    const CFileRecord* small = Record("s.bin");
    const CFileRecord* large = Record("l.bin");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    BYTE buffer[RECORD_HEAD_BYTES + 16];
    memset(buffer, 0xCC, sizeof buffer);
    const DWORD cluster = (DWORD)small->m_location;
    size_t got = 0;
    // A one-cluster file shorter than 512 bytes: the bytes that exist.
    EXPECT_EQ(ReadRecordHead(&doc, small, 1, &cluster, buffer, &got), 1);
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(std::string((const char*)buffer, 300), ReadHostFile(dir.File("src/s.bin")));
    EXPECT_EQ(buffer[300], 0xCC);
    // A longer file: 512 bytes at most, read through the list given.
    const DWORD first = (DWORD)large->m_location;
    EXPECT_EQ(ReadRecordHead(&doc, large, 1, &first, buffer, &got), 1);
    EXPECT_EQ(got, RECORD_HEAD_BYTES);
    EXPECT_EQ(std::string((const char*)buffer, 512), ReadHostFile(dir.File("src/l.bin")).substr(0, 512));
    EXPECT_EQ(buffer[512], 0xCC);
    // Nothing to read from.
    EXPECT_EQ(ReadRecordHead(nullptr, small, 1, &cluster, buffer), 0);
    EXPECT_EQ(ReadRecordHead(&doc, nullptr, 1, &cluster, buffer), 0);
    EXPECT_EQ(ReadRecordHead(&doc, small, 0, &cluster, buffer), 0);
}

} // namespace
