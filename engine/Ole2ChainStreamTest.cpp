// The OLE2 chain stream over .doc and .xls files written by LibreOffice:
// every stream, in the mini stream or in regular sectors, against
// python3-olefile's read of it, with the chains built here from olefile's
// FAT, MiniFAT and root chain; and the whole-sector end of a short stream.
#include "engine/Ole2ChainStream.h"

#include "engine/RecoveredFile.h"
#include "engine/StreamTestSupport.h"

#include <cstdlib>
#include <unordered_set>

using namespace streamtest;

namespace {

// Prints one tagged line each for the FAT, the MiniFAT and the root start sector, then an S line
// per stream with its directory id, start sector and size. Each stream's bytes go to a file named
// after the output prefix and that id, which the test reads back as the expected content.
const char* kDumpScript =
    "import olefile, sys\n"
    "path, out = sys.argv[1], sys.argv[2]\n"
    "o = olefile.OleFileIO(path)\n"
    "if o.minifat is None:\n"
    "    o.loadminifat()\n"
    "print('F', *o.fat)\n"
    "print('M', *o.minifat)\n"
    "print('R', o.root.isectStart)\n"
    "for e in o.listdir(streams=True, storages=False):\n"
    "    name = '/'.join(e)\n"
    "    sid = o._find(name)\n"
    "    d = o.direntries[sid]\n"
    "    open('%s.%d' % (out, sid), 'wb').write(o.openstream(name).read())\n"
    "    print('S', sid, d.isectStart, d.size)\n";

// Chains from the allocation tables olefile read: 512-byte sectors through
// the FAT, 64-byte mini sectors through the MiniFAT inside the root chain.
class TableChains : public IOle2ChainSource {
public:
    // Both tables are indexed by sector number and hold the number of the next sector. They must
    // be filled from the dump before a stream is opened.
    std::vector<DWORD> fat, miniFat;
    DWORD rootStart = 0;
    int calls = 0;

