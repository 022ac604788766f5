// Salvage scans over damaged copies of LibreOffice documents: the directory
// and FAT sectors found by their look equal those of the undamaged twin.
#include "office/Ole2Reader.h"
#include "office/OfficeTestSupport.h"

#include <cstdlib>

using namespace officetest;

namespace {

// Tells whether a collected run of sectors contains the given one. It looks only at multiples of
// 512 and ignores a shorter tail, so the scans must return whole sectors back to back. The sector
// argument must hold at least 512 bytes; with a size below 512 the found pointer is never read.
bool Holds(const BYTE* found, DWORD size, const std::string& sector)
{
    for (DWORD at = 0; at + 512 <= size; at += 512)
        if (memcmp(found + at, sector.data(), 512) == 0)
            return true;
    return false;
}

TEST(Ole2Salvage, DirectoryAndFatAreFoundByScanningDamagedCopies)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    TempDir dir;
    std::vector<std::string> paths;
    struct Copy {
        std::string name, source;
        int damage;  // 0 header zeroed, 1 truncated after the directory, 2 junk appended
    };
    std::vector<Copy> copies;
    for (const char* source : {"letter.doc", "sheet.xls"})
        for (int damage = 0; damage < 3; ++damage)
            copies.push_back({std::to_string(damage) + source, source, damage});
    for (const Copy& c : copies) {
        std::string bytes = ReadHostFile(fixtures + "/" + c.source);
        const BYTE* h = (const BYTE*)bytes.data();
        size_t directory = ((size_t)ReadLe32(h + 0x30) + 1) * 512;
        // None of the three kinds of damage moves a surviving sector: zeroing keeps the length,
        // cutting and appending work at the end. Offsets taken from the twin's header therefore
        // stay valid in the damaged copy.
        if (c.damage == 0)
            bytes.replace(0, 512, std::string(512, '\0'));
        else if (c.damage == 1)
            bytes.resize(std::max(directory + 512, bytes.size() * 3 / 4));
        else
            for (int i = 0; i < 4096; ++i)
                bytes += (char)(i * 37 + 11);
        ASSERT_TRUE(WriteHostFile(dir.File(c.name), bytes));
        paths.push_back(dir.File(c.name));
    }
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        std::string twin = ReadHostFile(fixtures + "/" + c.source);
        const BYTE* h = (const BYTE*)twin.data();
        std::string damaged = ReadHostFile(dir.File(c.name));
        auto file = image.Open(c.name);
        ASSERT_TRUE(file);
        CEntryReader* reader = file->GetReader();
        COle2Reader r;
        ULONGLONG start = 0;
        DWORD count = 0;
        ASSERT_TRUE(r.FindDirectoryStart(reader, damaged.size(), &start, &count));
        // The first sector that begins with the root's name (LibreOffice's
        // .doc holds an earlier one inside a stream).
        ULONGLONG real = ((ULONGLONG)ReadLe32(h + 0x30) + 1) * 512;
        EXPECT_LE(start, real);
        // Twenty bytes are the ten characters of the name in UTF-16. The comparison uses the twin,
        // whose bytes at this offset are the same.
        EXPECT_EQ(twin.compare((size_t)start, 20, Utf16("Root Entry")), 0);
        EXPECT_GE(count, 1u);
        BYTE* directory = nullptr;
        DWORD directorySize = 0;
        ASSERT_TRUE(r.CollectDirectorySectors(reader, damaged.size(), &directory, &directorySize));
        // The collected sectors may include others that merely look like a directory, so the real
        // one is searched for instead of being expected first.
        EXPECT_TRUE(Holds(directory, directorySize, twin.substr((size_t)real, 512)));
        COle2DirRecord main;
        // A cut copy may have lost the directory's later sectors: its root stays.
        const char* stream = c.damage == 1 ? "Root Entry" : c.source[0] == 'l' ? "WordDocument" : "Workbook";
        ASSERT_TRUE(COle2Reader::FindDirectoryEntry(stream, directory, directorySize, &main));
        BYTE type = main.type;
        DWORD mainSize = main.size;
        // In the directory entry 5 marks the root and 2 a stream.
        EXPECT_EQ(type, c.damage == 1 ? 5 : 2);
        if (c.damage != 1) {
            EXPECT_GE(mainSize, 4096u);
        }
        EXPECT_FALSE(COle2Reader::FindDirectoryEntry("NoSuchStream", directory, directorySize, &main));
        free(directory);
        // Every FAT sector the twin's header names is found by its look
        // (those the damaged copy still holds).
        BYTE* fat = nullptr;
        DWORD fatSize = 0;
        ASSERT_TRUE(r.ScanFatSectors(reader, damaged.size(), &fat, &fatSize));
        DWORD nFat = ReadLe32(h + 0x2C);
        int held = 0;
        // Only the sector numbers held in the header itself are checked, and there is room for 109
        // of them.
        for (DWORD i = 0; i < nFat && i < 109; ++i) {
            size_t at = ((size_t)ReadLe32(h + 0x4C + 4 * i) + 1) * 512;
            // Only the cut copy can be this short. A sector that is even partly lost is left out,
            // since no scan could return it whole.
            if (at + 512 > damaged.size())
                continue;
            EXPECT_TRUE(Holds(fat, fatSize, twin.substr(at, 512))) << "FAT sector " << i;
            ++held;
        }
        // Guards against a cut that removes every listed FAT sector, which would let the loop pass
        // without a comparison.
        EXPECT_GE(held, 1);
        free(fat);
        BYTE* again = (BYTE*)malloc(1);
        fatSize = 0;
        EXPECT_FALSE(r.ScanFatSectors(reader, damaged.size(), &again, &fatSize));  // the buffer out must be null
        free(again);
    }
}

