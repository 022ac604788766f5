// Salvage stream readers over LibreOffice, gnumeric and xlwt documents: every
// root-level stream read through the MiniFAT, by name and along the header's
// checked FAT equals olefile's read of it; damaged tables are refused.
#include "office/Ole2Reader.h"
#include "office/OfficeTestSupport.h"

#include <cstdlib>

using namespace officetest;

namespace {

// Everything the checked reads need from one document, copied out of the malloc'ed buffers that
// the reader hands back. ok is set last, so a false value means that the later members may be
// empty or half filled, and a test must assert it before using any of them.
struct Tables {
    std::vector<BYTE> header, fat, directory;
    COle2DirRecord root{};
    bool ok = false;
};

Tables ReadTables(COle2Reader& r, CEntryReader* reader)
{
    Tables t;
    t.header.resize(512);
    // A short read leaves ok false. A file of under 512 bytes has no complete header to work from.
    if (reader->ReadAt(t.header.data(), 0, 512) != 512)
        return t;
    BYTE* fat = nullptr;
    DWORD fatSize = 0;
    if (!r.ReadHeaderFat(reader, reader->GetSize(), t.header.data(), &fat, &fatSize))
        return t;
    t.fat.assign(fat, fat + fatSize);
    free(fat);
    BYTE* directory = nullptr;
    DWORD directorySize = 0;
    if (!r.ReadDirectoryStream(reader, &directory, &directorySize))
        return t;
    t.directory.assign(directory, directory + directorySize);
    free(directory);
    // The root record is kept because in this format the small streams' bytes lie inside the root
    // entry's own stream, so ReadSmallStream needs it next to the stream's record.
    t.ok = COle2Reader::FindDirectoryEntry("Root Entry", t.directory.data(), (DWORD)t.directory.size(), &t.root);
    return t;
}

std::string Loaded(COle2Reader& r, CEntryReader* reader, const char* name, int nameBytes, int* kind = nullptr)
{
    BYTE* buffer = nullptr;
    DWORD size = 0;
    int k = 0;
    // The reader gets a usable kind pointer even when the caller passes none. Failure becomes the
    // text "(failed)", so one string comparison covers both outcome and content.
    if (!r.LoadNamedStream(reader, name, nameBytes, &buffer, &size, kind ? kind : &k))
        return "(failed)";
    // Built with an explicit length, since stream bytes may contain zeros that would otherwise end
    // the string early.
    std::string s((const char*)buffer, size);
    free(buffer);
    return s;
}

TEST(Ole2SalvageStreams, EveryStreamByMiniFatByNameAndAlongTheCheckedFatEqualsOlefile)
{
    if (!HaveTools("soffice ssconvert mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, gnumeric, mtools or python3-olefile missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    struct Doc {
        const char* name;
        // The value LoadNamedStream must report for every non-empty root-level stream of the
        // document: 11 for the .doc files, 12 for the .ppt and 13 for the .xls files, BIFF5 and
        // BIFF8 alike.
        int kind;
    } docs[] = {{"letter.doc", 11}, {"note.doc", 11}, {"sheet.xls", 13}, {"slides.ppt", 12},
                {"biff5.xls", 13},  {"biff8.xls", 13}};
    TempDir dir;
    std::vector<std::string> paths;
    for (const Doc& d : docs)
        paths.push_back(fixtures + "/" + d.name);
    FilesOnImage image(dir, paths);
    ASSERT_TRUE(image.Ok());
    for (const Doc& d : docs) {
        SCOPED_TRACE(d.name);
        OleReading ole = ReadWithOlefile(dir, fixtures + "/" + d.name);
        ASSERT_TRUE(ole.ok);
        auto file = image.Open(d.name);
        ASSERT_TRUE(file);
        CEntryReader* reader = file->GetReader();
        const LONG fileSize = (LONG)reader->GetSize();
        COle2Reader r;
        Tables t = ReadTables(r, reader);
        ASSERT_TRUE(t.ok);
        const DWORD* fat = (const DWORD*)t.fat.data();
        const LONG fatSize = (LONG)t.fat.size();
        int streams = 0, small = 0;
        for (const OleStream& s : ole.streams) {
            // A slash marks a stream inside a nested storage. The lookups below take a bare name
            // and no path, so they could not tell it from a namesake elsewhere.
            if (s.path.find('/') != std::string::npos)
                continue;
            SCOPED_TRACE(s.name);
            ++streams;
            COle2DirRecord record;
            ASSERT_TRUE(COle2Reader::FindDirectoryEntry(s.name.c_str(), t.directory.data(), (DWORD)t.directory.size(),
                                                        &record));
            int kind = 0;
            // An empty stream counts as a failed load by name, although its directory entry is
            // found and the checked copy below succeeds for it.
            EXPECT_EQ(s.size ? Loaded(r, reader, s.name.c_str(), record.nameLength, &kind) : "(failed)",
                      s.size ? s.bytes : "(failed)");
            if (s.size) {
                EXPECT_EQ(kind, d.kind);
            }
            // Rounded up to whole sectors with one spare: 1,000 bytes give 2 * 512 + 512 = 1,536.
            // The spare also keeps the pointer non-null for an empty stream, which matters because
            // a null output is refused.
            std::vector<BYTE> out(((size_t)record.size + 511) / 512 * 512 + 512, 0);
            ASSERT_TRUE(r.CopyStreamDataChecked(reader, fileSize, t.header.data(), fat, fatSize, out.data(), record));
            EXPECT_TRUE(std::string((const char*)out.data(), s.size) == s.bytes);
            if (s.size && s.size < 4096) {
                ++small;
                // 4,096 bytes are enough because ReadSmallStream refuses larger records. The 0xAB
                // fill keeps unwritten bytes from passing as zeros of the stream.
                std::vector<BYTE> mini(4096, 0xAB);
                DWORD size = 0;
                ASSERT_TRUE(
                    r.ReadSmallStream(reader, fileSize, fat, fatSize, mini.data(), &size, record, t.root));
                EXPECT_EQ(size, s.size);
                EXPECT_TRUE(std::string((const char*)mini.data(), size) == s.bytes);
            }
        }
        // Without this a document whose listing came back empty would pass with nothing compared.
        EXPECT_GE(streams, 1);
        // Only biff8.xls may have no small root-level stream. For the others this proves that the
        // ReadSmallStream branch really ran.
        EXPECT_EQ(small > 0, std::string(d.name) != "biff8.xls");
        // "Root Entry" gives the whole directory.
        EXPECT_TRUE(Loaded(r, reader, "Root Entry", 11) ==
                    std::string((const char*)t.directory.data(), t.directory.size()));
        EXPECT_EQ(Loaded(r, reader, "NoSuchStream", 13), "(failed)");
    }
}

// The size decides the road: below 4,096 bytes the stream is found by its
// name, from 4,096 bytes on it is copied from its start sector.
TEST(Ole2SalvageStreams, EdgesAndRefusals)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || !HaveOlefile())
        GTEST_SKIP() << "soffice, mtools or python3-olefile missing";
    std::string fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    std::string letter = ReadHostFile(fixtures + "/letter.doc");
    TempDir dir;
    OleReading ole = ReadWithOlefile(dir, fixtures + "/letter.doc");
    ASSERT_TRUE(ole.ok);
    std::map<std::string, std::string> bytes;
    for (const OleStream& s : ole.streams)
        bytes[s.path] = s.bytes;