    // Sector s starts at (s + 1) * 512 because the file header takes the first 512 bytes. A mini
    // sector is first located inside the root chain: number 10 is at byte 640, so it lies 128
    // bytes into the second root sector. If that is sector 5, the offset is 6 * 512 + 128 = 3200.
    DWORD* GetStreamChain(ULONGLONG size, DWORD start, int& count) override
    {
        ++calls;
        std::vector<DWORD> offsets;
        if (size >= OLE2_MINI_STREAM_CUTOFF) {
            for (DWORD s : Follow(fat, start))
                offsets.push_back((s + 1) * 512);
        } else {
            std::vector<DWORD> root = Follow(fat, rootStart);
            for (DWORD m : Follow(miniFat, start)) {
                size_t at = (size_t)m * 64;
                // A mini sector beyond the root chain has no place in the file, so the list ends
                // before it.
                if (at / 512 >= root.size())
                    break;
                offsets.push_back((root[at / 512] + 1) * 512 + (DWORD)(at % 512));
            }
        }
        count = (int)offsets.size();
        if (offsets.empty())
            return nullptr;
        // This has to be malloc, since COle2ChainStream releases the array with free.
        DWORD* out = (DWORD*)malloc(offsets.size() * sizeof(DWORD));
        std::copy(offsets.begin(), offsets.end(), out);
        return out;
    }

private:
    // Collects sector numbers until one lies outside the table. The end-of-chain marker is such a
    // number, being far larger than any table here. The seen set stops a chain that loops back on
    // itself, which would otherwise grow without end.
    static std::vector<DWORD> Follow(const std::vector<DWORD>& table, DWORD s)
    {
        std::vector<DWORD> chain;
        std::unordered_set<DWORD> seen;
        while (s < table.size() && seen.insert(s).second) {
            chain.push_back(s);
            s = table[s];
        }
        return chain;
    }
};

struct Stream {
    int sid;
    DWORD start;
    ULONGLONG size;
};

TEST(Ole2ChainStream, EveryStreamOfLibreOfficeFilesEqualsOlefile)
{
    if (!HaveTools("soffice mkfs.fat mcopy") || RunTool("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "soffice, python3-olefile, mkfs.fat or mtools missing";
    TempDir dir;
    std::string d = dir.Path();
    // A long text (its WordDocument stream in regular sectors) and a sheet
    // of many rows; their small streams live in the mini stream.
    std::string make = "set -e; cd '" + d + "'; mkdir out; cp /usr/share/common-licenses/GPL-3 letter.txt; "
                       "for i in $(seq 1 400); do echo \"$i,row $i,$((i * 7)),x$i\"; done > sheet.csv; "
                       "HOME='" + d + "/home' soffice --headless --convert-to doc --outdir out letter.txt >/dev/null 2>&1; "
                       "HOME='" + d + "/home' soffice --headless --convert-to xls --outdir out sheet.csv >/dev/null 2>&1; "
                       "test -s out/letter.doc && test -s out/sheet.xls";
    // The closing test -s checks make the command fail when a document is missing or empty, even
    // if soffice itself reported success.
    ASSERT_EQ(RunTool(make), 0);
    ASSERT_TRUE(MakeFatImage(dir.File("office.img"), 16, 512, 4, 20000, "'" + dir.File("out") + "'/*"));
    DocumentOnImage on(dir, "office.img");
    ASSERT_TRUE(on.Ok());
    std::map<std::string, CFileRecord> records;
    for (const WalkedFile& f : WalkFiles(on.doc))
        records[f.path] = f.record;
    ASSERT_TRUE(WriteHostFile(dir.File("dump.py"), kDumpScript));
    // Counts of streams checked in each sector size. Both must be above zero at the end, so the
    // test cannot pass having exercised only one of the two paths.
    int large = 0, small = 0;
    for (const char* name : {"letter.doc", "sheet.xls"}) {
        SCOPED_TRACE(name);
        std::string dump = Output("/usr/bin/python3 '" + dir.File("dump.py") + "' '" + dir.File(std::string("out/") + name) +
                                  "' '" + dir.File(name) + "'");
        TableChains chains;
        std::vector<Stream> streams;
        std::istringstream in(dump);
        std::string line;
        while (std::getline(in, line)) {
            // Drops the tag letter and the space after it. The min keeps substr from throwing on
            // an empty line, which then matches none of the tags below.
            std::istringstream fields(line.substr(std::min<size_t>(2, line.size())));
            unsigned long long v;
            if (line[0] == 'F')
                while (fields >> v)
                    chains.fat.push_back((DWORD)v);
            else if (line[0] == 'M')
                while (fields >> v)
                    chains.miniFat.push_back((DWORD)v);
            else if (line[0] == 'R')
                fields >> chains.rootStart;
            else if (line[0] == 'S') {
                Stream s{};
                fields >> s.sid >> s.start >> s.size;
                streams.push_back(s);
            }
        }
        ASSERT_FALSE(streams.empty());
        // Checked first because operator[] below would quietly insert an empty record for a
        // missing name.
        ASSERT_TRUE(records.count(name));
        // The file object keeps a pointer to the map's record, so the map has to outlive it.
        CRecoveredFile file(&on.doc, &records[name]);
        ASSERT_TRUE(file.Open());
        for (const Stream& s : streams) {
            std::string expected = ReadHostFile(dir.File(std::string(name) + "." + std::to_string(s.sid)));
            // Confirms that the dumped bytes and the directory size agree before either is used to
            // judge the stream.
            ASSERT_EQ(expected.size(), s.size);
            COle2ChainStream stream;
            ASSERT_TRUE(stream.Open(&file, s.size, s.start, &chains)) << s.sid;
            ULONGLONG sector = s.size < OLE2_MINI_STREAM_CUTOFF ? 64 : 512;
            EXPECT_EQ(stream.GetSectorSize(), sector);
            // The extra 1000 bytes exceed the padding of either sector size, so reading past the
            // last sector would show in the count. A 100-byte stream should give 128 bytes and a
            // 5000-byte one 5120.
            std::string got(s.size + 1000, '\0');
            ULONGLONG n = stream.Read(got.data(), got.size());
            // Whole sectors: the stream ends at its sector count.
            EXPECT_EQ(n, (s.size + sector - 1) / sector * sector) << s.sid;
            // Only the first s.size bytes are compared; what follows is whatever fills the rest of
            // the last sector.
            EXPECT_TRUE(got.substr(0, s.size) == expected) << "stream " << s.sid;
            (s.size < OLE2_MINI_STREAM_CUTOFF ? small : large) += 1;
        }
        // A 100-byte stream: two mini sectors, 128 bytes, then end of data.
        for (const Stream& s : streams)
            if (s.size > 64 && s.size <= 128) {
                COle2ChainStream stream;
                // The size passed here only selects mini sectors. The chain is that of the real
                // stream, whose 65 to 128 bytes always take two of them.
                ASSERT_TRUE(stream.Open(&file, 100, s.start, &chains));
                char b[200];
                EXPECT_EQ(stream.Read(b, sizeof b), 128u);
                // With both sectors consumed, ReadByte reports the end of data by throwing an int.
                EXPECT_THROW(stream.ReadByte(), int);
                break;
            }
    }
    EXPECT_GT(large, 0);
    EXPECT_GT(small, 0);
}

TEST(Ole2ChainStream, LyingChainsEndInEndOfData)
{
    // A chain that names offsets past the file, and no chain at all.
    struct Lying : IOle2ChainSource {
        // Only 0 and 3 are used as counts: 0 gives a null chain, and 3 matches the three entries
        // allocated below.
        explicit Lying(int n) : count(n) {}
        int count;
        DWORD* GetStreamChain(ULONGLONG, DWORD, int& n) override
        {
            n = count;
            if (!count)
                return nullptr;
            DWORD* out = (DWORD*)malloc(sizeof(DWORD) * 3);
            out[0] = 0xFFFFFE00;
            out[1] = 512;
            out[2] = 0x7FFFFFFF;
            return out;
        }
    } lying(3), none(0);
    COle2ChainStream s;
    EXPECT_FALSE(s.Open(nullptr, 9000, 1, &none));
    EXPECT_FALSE(s.Open(nullptr, 9000, 1, nullptr));
    // Open succeeds because it checks only that the chain has sectors, not where they point. With
    // no file attached, ReadChainSectors stops before its first seek and the read gives 0 bytes.
    ASSERT_TRUE(s.Open(nullptr, 9000, 1, &lying));
    char b[100];
    EXPECT_EQ(s.Read(b, sizeof b), 0u);
}
}
