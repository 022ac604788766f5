// fsprobe carve end to end: FLAC files written by sox and a bitmap written by
// ImageMagick onto a FAT image with mtools, some deleted with mdel, found by
// a user format ("fLaC", fixed size) and the built-in bitmap type through the
// free-cluster walk, named by cluster and recovered with the originals'
// bytes; as many FLAC files as photorec finds in the same free space; the
// sector walk over the whole image finds every file's first sector. Lost
// files of real tools come out once each at their exact lengths, a second
// find of one name is written too, files fragmented between live files come
// out whole over the free clusters, random bytes start no file, and a find
// that runs past the source's end is cut there.
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace filetypetest;

namespace {

struct Find {
    std::string extension, name;
    unsigned long long location = 0, size = 0;
};

// The listing lines of fsprobe carve (recovery lines left out).
std::vector<Find> ParseFinds(const std::string& output)
{
    std::vector<Find> finds;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() != 5 || f[0].find_first_not_of("0123456789") != std::string::npos)
            continue;
        finds.push_back({f[1], f[4], std::stoull(f[2]), std::stoull(f[3])});
    }
    return finds;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files named *.flac in the folders photorec made (DIR.1, DIR.2, ...).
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

TEST(LostDataCarve, UserFormatAndBitmapFoundByClusterAndRecoveredAsPhotorecFinds)
{
    if (Capture("for t in mkfs.fat mcopy mdel sox convert istat ifind fsstat photorec; do command -v $t >/dev/null "
                "|| echo $t; done") != "")
        GTEST_SKIP() << "mkfs.fat, mtools, sox, ImageMagick, sleuthkit or photorec missing";
    TempDir dir;
    const std::string image = dir.File("fat.img");
    const int kFlacs = 6;
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; for i in 1 2 3 4 5 6; do sox -n -r 8000 -c 1 -t flac S$i.FLA synth 0.$((i * 15)) sine $((200 + i * 90)); done; "
                      "convert -size 40x30 gradient:red-blue bmp3:P.BMP; head -c 20000 /usr/share/common-licenses/GPL-3 > KEEP.TXT; "
                      "mkfs.fat -C -F 16 -s 4 fat.img 16000 >/dev/null; "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i fat.img S1.FLA KEEP.TXT S2.FLA P.BMP S3.FLA S4.FLA S5.FLA S6.FLA ::/"),
              0);
    std::string fsstat = Capture("fsstat '" + image + "'");
    size_t at = fsstat.find("Cluster Area: ");
    ASSERT_NE(at, std::string::npos);
    long long areaStart = std::atoll(fsstat.c_str() + at + 14);
    // The first sector of every file, before the deletions.
    std::map<std::string, long long> firstSector;
    for (std::string name : {"S1.FLA", "S2.FLA", "S3.FLA", "S4.FLA", "S5.FLA", "S6.FLA", "P.BMP", "KEEP.TXT"}) {
        firstSector[name] = FatFirstSector(image, "/" + name);
        ASSERT_GE(firstSector[name], areaStart) << name;
    }
    const std::vector<std::string> deleted = {"S1.FLA", "S3.FLA", "S4.FLA", "S6.FLA", "P.BMP"};
    std::string remove = "MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'";
    for (const std::string& name : deleted)
        remove += " ::/" + name;
    ASSERT_EQ(RunTool(remove), 0);

    // The user format, saved as a .CFL through the program's own writer.
    {
        ScriptedPrompt prompt;
        ScopedDriveTable drives(dir.File("cfl-drives.txt"), "drive T type=3 folder=\"" + dir.Path() + "\"");
        CCustomFormatList formats;
        auto* flac = new CCustomFileFormat;
        snprintf(flac->m_name, sizeof flac->m_name, "%s", "flac");
        flac->m_size = 16384;
        CCustomSignature s;
        memcpy(s.m_pattern, "fLaC", 4);
        s.m_length = 4;
        s.m_connective = CUSTOM_FIRST;
        s.m_offset = 0;
        flac->AddSignature(s);
        formats.Add(flac);
        ASSERT_EQ(SaveCflFile(formats, "T:\\formats.cfl"), 1);
    }

    std::string fsprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    std::ofstream(dir.File("drives.txt")) << "drive E type=3 image=\"" << image << "\"\n";
    ASSERT_EQ(RunTool("mkdir '" + dir.File("out") + "'"), 0);
    int status = 0;
    std::string output = Capture("CORVESSA_DRIVES='" + dir.File("drives.txt") + "' " + fsprobe + " carve -f '" +
                                     dir.File("formats.cfl") + "' E: '" + dir.File("out") + "'",
                                 &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<Find> finds = ParseFinds(output);
    auto clusterOf = [&](const std::string& name) { return (firstSector[name] - areaStart) / 4 + 2; };
    std::set<std::string> expectedNames, foundNames;
    for (const std::string& name : deleted)
        expectedNames.insert("#" + std::to_string(clusterOf(name)) + (name == "P.BMP" ? ".BMP" : ".flac"));
    size_t flacFinds = 0;
    for (const Find& f : finds) {
        SCOPED_TRACE(f.name);
        foundNames.insert(f.name);
        flacFinds += f.extension == ".flac";
        EXPECT_EQ(f.name, "#" + std::to_string(f.location) + f.extension);
        // A fixed size ends at the next find at the latest.
        if (f.extension == ".flac")
            EXPECT_LE(f.size, 16384u);
    }
    EXPECT_EQ(foundNames, expectedNames) << output;
    // Recovered with the originals' bytes (a fixed-size find holds what
    // follows the file too).
    for (const std::string& name : deleted) {
        SCOPED_TRACE(name);
        std::string original = ReadFile(dir.File(name));
        std::string recovered = ReadFile(dir.File("out") + "/#" + std::to_string(clusterOf(name)) +
                                         (name == "P.BMP" ? ".BMP" : ".flac"));
        ASSERT_GE(recovered.size(), original.size());
        EXPECT_TRUE(recovered.compare(0, original.size(), original) == 0);
        if (name == "P.BMP")
            EXPECT_EQ(recovered.size(), original.size());
    }

    // photorec in the same free space, FLAC only.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && photorec /log /d '" + dir.File("rec") + "' /cmd '" + image +
                      "' partition_none,fileopt,everything,disable,flac,enable,freespace,search >/dev/null 2>&1"),
              0);
    EXPECT_EQ(flacFinds, CountPhotorecFlac(dir.Path(), "rec"));
    EXPECT_EQ(flacFinds, 4u);

    // The image as a disk image: the sector walk sees every file, live or
    // not, named by its first sector.
    std::vector<Find> sectorFinds = ParseFinds(Capture(fsprobe + " carve -f '" + dir.File("formats.cfl") + "' '" + image + "'"));
    std::set<std::string> bySector;
    for (const Find& f : sectorFinds)
        bySector.insert(f.name);
    std::set<std::string> expectedBySector;
    for (int i = 1; i <= kFlacs; ++i)
        expectedBySector.insert("#" + std::to_string(firstSector["S" + std::to_string(i) + ".FLA"]) + ".flac");
    expectedBySector.insert("#" + std::to_string(firstSector["P.BMP"]) + ".BMP");
    for (const std::string& name : expectedBySector)
        EXPECT_EQ(bySector.count(name), 1u) << name;
    // Recovered from where they were found: the originals' bytes.
    ASSERT_EQ(RunTool("mkdir '" + dir.File("out-sectors") + "'"), 0);
    Capture(fsprobe + " carve -f '" + dir.File("formats.cfl") + "' '" + image + "' '" + dir.File("out-sectors") + "'");
    for (const std::string name : {"S1.FLA", "S2.FLA", "S6.FLA", "P.BMP"}) {
        SCOPED_TRACE(name);
        std::string original = ReadFile(dir.File(name));
        std::string recovered = ReadFile(dir.File("out-sectors") + "/#" + std::to_string(firstSector[name]) +
                                         (name == "P.BMP" ? ".BMP" : ".flac"));
        ASSERT_GE(recovered.size(), original.size());
        EXPECT_TRUE(recovered.compare(0, original.size(), original) == 0);
    }
}

