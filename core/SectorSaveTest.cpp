// The sector save over mkfs.fat images opened as disk images: image mode
// read back by the sector-image reader and by fsprobe, hex mode against
// xxd, the block size rule, and every failure path on files in a temporary
// folder (full disk, I/O error, FAT destinations, protected and read-only
// files, cancel, unreadable source sectors).
#include "core/SectorSave.h"

#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char kFsprobe[] = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

class TestSaveDocument : public ISectorSaveDocument {
public:
    CDiskVolume* volume = nullptr;
    BOOL sourceSet = TRUE;
    std::set<std::string> protectedPaths;
    std::string scannedPath;
    CDiskVolume* GetSaveVolume() override { return volume; }
    BOOL IsSourceSet() const override { return sourceSet; }
    int IsDeleteProtectedDestination(const char* path) override { return protectedPaths.count(path) ? 1 : 0; }
    int RefuseSameDriveDestination(const char* path) override
    {
        if (scannedPath != path)
            return 0;
        PromptMessage(51235, LoadStringText(51235), MB_ICONEXCLAMATION | MB_OK);
        return 1;
    }
};

class ScriptedSaveHost : public ISectorSaveHost {
public:
    void ShowFileText(const CString& text) override { fileText = text.GetString(); }
    void ShowTotalText(const CString& text) override { totalText = text.GetString(); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void PumpOne() override
    {
        if (++pumps == cancelAtPump && save)
            save->RequestCancel();
    }
    bool ChooseOtherFile(CString& path) override
    {
        ++choices;
        if (otherFiles.empty())
            return false;
        path = otherFiles.front().c_str();
        otherFiles.pop_front();
        return true;
    }
    std::string fileText, totalText;
    std::vector<int> progress;
    int pumps = 0, cancelAtPump = -1, choices = 0;
    CSectorSave* save = nullptr;
    std::deque<std::string> otherFiles;
};

// Texts with the program's markers (the core's tests run without the
// resource library).
const StringTableEntry kTexts[] = {
    {37335, "drive %c is full"}, {51235, "same drive"},      {51800, "%s on FAT32"}, {51801, "%s on FAT16"},
    {51830, "%s is protected"},  {51844, "%s zero-filled"}, {51845, "too large"},
};

bool HaveTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v xxd >/dev/null") == 0;
}

// A FAT image with files, opened as a disk image through drive X:.
class SectorSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "mkfs.fat, mtools or xxd missing";
        RegisterStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
        Make("fat.img", 4);
    }
    void TearDown() override
    {
        ClearFaults();
        UnregisterStringTable(kTexts);
    }

    void Make(const std::string& name, int perCluster, int kilobytes = 2048)
    {
        std::string cmds = "cd '" + dir.Path() + "' && rm -f " + name + " && mkfs.fat -C -s " +
                           std::to_string(perCluster) + " -n SAVE " + name + " " + std::to_string(kilobytes) +
                           " >/dev/null";
        cmds += " && head -c 300000 /dev/urandom > r.bin && printf 'hello\\177\\200' > t.txt";
        cmds += " && mmd -i " + name + " ::/d && mcopy -i " + name + " r.bin ::/d/ && mcopy -i " + name + " t.txt ::/";
        ASSERT_EQ(RunTool(cmds), 0);
        image = dir.File(name);
        document.volume = nullptr;
        volume.reset();
        table.reset();
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"),
                                                   "drive X type=3 folder=" + dir.Path() + "\n" + extraDrives);
        volume = std::make_unique<CDiskVolumeNT>(&engine);
        volume->ResetSourceState(FALSE);
        document.volume = volume.get();
        ASSERT_TRUE(volume->OpenSource(("X:\\" + name).c_str(), SOURCE_DISK_IMAGE));
        document.scannedPath = "X:\\" + name;
    }

    // The image opened again (faults of its path take effect).
    void Reopen()
    {
        volume->Close();
        volume->ResetSourceState(FALSE);
        ASSERT_TRUE(volume->OpenSource(document.scannedPath.c_str(), SOURCE_DISK_IMAGE));
    }

    // A save of the ranges into X:\name; its result.
    int Save(const std::vector<SectorSaveRange>& ranges, const std::string& name, DWORD mode)
    {
        save = std::make_unique<CSectorSave>();
        save->m_document = &document;
        save->m_host = &host;
        host.save = save.get();
        host.pumps = 0;
        save->m_mode = mode;
        save->m_outputPath = ("X:\\" + name).c_str();
        save->m_rangeCount = (DWORD)ranges.size();
        save->m_ranges = ranges.data();
        EXPECT_TRUE(save->Prepare());
        return save->RunSave();
    }

    std::string Sectors(ULONGLONG first, ULONGLONG count, DWORD sectorSize = 512)
    {
        std::string all = ReadHostFile(image);
        return all.substr((size_t)(first * sectorSize), (size_t)(count * sectorSize));
    }

    TempDir dir;
    std::string image;
    std::string extraDrives;
    std::unique_ptr<ScopedDriveTable> table;
    TestEngine engine;
    std::unique_ptr<CDiskVolumeNT> volume;
    TestSaveDocument document;
    ScriptedSaveHost host;
    ScriptedPrompt prompt;
    std::unique_ptr<CSectorSave> save;
};

