// The NTFS inode, MFT access, compressed and sparse reads and the index walk
// over the prebuilt images, compared with The Sleuth Kit; damaged records.
#include "engine/NtfsCompression.h"
#include "engine/NtfsIndexWalker.h"
#include "engine/NtfsTestSupport.h"

#include "core/DiskVolumeFields.h"

#include <map>
#include <sys/resource.h>
#include <set>

using namespace ntfstest;

namespace {

std::string Sha1Of(const std::vector<BYTE>& data, const std::string& dir)
{
    std::string file = dir + "/data.bin";
    std::ofstream(file, std::ios::binary).write((const char*)data.data(), (std::streamsize)data.size());
    std::string sum = Output("sha1sum '" + file + "'");
    return sum.substr(0, 40);
}

#define NEED_FIXTURES()                                                                                             \
    if (FixtureDir().empty())                                                                                       \
    GTEST_SKIP() << "shared NTFS fixtures not found"

// The whole of an attribute's data, read in pieces that straddle clusters
// and compression units.
std::vector<BYTE> ReadWhole(CNtfsInode& inode, DWORD type, const char* name)
{
    ULONGLONG size = inode.GetAttributeSize(type, name);
    std::vector<BYTE> data((size_t)size);
    const DWORD piece = 50000;
    for (ULONGLONG at = 0; at < size;) {
        DWORD n = (DWORD)std::min<ULONGLONG>(piece, size - at);
        DWORD got = inode.ReadAttribute(type, name, at, data.data() + at, n);
        if (got < n) {
            ADD_FAILURE() << "short read at " << at << ": " << got << " of " << n;
            break;
        }
        at += n;
    }
    return data;
}

// What ntfs-3g lists in a folder: (name, record), "." and ".." left out.
std::set<std::pair<std::string, ULONGLONG>> NtfslsListing(const std::string& image, const std::string& folder)
{
    std::set<std::pair<std::string, ULONGLONG>> items;
    std::istringstream out(Output("ntfsls -f '" + image + "' -a -s -i -p '" + folder + "' 2>/dev/null"));
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        ULONGLONG record;
        if (!(fields >> record))
            continue;
        std::string name;
        std::getline(fields >> std::ws, name);
        if (name != "." && name != "..")
            items.insert({name, record});
    }
    return items;
}

// A resident attribute header (24 bytes) with its name and value behind it.
std::vector<BYTE> ResidentAttribute(DWORD type, const std::u16string& name, const std::vector<BYTE>& value)
{
    const DWORD nameAt = 24;
    const DWORD valueAt = (nameAt + 2 * (DWORD)name.size() + 7) & ~7u;
    std::vector<BYTE> h((valueAt + value.size() + 7) & ~(size_t)7, 0);
    PutLe32(h.data(), type);
    PutLe32(h.data() + 4, (DWORD)h.size());
    h[9] = (BYTE)name.size();
    PutLe16(h.data() + 10, (WORD)nameAt);
    PutLe32(h.data() + 16, (DWORD)value.size());
    PutLe16(h.data() + 20, (WORD)valueAt);
    for (size_t i = 0; i < name.size(); ++i)
        PutLe16(h.data() + nameAt + 2 * i, name[i]);
    std::copy(value.begin(), value.end(), h.begin() + valueAt);
    return h;
}

// A file name value of the namespace (1 Win32, 2 DOS) naming text.
std::vector<BYTE> FileNameValue(BYTE nameSpace, const std::u16string& text)
{
    std::vector<BYTE> v(66 + 2 * text.size(), 0);
    v[64] = (BYTE)text.size();
    v[65] = nameSpace;
    for (size_t i = 0; i < text.size(); ++i)
        PutLe16(v.data() + 66 + 2 * i, text[i]);
    return v;
}

} // namespace

