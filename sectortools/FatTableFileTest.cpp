// The .fat and .fft table files: byte layout, round trips at several chunk
// sizes, every refusal of a load (which never hands out a partial table),
// cancels and failing writes.
#include "sectortools/FatTableFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Saves into a string through a writer that accepts everything, so the tests can compare and cut
// up the file bytes directly.
std::string Saved(bool fat, ULONGLONG clusters, const std::vector<DWORD>& entries, DWORD chunk = 512)
{
    std::string bytes;
    FatTableTransfer transfer;
    transfer.chunkBytes = chunk;
    auto write = [&](const BYTE* data, size_t n) {
        bytes.append((const char*)data, n);
        return true;
    };
    const FatTableResult r = fat ? WriteFatTable(write, clusters, entries, transfer)
                                 : WriteFftTable(write, clusters, entries, transfer);
    EXPECT_EQ(r, FAT_TABLE_OK);
    return bytes;
}

// Passes the string's true size as the file length. A test in which the two differ has to call the
// read function itself.
FatTableResult Load(bool fat, const std::string& bytes, ULONGLONG clusters, std::vector<DWORD>& out,
                    DWORD chunk = 512, FatTableProgress progress = nullptr)
{
    FatTableTransfer transfer;
    transfer.chunkBytes = chunk;
    transfer.progress = std::move(progress);
    auto read = MemoryTableReader((const BYTE*)bytes.data(), bytes.size());
    return fat ? ReadFatTable(read, bytes.size(), clusters, transfer, out)
               : ReadFftTable(read, bytes.size(), clusters, transfer, out);
}

std::vector<DWORD> Entries(size_t n)
{
    std::vector<DWORD> v(n);
    // Entry 0 is 7 and entry 1 is 0x01010108. The four bytes of an entry change along the table,
    // so a byte put in the wrong place is noticed. The mask keeps the values within 28 bits.
    for (size_t i = 0; i < n; ++i)
        v[i] = (DWORD)(i * 0x01010101u + 7) & 0x0FFFFFFF;
    return v;
}

} // namespace

