// The FAT write paths on copies of mkfs.fat images: a deleted fragmented
// file's chain written from its list and the FAT written back through the
// write gate leaves exactly that chain without an entry (fsck.fat -n; the
// FAT areas equal those before mdel, nothing else changed), and once the
// entry is restored mcopy gives the file's bytes; a live file's chain
// written back keeps fsck.fat -n clean; bad lists and No write nothing.
#include "sectortools/ui/FatWriteBack.h"

#include "sectortools/FatChainList.h"
#include "sectortools/ui/FatImageForTest.h"
#include "sectortools/ui/SectorImageForTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The first offset where two byte strings differ, or npos when equal.
size_t FirstDifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? std::string::npos : n;
}

#define EXPECT_SAME_BYTES(a, b) EXPECT_EQ(FirstDifference(a, b), std::string::npos)

// Every FAT copy's entries of an image, decoded as the FAT's width says,
// end-of-chain marks all read as one value (mtools writes the highest one,
// the volume the lowest).
std::vector<DWORD> FatEntries(const std::string& image, const CDiskVolume& v, int bits)
{
    std::vector<DWORD> entries;
    const size_t spf = v.m_sectorsPerFat, start = (size_t)v.m_reservedSectors * 512;
    const DWORD eof = bits == 12 ? 0xFF8 : bits == 16 ? 0xFFF8 : 0x0FFFFFF8;
    for (size_t copy = 0; copy < v.m_fatCount; ++copy) {
        const BYTE* t = (const BYTE*)image.data() + start + copy * spf * 512;
        for (DWORD k = 2; k <= v.GetLastClusterNumber(); ++k) {
            DWORD e;
            if (bits == 12) {
                const size_t p = (size_t)k * 3 / 2;
                const DWORD w = t[p] | (DWORD)t[p + 1] << 8;
                e = k & 1 ? w >> 4 : w & 0xFFF;
            } else if (bits == 16) {
                e = t[2 * k] | (DWORD)t[2 * k + 1] << 8;
            } else {
                e = (t[4 * k] | (DWORD)t[4 * k + 1] << 8 | (DWORD)t[4 * k + 2] << 16 | (DWORD)t[4 * k + 3] << 24) &
                    0x0FFFFFFF;
            }
            entries.push_back(e >= eof ? eof : e);
        }
    }
    return entries;
}