TEST(Ole2Salvage, FatEntryChecks)
{
    // One byte per sector: 0xFF for a sector nothing refers to yet, another value for one already
    // taken. The cases can share the map because it is passed as const.
    std::vector<BYTE> map(100, 0xFF);
    std::vector<BYTE> used = map;
    used[7] = 1;
    // 128 entries of four bytes make one 512-byte sector. Free space and zeroed space must both be
    // refused, or the scan would take blank sectors for FAT sectors.
    std::vector<DWORD> allFree(128, OLE2_FREE_SECTOR), allZero(128, 0), chain(128, OLE2_FREE_SECTOR);
    // A plausible table: sector 0 holds the FAT itself, 1 leads to 2, 2 leads to 7, 3 ends a chain
    // and the rest are free. Sector 7 is the one marked in the used map, so the same table fails
    // there.
    chain[0] = OLE2_FAT_SECTOR;
    chain[1] = 2;
    chain[2] = 7;
    chain[3] = OLE2_END_OF_CHAIN;
    std::vector<DWORD> far = chain;
    // With 100 sectors the valid numbers are 0 to 99, so 100 is the first one out of range.
    far[4] = 100;
    struct Case {
        const char* name;
        const std::vector<DWORD>* entries;
        const BYTE* map;
        BOOL result;
    } cases[] = {
        {"a chain", &chain, map.data(), TRUE},
        {"all free", &allFree, map.data(), FALSE},
        {"all zero", &allZero, map.data(), FALSE},
        {"past the sectors", &far, map.data(), FALSE},
        {"a sector already referenced", &chain, used.data(), FALSE},
        {"no map", &chain, nullptr, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COle2Reader::CheckFatEntries(c.entries->data(), 128, 100, c.map), c.result) << c.name;
}
}