TEST(NtfsVolume, GeometryBitmapAndUpcaseMatchTheImage)
{
    NEED_FIXTURES();
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    CDiskVolume& v = image.Volume();
    EXPECT_EQ(v.m_fsCode, FS_NTFS);
    EXPECT_EQ(v.m_clusterSize, 4096u);
    EXPECT_EQ(v.m_ntfsRecordBytes, 1024u);
    EXPECT_EQ(v.m_ntfsIndexRecordBytes, 4096u);
    ASSERT_NE(v.GetMftInode(), nullptr);
    ASSERT_TRUE(v.HasNtfsBitmap());
    // The bitmap is $Bitmap's data as icat reads it.
    std::string bitmap = Output("icat '" + image.Path() + "' 6");
    ASSERT_GE(bitmap.size(), v.m_clusterBitmap.size());
    EXPECT_EQ(0, memcmp(bitmap.data(), v.m_clusterBitmap.data(), v.m_clusterBitmap.size()));
    // Searches agree with the bits.
    DWORD firstFree = v.FindNextFreeCluster(0);
    ASSERT_NE(firstFree, 0u);
    EXPECT_TRUE(v.IsClusterFree(firstFree));
    for (DWORD k = 1; k < firstFree; ++k)
        ASSERT_FALSE(v.IsClusterFree(k)) << k;
    EXPECT_EQ(v.FindPrevUsedCluster(firstFree), firstFree - 1);
    EXPECT_EQ(v.FindNextFreeCluster(v.GetLastClusterNumber()), 0u);
    EXPECT_EQ(v.FindPrevUsedCluster(0), 0u);
    // Upper case through $UpCase.
    ASSERT_EQ(v.m_upcaseCount, 256u);
    EXPECT_EQ(v.UpcaseChar('a'), 'A');
    EXPECT_EQ(v.UpcaseChar(0xE9), 0xC9);
    EXPECT_EQ(v.UpcaseChar('1'), '1');
    // Records by number sit where the MFT maps them.
    LONGLONG sector = v.GetMftRecordLocation(70);
    ASSERT_GT(sector, 0);
    std::vector<BYTE> bySector(v.m_ntfsRecordBytes), byNumber(v.m_ntfsRecordBytes);
    ASSERT_TRUE(v.ReadMftRecord((ULONGLONG)sector + v.GetPartitionStart(), bySector.data()));
    ASSERT_TRUE(v.LoadMftRecord(70, byNumber.data()));
    EXPECT_EQ(bySector, byNumber);
    // Three records at once equal three single loads.
    std::vector<BYTE> three(3 * v.m_ntfsRecordBytes);
    ASSERT_TRUE(v.LoadMftRecords(0, 3, three.data()));
    for (int i = 0; i < 3; ++i) {
        std::vector<BYTE> one(v.m_ntfsRecordBytes);
        ASSERT_TRUE(v.LoadMftRecord(i, one.data()));
        EXPECT_EQ(0, memcmp(one.data(), three.data() + i * v.m_ntfsRecordBytes, one.size())) << i;
    }
}

TEST(NtfsInode, EveryRecordOfBothImagesParses)
{
    NEED_FIXTURES();
    for (const char* file : {"ntfs-basic.img", "ntfs-many.img"}) {
        SCOPED_TRACE(file);
        NtfsImage image(file);
        ASSERT_TRUE(image.Opened());
        CDiskVolume& v = image.Volume();
        ULONGLONG count = v.GetMftRecordCount();
        ASSERT_GT(count, 16u);
        std::vector<BYTE> raw(v.m_ntfsRecordBytes);
        CNtfsInode inode;
        ULONGLONG parsed = 0;
        for (ULONGLONG n = 0; n < count; ++n) {
            // Records never used hold no "FILE" header; every other one parses.
            if (!v.ReadMftRecordFromMft(n, raw.data()) || !IsMftRecord(raw.data()))
                continue;
            ASSERT_TRUE(inode.Load(&v, (LONGLONG)n)) << "record " << n;
            ++parsed;
        }
        EXPECT_GT(parsed, strcmp(file, "ntfs-many.img") == 0 ? 20000u : 300u);
    }
}

