// fsprobe carve end to end: FLAC files written by sox and a bitmap written by
// ImageMagick onto a FAT image with mtools, some deleted with mdel, found by
// a user format ("fLaC", fixed size) and the built-in bitmap type through the
// free-cluster walk, named by cluster and recovered with the originals'
// bytes; as many FLAC files as photorec finds in the same free space; the
// sector walk over the whole image finds every file's first sector.
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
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
        if (f.extension == ".flac")
            EXPECT_EQ(f.size, 16384u);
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

} // namespace
