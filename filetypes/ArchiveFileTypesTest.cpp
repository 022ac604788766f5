// The archive recognisers: archives made by the real tools, RAR heads of the
// fixtures and RAR and ALZ heads written here (marked so) for the zero-run
// scan, the damaged ZIPs of the fixtures, and the ZIP cluster walk.
#include "archives/ArchiveProbes.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/AlzFileType.h"
#include "filetypes/ArjFileType.h"
#include "filetypes/CabFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/GzipFileType.h"
#include "filetypes/RarFileType.h"
#include "filetypes/TarGzFileType.h"
#include "filetypes/ZeroRunScan.h"
#include "filetypes/ZipCheck.h"
#include "filetypes/ZipFileType.h"
#include "testsupport/Fixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

struct Found {
    std::string type; // "" when no type matched
    DWORD size = 0;
    std::string name;
};

// The registry's answer for bytes at sector 0 of a medium of zeros.
Found Detect(const std::string& bytes, int measure = 1, WORD sectorsPerCluster = 1, size_t slack = 65536)
{
    MemoryMedium m((bytes.size() + slack) / 512 + 1);
    m.volume.m_sectorsPerCluster = sectorsPerCluster;
    m.volume.m_clusterSize = 512u * sectorsPerCluster;
    m.Put(0, bytes);
    EXPECT_EQ(m.registry.RebuildTypeList(m.doc), 1);
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    memcpy(header, bytes.data(), std::min(bytes.size(), sizeof header));
    char name[FILETYPE_NAME_BYTES] = {};
    Found f;
    int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &f.size, measure, name);
    if (type >= 0)
        f.type = m.registry.GetType(&m.doc, type)->GetExtension();
    f.name = name;
    return f;
}

// The zero-run rule written out: the first cluster k from 1 on that holds
// four zero bytes starting at one of its positions 0 .. C - 5 gives
// (k + 2) clusters; the medium behind the bytes is zeros.
DWORD ZeroRunReference(const std::string& bytes, size_t c)
{
    std::string data = bytes + std::string(4 * c, '\0');
    for (size_t k = 1; (k + 1) * c <= data.size(); ++k)
        for (size_t i = 0; i + 5 <= c; ++i)
            if (data.compare(k * c + i, 4, std::string(4, '\0')) == 0)
                return (DWORD)((k + 2) * c);
    return 0;
}

class ArchiveFileTypes : public ::testing::Test {
protected:
    void SetUp() override { RegisterArchiveProbes(); }
    void TearDown() override { UnregisterArchiveProbes(); }
};
}