// One inode loading record after record reuses the storage of the last
// record's attributes: every record must come out as a fresh inode reads it.
TEST(NtfsInode, ReusedInodeReadsEveryRecordAsAFreshOne)
{
    NEED_FIXTURES();
    for (const char* file : {"ntfs-basic.img", "ntfs-many.img"}) {
        SCOPED_TRACE(file);
        NtfsImage image(file);
        ASSERT_TRUE(image.Opened());
        CDiskVolume& v = image.Volume();
        const ULONGLONG count = v.GetMftRecordCount();
        CNtfsInode reused;
        ULONGLONG compared = 0;
        // Forward, then backward: records of many shapes follow one another.
        for (int pass = 0; pass < 2; ++pass) {
            for (ULONGLONG k = 0; k < count; ++k) {
                const ULONGLONG n = pass == 0 ? k : count - 1 - k;
                CNtfsInode fresh;
                const BOOL loaded = fresh.Load(&v, (LONGLONG)n);
                ASSERT_EQ(reused.Load(&v, (LONGLONG)n), loaded) << "record " << n;
                if (!loaded)
                    continue;
                const auto& a = fresh.GetAttributes();
                const auto& b = reused.GetAttributes();
                ASSERT_EQ(a.size(), b.size()) << "record " << n;
                for (size_t i = 0; i < a.size(); ++i) {
                    SCOPED_TRACE("record " + std::to_string(n) + " attribute " + std::to_string(i));
                    EXPECT_EQ(a[i].m_type, b[i].m_type);
                    EXPECT_EQ(a[i].m_name, b[i].m_name);
                    EXPECT_EQ(memcmp(a[i].m_header, b[i].m_header, sizeof a[i].m_header), 0);
                    EXPECT_EQ(a[i].m_value, b[i].m_value);
                    ASSERT_EQ(a[i].m_runs.size(), b[i].m_runs.size());
                    for (size_t r = 0; r < a[i].m_runs.size(); ++r) {
                        EXPECT_EQ(a[i].m_runs[r].m_cluster, b[i].m_runs[r].m_cluster);
                        EXPECT_EQ(a[i].m_runs[r].m_length, b[i].m_runs[r].m_length);
                    }
                    EXPECT_EQ(a[i].m_runTotal, b[i].m_runTotal);
                }
                ++compared;
            }
        }
        EXPECT_GT(compared, 600u);
    }
}