    // Damaged copies: the root renamed, the MiniFAT's chain looping, the
    // directory's chain looping.
    const BYTE* h = (const BYTE*)letter.data();
    // Sector n starts at (n + 1) * 512 because the header fills the first 512 bytes; sector 3, for
    // example, is at 2,048.
    size_t directoryAt = ((size_t)ReadLe32(h + 0x30) + 1) * 512;
    std::string renamed = letter;
    renamed[directoryAt] = 'X';
    // The FAT entry of a sector: FAT sector s / 128 of the header, entry s % 128.
    auto fatEntryAt = [&](DWORD s) { return ((size_t)ReadLe32(h + 0x4C + 4 * (s / 128)) + 1) * 512 + 4 * (s % 128); };
    std::string miniLoop = letter;
    DWORD miniFatStart = ReadLe32(h + 0x3C);
    // The sector becomes its own successor, so a reader that follows the chain without a limit
    // would never reach its end.
    memcpy(&miniLoop[fatEntryAt(miniFatStart)], &miniFatStart, 4);
    std::string dirLoop = letter;
    DWORD dirStart = ReadLe32(h + 0x30);
    memcpy(&dirLoop[fatEntryAt(dirStart)], &dirStart, 4);
    for (auto [name, data] : {std::pair<const char*, std::string*>{"renamed.doc", &renamed},
                              {"minifat-loop.doc", &miniLoop},
                              {"dir-loop.doc", &dirLoop}})
        ASSERT_TRUE(WriteHostFile(dir.File(name), *data));
    FilesOnImage image(dir, {fixtures + "/letter.doc", dir.File("renamed.doc"), dir.File("minifat-loop.doc"),
                             dir.File("dir-loop.doc")});
    ASSERT_TRUE(image.Ok());
    auto file = image.Open("letter.doc");
    ASSERT_TRUE(file);
    CEntryReader* reader = file->GetReader();
    const LONG fileSize = (LONG)reader->GetSize();
    COle2Reader r;
    Tables t = ReadTables(r, reader);
    ASSERT_TRUE(t.ok);
    const DWORD* fat = (const DWORD*)t.fat.data();
    const LONG fatSize = (LONG)t.fat.size();
    COle2DirRecord word, table;
    ASSERT_TRUE(COle2Reader::FindDirectoryEntry("WordDocument", t.directory.data(), (DWORD)t.directory.size(), &word));
    ASSERT_TRUE(COle2Reader::FindDirectoryEntry("1Table", t.directory.data(), (DWORD)t.directory.size(), &table));
    // The cases below need 1Table on the small-stream road; a larger table would make them test
    // something else.
    ASSERT_LT((DWORD)table.size, 4096u);