TEST_F(ArchiveFileTypes, ArchivesOfTheRealToolsAreTypedAndMeasured)
{
    if (!HaveTools("zip tar gzip arj gcab compress soffice"))
        GTEST_SKIP() << "zip, tar, gzip, arj, gcab, compress or soffice missing";
    TempDir dir;
    const std::string d = "cd '" + dir.Path() + "' && ";
    ASSERT_EQ(RunTool(d + "mkdir in && cp /usr/include/stdio.h /usr/include/errno.h in/ && "
                          "head -c 3000 /dev/urandom > in/noise.bin"),
              0);
    ASSERT_EQ(RunTool(d + "cp /usr/include/stdio.h hi.txt && printf 'Hello world\\n' > r.txt && "
                          "soffice -env:UserInstallation=file://'" + dir.Path() +
                          "'/profile --headless --convert-to doc r.txt >/dev/null 2>&1 && test -s r.doc"),
              0);
    // The same document as the 0x3E minor version of other writers gives it.
    ASSERT_EQ(RunTool(d + "cp r.doc r3e.doc && printf '\\076' | dd of=r3e.doc bs=1 seek=24 conv=notrunc 2>/dev/null"),
              0);
    ASSERT_EQ(RunTool(d + "mkdir v7 && cd v7 && echo hi > abcdefgh && tar --format=v7 --mtime=@1700000000 -cf ../v7.tar abcdefgh"), 0);
    struct Row {
        const char* command;
        const char* file;
        const char* type;
        int sizeIsFileSize; // 1 the file's size, 0 the default size (0)
        const char* name;
    } rows[] = {
        {"cd in && zip -q -r ../a.zip .", "a.zip", ".ZIP", 1, ""},
        {"tar cf a.tar in", "a.tar", ".TAR", 0, ""},
        {"tar czf a.tgz in", "a.tgz", ".tar.gz", 1, ""},
        {"gzip -c hi.txt > hi.txt.gz", "hi.txt.gz", ".gz", 0, "hi.txt"},
        {"cd in && arj a -y ../a.arj stdio.h errno.h >/dev/null", "a.arj", ".ARJ", 1, "a.arj"},
        {"gcab -c a.cab in/stdio.h in/errno.h", "a.cab", ".CAB", 0, ""},
        {"compress -c a.tar > a.tar.Z", "a.tar.Z", "", 0, ""},
        {"compress -c v7.tar > v7.taz", "v7.taz", ".TAZ", 0, ""},
        {"compress -c r.doc > r.doc.Z", "r.doc.Z", "", 0, ""},
        {"compress -c r3e.doc > r3e.doc.Z", "r3e.doc.Z", ".Z", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        ASSERT_EQ(RunTool(d + row.command), 0);
        std::string bytes = ReadHostFile(dir.File(row.file));
        ASSERT_FALSE(bytes.empty());
        Found f = Detect(bytes);
        EXPECT_EQ(f.type, row.type);
        EXPECT_EQ(f.size, row.sizeIsFileSize ? bytes.size() : 0u);
        if (*row.name)
            EXPECT_EQ(f.name, row.name);
    }
}

TEST_F(ArchiveFileTypes, GzipMembersGoToTarGzOrGzByTheMeasureFlag)
{
    if (!HaveTools("tar gzip"))
        GTEST_SKIP() << "tar or gzip missing";
    TempDir dir;
    const std::string d = "cd '" + dir.Path() + "' && ";
    ASSERT_EQ(RunTool(d + "cp /usr/include/stdio.h s.h && tar czf s.tgz s.h && gzip -c s.h > s.h.gz"), 0);
    std::string tgz = ReadHostFile(dir.File("s.tgz"));
    std::string gz = ReadHostFile(dir.File("s.h.gz"));
    struct Row {
        const std::string* bytes;
        int measure;
        const char* type;
        DWORD size;
    } rows[] = {
        {&tgz, 1, ".tar.gz", (DWORD)tgz.size()},
        {&tgz, 0, ".tar.gz", 0},
        {&gz, 0, ".tar.gz", 0},
        {&gz, 1, ".gz", 0},
    };
    for (const Row& row : rows) {
        Found f = Detect(*row.bytes, row.measure);
        EXPECT_EQ(f.type, row.type) << row.measure;
        EXPECT_EQ(f.size, row.size) << row.measure;
    }
    // An encrypted member is refused when measured.
    std::string flagged = gz;
    flagged[3] = (char)(flagged[3] | 0x20);
    EXPECT_EQ(Detect(flagged, 1).type, "");
    // Without the archive probes the gzip head still matches, but is not probed.
    UnregisterArchiveProbes();
    EXPECT_EQ(Detect(gz, 0).type, ".tar.gz");
    EXPECT_EQ(Detect(gz, 1).type, "");
}

TEST_F(ArchiveFileTypes, CabinetsAreTakenByThreeBytes)
{
    for (const char* head : {"MSCF", "MSC\x01", "MSC ", "MSC"}) {
        Found f = Detect(std::string(head) + std::string(600, 'x'));
        EXPECT_EQ(f.type, ".CAB") << head;
        EXPECT_EQ(f.size, 0u);
    }
    EXPECT_EQ(Detect("MSX" + std::string(600, 'x'), 0).type, "");
}

// Project-written heads: the RAR marker block and the ALZ signature, then
// bytes without a run of four zeros.
TEST_F(ArchiveFileTypes, RarAndAlzHeadsAreMeasuredByTheZeroRun)
{
    const size_t c = 4096;
    std::string noise;
    for (size_t i = 0; i < 3 * c; ++i)
        noise += (char)(i % 251 + 1);
    struct Row {
        std::string head;
        const char* type;
    } rows[] = {
        {std::string("Rar!\x1A\x07\x00", 7), ".RAR"},
        {std::string("Rar!\x1A\x07\x01\x00", 8), ".RAR"},
        {"RE~^", ".RAR"},
        {std::string("ALZ\x01\x0A\x00", 6), ".ALZ"},
    };
    for (const Row& row : rows) {
        std::string bytes = row.head + noise.substr(row.head.size());
        Found f = Detect(bytes, 0, 8);
        EXPECT_EQ(f.type, row.type);
        // Three clusters of data, the run found in cluster 3 while cluster 4 is read.
        EXPECT_EQ(f.size, 5 * c) << "measured without the measure flag too";
        EXPECT_EQ(Detect(bytes, 1, 8).size, 5 * c);
    }
    // Zeros inside the second cluster end the scan one cluster later.
    std::string early = rows[0].head + noise.substr(7);
    early.replace(c + 100, 4, std::string(4, '\0'));
    EXPECT_EQ(Detect(early, 1, 8).size, 3 * c);
    // Zeros inside the first cluster are not looked at.
    std::string first = rows[0].head + noise.substr(7);
    first.replace(100, 4, std::string(4, '\0'));
    EXPECT_EQ(Detect(first, 1, 8).size, 5 * c);
}

TEST_F(ArchiveFileTypes, ZeroRunScanStopsAtOneHundredMegabytes)
{
    const WORD spc = 8;
    const size_t c = 512u * spc;
    MemoryMedium m(ZERO_RUN_SCAN_LIMIT / 512 + 64);
    m.volume.m_sectorsPerCluster = spc;
    m.volume.m_clusterSize = (DWORD)c;
    std::fill(m.volume.m_data.begin(), m.volume.m_data.end(), (BYTE)0xA5);
    m.Put(0, std::string("Rar!\x1A\x07\x00", 7));
    CRarFileType rar;
    DWORD size = 0;
    ASSERT_EQ(rar.Match(&m.doc, nullptr, 0, 0, m.Sector(0), &size, 1, nullptr), 1);
    EXPECT_EQ(size, ZERO_RUN_SCAN_LIMIT + c);
}

TEST_F(ArchiveFileTypes, RealRarArchivesAreMatchedAndMeasuredByTheZeroRun)
{
    const std::string folder = SharedFixturePath("real/rar");
    DIR* d = opendir(folder.c_str());
    if (!d)
        GTEST_SKIP() << "no real/rar fixtures";
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).size() > 4 && std::string(e->d_name).find(".rar") != std::string::npos)
            names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string bytes = ReadHostFile(folder + "/" + name);
        ASSERT_GT(bytes.size(), 7u);
        Found f = Detect(bytes, 1, 1, 16 * 512);
        EXPECT_EQ(f.type, ".RAR");
        EXPECT_EQ(f.size, ZeroRunReference(bytes, 512));
    }
}