// Attributes are kept sorted by type as they come; a second
// resident one of a type and name is passed over, a second file name goes
// before a DOS one and is passed over behind a Win32 one; an attribute
// refused leaves the list as it was.
TEST(NtfsInode, AttributesAreSortedAndSecondOnesPassedOver)
{
    NEED_FIXTURES();
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    struct Step {
        std::vector<BYTE> header;
        BOOL result;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::pair<DWORD, std::string>> order; // type, value as text
    };
    auto text = [](const char* t) { return std::vector<BYTE>(t, t + strlen(t)); };
    std::vector<BYTE> badName = ResidentAttribute(0x80, u"x", text("bad"));
    PutLe16(badName.data() + 10, 0x200); // the name lies past the attribute
    const std::vector<BYTE> win32 = FileNameValue(1, u"long name");
    const std::vector<BYTE> dos = FileNameValue(2, u"LONGNA~1");
    const std::vector<BYTE> other = FileNameValue(1, u"other");
    const std::vector<Case> cases = {
        {"out of type order",
         {{ResidentAttribute(0x80, u"", text("data")), TRUE},
          {ResidentAttribute(0x10, u"", text("info")), TRUE},
          {ResidentAttribute(0x40, u"", text("id")), TRUE}},
         {{0x10, "info"}, {0x40, "id"}, {0x80, "data"}}},
        {"a second resident one of another name",
         {{ResidentAttribute(0x80, u"", text("data")), TRUE},
          {ResidentAttribute(0x80, u"s", text("stream")), TRUE}},
         {{0x80, "data"}, {0x80, "stream"}}},
        {"a second resident one",
         {{ResidentAttribute(0x80, u"", text("first")), TRUE},
          {ResidentAttribute(0x80, u"", text("second")), TRUE}},
         {{0x80, "first"}}},
        {"a file name before a DOS one",
         {{ResidentAttribute(0x30, u"", dos), TRUE}, {ResidentAttribute(0x30, u"", win32), TRUE}},
         {{0x30, std::string(win32.begin(), win32.end())}, {0x30, std::string(dos.begin(), dos.end())}}},
        {"a file name behind a Win32 one",
         {{ResidentAttribute(0x30, u"", win32), TRUE}, {ResidentAttribute(0x30, u"", other), TRUE}},
         {{0x30, std::string(win32.begin(), win32.end())}}},
        {"refused ones leave the list",
         {{ResidentAttribute(0x10, u"", text("info")), TRUE},
          {badName, FALSE},
          {std::vector<BYTE>(16, 0), FALSE},
          {ResidentAttribute(0x80, u"", text("data")), TRUE}},
         {{0x10, "info"}, {0x80, "data"}}},
    };
    CNtfsInode inode;
    ASSERT_TRUE(inode.Load(&image.Volume(), 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared, the volume kept: the spares of the last case are reused.
        inode.Clear();
        for (const Step& step : c.steps)
            EXPECT_EQ(inode.InsertAttribute(step.header.data(), (DWORD)step.header.size()), step.result);
        std::vector<std::pair<DWORD, std::string>> order;
        for (const CNtfsAttribute& a : inode.GetAttributes()) {
            order.push_back({a.m_type, std::string(a.m_value.begin(), a.m_value.end())});
            EXPECT_TRUE(a.m_runs.empty());
            EXPECT_EQ(a.m_runTotal, 0u);
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(NtfsInode, DataOfEveryFileEqualsWhatIcatReads)
{
    NEED_FIXTURES();
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    TempDir temp;
    std::ifstream list(FixtureDir() + "/ntfs-basic.sha1.txt");
    std::string line;
    int files = 0;
    std::set<std::string> kinds;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string inodeText, deleted, sha1, size, path;
        fields >> inodeText >> deleted >> sha1 >> size;
        std::getline(fields >> std::ws, path);
        SCOPED_TRACE(path);
        ULONGLONG n = std::stoull(inodeText);
        size_t colon = path.find(':');
        std::string stream = colon == std::string::npos ? "" : path.substr(colon + 1);
        CNtfsInode inode;
        ASSERT_TRUE(inode.Load(&image.Volume(), (LONGLONG)n));
        const char* name = stream.empty() ? nullptr : stream.c_str();
        CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, name);
        ASSERT_NE(data, nullptr);
        kinds.insert(data->IsResident() ? "resident" : data->IsCompressed() ? "compressed" : "non-resident");
        for (const CNtfsRun& run : data->m_runs) {
            if (run.m_cluster == NTFS_SPARSE_CLUSTER && !data->IsCompressed())
                kinds.insert("sparse");
        }
        if (deleted == "1")
            kinds.insert("deleted");
        EXPECT_EQ(inode.GetAttributeSize(NTFS_ATTR_DATA, name), std::stoull(size));
        std::vector<BYTE> bytes = ReadWhole(inode, NTFS_ATTR_DATA, name);
        EXPECT_EQ(Sha1Of(bytes, temp.Path()), sha1);
        ++files;
    }
    EXPECT_GT(files, 250);
    EXPECT_EQ(kinds, (std::set<std::string>{"compressed", "deleted", "non-resident", "resident", "sparse"}));
}

TEST(NtfsInode, ReadsInsideUnitsAndPastTheEnd)
{
    NEED_FIXTURES();
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    CNtfsInode inode;
    ASSERT_TRUE(inode.Load(&image.Volume(), 78)); // compressed/c1.txt
    std::vector<BYTE> whole = ReadWhole(inode, NTFS_ATTR_DATA, nullptr);
    // A read starting inside a unit and crossing into the next.
    std::vector<BYTE> part(70000);
    ASSERT_EQ(inode.ReadAttribute(NTFS_ATTR_DATA, nullptr, 60001, part.data(), 70000), 70000u);
    EXPECT_EQ(0, memcmp(part.data(), whole.data() + 60001, 70000));
    // Past the end: zeros and 0; a read over the end is cut to the size.
    std::vector<BYTE> tail(100, 0xAA);
    EXPECT_EQ(inode.ReadAttribute(NTFS_ATTR_DATA, nullptr, 150000, tail.data(), 100), 0u);
    EXPECT_EQ(tail, std::vector<BYTE>(100, 0));
    EXPECT_EQ(inode.ReadAttribute(NTFS_ATTR_DATA, nullptr, 149990, tail.data(), 100), 10u);
    // The chunk reader of the stored stream gives the same bytes.
    CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, nullptr);
    ASSERT_NE(data, nullptr);
    std::vector<BYTE> chunked(9000);
    ASSERT_EQ(inode.ReadChunkedStream(*data, 1000, chunked.data(), 9000), 9000u);
    EXPECT_EQ(0, memcmp(chunked.data(), whole.data() + 1000, 9000));
    // A resident value read past its end.
    CNtfsInode keep;
    ASSERT_TRUE(keep.Load(&image.Volume(), 70));
    EXPECT_TRUE(keep.IsResidentAttribute(NTFS_ATTR_DATA, nullptr));
    EXPECT_EQ(keep.ReadAttribute(NTFS_ATTR_DATA, nullptr, 11, tail.data(), 100), 0u);
    EXPECT_EQ(keep.ReadAttribute(NTFS_ATTR_DATA, nullptr, 0, tail.data(), 100), 11u);
    EXPECT_EQ(std::string((const char*)tail.data(), 11), "kept file\r\n");
}

// A $Bitmap record that claims a far larger bitmap, on a volume that
// believes a boot sector claiming far more clusters (as a partition opened
// as a logical drive does): the copy read is sized by what the image holds.
TEST(NtfsVolume, BitmapIsSizedByTheSourceNotTheClaims)
{
    NEED_FIXTURES();
    TempDir temp;
    const std::string copy = temp.File("claims.img");
    ASSERT_EQ(RunTool("cp '" + FixtureDir() + "/ntfs-basic.img' '" + copy + "' && chmod u+w '" + copy + "'"), 0);
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    BYTE boot[512];
    f.read((char*)boot, sizeof boot);
    const ULONGLONG clusterBytes = (ULONGLONG)GetLe16(boot + 11) * boot[13];
    const ULONGLONG record6 = GetLe64(boot + 0x30) * clusterBytes + 6 * 1024;
    std::vector<BYTE> record(1024);
    f.seekg((std::streamoff)record6);
    f.read((char*)record.data(), 1024);
    DWORD a = GetLe16(record.data() + 0x14);
    while (a + 64 < 510 && GetLe32(record.data() + a) != NTFS_ATTR_DATA)
        a += GetLe32(record.data() + a + 4);
    ASSERT_LT(a + 64, 510u);
    ASSERT_NE(record[a + 8], 0);
    const ULONGLONG claim = 256ull << 20;
    PutLe64(record.data() + a + 48, claim); // data size
    PutLe64(record.data() + a + 56, claim); // initialized
    f.seekp((std::streamoff)record6);
    f.write((const char*)record.data(), 1024);
    f.close();

    ScopedDriveTable drives(temp.File("drives.txt"), "drive X type=3 folder=" + temp.Path());
    RegisterNtfsInodes();
    TestEngine engine;
    CDiskVolumeNT v(&engine);
    v.ResetSourceState(FALSE);
    ASSERT_TRUE(v.OpenSource("X:\\claims.img", SOURCE_DISK_IMAGE));
    ASSERT_EQ(v.m_fsCode, FS_NTFS);
    const ULONGLONG imageClusters = v.m_clusterCount;
    EXPECT_EQ(imageClusters, (48ull << 20) / clusterBytes);
    ASSERT_TRUE(v.HasNtfsBitmap());
    std::vector<BYTE> bits = v.m_clusterBitmap;
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    v.m_clusterCount = claim * 8;
    ASSERT_TRUE(v.LoadMftInode());
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024); // KiB
    EXPECT_LE(v.m_clusterBitmap.size(), (imageClusters + 7) / 8 + 8);
    // What the image holds is still answered from the bitmap.
    ASSERT_GE(v.m_clusterBitmap.size(), (imageClusters + 7) / 8);
    EXPECT_EQ(0, memcmp(v.m_clusterBitmap.data(), bits.data(), (imageClusters + 7) / 8));
}

