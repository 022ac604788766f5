// fsprobe ls against The Sleuth Kit's fls on FAT12, FAT16 and FAT32 images
// made here by mkfs.fat and mtools: long, Japanese and 255-character names,
// a deep tree, a 20,000-entry folder, files and folders deleted with mdel and
// mdeltree.
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Counts bytes, not characters, so a UTF-8 name may be cut in the middle of a character.
const size_t kFlsNameBytes = 247;
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

// Finding mcopy is taken to mean that mdel and mdeltree are there too. The tests skip rather than
// fail when this is false.
bool HaveTools()
{
    return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null") == 0;
}

// Returns what the command prints on standard output. The status is the raw value from pclose,
// where 0 means a normal exit with code 0. If popen fails it stays untouched, which is why the
// tests start it at -1.
std::string Capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

struct Listed {
    char type;
    bool deleted;
    unsigned long long size;
    bool operator==(const Listed& o) const { return type == o.type && deleted == o.deleted && size == o.size; }
};

std::ostream& operator<<(std::ostream& os, const Listed& l)
{
    return os << l.type << (l.deleted ? " deleted " : " live ") << l.size;
}

// A deleted entry's short name may differ in its first character: the key
// of a deleted entry has '_' in front of every component. Folder sizes are
// left out (fls gives the clusters, the record none).
std::string Key(const std::string& path, bool deleted)
{
    if (!deleted)
        return path;
    std::string key;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (!key.empty())
            key += '/';
        // Overwrites the first byte rather than adding one: a deleted gone/inner/b.bin gets the
        // key _one/_nner/_.bin.
        if (!part.empty())
            part[0] = '_';
        key += part;
    }
    return key;
}

// A multimap, since deleted names that differ only in their first character, such as a.txt and
// b.txt, end up with the same key.
typedef std::multimap<std::string, Listed> Listing;

// Expects four tab-separated fields and then the path: one with a colon, d or r, 0 or 1 for
// deleted, and the size. A line that breaks this clears wellFormed and is dropped, and parsing
// goes on.
Listing ParseFsprobe(const std::string& text, bool* wellFormed)
{
    Listing out;
    std::stringstream in(text);
    std::string line;
    *wellFormed = true;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        // Stops after four fields so that the rest of the line, including any tab, is read as the
        // path.
        for (int i = 0; i < 4 && std::getline(fields, field, '\t'); ++i)
            f.push_back(field);
        std::string path;
        std::getline(fields, path);
        if (f.size() != 4 || f[0].find(':') == std::string::npos || (f[1] != "d" && f[1] != "r") ||
            (f[2] != "0" && f[2] != "1") || path.empty()) {
            *wellFormed = false;
            continue;
        }
        Listed l{f[1][0], f[2] == "1", f[1] == "d" ? 0 : std::stoull(f[3])};
        // fls cuts names to 247 bytes; compare ours as fls shows them.
        size_t slash = path.rfind('/');
        // Only the last component is cut, and before the key is made: 251 n's plus .txt are 255
        // bytes and become 247 n's.
        size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        if (path.size() - nameStart > kFlsNameBytes)
            path.resize(nameStart + kFlsNameBytes);
        out.emplace(Key(path, l.deleted), l);
    }
    return out;
}

// fls -r -p -l: "r/r * 7:<TAB>path<TAB>4 times<TAB>size<TAB>uid<TAB>gid".
Listing ParseFls(const std::string& text)
{
    Listing out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 3)
            continue;
        std::string head = line.substr(0, tab);
        std::vector<std::string> f;
        std::stringstream fields(line.substr(tab + 1));
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() < 6)
            continue;
        const std::string& path = f[0];
        // In a head such as r/r the first letter is the type in the directory entry and the one
        // after the slash the type in the metadata; the second is used.
        char type = head[2];
        if (type != 'r' && type != 'd')
            continue; // $MBR, $FAT1, $FAT2, $OrphanFiles
        if (path.rfind("$OrphanFiles", 0) == 0 || path.find("(Volume Label Entry)") != std::string::npos)
            continue;
        bool deleted = head.find('*') != std::string::npos;
        // The size is counted from the end: with eight fields it is f[5], just before uid and gid.
        Listed l{type, deleted, type == 'd' ? 0 : std::stoull(f[f.size() - 3])};
        out.emplace(Key(path, deleted), l);
    }
    return out;
}