TEST_F(ArchiveFileTypes, DamagedZipsGiveTheirStructureOrTheZeroRun)
{
    const std::string folder = SharedFixturePath("real/zip_damaged");
    DIR* d = opendir(folder.c_str());
    if (!d)
        GTEST_SKIP() << "no real/zip_damaged fixtures";
    int seen = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".zip")
            continue;
        SCOPED_TRACE(name);
        ++seen;
        std::string bytes = ReadHostFile(folder + "/" + name);
        Found f = Detect(bytes);
        if (f.type.empty())
            continue;
        EXPECT_EQ(f.type, ".ZIP");
        MemoryMedium m((bytes.size() + 65536) / 512 + 1);
        m.Put(0, bytes);
        CEntryReader reader(&m.volume);
        ASSERT_TRUE(reader.OpenAtCluster(m.doc.m_foundFileSize, 0, 0));
        DWORD length = 0;
        if (CheckZipStructure(&reader, &length))
            EXPECT_EQ(f.size, length);
        else
            EXPECT_EQ(f.size, ZeroRunReference(bytes, 512));
    }
    closedir(d);
    EXPECT_GT(seen, 0);
}

TEST_F(ArchiveFileTypes, ZipClusterWalkIsClampedByTheStructure)
{
    if (!HaveTools("zip"))
        GTEST_SKIP() << "zip missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && head -c 6000 /dev/urandom > n.bin && zip -q -0 a.zip n.bin"), 0);
    const std::string zip = ReadHostFile(dir.File("a.zip"));
    ASSERT_GT(zip.size(), 6000u);
    const size_t c = 512;
    std::string noise;
    {
        FILE* f = fopen("/dev/urandom", "rb");
        ASSERT_NE(f, nullptr);
        noise.resize(8 * c);
        ASSERT_EQ(fread(&noise[0], 1, noise.size(), f), noise.size());
        fclose(f);
    }
    struct Row {
        const char* what;
        std::string bytes;
        int expected; // -1: cut before the last cluster of the walk
    } rows[] = {
        // Compressed-looking data behind the archive: the walk runs on, the
        // structure ends it at the cluster of its last byte.
        {"followed by noise", zip + noise, (int)((zip.size() - 1) / c)},
        // A foreign cluster spliced in after the third: the structure breaks.
        {"foreign cluster", zip.substr(0, 3 * c) + noise.substr(0, c) + zip.substr(3 * c) + noise, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryMedium m(row.bytes.size() / 512 + 8);
        m.Put(0, row.bytes);
        const int count = (int)(row.bytes.size() / c);
        CFileRecord record;
        record.m_size = (ULONGLONG)count * c;
        CEntryReader reader(&m.volume);
        ASSERT_TRUE(reader.OpenAtCluster(record.m_size, 0, 0));
        CZipFileType type;
        int last = type.FindLastCluster(&m.doc, 0, &reader, &record, 0, count, nullptr, 0);
        if (row.expected >= 0) {
            EXPECT_EQ(last, row.expected);
        } else {
            EXPECT_GE(last, 2);
            EXPECT_LT(last, (int)((zip.size() + c - 1) / c));
        }
    }
}