TEST(FatTableFile, LayoutIsMagicCountAndLittleEndianEntries)
{
    const std::string fat = Saved(true, 2, {0x0FFFFFF8, 0x00000003});
    ASSERT_EQ(fat.size(), 23u + 8u);
    EXPECT_EQ(fat.substr(0, 15), std::string("FAT_TABLE\x01\x02\x03\x04\x05\x06", 15));
    EXPECT_EQ(fat.substr(15, 8), std::string("\x02\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(fat.substr(23), std::string("\xF8\xFF\xFF\x0F\x03\0\0\0", 8));

    // The cluster count 1000 is 0x3E8 and shows as E8 03; the last cluster, 900, is 0x384 and
    // shows as 84 03. The count of the volume and the length of the list differ here, so swapping
    // the two fields would fail.
    const std::string fft = Saved(false, 1000, {5, 6, 900});
    ASSERT_EQ(fft.size(), 27u + 12u);
    EXPECT_EQ(fft.substr(0, 15), std::string("FFT_TABLE\x01\x02\x03\x04\x05\x06", 15));
    EXPECT_EQ(fft.substr(15, 8), std::string("\xE8\x03\0\0\0\0\0\0", 8));
    EXPECT_EQ(fft.substr(23, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(fft.substr(27), std::string("\x05\0\0\0\x06\0\0\0\x84\x03\0\0", 12));

    // An empty list is the 27-byte header and loads as an empty list.
    const std::string empty = Saved(false, 1000, {});
    EXPECT_EQ(empty.size(), 27u);
    // The vector starts filled, so an empty result proves that the load replaced it.
    std::vector<DWORD> out = {1, 2};
    EXPECT_EQ(Load(false, empty, 1000, out), FAT_TABLE_OK);
    EXPECT_TRUE(out.empty());
}

TEST(FatTableFile, RoundTripsAtEveryChunkSize)
{
    const std::vector<DWORD> entries = Entries(1001);
    // A chunk of 1 is raised to 4, 7 splits entries between chunks, and 65536 takes the 4004 bytes
    // in a single step.
    for (DWORD chunk : {1u, 4u, 7u, 512u, 4096u, 65536u}) {
        SCOPED_TRACE(chunk);
        for (bool fat : {true, false}) {
            const std::string bytes = Saved(fat, entries.size(), entries, chunk);
            // The chunk size may shape the transfer but not the file.
            EXPECT_EQ(bytes, Saved(fat, entries.size(), entries, 512));
            std::vector<DWORD> out;
            ULONGLONG last = 0, total = 0;
            int steps = 0;
            ASSERT_EQ(Load(fat, bytes, entries.size(), out, chunk,
                           [&](ULONGLONG done, ULONGLONG all) {
                               // Each step must report more than the one before, and the last must
                               // reach the total.
                               EXPECT_GT(done, last);
                               last = done;
                               total = all;
                               ++steps;
                               return true;
                           }),
                      FAT_TABLE_OK);
            EXPECT_EQ(out, entries);
            EXPECT_EQ(last, total);
            EXPECT_EQ(total, entries.size() * 4);
            EXPECT_GE(steps, 1);
        }
    }
}

TEST(FatTableFile, RefusedLoadsLeaveTheTableAlone)
{
    const std::vector<DWORD> entries = Entries(100);
    const std::string fat = Saved(true, 100, entries);
    const std::string fft = Saved(false, 5000, entries);
    std::string badMagic = fat;
    badMagic[3] = 'X';
    std::string fftAsFat = fft; // the other kind's magic
    std::string huge = fft;     // a list longer than the volume
    // The low two length bytes turn 100 into 65535, which is above the 5000 clusters. The list is
    // refused for that before its length is compared with the file's.
    huge[23] = '\xFF';
    huge[24] = '\xFF';
    std::string fatCountOff = fat;
    struct Case {
        const char* name;
        bool fat;
        std::string bytes;
        ULONGLONG clusters;
        FatTableResult result;
    };
    // Each row is refused at the first check it fails, so the results also fix the order of the
    // checks. In the last row header and volume agree on a count of all ones; the limit on
    // clusters has to refuse it before the file size is worked out.
    const Case cases[] = {
        {"wrong magic", true, badMagic, 100, FAT_TABLE_BAD_MAGIC},
        {"an .fft read as .fat", true, fft, 5000, FAT_TABLE_BAD_MAGIC},
        {"a .fat read as .fft", false, fat, 100, FAT_TABLE_BAD_MAGIC},
        {"one cluster more", true, fat, 101, FAT_TABLE_OTHER_VOLUME},
        {"one cluster less", true, fat, 99, FAT_TABLE_OTHER_VOLUME},
        {".fft of another volume", false, fft, 4999, FAT_TABLE_OTHER_VOLUME},
        {".fat one byte short", true, fat.substr(0, fat.size() - 1), 100, FAT_TABLE_BAD_LENGTH},
        {".fat one byte long", true, fat + "x", 100, FAT_TABLE_BAD_LENGTH},
        {".fat header only", true, fat.substr(0, 23), 100, FAT_TABLE_BAD_LENGTH},
        {".fft one byte appended", false, fft + "x", 5000, FAT_TABLE_BAD_LENGTH},
        {".fft one byte short", false, fft.substr(0, fft.size() - 1), 5000, FAT_TABLE_BAD_LENGTH},
        {".fft without its length", false, fft.substr(0, 25), 5000, FAT_TABLE_BAD_LENGTH},
        {".fft list above the volume's clusters", false, huge, 5000, FAT_TABLE_TOO_LONG},
        {"truncated magic", true, fat.substr(0, 10), 100, FAT_TABLE_BAD_MAGIC},
        {"empty file", false, std::string(), 100, FAT_TABLE_BAD_MAGIC},
        {"a count no FAT can have", true, Saved(true, 0, {}).replace(15, 8, std::string(8, '\xFF')),
         ~0ull, FAT_TABLE_OTHER_VOLUME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A lone 42 stands in for the table the caller already has; no refusal may touch it.
        std::vector<DWORD> out = {42};
        EXPECT_EQ(Load(c.fat, c.bytes, c.clusters, out), c.result);
        EXPECT_EQ(out, std::vector<DWORD>{42});
    }
}

TEST(FatTableFile, ShortReadsAndCancelsHandOutNothing)
{
    const std::vector<DWORD> entries = Entries(3000);
    const std::string fat = Saved(true, entries.size(), entries);
    // The file says it is whole but the source stops after half of it.
    auto half = MemoryTableReader((const BYTE*)fat.data(), fat.size() / 2);
    std::vector<DWORD> out = {42};
    // The file has 12023 bytes and the source gives 6011, of which 5988 are entries. Eleven chunks
    // of 512 arrive whole; the twelfth gets 356 bytes and then 0.
    EXPECT_EQ(ReadFatTable(half, fat.size(), entries.size(), FatTableTransfer{}, out), FAT_TABLE_SHORT_READ);
    EXPECT_EQ(out, std::vector<DWORD>{42});
    // Cancel after the third chunk.
    int steps = 0;
    EXPECT_EQ(Load(true, fat, entries.size(), out, 512, [&](ULONGLONG, ULONGLONG) { return ++steps < 3; }),
              FAT_TABLE_CANCELLED);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(out, std::vector<DWORD>{42});
    // A cancel on the last chunk comes too late: the table is whole.
    EXPECT_EQ(Load(true, fat, entries.size(), out, 1u << 16, [](ULONGLONG, ULONGLONG) { return false; }),
              FAT_TABLE_OK);
    EXPECT_EQ(out, entries);
}

TEST(FatTableFile, WritesStopAtAFailureOrACancel)
{
    const std::vector<DWORD> entries = Entries(1000);
    std::string bytes;
    int calls = 0;
    auto failing = [&](const BYTE* data, size_t n) {
        // The first call carries the header and the second the first chunk. The third fails, which
        // leaves 23 + 512 bytes.
        if (++calls == 3)
            return false;
        bytes.append((const char*)data, n);
        return true;
    };
    FatTableTransfer transfer;
    EXPECT_EQ(WriteFatTable(failing, entries.size(), entries, transfer), FAT_TABLE_WRITE_FAILED);
    EXPECT_EQ(bytes.size(), 23u + 512u);
    // The entries must be the volume's count.
    EXPECT_EQ(WriteFatTable(failing, entries.size() + 1, entries, transfer), FAT_TABLE_BAD_LENGTH);

    bytes.clear();
    auto keep = [&](const BYTE* data, size_t n) {
        bytes.append((const char*)data, n);
        return true;
    };
    // The step at 512 goes on and the one at 1024 stops, so two chunks stay behind the 27-byte
    // header.
    transfer.progress = [](ULONGLONG done, ULONGLONG) { return done < 1024; };
    EXPECT_EQ(WriteFftTable(keep, 5000, entries, transfer), FAT_TABLE_CANCELLED);
    EXPECT_EQ(bytes.size(), 27u + 1024u);
    // What a cancel left is refused on loading.
    std::vector<DWORD> out;
    // The header still promises 1000 entries, or 4027 bytes, but only 1051 are there.
    EXPECT_EQ(Load(false, bytes, 5000, out), FAT_TABLE_BAD_LENGTH);
}