// Finds by cluster (or sector) from fsprobe carve's listing.
std::map<unsigned long long, Find> ByLocation(const std::vector<Find>& finds)
{
    std::map<unsigned long long, Find> at;
    for (const Find& f : finds)
        at[f.location] = f;
    return at;
}

// The deleted files of real tools on a volume that mkfs.fat and mtools or
// mkntfs and ntfscp wrote (deleted by mdel, or by a quick format), carved
// over the free clusters and recovered: each once, at its exact length.
void CarveRealToolFiles(bool ntfs)
{
    const std::string office = OfficeDocumentsDir();
    if (office.empty())
        GTEST_SKIP() << "LibreOffice missing";
    TempDir dir;
    const std::string image = dir.File("volume.img");
    // JPEG, TIFF (plain and LZW strips), a bitmap with the 124-byte header
    // (ImageMagick's own), a short MP3 without an ID3 tag, an MPEG program
    // stream (a pack header at every cluster start), Office documents of
    // both families, and two pages of one title.
    const std::string body = std::string(3000, 'x');
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; "
                      "convert -seed 4 -size 300x200 plasma:fractal J.JPG; "
                      "convert -seed 5 -size 123x77 plasma:fractal -compress none I.TIF; "
                      "convert -seed 6 -size 211x97 plasma:fractal -compress lzw L.TIF; "
                      "convert -seed 7 -size 61x43 plasma:fractal V.BMP; "
                      "sox -n -r 44100 -c 2 -b 16 s.wav synth 2 sine 440 2>/dev/null; lame --quiet -b 128 s.wav S.MP3; "
                      "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=96x64:rate=25 -f lavfi "
                      "-i sine=frequency=300 -t 3 -f vob M.MPG; "
                      "printf '<html><head><title>Same</title></head><body>one " + body + "</body></html>\\n' > A.HTM; "
                      "printf '<html><head><title>Same</title></head><body>other " + body + "</body></html>\\n' > B.HTM; "
                      "cp '" + office + "/letter.docx' W.DOCX; cp '" + office + "/sheet.xlsx' X.XLSX; "
                      "cp '" + office + "/letter.doc' W.DOC; cp '" + office + "/mid.xls' X.XLS; "
                      "cp '" + office + "/slides.ppt' P.PPT"),
              0);
    const std::vector<std::string> files = {"J.JPG", "I.TIF", "L.TIF", "V.BMP", "S.MP3", "M.MPG", "A.HTM",
                                            "B.HTM", "W.DOCX", "X.XLSX", "W.DOC", "X.XLS", "P.PPT"};
    // Where each file's first sector lies, in the units fsprobe lists: the
    // cluster on FAT, the sector on NTFS.
    std::map<std::string, unsigned long long> location;
    if (ntfs) {
        std::string make = "set -e; truncate -s 48M '" + image + "'; mkntfs -q -F -Q -s 512 -c 4096 '" + image +
                           "' >/dev/null 2>&1";
        for (const std::string& name : files)
            make += "; ntfscp -q '" + image + "' '" + dir.File(name) + "' '/" + name + "' >/dev/null 2>&1";
        ASSERT_EQ(RunTool(make), 0);
        for (const std::string& name : files) {
            long long first = NtfsFirstCluster(image, "/" + name);
            ASSERT_GT(first, 0) << name;
            location[name] = (unsigned long long)first * 8;
        }
        ASSERT_EQ(RunTool("mkntfs -q -F -Q -s 512 -c 4096 '" + image + "' >/dev/null 2>&1"), 0);
    } else {
        std::string copy = "set -e; mkfs.fat -C -F 16 -s 8 '" + image + "' 65536 >/dev/null; MTOOLS_SKIP_CHECK=1 "
                           "mcopy -i '" + image + "'";
        std::string remove = "MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'";
        for (const std::string& name : files) {
            copy += " '" + dir.File(name) + "'";
            remove += " ::/" + name;
        }
        ASSERT_EQ(RunTool(copy + " ::/"), 0);
        std::string fsstat = Capture("fsstat '" + image + "'");
        size_t at = fsstat.find("Cluster Area: ");
        ASSERT_NE(at, std::string::npos);
        const long long areaStart = std::atoll(fsstat.c_str() + at + 14);
        for (const std::string& name : files) {
            long long first = FatFirstSector(image, "/" + name);
            ASSERT_GE(first, areaStart) << name;
            location[name] = (unsigned long long)(first - areaStart) / 8 + 2;
        }
        ASSERT_EQ(RunTool(remove), 0);
    }

    std::string fsprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    std::ofstream(dir.File("drives.txt")) << "drive E type=3 image=\"" << image << "\"\n";
    ASSERT_EQ(RunTool("mkdir '" + dir.File("out") + "'"), 0);
    int status = 0;
    std::string output =
        Capture("CORVESSA_DRIVES='" + dir.File("drives.txt") + "' " + fsprobe + " carve E: '" + dir.File("out") + "'",
                &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<Find> finds = ParseFinds(output);
    std::map<unsigned long long, Find> byLocation = ByLocation(finds);
    const struct {
        const char* name;
        const char* extension;
    } rows[] = {{"J.JPG", ".JPG"},   {"I.TIF", ".TIF"},   {"L.TIF", ".TIF"}, {"V.BMP", ".BMP"}, {"S.MP3", ".MP3"},
                {"M.MPG", ".MPG"},   {"W.DOCX", ".DOCX"}, {"X.XLSX", ".XLSX"}, {"W.DOC", ".DOC"},
                {"X.XLS", ".XLS"},   {"P.PPT", ".PPT"},   {"A.HTM", ".HTM"}, {"B.HTM", ".HTM"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string original = ReadFile(dir.File(row.name));
        auto hit = byLocation.find(location[row.name]);
        ASSERT_NE(hit, byLocation.end()) << output;
        EXPECT_EQ(hit->second.extension, row.extension);
        EXPECT_EQ(hit->second.size, original.size());
    }
    // One stream, one find.
    size_t mpegFinds = 0;
    for (const Find& f : finds)
        mpegFinds += f.extension == ".MPG";
    EXPECT_EQ(mpegFinds, 1u) << output;
    // Recovered whole; the two pages of one title under "Same.htm" and
    // "Same (2).htm".
    for (const char* name : {"J.JPG", "L.TIF", "V.BMP", "S.MP3", "M.MPG", "W.DOCX", "W.DOC", "X.XLS"}) {
        std::string recovered = ReadFile(dir.File("out") + "/" + byLocation[location[name]].name);
        EXPECT_TRUE(recovered == ReadFile(dir.File(name))) << name;
    }
    std::set<std::string> pages = {ReadFile(dir.File("out/Same.htm")), ReadFile(dir.File("out/Same (2).htm"))};
    EXPECT_EQ(pages, (std::set<std::string>{ReadFile(dir.File("A.HTM")), ReadFile(dir.File("B.HTM"))}));
}

TEST(LostDataCarve, LostFilesOfRealToolsComeOutOnceEachAtTheirLengths)
{
    if (Capture("for t in mkfs.fat mcopy mdel mkntfs ntfscp convert sox lame ffmpeg istat ifind fsstat; do command -v "
                "$t >/dev/null || echo $t; done") != "")
        GTEST_SKIP() << "mkfs.fat, mtools, ntfs-3g, ImageMagick, sox, lame, ffmpeg or sleuthkit missing";
    for (bool ntfs : {false, true}) {
        SCOPED_TRACE(ntfs ? "NTFS" : "FAT");
        CarveRealToolFiles(ntfs);
    }
}

// Deleted files that mcopy laid over the gaps between live files (fillers of
// one to three clusters, every other one deleted, the FSInfo sector's
// free-cluster hint reset) are read over the free clusters as the walk hands
// them: each comes out whole from its first cluster.
TEST(LostDataCarve, FilesFragmentedBetweenLiveFilesComeOutWholeOverTheFreeClusters)
{
    if (Capture("for t in mkfs.fat mcopy mdel mshowfat convert zip; do command -v $t >/dev/null || echo $t; done") != "")
        GTEST_SKIP() << "mkfs.fat, mtools, ImageMagick or zip missing";
    TempDir dir;
    const std::string image = dir.File("volume.img");
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; mkfs.fat -C -F 32 -s 1 volume.img 70000 >/dev/null; "
                      "convert -seed 4 -size 300x200 plasma:fractal J.JPG; "
                      "convert -size 150x90 gradient:red-blue P.PNG; convert -seed 7 -size 61x43 plasma:fractal B.BMP; "
                      "head -c 20000 /usr/share/common-licenses/GPL-3 > T.TXT; zip -q Z.ZIP T.TXT; mkdir fill out"),
              0);
    std::mt19937 random(8);
    std::string fillers;
    for (int i = 1; i <= 200; ++i) {
        std::string bytes(512 * (1 + i % 3), '\0');
        for (char& c : bytes)
            c = (char)random();
        ASSERT_TRUE(WriteHostFile(dir.File("fill/F" + std::to_string(i)), bytes));
        if (i % 2)
            fillers += " ::/F" + std::to_string(i);
    }
    const std::vector<std::string> files = {"J.JPG", "P.PNG", "B.BMP", "Z.ZIP"};
    std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "'";
    std::string show = "MTOOLS_SKIP_CHECK=1 mshowfat -i '" + image + "'";
    std::string remove = "MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'";
    for (const std::string& name : files) {
        copy += " '" + dir.File(name) + "'";
        show += " ::/" + name;
        remove += " ::/" + name;
    }
    ASSERT_EQ(RunTool("set -e; MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + dir.Path() + "'/fill/* ::/; " +
                      "MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'" + fillers + "; printf '\\377\\377\\377\\377' | "
                      "dd of='" + image + "' bs=1 seek=" + std::to_string(512 + 0x1EC) + " conv=notrunc 2>/dev/null; " +
                      copy + " ::/"),
              0);
    // "::/J.JPG <3-4> <7> ...": more than one run each; the first cluster.
    std::map<std::string, unsigned long long> firstCluster;
    std::istringstream runs(Capture(show));
    std::string line;
    while (std::getline(runs, line)) {
        std::istringstream fields(line);
        std::string name, first;
        fields >> name >> first;
        int count = 1;
        for (std::string more; fields >> more;)
            ++count;
        EXPECT_GT(count, 1) << line;
        firstCluster[name.substr(3)] = std::stoull(first.substr(1));
    }
    ASSERT_EQ(firstCluster.size(), files.size());
    ASSERT_EQ(RunTool(remove), 0);

    std::string fsprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    std::ofstream(dir.File("drives.txt")) << "drive E type=3 image=\"" << image << "\"\n";
    int status = 0;
    std::string output =
        Capture("CORVESSA_DRIVES='" + dir.File("drives.txt") + "' " + fsprobe + " carve E: '" + dir.File("out") + "'",
                &status);
    EXPECT_EQ(status, 0) << output;
    std::map<unsigned long long, Find> byLocation = ByLocation(ParseFinds(output));
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        auto hit = byLocation.find(firstCluster[name]);
        ASSERT_NE(hit, byLocation.end()) << output;
        EXPECT_EQ(hit->second.extension, name.substr(name.size() - 4));
        std::string original = ReadFile(dir.File(name));
        EXPECT_EQ(hit->second.size, original.size());
        EXPECT_TRUE(ReadFile(dir.File("out") + "/" + hit->second.name) == original);
    }
}