class FatWriteBackTest : public SectorImageTest {
protected:
    void SetUp() override
    {
        SectorImageTest::SetUp();
        if (!HaveFatTools() || RunTool("command -v fsck.fat >/dev/null") != 0)
            GTEST_SKIP() << "dosfstools or mtools missing";
    }
    // Makes the image, keeps a copy before frag.bin is deleted and its list.
    void Make(const FatImageKind& kind, bool deleteFrag)
    {
        ASSERT_EQ(InImageFolder("rm -f f.img live.img out.bin && " + FragmentedImageCommands(kind) +
                                " && cp f.img live.img"),
                  0);
        fragList = MShowFatClusters(Image(), "/frag.bin");
        ASSERT_GE(fragList.size(), 2u);
        if (deleteFrag)
            ASSERT_EQ(InImageFolder("MTOOLS_SKIP_CHECK=1 mdel -i f.img ::/frag.bin"), 0);
        before = ReadHostFile(Image());
        live = ReadHostFile(dir.File("src/live.img"));
        ASSERT_TRUE(Open());
    }
    std::string Fsck(int* status)
    {
        return CommandOutput("fsck.fat -n '" + Image() + "' 2>&1", status);
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> ids;
        for (const auto& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }
    ScriptedPrompt prompt;
    std::vector<DWORD> fragList;
    std::string before, live;
};

TEST_F(FatWriteBackTest, DeletedFileChainWrittenBackIsAnOrphanChainUntilItsEntryReturns)
{
    for (const FatImageKind& kind : kFatImageKinds) {
        SCOPED_TRACE(kind.bits);
        Make(kind, true);
        ASSERT_FALSE(HasFatalFailure());
        CDiskVolume* v = doc.m_volume;
        ULONGLONG firstFat = 0;
        const ULONGLONG fatSectors = v->GetFatAreaSectors(firstFat);
        ASSERT_EQ(fatSectors, (ULONGLONG)v->m_fatCount * v->m_sectorsPerFat);
        EXPECT_TRUE(v->IsFatEntryFree(0, fragList[0])) << "mdel freed the chain";

        prompt.Clear();
        ASSERT_TRUE(WriteFileChainList(v, fragList.data(), fragList.size()));
        prompt.Answer(IDYES);
        prompt.Answer(IDOK);
        EXPECT_EQ(WriteBackFatTables(&doc), FAT_WRITE_BACK_DONE);
        ASSERT_EQ(Messages(), (std::vector<UINT>{51990, 51991}));
        // The question names the source and the FAT sectors.
        const std::string range = std::to_string(firstFat) + "-" + std::to_string(firstFat + fatSectors - 1);
        EXPECT_NE(prompt.Shown()[0].text.find(range), std::string::npos) << prompt.Shown()[0].text;
        EXPECT_NE(prompt.Shown()[1].text.find(std::to_string(fatSectors)), std::string::npos);
        v->Close();

        // The FATs hold what they held before mdel; nothing outside them changed.
        const std::string after = ReadHostFile(Image());
        ASSERT_EQ(after.size(), before.size());
        const size_t fatStart = (size_t)firstFat * 512, fatEnd = (size_t)(firstFat + fatSectors) * 512;
        EXPECT_SAME_BYTES(after.substr(0, fatStart), before.substr(0, fatStart));
        EXPECT_TRUE(FatEntries(after, *v, kind.bits) == FatEntries(live, *v, kind.bits));
        EXPECT_FALSE(FatEntries(before, *v, kind.bits) == FatEntries(live, *v, kind.bits));
        EXPECT_SAME_BYTES(after.substr(fatEnd), before.substr(fatEnd));
        int status = 0;
        const std::string report = Fsck(&status);
        EXPECT_EQ(status, 1) << report;
        EXPECT_NE(report.find("Reclaimed " + std::to_string(fragList.size()) + " unused clusters"), std::string::npos)
            << report;

        // The entry back: the file reads whole again and the volume is clean.
        std::string bytes = after;
        const std::string deleted = std::string("\xE5RAG    BIN", 11);
        const size_t entry = bytes.find(deleted, fatEnd);
        ASSERT_NE(entry, std::string::npos);
        bytes[entry] = 'F';
        WriteHostFile(Image(), bytes);
        EXPECT_EQ(InImageFolder("MTOOLS_SKIP_CHECK=1 mcopy -n -i f.img ::/frag.bin out.bin && cmp out.bin b.bin"), 0);
        // FAT32 keeps a free-cluster count in its FSInfo sector, a hint
        // that mdel lowered and the FAT write-back leaves alone.
        const std::string restored = Fsck(&status);
        if (kind.bits == 32) {
            EXPECT_NE(restored.find("Free cluster summary wrong"), std::string::npos) << restored;
            EXPECT_EQ(restored.find("Reclaimed"), std::string::npos) << restored;
        } else {
            EXPECT_EQ(status, 0) << restored;
        }
        doc.m_volume = nullptr;
    }
}

TEST_F(FatWriteBackTest, LiveChainWrittenBackKeepsTheVolumeClean)
{
    Make(kFatImageKinds[1], false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WriteFileChainList(doc.m_volume, fragList.data(), fragList.size()));
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    EXPECT_EQ(WriteBackFatTables(&doc), FAT_WRITE_BACK_DONE);
    ULONGLONG firstFat = 0;
    const ULONGLONG fatSectors = doc.m_volume->GetFatAreaSectors(firstFat);
    const size_t fatStart = (size_t)firstFat * 512, fatEnd = (size_t)(firstFat + fatSectors) * 512;
    const std::string after = ReadHostFile(Image());
    EXPECT_TRUE(FatEntries(after, *doc.m_volume, 16) == FatEntries(before, *doc.m_volume, 16));
    EXPECT_SAME_BYTES(after.substr(fatEnd), before.substr(fatEnd));
    EXPECT_SAME_BYTES(after.substr(0, fatStart), before.substr(0, fatStart));
    doc.m_volume->Close();
    int status = 0;
    const std::string report = Fsck(&status);
    EXPECT_EQ(status, 0) << report;
}

TEST_F(FatWriteBackTest, RefusedListsAndNoWriteNothing)
{
    Make(kFatImageKinds[0], true);
    ASSERT_FALSE(HasFatalFailure());
    CDiskVolume* v = doc.m_volume;
    const DWORD last = v->GetLastClusterNumber();
    const std::string table((const char*)v->GetFatCopyData(0), v->GetFatCopyBytes());
    struct Case {
        const char* name;
        std::vector<DWORD> list;
        UINT message;
    };
    const Case cases[] = {
        {"a cluster twice", {fragList[0], fragList[1], fragList[0]}, 51318},
        {"a trailing zero", {fragList[0], fragList[1], 0}, 51992},
        {"past the last cluster", {fragList[0], last + 1}, 51992},
        {"cluster 1", {1, fragList[0]}, 51992},
        {"the end mark", {fragList[0], v->GetEndOfChainMark()}, 51992},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        prompt.Answer(IDOK);
        EXPECT_FALSE(WriteFileChainList(v, c.list.data(), c.list.size()));
        EXPECT_EQ(Messages(), std::vector<UINT>{c.message});
        EXPECT_EQ(std::string((const char*)v->GetFatCopyData(0), v->GetFatCopyBytes()), table);
    }
    // The repeat is named by its cluster number.
    prompt.Clear();
    prompt.Answer(IDOK);
    const std::vector<DWORD> twice = {7, 8, 9, 8};
    EXPECT_FALSE(WriteFileChainList(v, twice.data(), twice.size()));
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_NE(prompt.Shown()[0].text.find(" 8 "), std::string::npos) << prompt.Shown()[0].text;
    size_t at = 0;
    EXPECT_EQ(CheckChainList(*v, twice.data(), twice.size(), &at), FAT_CHAIN_LIST_TWICE);
    EXPECT_EQ(at, 3u);

    // A good list, then No at the question: the image is untouched.
    ASSERT_TRUE(WriteFileChainList(v, fragList.data(), fragList.size()));
    prompt.Clear();
    prompt.Answer(IDNO);
    EXPECT_EQ(WriteBackFatTables(&doc), FAT_WRITE_BACK_DECLINED);
    EXPECT_EQ(Messages(), std::vector<UINT>{51990});
    v->Close();
    EXPECT_SAME_BYTES(ReadHostFile(Image()), before);

    // Without FAT copies in memory nothing is asked or written.
    ASSERT_TRUE(Open());
    doc.m_volume->FreeAllocationTables();
    prompt.Clear();
    EXPECT_EQ(WriteBackFatTables(&doc), FAT_WRITE_BACK_NOTHING);
    EXPECT_TRUE(prompt.Shown().empty());
    EXPECT_EQ(WriteBackFatTables(nullptr), FAT_WRITE_BACK_NOTHING);
}

} // namespace