TEST_F(SectorSaveTest, WholeImageInThreeRangesReopensAndListsLikeTheOriginal)
{
    ASSERT_EQ(volume->GetTotalSectors(), 4096u);
    EXPECT_EQ(Save({{0, 99}, {100, 2999}, {3000, 4095}}, "whole.bin", SECTOR_SAVE_IMAGE), 1);
    EXPECT_EQ(save->m_success, 1u);
    EXPECT_EQ(host.totalText, "2097152");
    EXPECT_EQ(host.progress.back(), 100);
    EXPECT_EQ(save->m_zeroFilled, 0u);
    std::string original = Capture(std::string("'") + kFsprobe + "' ls -r '" + image + "'");
    std::string copy = Capture(std::string("'") + kFsprobe + "' ls -r '" + dir.File("whole.bin") + "'");
    ASSERT_NE(original.find("d/r.bin"), std::string::npos);
    EXPECT_EQ(copy, original);
    std::string id = original.substr(0, original.find('\t', original.find("t.txt") - 20));
    for (const std::string& line : {original}) {
        std::istringstream in(line);
        std::string l;
        while (std::getline(in, l)) {
            std::string lineId = l.substr(0, l.find('\t'));
            if (l.find("\tr\t") == std::string::npos)
                continue;
            EXPECT_EQ(Capture(std::string("'") + kFsprobe + "' cat '" + dir.File("whole.bin") + "' " + lineId),
                      Capture(std::string("'") + kFsprobe + "' cat '" + image + "' " + lineId))
                << l;
        }
    }
    (void)id;
}

TEST_F(SectorSaveTest, ASubsetOfRangesReadsLikeTheOriginalInsideThem)
{
    std::vector<SectorSaveRange> ranges{{0, 0}, {70, 200}, {1000, 1003}, {4000, 4095}};
    EXPECT_EQ(Save(ranges, "part.bin", SECTOR_SAVE_IMAGE), 1);
    CDiskVolumeNT copy(&engine);
    copy.ResetSourceState(FALSE);
    copy.m_wholeDrive = 0;
    ASSERT_TRUE(copy.OpenSource("X:\\part.bin", SOURCE_DISK_IMAGE));
    ASSERT_EQ(copy.m_isBinImage, 1);
    // The ranges follow one another as the copy's sectors.
    ULONGLONG at = 0;
    for (const SectorSaveRange& r : ranges) {
        ULONGLONG n = (ULONGLONG)r.last - r.first + 1;
        std::string got((size_t)n * 512, '\0');
        ASSERT_EQ(copy.ReadSectors((BYTE*)got.data(), at, (int)n), (int)n) << r.first;
        EXPECT_EQ(got, Sectors(r.first, n)) << r.first;
        at += n;
    }
}