TEST(LostDataCarve, AFindRunningPastTheSourceEndIsCutThereAndWritten)
{
    if (Capture("command -v tar >/dev/null || echo tar") != "")
        GTEST_SKIP() << "tar missing";
    TempDir dir;
    // A tar header (default size, 1 MiB) in the last sector of a 64 KiB image.
    ASSERT_EQ(RunTool("set -e; cd '" + dir.Path() + "'; printf 'text\\n' > a.txt; tar cf a.tar a.txt; "
                      "head -c 65024 /dev/zero > raw.img; head -c 512 a.tar >> raw.img; mkdir out"),
              0);
    std::string fsprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe";
    int status = 0;
    std::string output = Capture(fsprobe + " carve '" + dir.File("raw.img") + "' '" + dir.File("out") + "'", &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<Find> finds = ParseFinds(output);
    ASSERT_EQ(finds.size(), 1u) << output;
    EXPECT_EQ(finds[0].extension, ".TAR");
    EXPECT_EQ(finds[0].location, 127u);
    EXPECT_EQ(finds[0].size, 512u);
    EXPECT_EQ(ReadFile(dir.File("out/#127.TAR")), ReadFile(dir.File("a.tar")).substr(0, 512));
}

TEST(LostDataCarve, RandomBytesStartNoFileOfATypeThatChecksMoreThanFourBytes)
{
    // Types whose test can pass on four bytes or fewer may match by chance
    // (an HTML page may start with "<!").
    static const std::set<std::string> kWeak = {".MP3", ".AC3", ".AAC", ".DAT", ".PCX", ".TGA", ".WRK", ".HTM"};
    MemoryMedium m(4096);
    std::mt19937_64 random(99);
    std::map<std::string, int> finds;
    // 256 MiB, 2 MiB at a time.
    for (int round = 0; round < 128; ++round) {
        for (size_t i = 0; i + 8 <= m.volume.m_data.size(); i += 8) {
            unsigned long long v = random();
            memcpy(&m.volume.m_data[i], &v, 8);
        }
        for (ULONGLONG sector = 0; sector < 4096; ++sector) {
            ULONGLONG size = 0;
            char name[FILETYPE_NAME_BYTES];
            int type = m.registry.DetectFileType(m.doc, nullptr, sector, &m.volume.m_data[(size_t)sector * 512], size,
                                                 1, name, sizeof name);
            if (type >= 0)
                ++finds[m.registry.GetTypeName(m.doc, type)];
        }
    }
    EXPECT_EQ(finds.count(".TAR"), 0u);
    for (const auto& [type, count] : finds)
        EXPECT_TRUE(kWeak.count(type)) << type << " " << count;
}

} // namespace