// Differences, at most a few of each side, for the failure message.
std::string Diff(const Listing& ours, const Listing& theirs)
{
    std::string text;
    int shown = 0;
    for (const auto& [k, v] : ours) {
        auto range = theirs.equal_range(k);
        // One equal entry under the key is enough, so repeated entries are not counted here; the
        // test compares the sizes of the listings for that.
        bool match = std::any_of(range.first, range.second, [&](const auto& p) { return p.second == v; });
        // shown grows only on a mismatch, so up to ten are printed per side, and the text is empty
        // exactly when neither side has one.
        if (!match && shown++ < 10) {
            std::stringstream s;
            s << "  only fsprobe: " << k << " (" << v << ")\n";
            text += s.str();
        }
    }
    shown = 0;
    for (const auto& [k, v] : theirs) {
        auto range = ours.equal_range(k);
        bool match = std::any_of(range.first, range.second, [&](const auto& p) { return p.second == v; });
        if (!match && shown++ < 10) {
            std::stringstream s;
            s << "  only fls: " << k << " (" << v << ")\n";
            text += s.str();
        }
    }
    return text;
}

// One image to build. The name becomes the test's suffix, so gtest accepts only letters, digits
// and underscores in it; kilobytes goes to mkfs.fat as a count of 1024-byte blocks.
struct ImageCase {
    const char* name;
    int fatBits;
    int kilobytes;
    bool manyFiles;
    // mtools cannot grow a FAT32 folder of 512-byte clusters for a 21-slot name.
    const char* mkfsOptions;
};

// The image's content: every kind of name, a deep tree, deletions.
std::string BuildScript(const TempDir& dir, const ImageCase& c)
{
    std::string img = dir.File("fat.img");
    // set -e ends the script at the first failing command, so that a half-built image is not
    // compared. The wrapper gives mtools a UTF-8 locale, which it needs to convert the Japanese
    // names.
    std::string m = "mtools() { LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 \"$@\"; }; set -e; cd '" + dir.Path() + "'; ";
    m += "mkfs.fat -C -F " + std::to_string(c.fatBits) + " " + c.mkfsOptions + " '" + img + "' " + std::to_string(c.kilobytes) +
         " >/dev/null; ";
    m += "mkdir -p src/deep; printf 'hello\\n' > small.txt; head -c 70000 /dev/urandom > big.bin; ";
    m += "cp small.txt 'src/Long File Name With Spaces.txt'; cp big.bin 'src/big.bin'; ";
    m += "cp small.txt 'src/日本語のファイル名.txt'; mkdir -p 'src/フォルダ'; cp small.txt 'src/フォルダ/中身.txt'; ";
    // printf repeats its format for each argument but prints none of the argument, giving 251 n's;
    // with .txt that is 255 characters, the longest a FAT long name can be.
    m += "cp small.txt src/$(printf 'n%.0s' $(seq 1 251)).txt; ";
    m += "mkdir -p src/mixedCase; cp small.txt src/mixedCase/MiXeD.TxT; cp small.txt src/mixedCase/lower.txt; ";
    // A 30-level tree.
    m += "p=src/deep; for i in $(seq 1 30); do p=$p/level$i; done; mkdir -p $p; cp small.txt $p/leaf.txt; ";
    m += "mkdir -p src/gone/inner; cp small.txt src/gone/a.txt; cp big.bin src/gone/inner/b.bin; ";
    m += "cp small.txt src/del1.txt; cp big.bin 'src/Deleted Long Name.bin'; cp small.txt src/keep.txt; ";
    if (c.manyFiles)
        m += "mkdir -p src/many; (cd src/many && seq -f 'F%05g' 1 20000 | xargs touch); ";
    m += "mtools mcopy -s -i '" + img + "' src/* ::/; ";
    m += "mtools mdel -i '" + img + "' ::/del1.txt '::/Deleted Long Name.bin'; ";
    m += "mtools mdeltree -i '" + img + "' ::/gone; ";
    // Deletes F00097, F00194 and so on up to F19982. xargs starts mdel itself and cannot call the
    // shell function, so the environment is set again.
    if (c.manyFiles)
        m += "for i in $(seq 1 20000 | awk 'NR % 97 == 0'); do echo \"::/many/$(printf 'F%05d' $i)\"; done "
             "| xargs env LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mdel -i '" + img + "'; ";
    return m;
}