TEST_F(ArchiveFileTypes, ArjWithoutANameBufferKeepsTheClearedSize)
{
    if (!HaveTools("arj"))
        GTEST_SKIP() << "arj missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && cp /usr/include/stdio.h s.h && arj a -y a.arj s.h >/dev/null"), 0);
    std::string bytes = ReadHostFile(dir.File("a.arj"));
    MemoryMedium m(bytes.size() / 512 + 64);
    m.Put(0, bytes);
    CArjFileType arj;
    DWORD size = 0;
    EXPECT_EQ(arj.Match(&m.doc, nullptr, 0, 0, m.Sector(0), &size, 1, nullptr), 1);
    EXPECT_EQ(size, 0u);
    char name[FILETYPE_NAME_BYTES] = {};
    EXPECT_EQ(arj.Match(&m.doc, nullptr, 0, 0, m.Sector(0), &size, 1, name), 1);
    EXPECT_EQ(size, bytes.size());
    EXPECT_STREQ(name, "a.arj");
}

// Each file padded with zeros to a whole number of sectors, as it lies on a
// disk (the identify tool reads whole sectors only).
TEST_F(ArchiveFileTypes, IdentifyAgreesWithFidentifyAndFileOnArchivesAndText)
{
    if (!HaveTools("zip tar gzip arj gcab compress soffice fidentify file"))
        GTEST_SKIP() << "an archiver, soffice, fidentify or file missing";
    TempDir dir;
    const std::string d = "cd '" + dir.Path() + "' && ";
    ASSERT_EQ(RunTool(d + "mkdir in && cp /usr/include/stdio.h /usr/include/errno.h in/ && cp in/stdio.h s.h && "
                          "(cd in && zip -q ../a.zip stdio.h errno.h) && tar cf a.tar in && tar czf a.tgz in && "
                          "gzip -c s.h > s.h.gz && (cd in && arj a -y ../a.arj stdio.h >/dev/null) && "
                          "gcab -c a.cab in/stdio.h && compress -c a.tar > a.tar.Z && "
                          "cp /usr/share/doc/bc/bc.html page.html 2>/dev/null || "
                          "printf '<html><title>t</title><body>x</body></html>\\n' > page.html"),
              0);
    ASSERT_EQ(RunTool(d + "printf 'Minutes\\n' > m.txt && soffice -env:UserInstallation=file://'" + dir.Path() +
                          "'/profile --headless --convert-to rtf m.txt >/dev/null 2>&1 && "
                          "soffice -env:UserInstallation=file://'" + dir.Path() +
                          "'/profile --headless --convert-to html --outdir lo m.txt >/dev/null 2>&1"),
              0);
    const std::vector<std::string> names = {"a.zip",   "a.tar", "a.tgz",     "s.h.gz",    "a.arj",
                                            "a.cab",   "a.tar.Z", "page.html", "lo/m.html", "m.rtf"};
    std::string command = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe identify";
    for (const std::string& name : names) {
        std::string bytes = ReadHostFile(dir.File(name));
        ASSERT_FALSE(bytes.empty()) << name;
        bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
        ASSERT_TRUE(WriteHostFile(dir.File(name), bytes));
        command += " '" + dir.File(name) + "'";
    }
    int status = 0;
    std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;
    const std::map<std::string, std::string> peerNames = {
        {"zip", ".ZIP"}, {"tar", ".TAR"}, {"tar.gz", ".tar.gz"}, {"gz", ".gz"},    {"arj", ".ARJ"},
        {"cab", ".CAB"}, {"html", ".HTM"}, {"rtf", ".RTF"},       {"unknown", "-"}};
    const std::map<std::string, std::vector<std::string>> mime = {
        {"application/zip", {".ZIP"}},
        {"application/x-tar", {".TAR"}},
        {"application/gzip", {".gz", ".tar.gz"}},
        {"application/x-arj", {".ARJ"}},
        {"application/vnd.ms-cab-compressed", {".CAB"}},
        {"text/html", {".HTM"}},
        {"text/rtf", {".RTF"}}};
    int agreed = 0;
    for (const std::string& name : names) {
        const std::string f = dir.File(name);
        SCOPED_TRACE(name);
        size_t at = out.find(f + "\t");
        ASSERT_NE(at, std::string::npos) << out;
        std::vector<std::string> fields;
        std::stringstream line(out.substr(at, out.find('\n', at) - at));
        for (std::string part; std::getline(line, part, '\t');)
            fields.push_back(part);
        ASSERT_GE(fields.size(), 5u);
        const std::string& ours = fields[2];
        std::string answer = Capture("fidentify '" + f + "'");
        std::string kind = answer.substr(answer.rfind(' ') + 1);
        while (!kind.empty() && kind.back() == '\n')
            kind.pop_back();
        auto peer = peerNames.find(kind);
        ASSERT_NE(peer, peerNames.end()) << kind;
        EXPECT_EQ(ours, peer->second) << "fidentify says " << kind;
        agreed += ours == peer->second;
        std::string type = Capture("file -b --mime-type '" + f + "'");
        while (!type.empty() && type.back() == '\n')
            type.pop_back();
        auto m = mime.find(type);
        if (m != mime.end())
            EXPECT_NE(std::find(m->second.begin(), m->second.end(), ours), m->second.end()) << type;
    }
    EXPECT_EQ(agreed, (int)names.size());
}