// xxd -u -c16 -g1 of a byte range, in the dump's layout: two blanks after the
// offset, two before the text, CR LF.
std::string XxdDump(const std::string& file, ULONGLONG start, ULONGLONG length, ULONGLONG offset)
{
    std::string xxd = Capture("xxd -u -c16 -g1 -s " + std::to_string(start) + " -l " + std::to_string(length) +
                              " -o " + std::to_string((long long)offset - (long long)start) + " '" + file + "'");
    std::string out;
    std::istringstream in(xxd);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() != 10 + 48 + 1 + 16)
            return "<unexpected xxd line: " + line + ">";
        std::string text = line.substr(59);
        // The offset column is upper-cased too.
        std::string offset = line.substr(0, 8);
        for (char& ch : offset)
            ch = (char)toupper((unsigned char)ch);
        out += offset + "  " + line.substr(10, 48) + "  " + text + "\r\n";
    }
    return out;
}

TEST_F(SectorSaveTest, HexDumpEqualsXxdWithEachRangeAtTheNextBlockMultiple)
{
    // 4 sectors per cluster of 512 bytes: blocks of 64 sectors (32 KiB).
    EXPECT_EQ(Save({{0, 2}, {5, 200}, {64, 64}}, "dump.txt", SECTOR_SAVE_HEX), 1);
    EXPECT_EQ(save->m_sectorsPerBlock, 64u);
    std::string dump = ReadHostFile(dir.File("dump.txt"));
    std::string expected = XxdDump(image, 0, 3 * 512, 0);
    // 3 sectors: 96 lines from 00000000 to 000005F0.
    ASSERT_EQ(expected.size(), 96 * HEX_DUMP_LINE_BYTES);
    EXPECT_EQ(expected.compare(95 * 78, 8, "000005F0"), 0);
    // 196 sectors are four blocks: the third range starts at 5 x 32 KiB.
    expected += XxdDump(image, 5 * 512, 196 * 512, 0x8000);
    expected += XxdDump(image, 64 * 512, 512, 0x8000 + 4 * 0x8000);
    EXPECT_EQ(dump.size(), expected.size());
    EXPECT_TRUE(dump == expected);
    EXPECT_EQ(dump.compare(96 * 78, 8, "00008000"), 0);
    // Bytes 0x7F are in the ranges; the text column shows '.' for them, as xxd does.
    EXPECT_NE(dump.find(" 7F "), std::string::npos);
    EXPECT_EQ(dump.find('\x7F'), std::string::npos);
}

// fsprobe save: its usage names it; with --hex it says at which dump offset
// each range's source sectors start; a drive path as OUT is refused with a
// word on host paths, before anything is written.
TEST_F(SectorSaveTest, FsprobeSaveNamesTheRangesAndTakesHostPaths)
{
    const std::string probe = std::string("'") + kFsprobe + "'";
    const std::string usage = Capture(probe + " 2>&1");
    for (const char* line : {"fsprobe examine [-f] SOURCE", "fsprobe save SOURCE FIRST-LAST[,FIRST-LAST...] OUT [--hex]",
                             "fsprobe identify [-f FORMATS.CFL] FILE...", "--backup FILE", "host paths"})
        EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;

    const std::string out = dir.File("probe.txt");
    const std::string err =
        Capture(probe + " save '" + image + "' 0-2,5-200,64-64 '" + out + "' --hex 2>&1 >/dev/null");
    EXPECT_NE(err.find("range\t0-2\tat\t00000000\n"), std::string::npos) << err;
    EXPECT_NE(err.find("range\t5-200\tat\t00008000\n"), std::string::npos) << err;
    EXPECT_NE(err.find("range\t64-64\tat\t00028000\n"), std::string::npos) << err;
    const std::string dump = ReadHostFile(out);
    EXPECT_EQ(dump.compare(96 * HEX_DUMP_LINE_BYTES, 8, "00008000"), 0);
    EXPECT_EQ(dump.compare(dump.size() - 32 * HEX_DUMP_LINE_BYTES, 8, "00028000"), 0);

    const std::string refused = Capture(probe + " save '" + image + "' 0-2 'X:\\drive.txt' 2>&1; echo \"exit $?\"");
    EXPECT_NE(refused.find("host path"), std::string::npos) << refused;
    EXPECT_NE(refused.find("exit 2"), std::string::npos) << refused;
    EXPECT_FALSE(HostFileExists(dir.File("drive.txt")));
}