bool MakeImage(const TempDir& dir, const ImageCase& c)
{
    std::string script = dir.File("make.sh");
    return WriteHostFile(script, BuildScript(dir, c)) && RunTool("bash '" + script + "'") == 0;
}

class FatListing : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FatListing, ListsWhatFlsLists)
{
    if (!HaveTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    const ImageCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(MakeImage(dir, c));
    std::string img = dir.File("fat.img");

    int status = -1;
    bool wellFormed = false;
    std::string text = Capture(kFsprobe + " ls -r '" + img + "'", &status);
    Listing ours = ParseFsprobe(text, &wellFormed);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(wellFormed);
    Listing theirs = ParseFls(Capture("fls -r -p -l '" + img + "'"));
    // Two empty listings would compare equal, so fls must have found a fair number of entries
    // first.
    ASSERT_GT(theirs.size(), 40u);
    EXPECT_EQ(ours.size(), theirs.size()) << Diff(ours, theirs);
    EXPECT_EQ(Diff(ours, theirs), "");

    // Things the image must hold, in both listings.
    for (const char* path : {"Long File Name With Spaces.txt", "日本語のファイル名.txt", "フォルダ/中身.txt",
                             "mixedCase/MiXeD.TxT", "big.bin"})
        EXPECT_EQ(ours.count(path), 1u) << path;
    // Looks in the raw text because ParseFsprobe has cut this name to 247 bytes in the listing.
    EXPECT_NE(text.find("\t" + std::string(251, 'n') + ".txt\n"), std::string::npos);
    std::string deep = "deep";
    for (int i = 1; i <= 30; ++i)
        deep += "/level" + std::to_string(i);
    EXPECT_EQ(ours.count(deep + "/leaf.txt"), 1u);
    EXPECT_EQ(ours.count(Key("Deleted Long Name.bin", true)), 1u);

    // -d: exactly the deleted ones.
    Listing deleted = ParseFsprobe(Capture(kFsprobe + " ls -r -d '" + img + "'", &status), &wellFormed);
    ASSERT_EQ(status, 0);
    Listing expected;
    for (const auto& [k, v] : theirs)
        if (v.deleted)
            expected.emplace(k, v);
    EXPECT_GE(expected.size(), 4u);
    EXPECT_EQ(Diff(deleted, expected), "");
    if (c.manyFiles) {
        size_t many = 0;
        for (const auto& [k, v] : ours)
            many += k.rfind("many/", 0) == 0 && !v.deleted;
        // 20000 / 97 is 206 in whole numbers, the files BuildScript deleted, which leaves 19,794
        // live ones.
        EXPECT_EQ(many, 20000u - 20000u / 97);
    }
}

TEST_P(FatListing, FolderIsFoundFromTheRoot)
{
    if (!HaveTools())
        GTEST_SKIP() << "mkfs.fat, mtools or fls missing";
    const ImageCase& c = GetParam();
    if (c.manyFiles)
        GTEST_SKIP() << "covered by the smaller images";
    TempDir dir;
    ASSERT_TRUE(MakeImage(dir, c));
    std::string img = dir.File("fat.img");
    int status = -1;
    std::string out = Capture(kFsprobe + " ls '" + img + "' /フォルダ", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find("\tフォルダ/中身.txt\n"), std::string::npos) << out;
    // One line means that neither the folder itself nor anything beside it was listed.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    Capture(kFsprobe + " ls '" + img + "' /no/such", &status);
    EXPECT_NE(status, 0);
}

// With 512-byte sectors, -s 2 makes 1 KiB clusters, so 140000 KiB gives well over the 65,525
// clusters that FAT32 needs.
INSTANTIATE_TEST_SUITE_P(Images, FatListing,
                         ::testing::Values(ImageCase{"Fat12", 12, 4096, false, ""},
                                           ImageCase{"Fat16", 16, 32768, false, ""},
                                           ImageCase{"Fat32", 32, 140000, false, "-s 2"},
                                           ImageCase{"Fat32Many", 32, 140000, true, "-s 2"}),
                         [](const auto& info) { return std::string(info.param.name); });
}