TEST_F(ArchiveFileTypes, LhaArchivesOfLhaAndBehindAPrefix)
{
    if (!HaveTools("lha"))
        GTEST_SKIP() << "lha missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && seq 1 3000 > a.txt && echo b > b.txt && lha a0q l0.lzh a.txt b.txt" +
                      " && lha a1q l1.lzh a.txt b.txt && lha a2q l2.lzh a.txt b.txt"),
              0);
    for (const char* file : {"l0.lzh", "l1.lzh", "l2.lzh"}) {
        SCOPED_TRACE(file);
        std::string bytes = ReadHostFile(dir.Path() + "/" + file);
        Found f = Detect(bytes);
        EXPECT_EQ(f.type, ".LZH");
        EXPECT_EQ(f.size, bytes.size());
        // A self-extractor's stub before the archive: found at the method id
        // (offset 40), measured from its member header (38).
        std::string stub = "MZ" + std::string(36, '\0');
        f = Detect(stub + bytes);
        EXPECT_EQ(f.type, ".LZH");
        EXPECT_EQ(f.size, stub.size() + bytes.size());
        f = Detect(bytes, 0);
        EXPECT_EQ(f.type, ".LZH");
        EXPECT_EQ(f.size, 0u) << "not measured without the measure flag";
    }
    EXPECT_EQ(Detect("MZ" + std::string(36, '\0') + "-lhx-" + std::string(600, '\0')).type, "");
}