TEST_F(SectorSaveTest, HexLineLayout)
{
    BYTE bytes[32];
    for (int i = 0; i < 32; ++i)
        bytes[i] = (BYTE)(i < 16 ? i : 0x70 + i - 16);
    ASSERT_TRUE(save == nullptr);
    CSectorSave s;
    s.m_document = &document;
    s.m_mode = SECTOR_SAVE_HEX;
    s.m_outputPath = "X:\\line.txt";
    ASSERT_TRUE(s.Prepare());
    s.m_file = CreateFile("X:\\line.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(s.m_file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(s.WriteHexDumpBlock(bytes, 32, written));
    EXPECT_EQ(written, 32u);
    s.Release();
    EXPECT_EQ(ReadHostFile(dir.File("line.txt")),
              "00000000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   ................\r\n"
              "00000010  70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F   pqrstuvwxyz{|}~.\r\n");
    // Any other mode writes nothing.
    CSectorSave other;
    other.m_document = &document;
    other.m_mode = 2;
    ASSERT_TRUE(other.Prepare());
    EXPECT_FALSE(other.WriteHexDumpBlock(bytes, 32, written));
    EXPECT_EQ(written, 0u);
}

TEST_F(SectorSaveTest, BlockSizeFollowsTheClusterSize)
{
    struct Case {
        int perCluster;
        DWORD block;
    } cases[] = {{1, 64}, {4, 64}, {8, 8}, {16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perCluster);
        Make("b.img", c.perCluster, 8192);
        CSectorSave s;
        s.m_document = &document;
        ASSERT_TRUE(s.Prepare());
        EXPECT_EQ(s.m_sectorsPerBlock, c.block);
    }
    // Without a source the dialog ends at once with the success flag cleared.
    document.sourceSet = FALSE;
    CSectorSave s;
    s.m_document = &document;
    EXPECT_FALSE(s.Prepare());
    EXPECT_EQ(s.m_success, 0u);
}

TEST_F(SectorSaveTest, FullDiskAsksForAnotherFileAndStartsAgain)
{
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 40000;
    full.error = ENOSPC;
    InjectFaultForPath(dir.File("full.bin"), full);
    // Yes, and another file: the save starts again there, the old one deleted.
    prompt.Answer(IDYES);
    host.otherFiles.push_back("X:\\second.bin");
    EXPECT_EQ(Save({{0, 4095}}, "full.bin", SECTOR_SAVE_IMAGE), 1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 37335u);
    EXPECT_EQ(prompt.Shown()[0].text, "drive X is full");
    EXPECT_EQ(prompt.Shown()[0].style & 0xF, (UINT)MB_YESNO);
    EXPECT_FALSE(HostFileExists(dir.File("full.bin")));
    EXPECT_EQ(host.fileText, "X:\\second.bin");
    CDiskVolumeNT copy(&engine);
    copy.ResetSourceState(FALSE);
    copy.m_wholeDrive = 0;
    ASSERT_TRUE(copy.OpenSource("X:\\second.bin", SOURCE_DISK_IMAGE));
    std::string all((size_t)4096 * 512, '\0');
    ASSERT_EQ(copy.ReadSectors((BYTE*)all.data(), 0, 4096), 4096);
    EXPECT_TRUE(all == ReadHostFile(image));

    // No: the output is deleted and the save fails.
    prompt.Clear();
    prompt.Answer(IDNO);
    EXPECT_EQ(Save({{0, 4095}}, "full.bin", SECTOR_SAVE_HEX), 0);
    EXPECT_EQ(save->m_success, 0u);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 37335u);
    EXPECT_FALSE(HostFileExists(dir.File("full.bin")));
}