// The chunk reader in any order: backwards, jumps across the index's marks
// and back, one chunk twice; always the bytes of the plain read.
TEST(NtfsInode, ChunkReaderReadsInAnyOrder)
{
    NEED_FIXTURES();
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    CNtfsInode inode;
    ASSERT_TRUE(inode.Load(&image.Volume(), 78)); // compressed/c1.txt, 37 chunks
    std::vector<BYTE> whole = ReadWhole(inode, NTFS_ATTR_DATA, nullptr);
    CNtfsAttribute* data = inode.FindAttribute(NTFS_ATTR_DATA, nullptr);
    ASSERT_NE(data, nullptr);
    const ULONGLONG offsets[] = {145000, 0, 4096 * 33 + 5, 4096 * 15, 4096 * 16, 4096 * 16, 4096 * 31 + 4000, 70000, 1};
    for (ULONGLONG at : offsets) {
        SCOPED_TRACE(at);
        std::vector<BYTE> got(5000, 0xEE);
        DWORD want = (DWORD)std::min<ULONGLONG>(got.size(), whole.size() - at);
        ASSERT_EQ(inode.ReadChunkedStream(*data, at, got.data(), (DWORD)got.size()), want);
        EXPECT_EQ(0, memcmp(got.data(), whole.data() + at, want));
    }
}