namespace {

TEST(Ole2Salvage, MainStreamOfAHeaderlessCopyIsCopiedAsOlefileReadsTheTwin)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"letter.doc", "sheet.xls"}) {
        std::string bytes = ReadHostFile(fixtures + "/" + name);
        bytes.replace(0, 512, std::string(512, '\0'));
        ASSERT_TRUE(WriteHostFile(dir.File(std::string("zeroed-") + name), bytes));
        // Both forms of each document go onto the image. The prefix keeps their names apart, and
        // the intact one serves the header checks at the end of the loop.
        paths.push_back(dir.File(std::string("zeroed-") + name));
        paths.push_back(fixtures + "/" + name);
    }
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    for (const char* name : {"letter.doc", "sheet.xls"}) {
        SCOPED_TRACE(name);
        std::string main = name[0] == 'l' ? "WordDocument" : "Workbook";
        OleReading ole = ReadWithOlefile(dir, fixtures + "/" + name);
        ASSERT_TRUE(ole.ok);
        std::string expected;
        for (const OleStream& s : ole.streams)
            if (s.path == main)
                expected = s.bytes;
        // Also catches a stream that olefile did not list, since expected would still be empty.
        // From 4,096 bytes on, the stream lies in ordinary sectors and needs no MiniFAT.
        ASSERT_GE(expected.size(), 4096u);
        auto file = image.Open(std::string("zeroed-") + name);
        ASSERT_TRUE(file);
        CEntryReader* reader = file->GetReader();
        ULONGLONG size = reader->GetSize();
        COle2Reader r;
        BYTE* fat = nullptr;
        DWORD fatSize = 0;
        // With the header zeroed nothing says where the tables are, so both FAT and directory come
        // from scans of the whole file. CopyStreamData then needs only these two results and no
        // header.
        ASSERT_TRUE(r.ScanFatSectors(reader, size, &fat, &fatSize));
        BYTE* directory = nullptr;
        DWORD directorySize = 0;
        ASSERT_TRUE(r.CollectDirectorySectors(reader, size, &directory, &directorySize));
        COle2DirRecord record;
        ASSERT_TRUE(COle2Reader::FindDirectoryEntry(main.c_str(), directory, directorySize, &record));
        // Whole sectors plus one: a 5,000-byte stream gets 10 * 512 + 512 = 5,632 bytes.
        std::vector<BYTE> out(((size_t)record.size + 511) / 512 * 512 + 512, 0);
        ASSERT_TRUE(r.CopyStreamData(reader, (LONG)size, (const DWORD*)fat, (LONG)fatSize, out.data(), record));
        EXPECT_TRUE(std::string((const char*)out.data(), record.size) == expected);
        // A small "Current User" stream is taken as done without copying.
        COle2DirRecord user = record;
        strcpy(user.name, "Current User");
        user.size = 100;
        std::vector<BYTE> none(1024, 0xAB);
        EXPECT_TRUE(r.CopyStreamData(reader, (LONG)size, (const DWORD*)fat, (LONG)fatSize, none.data(), user));
        EXPECT_EQ(none[0], 0xAB);
        COle2DirRecord root = record;
        // Everything else in the record is still valid, so the type alone causes the refusal.
        root.type = 5;
        EXPECT_FALSE(r.CopyStreamData(reader, (LONG)size, (const DWORD*)fat, (LONG)fatSize, out.data(), root));
        free(fat);
        free(directory);
        // The undamaged twin: the header's FAT is read whole and passes.
        auto twin = image.Open(name);
        ASSERT_TRUE(twin);
        std::string header = ReadHostFile(fixtures + "/" + name).substr(0, 512);
        BYTE* headerFat = nullptr;
        DWORD headerFatSize = 0;
        ASSERT_TRUE(r.ReadHeaderFat(twin->GetReader(), twin->GetReader()->GetSize(), (const BYTE*)header.data(),
                                    &headerFat, &headerFatSize));
        // The header counts FAT sectors and the reader returns bytes: two sectors give 1,024.
        EXPECT_EQ(headerFatSize, ReadLe32((const BYTE*)header.data() + 0x2C) * 512);
        free(headerFat);
        std::string many = header;
        // ReadHeaderFat works from the header bytes it is given, so the bad count needs no further
        // file on the image. One more than the 109 numbers a header can hold must be refused.
        many[0x2C] = 110;
        // The old address was freed above, so the pointer is cleared to start this call from null
        // like the first.
        headerFat = nullptr;
        EXPECT_FALSE(r.ReadHeaderFat(twin->GetReader(), twin->GetReader()->GetSize(), (const BYTE*)many.data(),
                                     &headerFat, &headerFatSize));
    }
}
}

