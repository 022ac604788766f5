// arcprobe on records of disk images (SOURCE ID, the ids fsprobe ls gives):
// a ZIP copied onto FAT and NTFS images made by mkfs.fat/mtools and
// mkntfs/ntfscp, one of them deleted, reads as the archive file itself.
#include "engine/StreamTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using streamtest::HaveTools;

namespace {
// Each tool lies in a build folder of its own name, such as tools/arcprobe/arcprobe.
std::string Tool(const char* name) { return std::string(CORVESSA_BINARY_DIR) + "/tools/" + name + "/" + name; }

// Each call overwrites the same command.out, and stderr is dropped. Without status a failing
// command shows only in the text it left.
std::string Output(const std::string& command, const TempDir& dir, int* status = nullptr)
{
    std::string out = dir.File("command.out");
    int rc = RunTool(command + " > '" + out + "' 2>/dev/null");
    if (status)
        *status = rc;
    return ReadHostFile(out);
}

// The id fsprobe ls gives the entry named name.
std::string IdOf(const std::string& image, const std::string& name, const TempDir& dir)
{
    // awk compares the fifth tab-separated column with the name and prints the first; no match
    // gives an empty id.
    std::string line = Output("'" + Tool("fsprobe") + "' ls '" + image + "' | awk -F'\\t' '$5 == \"" + name +
                                  "\" {print $1}'",
                              dir);
    // The id goes into the middle of later command lines, where a newline would end the command
    // early.
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}
}

// Runs arcprobe on the plain ZIP first, then on the same bytes reached through each image's
// record, and expects the same output both times.
TEST(ArcprobeSource, RecordsOfFatAndNtfsImagesReadAsTheArchive)
{
    if (!HaveTools("zip unzip mkfs.fat mcopy mdel"))
        GTEST_SKIP() << "zip, unzip or mtools missing";
    TempDir dir;
    std::string arcprobe = "'" + Tool("arcprobe") + "' ";
    // Random bytes hardly compress while the number list compresses well, so the members differ in
    // how they are packed. The ref folder holds what unzip makes of the archive, the independent
    // result both extractions are compared with.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && mkdir -p t/sub/deeper ref && printf hello > t/a.txt &&"
                      " head -c 70000 /dev/urandom > t/sub/b.bin && seq 1 20000 > t/sub/deeper/c.txt &&"
                      " (cd t && zip -q -r ../test.zip a.txt sub) && (cd ref && unzip -qq ../test.zip)"),
              0);
    std::string zip = dir.File("test.zip");
    // GONE.ZIP is copied last and nothing is written after its deletion, so its data is still in
    // place to be read.
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 4096 >/dev/null &&"
                      " mcopy -i fat.img test.zip ::/KEEP.ZIP && mcopy -i fat.img test.zip ::/GONE.ZIP &&"
                      " mdel -i fat.img ::/GONE.ZIP"),
              0);
    struct Case {
        std::string image, name;
    };
    // Deleting a FAT file overwrites the first byte of its name, so GONE.ZIP is looked up as
    // _ONE.ZIP.
    std::vector<Case> cases = {{dir.File("fat.img"), "KEEP.ZIP"}, {dir.File("fat.img"), "_ONE.ZIP"}};
    // ADD_FAILURE marks the test as failed but goes on, so the FAT cases still run without an NTFS
    // image.
    if (HaveTools("mkntfs ntfscp") &&
        RunTool("cd '" + dir.Path() + "' && truncate -s 16M ntfs.img && mkntfs -q -F -f ntfs.img >/dev/null 2>&1 &&"
                " ntfscp -f ntfs.img test.zip KEEP.ZIP >/dev/null 2>&1") == 0)
        cases.push_back({dir.File("ntfs.img"), "KEEP.ZIP"});
    else
        ADD_FAILURE() << "mkntfs/ntfscp could not make the NTFS image";

    std::string list = Output(arcprobe + "list '" + zip + "'", dir);
    std::string tree = Output(arcprobe + "tree '" + zip + "' --nested", dir);
    std::string found = Output(arcprobe + "repair '" + zip + "' list", dir);
    // Makes sure the reference listing has real content; otherwise two empty outputs would compare
    // as equal below.
    ASSERT_NE(list.find("sub/deeper/c.txt\t"), std::string::npos) << list;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image + " " + c.name);
        std::string id = IdOf(c.image, c.name, dir);
        ASSERT_FALSE(id.empty());
        std::string source = "'" + c.image + "' " + id + " ";
        // Hashed before the tools run and again after them, to show that they left the image
        // unchanged.
        std::string before = Output("sha1sum < '" + c.image + "'", dir);
        EXPECT_EQ(Output(arcprobe + "list " + source, dir), list);
        EXPECT_EQ(Output(arcprobe + "tree " + source + "--nested", dir), tree);
        EXPECT_EQ(Output(arcprobe + "cat " + source + "sub/b.bin", dir), ReadHostFile(dir.File("t/sub/b.bin")));
        EXPECT_EQ(Output(arcprobe + "repair " + source + "list", dir), found);
        // The number goes up only in the second name, so a case gets a matching pair such as out0
        // and fixed0, both new and empty for diff.
        std::string out = dir.File("out" + std::to_string(n)), fixed = dir.File("fixed" + std::to_string(n++));
        ASSERT_EQ(RunTool("mkdir '" + out + "' '" + fixed + "'"), 0);
        EXPECT_EQ(RunTool(arcprobe + "extract " + source + "'" + out + "' >/dev/null"), 0);
        EXPECT_EQ(RunTool("diff -r '" + dir.File("ref") + "' '" + out + "'"), 0);
        EXPECT_EQ(RunTool(arcprobe + "repair " + source + "extract '" + fixed + "' >/dev/null"), 0);
        EXPECT_EQ(RunTool("diff -r '" + dir.File("ref") + "' '" + fixed + "'"), 0);
        // The scanned image is only read.
        EXPECT_EQ(Output("sha1sum < '" + c.image + "'", dir), before);
    }
    // Neither id may open as an archive on the FAT image; the command has to report that through
    // its exit status.
    int status = 0;
    Output(arcprobe + "list '" + dir.File("fat.img") + "' 99999:0", dir, &status);
    EXPECT_EQ(status, 1);
    Output(arcprobe + "list '" + dir.File("fat.img") + "' mft:5", dir, &status);
    EXPECT_EQ(status, 1);
}