// The folder walk against fls: live names of every live folder.
TEST(NtfsIndexWalker, ListsEveryFolderLikeFls)
{
    NEED_FIXTURES();
    for (const char* base : {"ntfs-basic", "ntfs-many"}) {
        SCOPED_TRACE(base);
        NtfsImage image(std::string(base) + ".img");
        ASSERT_TRUE(image.Opened());
        std::vector<FlsLine> fls = ReadFls(FixtureDir() + "/" + base + ".fls.txt");
        // Folder path -> record, and the expected children of each folder.
        std::map<std::string, ULONGLONG> folders{{"", 5}};
        std::map<std::string, std::set<std::pair<std::string, ULONGLONG>>> expected;
        for (const FlsLine& l : fls) {
            if (l.deleted || l.path.rfind("$OrphanFiles", 0) == 0)
                continue;
            // A stream line names its file (the only line of a file without unnamed data).
            FlsLine file = l;
            file.path = l.path.substr(0, l.path.find(':'));
            size_t slash = file.path.rfind('/');
            std::string parent = slash == std::string::npos ? "" : file.path.substr(0, slash);
            std::string name = file.path.substr(slash == std::string::npos ? 0 : slash + 1);
            expected[parent].insert({name, file.record});
            if (l.type == 144 && l.path == file.path)
                folders[l.path] = l.record;
        }
        size_t biggest = 0;
        for (const auto& [path, record] : folders) {
            SCOPED_TRACE("folder '" + path + "'");
            CNtfsInode folder;
            ASSERT_TRUE(folder.Load(&image.Volume(), (LONGLONG)record));
            ASSERT_TRUE(folder.BeginIndexWalk());
            std::set<std::pair<std::string, ULONGLONG>> listed;
            std::vector<BYTE> entry(4096);
            int guard = 0;
            while (folder.NextIndexEntry(entry.data(), (DWORD)entry.size()) && ++guard < 100000) {
                BYTE nameSpace = entry[16 + 65];
                if (nameSpace == 2) // DOS names repeat a long name
                    continue;
                std::u16string name(entry[16 + 64], u'\0');
                for (size_t i = 0; i < name.size(); ++i)
                    name[i] = (char16_t)GetLe16(entry.data() + 82 + 2 * i);
                std::string utf8 = Utf16ToUtf8(name);
                if (utf8 != ".")
                    listed.insert({utf8, GetIndexEntryRecord(entry.data())});
            }
            // ntfs-3g's own listing walks the same tree. fls also takes names
            // from index records the folder's bitmap marks free (ntfs-many's
            // frag/ has four), so what the walk lists is a part of fls's list.
            EXPECT_EQ(listed, NtfslsListing(image.Path(), "/" + path));
            for (const auto& item : listed)
                EXPECT_TRUE(expected[path].count(item)) << item.first;
            if (path != "frag") {
                EXPECT_EQ(listed, expected[path]);
            }
            biggest = std::max(biggest, listed.size());
            // Lookups by name find what the walk listed, in any case.
            if (!listed.empty()) {
                const std::string& first = listed.begin()->first;
                bool ascii = std::all_of(first.begin(), first.end(), [](char c) { return (BYTE)c < 0x80; });
                if (ascii) {
                    std::string upper = first;
                    for (char& c : upper)
                        c = (char)toupper((BYTE)c);
                    ASSERT_TRUE(folder.FindIndexEntryByName(upper.c_str(), (int)upper.size(), entry.data(), 4096));
                    EXPECT_EQ(GetIndexEntryRecord(entry.data()), listed.begin()->second);
                }
            }
            EXPECT_FALSE(folder.FindIndexEntryByName("no such name", 12, entry.data(), 4096));
        }
        if (strcmp(base, "ntfs-many") == 0) {
            EXPECT_GE(biggest, 18000u); // the multi-level folder
        }
    }
}