namespace {

// The FAT entry of sector s in an undamaged document's bytes.
DWORD FatEntry(const std::string& doc, DWORD s)
{
    const BYTE* h = (const BYTE*)doc.data();
    // For sector 300 the header's third FAT sector number applies and entry 44 in it, 176 bytes
    // in. Nothing is bounds-checked: s must be a real sector of an intact document and s / 128
    // must stay below 109, so callers pass the twin and never a damaged copy.
    size_t at = ((size_t)ReadLe32(h + 0x4C + 4 * (s / 128)) + 1) * 512 + 4 * (s % 128);
    return ReadLe32((const BYTE*)doc.data() + at);
}

TEST(Ole2Salvage, OverwrittenDirectorySectorAndZeroedFatSector)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, python3-olefile or mtools missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    TempDir dir;
    struct Doc {
        const char* name;
        const char* main;
        // mainIndex is the position of the main stream's entry in the directory. A sector holds
        // four entries of 128 bytes, so index 5 lies in the second sector and index 1 in the
        // first.
        int mainIndex;
    } docs[] = {{"letter.doc", "WordDocument", 5}, {"sheet.xls", "Workbook", 1}};
    std::vector<std::string> paths;
    for (const Doc& d : docs) {
        std::string twin = ReadHostFile(fixtures + "/" + d.name);
        const BYTE* h = (const BYTE*)twin.data();
        // The directory sector that does not hold the main stream's entry, overwritten with text.
        DWORD first = ReadLe32(h + 0x30);
        // For letter.doc the first directory sector goes, and the root entry with it. For
        // sheet.xls it is the second, found through the first one's FAT entry.
        DWORD other = d.mainIndex / 4 == 0 ? FatEntry(twin, first) : first;
        // Chain markers such as the end of a chain have the highest values. A directory of one
        // sector would give such a marker here instead of a sector to overwrite.
        ASSERT_LT(other, OLE2_FAT_SECTOR);
        std::string overwritten = twin;
        for (int i = 0; i < 512; ++i)
            overwritten[((size_t)other + 1) * 512 + i] = "overwritten "[i % 12];
        // The header's last FAT sector zeroed.
        DWORD nFat = ReadLe32(h + 0x2C);
        std::string zeroed = twin;
        // Slot nFat - 1 is the last one in use, so the document needs at least one and at most 109
        // FAT sectors.
        size_t lastFat = ((size_t)ReadLe32(h + 0x4C + 4 * (nFat - 1)) + 1) * 512;
        zeroed.replace(lastFat, 512, std::string(512, '\0'));
        // Each kind of damage gets its own file, so a failure points to one cause.
        ASSERT_TRUE(WriteHostFile(dir.File(std::string("dir-") + d.name), overwritten));
        ASSERT_TRUE(WriteHostFile(dir.File(std::string("fat-") + d.name), zeroed));
        paths.push_back(dir.File(std::string("dir-") + d.name));
        paths.push_back(dir.File(std::string("fat-") + d.name));
    }
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    for (const Doc& d : docs) {
        SCOPED_TRACE(d.name);
        std::string twin = ReadHostFile(fixtures + "/" + d.name);
        const BYTE* h = (const BYTE*)twin.data();
        const DWORD nFat = ReadLe32(h + 0x2C);
        OleReading ole = ReadWithOlefile(dir, fixtures + "/" + d.name);
        ASSERT_TRUE(ole.ok);
        std::string expected;
        for (const OleStream& s : ole.streams)
            if (s.path == d.main)
                expected = s.bytes;
        ASSERT_GE(expected.size(), 4096u);
        COle2Reader r;
        for (const char* damage : {"dir-", "fat-"}) {
            SCOPED_TRACE(damage);
            auto file = image.Open(damage + std::string(d.name));
            ASSERT_TRUE(file);
            CEntryReader* reader = file->GetReader();
            const ULONGLONG size = reader->GetSize();
            BYTE* directory = nullptr;
            DWORD directorySize = 0;
            ASSERT_TRUE(r.CollectDirectorySectors(reader, size, &directory, &directorySize));
            COle2DirRecord record;
            ASSERT_TRUE(COle2Reader::FindDirectoryEntry(d.main, directory, directorySize, &record));
            free(directory);
            BYTE* fat = nullptr;
            DWORD fatSize = 0;
            // The scan may come back empty only if the document has a single FAT sector, the one
            // that was zeroed. fat then stays null, which is why the checks below test it first.
            ASSERT_TRUE(r.ScanFatSectors(reader, size, &fat, &fatSize) || nFat == 1);
            // Every surviving FAT sector of the header is found by its look.
            for (DWORD i = 0; i < nFat; ++i) {
                size_t at = ((size_t)ReadLe32(h + 0x4C + 4 * i) + 1) * 512;
                // With two FAT sectors, the fat- copy keeps number 0 and loses number 1; the dir-
                // copy keeps both.
                bool survives = std::string(damage) == "dir-" || i + 1 < nFat;
                if (survives) {
                    EXPECT_TRUE(fat && Holds(fat, fatSize, twin.substr(at, 512))) << "FAT sector " << i;
                } else {
                    // A zeroed sector must not be collected as a FAT sector, as its entries would
                    // send every chain to sector 0.
                    EXPECT_FALSE(fat && Holds(fat, fatSize, std::string(512, '\0'))) << "the zeroed sector";
                }
            }
            std::vector<BYTE> out(((size_t)record.size + 511) / 512 * 512 + 512, 0);
            if (std::string(damage) == "dir-") {
                // The FAT is whole: the stream follows it.
                ASSERT_TRUE(r.CopyStreamData(reader, (LONG)size, (const DWORD*)fat, (LONG)fatSize, out.data(), record));
            } else {
                // Without a trusted FAT the stream is read from its start sector on.
                ASSERT_TRUE(r.CopyStreamData(reader, (LONG)size, nullptr, 0, out.data(), record));
            }
            // The contiguous read holds the stream up to its first jump.
            size_t same = record.size;
            if (std::string(damage) == "fat-") {
                // Counts the sectors that follow each other from the start. If 20 leads to 21, 21
                // to 22 and 22 to 40, run is 3 and 1,536 bytes can be compared. An end-of-chain
                // marker stops the loop as well. The entries come from the twin, because the copy
                // has lost some of its own.
                DWORD sector = record.startSector, run = 1;
                while (FatEntry(twin, sector) == sector + 1)
                    ++sector, ++run;
                // The last sector is usually only partly filled, so the run is capped at the
                // stream's size.
                same = std::min<size_t>(record.size, (size_t)run * 512);
                if (std::string(d.name) == "sheet.xls") {
                    // Makes sure that at least one document has its whole main stream compared
                    // without a FAT.
                    EXPECT_EQ(same, (size_t)record.size) << "a contiguous workbook";
                }
            }
            EXPECT_TRUE(std::string((const char*)out.data(), same) == expected.substr(0, same));
            // Does nothing when the scan found no FAT and left the pointer null.
            free(fat);
        }
    }
}
}