TEST_F(ArchiveFileTypes, DamagedLevelTwoHeadersEndTheWalk)
{
    if (!HaveTools("lha"))
        GTEST_SKIP() << "lha missing";
    TempDir dir;
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && seq 1 3000 > a.txt && echo b > b.txt && mkdir d && " +
                      "echo c > d/c.txt && lha a2q l2.lzh a.txt b.txt d/c.txt"),
              0);
    const std::string archive = ReadHostFile(dir.Path() + "/l2.lzh");
    ASSERT_EQ(archive[20], 2);
    auto le = [&](size_t at, int n) {
        size_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | (BYTE)archive[at + i];
        return v;
    };
    // The second member's header follows the first header and its data.
    const size_t second = le(0, 2) + le(7, 4);
    ASSERT_LT(second + 26, archive.size());
    ASSERT_EQ(archive.compare(second + 2, 3, "-lh"), 0);
    struct Case {
        const char* what;
        size_t at;        // where the two-byte header size is patched
        unsigned value;   // the size written there
        DWORD size;       // what the walk gives
    } cases[] = {
        {"first header shorter than its base", 0, 20, 0},
        {"first header shorter than its extended headers", 0, 27, 0},
        {"second header shorter than its base", second, 25, (DWORD)second + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = archive;
        bytes[c.at] = (char)(c.value & 0xFF);
        bytes[c.at + 1] = (char)(c.value >> 8);
        Found f = Detect(bytes);
        EXPECT_EQ(f.type, ".LZH");
        EXPECT_EQ(f.size, c.size);
    }
}

TEST_F(ArchiveFileTypes, LhaArchivesOfTheFixtures)
{
    const char* files[] = {"test_read_format_lha_header0.lzh", "test_read_format_lha_header2.lzh",
                           "test_read_format_lha_lh6.lzh"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::string path = SharedFixturePath(std::string("real/lzh/") + name);
        if (path.empty())
            GTEST_SKIP() << "no real/lzh fixtures";
        std::string bytes = ReadHostFile(path);
        Found f = Detect(bytes);
        EXPECT_EQ(f.type, ".LZH");
        EXPECT_EQ(f.size, bytes.size());
    }
}