TEST_F(SectorSaveTest, IoErrorShowsTheSystemTextOrTheFatDestinationMessage)
{
    extraDrives = "drive P type=3 fs=FAT16 folder=" + dir.Path() + "\ndrive Q type=3 fs=FAT32 folder=" + dir.Path() +
                  "\ndrive R type=3 fs=NTFS folder=" + dir.Path();
    Make("fat.img", 4);
    FaultSpec eio;
    eio.op = FaultOp::Write;
    eio.begin = 10000;
    eio.error = EIO;
    struct Case {
        const char* path;
        UINT id;
    } cases[] = {{"X:\\eio.txt", 0}, {"P:\\eio.txt", 51801}, {"Q:\\eio.txt", 51800}, {"R:\\eio.txt", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ClearFaults();
        InjectFaultForPath(dir.File("eio.txt"), eio);
        prompt.Clear();
        prompt.Answer(IDOK);
        std::vector<SectorSaveRange> ranges{{0, 4095}};
        save = std::make_unique<CSectorSave>();
        save->m_document = &document;
        save->m_host = &host;
        save->m_mode = SECTOR_SAVE_HEX;
        save->m_outputPath = c.path;
        save->m_rangeCount = 1;
        save->m_ranges = ranges.data();
        ASSERT_TRUE(save->Prepare());
        EXPECT_EQ(save->RunSave(), 0);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].stringId, c.id);
        if (c.id == 0) {
            EXPECT_EQ(prompt.Shown()[0].text, GetSystemErrorText(23) + "\n");
        } else {
            EXPECT_NE(prompt.Shown()[0].text.find(c.path), std::string::npos);
        }
        EXPECT_FALSE(HostFileExists(dir.File("eio.txt")));
    }
}

TEST_F(SectorSaveTest, ExistingDestinations)
{
    // A protected file stays as it was.
    ASSERT_TRUE(WriteHostFile(dir.File("kept.bin"), "precious"));
    document.protectedPaths.insert("X:\\kept.bin");
    prompt.Answer(IDOK);
    EXPECT_EQ(Save({{0, 10}}, "kept.bin", SECTOR_SAVE_IMAGE), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51830u);
    EXPECT_NE(prompt.Shown()[0].text.find("X:\\kept.bin"), std::string::npos);
    EXPECT_EQ(ReadHostFile(dir.File("kept.bin")), "precious");
    // A read-only one is replaced.
    ASSERT_TRUE(WriteHostFile(dir.File("ro.txt"), "old"));
    ASSERT_EQ(chmod(dir.File("ro.txt").c_str(), 0444), 0);
    prompt.Clear();
    EXPECT_EQ(Save({{0, 0}}, "ro.txt", SECTOR_SAVE_HEX), 1);
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(ReadHostFile(dir.File("ro.txt")).size(), 32 * HEX_DUMP_LINE_BYTES);
    // The scanned image itself is refused before anything is made.
    prompt.Clear();
    prompt.Answer(IDOK);
    std::string before = ReadHostFile(image);
    EXPECT_EQ(Save({{0, 10}}, "fat.img", SECTOR_SAVE_IMAGE), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51235u);
    EXPECT_TRUE(ReadHostFile(image) == before);
    // A dump of 4 GiB or more is refused before the output exists.
    prompt.Clear();
    prompt.Answer(IDOK);
    EXPECT_EQ(Save({{0, 0x3FFFFF}, {0, 0x3FFFFF}}, "huge.txt", SECTOR_SAVE_HEX), 0);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51845u);
    EXPECT_FALSE(HostFileExists(dir.File("huge.txt")));
    // Just below the limit is allowed to start (cancelled at once here).
    host.cancelAtPump = 1;
    EXPECT_EQ(Save({{0, 0x3FFFFF}, {0, 0x3FFFBF}}, "big.txt", SECTOR_SAVE_HEX), 0);
    EXPECT_TRUE(HostFileExists(dir.File("big.txt")));
}