    // A record named 1Table that starts at the main stream's sector.
    for (DWORD size : {4095u, 4096u}) {
        // At 4,095 the start sector is ignored and the name leads to 1Table's real bytes. At 4,096
        // the name no longer matters and the first 4,096 bytes of WordDocument arrive.
        SCOPED_TRACE(size);
        COle2DirRecord mixed = table;
        mixed.startSector = word.startSector;
        mixed.size = size;
        std::vector<BYTE> out(4096 + 1024, 0);
        ASSERT_TRUE(r.CopyStreamDataChecked(reader, fileSize, t.header.data(), fat, fatSize, out.data(), mixed));
        // The record claims 4,095 bytes but the real table is shorter, so only its true length can
        // be compared.
        std::string got((const char*)out.data(), size < 4096 ? table.size : size);
        EXPECT_TRUE(got == (size < 4096 ? bytes["1Table"] : bytes["WordDocument"].substr(0, size)));
    }
    // ReadSmallStream takes at most 4,096 bytes.
    std::vector<BYTE> mini(8192);
    DWORD size = 0;
    COle2DirRecord big = table;
    // The size reported back is the one in the record, not the table's real length. Only the first
    // table.size bytes are therefore compared.
    big.size = 4096;
    EXPECT_TRUE(r.ReadSmallStream(reader, fileSize, fat, fatSize, mini.data(), &size, big, t.root));
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(std::string((const char*)mini.data(), table.size), bytes["1Table"]);
    big.size = 4097;
    EXPECT_FALSE(r.ReadSmallStream(reader, fileSize, fat, fatSize, mini.data(), &size, big, t.root));
    EXPECT_FALSE(r.ReadSmallStream(reader, fileSize, nullptr, fatSize, mini.data(), &size, table, t.root));
    COle2DirRecord hugeRoot = t.root;
    // This is 15,728,641 bytes. The check pins the refusal of such a root, not the largest size
    // that is accepted.
    hugeRoot.size = 0xF00001;
    EXPECT_FALSE(r.ReadSmallStream(reader, fileSize, fat, fatSize, mini.data(), &size, table, hugeRoot));

    // CopyStreamDataChecked: the header's FAT count and the FAT itself.
    std::vector<BYTE> out(4096, 0);
    std::vector<BYTE> many = t.header;
    // The header's list of FAT sectors starts at 0x4C and has room for 109 numbers, since 0x4C +
    // 109 * 4 = 512. A count of 110 would run past it.
    many[0x2C] = 110;
    EXPECT_FALSE(r.CopyStreamDataChecked(reader, fileSize, many.data(), fat, fatSize, out.data(), table));
    // The table has the same length as the real one, so only its contents can cause the refusal.
    std::vector<DWORD> allFree(t.fat.size() / 4, OLE2_FREE_SECTOR);
    EXPECT_FALSE(r.CopyStreamDataChecked(reader, fileSize, t.header.data(), allFree.data(), fatSize, out.data(), table));
    EXPECT_FALSE(r.CopyStreamDataChecked(reader, fileSize, t.header.data(), fat, fatSize, nullptr, table));

    // LoadNamedStream: the buffer out must be null, the root named, the chains sound.
    BYTE* set = (BYTE*)malloc(1);
    DWORD setSize = 0;
    int kind = 0;
    EXPECT_FALSE(r.LoadNamedStream(reader, "1Table", 7, &set, &setSize, &kind));
    free(set);
    for (const char* name : {"renamed.doc", "minifat-loop.doc", "dir-loop.doc"}) {
        SCOPED_TRACE(name);
        auto damaged = image.Open(name);
        ASSERT_TRUE(damaged);
        BYTE* buffer = nullptr;
        DWORD n = 0;
        EXPECT_FALSE(r.LoadNamedStream(damaged->GetReader(), "1Table", 7, &buffer, &n, &kind));
        // A failed load leaves pointer and size as they were, so the caller has nothing to free.
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(n, 0u);
    }
    // The looping MiniFAT leaves the large streams readable.
    auto loop = image.Open("minifat-loop.doc");
    // WordDocument is read through the ordinary FAT. The loop sits in the entry of the MiniFAT's
    // own first sector, which that stream's chain does not pass.
    EXPECT_TRUE(Loaded(r, loop->GetReader(), "WordDocument", 26) == bytes["WordDocument"]);
}
}