TEST(NtfsIndexWalker, WalkByPositionListsWhatTheStackWalkLists)
{
    NEED_FIXTURES();
    NtfsImage image("ntfs-basic.img");
    ASSERT_TRUE(image.Opened());
    CNtfsInode folder;
    ASSERT_TRUE(folder.Load(&image.Volume(), 69)); // many/, several index records
    std::vector<ULONGLONG> byStack, byPosition;
    std::vector<BYTE> entry(4096);
    ASSERT_TRUE(folder.BeginIndexWalk());
    while (folder.NextIndexEntry(entry.data(), 4096))
        byStack.push_back(GetIndexEntryRecord(entry.data()));
    ULONGLONG position = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        memset(entry.data(), 0, 16);
        BOOL got = folder.GetIndexEntryAtPosition(position, entry.data(), 4096);
        if (GetLe16(entry.data() + 8) != 0)
            byPosition.push_back(GetIndexEntryRecord(entry.data()));
        if (!got || position == NTFS_INDEX_BAD_POSITION)
            break;
    }
    EXPECT_EQ(byStack.size(), 249u); // 300 files, 51 deleted
    EXPECT_EQ(byPosition, byStack);
}

TEST(NtfsIndexWalker, PositionsEncodeTwoLevelsAndRefuseBigEntryNumbers)
{
    ULONGLONG position = 0;
    ASSERT_TRUE(PushIndexPosition(position, 30)); // level 1
    ASSERT_TRUE(PushIndexPosition(position, 5));  // level 0
    EXPECT_EQ(PopIndexPosition(position), 5);
    EXPECT_EQ(PopIndexPosition(position), 30);
    EXPECT_EQ(position, 0u);
    for (DWORD e : {0u, 6u, 7u, 22u, 23u, 54u, 55u, 118u}) {
        ULONGLONG p = 0;
        ASSERT_TRUE(PushIndexPosition(p, e));
        EXPECT_EQ(PopIndexPosition(p), (int)e);
    }
    ULONGLONG p = 0;
    EXPECT_FALSE(PushIndexPosition(p, 119)); // 64 numbers fit the widest group
    EXPECT_EQ(p, NTFS_INDEX_BAD_POSITION);
    p = 0;
    EXPECT_FALSE(PushIndexPosition(p, 120));
    EXPECT_EQ(p, NTFS_INDEX_BAD_POSITION);
    p = 0xF;
    EXPECT_EQ(PopIndexPosition(p), -1);
}