TEST_F(SectorSaveTest, CancelKeepsThePartialFile)
{
    host.cancelAtPump = 3;
    EXPECT_EQ(Save({{0, 4095}}, "cut.txt", SECTOR_SAVE_HEX), 0);
    EXPECT_EQ(save->m_success, 0u);
    // Three blocks of 64 sectors were written.
    EXPECT_EQ(ReadHostFile(dir.File("cut.txt")).size(), 3 * 64 * 32 * HEX_DUMP_LINE_BYTES);
    EXPECT_EQ(host.progress.back(), 3 * 64 * 100 / 4096);
}

TEST_F(SectorSaveTest, UnreadableSourceSectorsAreZeroFilledAndCounted)
{
    FaultSpec bad;
    bad.op = FaultOp::Read;
    bad.begin = 100 * 512;
    bad.end = 102 * 512;
    bad.error = EIO;
    // Skip-all on: zeros, counted, and the count named at the end.
    InjectFaultForPath(image, bad);
    Reopen();
    ASSERT_EQ(volume->m_skipAllBadSectors, 1);
    prompt.Answer(IDOK);
    EXPECT_EQ(Save({{0, 4095}}, "zeros.bin", SECTOR_SAVE_IMAGE), 1);
    EXPECT_EQ(save->m_zeroFilled, 2u);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51844u);
    EXPECT_EQ(prompt.Shown()[0].text, "2 zero-filled");
    ClearFaults();
    CDiskVolumeNT copy(&engine);
    copy.ResetSourceState(FALSE);
    copy.m_wholeDrive = 0;
    ASSERT_TRUE(copy.OpenSource("X:\\zeros.bin", SOURCE_DISK_IMAGE));
    std::string got((size_t)4 * 512, '\1');
    ASSERT_EQ(copy.ReadSectors((BYTE*)got.data(), 99, 4), 4);
    EXPECT_TRUE(got.substr(0, 512) == Sectors(99, 1));
    EXPECT_EQ(got.substr(512, 1024), std::string(1024, '\0'));
    EXPECT_TRUE(got.substr(1536) == Sectors(102, 1));

    // Skip-all off: the question is asked for the unreadable sector.
    InjectFaultForPath(image, bad);
    Reopen();
    volume->m_skipAllBadSectors = 0;
    prompt.Clear();
    prompt.AnswerBadSector(BADSECTOR_SKIP_ALL);
    prompt.Answer(IDOK);
    EXPECT_EQ(Save({{0, 4095}}, "asked.bin", SECTOR_SAVE_IMAGE), 1);
    ASSERT_FALSE(prompt.BadSectorsAsked().empty());
    EXPECT_EQ(prompt.BadSectorsAsked()[0], 100u);
    EXPECT_EQ(save->m_zeroFilled, 2u);
}

TEST_F(SectorSaveTest, FsprobeSaveRunsTheSaveAndRefusesTheScannedImage)
{
    std::string probe = std::string("'") + kFsprobe + "' save '" + image + "' ";
    int status = RunTool(probe + "0-99,100-2999,3000-4095 '" + dir.File("p.bin") + "' 2>/dev/null");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Capture(std::string("'") + kFsprobe + "' ls -r '" + dir.File("p.bin") + "'"),
              Capture(std::string("'") + kFsprobe + "' ls -r '" + image + "'"));
    EXPECT_EQ(RunTool(probe + "0-2 '" + dir.File("p.txt") + "' --hex 2>/dev/null"), 0);
    EXPECT_TRUE(ReadHostFile(dir.File("p.txt")) == XxdDump(image, 0, 3 * 512, 0));
    // The image itself is the scanned source: refused, left as it was.
    std::string before = ReadHostFile(image);
    std::string err = Capture(probe + "0-9 '" + image + "' 2>&1 >/dev/null");
    EXPECT_NE(err.find("message 51235"), std::string::npos) << err;
    EXPECT_TRUE(ReadHostFile(image) == before);
    EXPECT_NE(RunTool(probe + "5-1 '" + dir.File("bad.bin") + "' 2>/dev/null"), 0);
    EXPECT_FALSE(HostFileExists(dir.File("bad.bin")));
}

} // namespace
