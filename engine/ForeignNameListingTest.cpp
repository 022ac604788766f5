// Names that code page 932 cannot hold (accented Latin letters, Hangul,
// simplified Chinese, an emoji, a mix of them) on images made here: FAT by
// mtools, NTFS by ntfs-3g, Joliet by genisoimage and xorriso, UDF by
// genisoimage. fsprobe ls prints the UTF-8 that fls -p (7z for UDF) prints,
// fsprobe recover writes each file under that name with its contents, and
// hostile names made of such characters and separators stay inside the
// destination.
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
const std::string kEmoji = "\xF0\x9F\x8E\x89"; // U+1F389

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

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct File {
    std::string path; // '/'-separated from the root
    bool deleted;
    bool emoji; // holds U+1F389 (some tools cannot write it)
};

const char kFolder[] = "자료 Ordner \xC3\xA9";
const File kFiles[] = {
    {"Caf\xC3\xA9 men\xC3\xBC.docx", false, false},
    {"\xED\x9A\x8C\xEC\x9D\x98\xEB\xA1\x9D.hwp", false, false},              // 회의록.hwp
    {"\xE8\xBF\x99\xE6\x98\xAF.txt", false, false},                          // 这是.txt
    {kEmoji + ".png", false, true},
    // ÄÖÜ 日🎉本 회의 这.txt (the emoji within one part of a FAT long name)
    {"\xC3\x84\xC3\x96\xC3\x9C \xE6\x97\xA5" + kEmoji + "\xE6\x9C\xAC \xED\x9A\x8C\xEC\x9D\x98 \xE8\xBF\x99.txt", false,
     true},
    {std::string(kFolder) + "/na\xC3\xAFve \xE6\x96\x87\xE4\xBB\xB6.txt", false, false}, // naïve 文件.txt
    {"\xCE\xA9mega \xEC\x82\xAD\xEC\xA0\x9C.txt", true, false},              // Ωmega 삭제.txt, deleted
};

std::string ContentOf(const File& f)
{
    return "contents of " + f.path + "\n";
}

// The tree in src/; emoji written as the placeholder U+AC4A U+AC4A where
// the tool cannot write it (patched into the image afterwards).
std::string TreeScript(bool placeholder, bool withEmoji, bool withFolder)
{
    std::string s = "set -e; rm -rf src; mkdir -p src; ";
    if (withFolder)
        s += "mkdir -p " + Quote("src/" + std::string(kFolder)) + "; ";
    for (const File& f : kFiles) {
        if ((f.emoji && !withEmoji) || (!withFolder && f.path.find('/') != std::string::npos))
            continue;
        std::string name = f.path;
        if (placeholder)
            for (size_t at; (at = name.find(kEmoji)) != std::string::npos;)
                name.replace(at, kEmoji.size(), "\xEA\xB1\x8A\xEA\xB1\x8A"); // 갊갊
        s += "printf '%s' " + Quote(ContentOf(f)) + " > " + Quote("src/" + name) + "; ";
    }
    return s;
}

// CRC of a UDF descriptor (CRC-ITU-T, initial 0).
unsigned UdfCrc(const unsigned char* p, size_t n)
{
    unsigned crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= (unsigned)p[i] << 8;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

// Replaces every placeholder pair in the image by the surrogate pair; on
// UDF (big-endian names) the identifier descriptors that hold one get their
// CRC and tag checksum again.
bool PatchEmoji(const std::string& image, bool udf)
{
    std::string bytes = ReadHostFile(image);
    const std::string from = udf ? std::string("\xAC\x4A\xAC\x4A", 4) : std::string("\x4A\xAC\x4A\xAC", 4);
    const std::string to = udf ? std::string("\xD8\x3C\xDF\x89", 4) : std::string("\x3C\xD8\x89\xDF", 4);
    std::vector<size_t> patched;
    for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += 4) {
        bytes.replace(at, 4, to);
        patched.push_back(at);
    }
    if (patched.empty())
        return false;
    if (udf) {
        auto* b = (unsigned char*)bytes.data();
        for (size_t at : patched) {
            // The identifier descriptor (tag 257) that covers the name.
            for (size_t fid = at & ~(size_t)3; fid + 38 <= bytes.size() && fid + 600 > at; fid -= 4) {
                unsigned sum = 0;
                for (int i = 0; i < 16; ++i)
                    sum += i == 4 ? 0 : b[fid + i];
                size_t crcLength = b[fid + 10] | b[fid + 11] << 8;
                if ((b[fid] | b[fid + 1] << 8) == 257 && (sum & 0xFF) == b[fid + 4] && fid + 16 + crcLength > at &&
                    fid + 16 + crcLength <= bytes.size()) {
                    unsigned crc = UdfCrc(b + fid + 16, crcLength);
                    b[fid + 8] = (unsigned char)crc;
                    b[fid + 9] = (unsigned char)(crc >> 8);
                    sum = 0;
                    for (int i = 0; i < 16; ++i)
                        sum += i == 4 ? 0 : b[fid + i];
                    b[fid + 4] = (unsigned char)sum;
                    break;
                }
                if (fid < 4)
                    break;
            }
        }
    }
    return WriteHostFile(image, bytes);
}

struct Entry {
    std::string id;
    bool folder = false;
    bool deleted = false;
    unsigned long long size = 0;
};

// fsprobe ls -r: id, d/r, deleted, size, path.
std::map<std::string, Entry> ParseFsprobe(const std::string& text)
{
    std::map<std::string, Entry> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && std::getline(fields, field, '\t'); ++i)
            f.push_back(field);
        std::string path;
        std::getline(fields, path);
        if (f.size() != 4)
            continue;
        out[path] = Entry{f[0], f[1] == "d", f[2] == "1", std::stoull(f[3])};
    }
    return out;
}

// fls -r -p: "r/r * 7:<TAB>path".
std::map<std::string, Entry> ParseFls(const std::string& text)
{
    std::map<std::string, Entry> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 3 || (line[2] != 'r' && line[2] != 'd'))
            continue;
        std::string path = line.substr(tab + 1);
        if (path.empty() || path[0] == '$')
            continue;
        Entry e;
        e.folder = line[2] == 'd';
        e.deleted = line.substr(0, tab).find('*') != std::string::npos;
        out[path] = e;
    }
    return out;
}

// 7z l -slt: "Path = " and "Folder = " lines after the "----------" line.
std::map<std::string, Entry> Parse7z(const std::string& text)
{
    std::map<std::string, Entry> out;
    std::stringstream in(text);
    std::string line, path;
    bool inList = false;
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0)
            inList = true;
        else if (inList && line.rfind("Path = ", 0) == 0)
            path = line.substr(7);
        else if (inList && line.rfind("Folder = ", 0) == 0 && !path.empty())
            out[path].folder = line.substr(9) == "+";
    }
    return out;
}

enum class Peer { Fls, Fls9660, SevenZip };

struct ImageCase {
    const char* name;
    // Builds image.img in the folder from src/; the flags of TreeScript.
    std::string script;
    bool placeholder;
    bool emoji;
    bool folder;
    bool deleted;
    Peer peer;
    const char* drive; // a drive-table line for the image, or null to open it as a file
};

void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForeignNames : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ForeignNames, ListedAsThePeerListsThemAndRecoveredUnderThem)
{
    const ImageCase& c = GetParam();
    TempDir dir;
    std::string image = dir.File("image.img");
    std::string tree = TreeScript(c.placeholder, c.emoji, c.folder);
    int built = RunTool("cd " + Quote(dir.Path()) + " && " + tree + c.script + " >build.log 2>&1");
    if (built == 77) {
        GTEST_SKIP() << c.name << ": tool missing";
    }
    ASSERT_EQ(built, 0) << ReadHostFile(dir.File("build.log"));
    if (c.placeholder) {
        ASSERT_TRUE(PatchEmoji(image, c.peer == Peer::SevenZip));
    }
    // ntfs-3g answers what it could do: mounted (folder, deletion) or ntfscp only.
    bool folder = c.folder, deleted = c.deleted;
    if (HostFileExists(dir.File("copied-only"))) {
        folder = false;
        deleted = false;
    }

    std::unique_ptr<ScopedDriveTable> drives;
    std::string source = image;
    if (c.drive) { // the UDF reader runs for a CD drive whose file system is UDF
        drives = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"), std::string(c.drive) + " image=" + image);
        source = "G:";
    }
    int status = -1;
    std::map<std::string, Entry> ours = ParseFsprobe(Capture(kFsprobe + " ls -r " + Quote(source), &status));
    ASSERT_EQ(status, 0);
    std::map<std::string, Entry> theirs =
        c.peer == Peer::SevenZip ? Parse7z(Capture("7z l -slt -tudf " + Quote(image)))
                                 : ParseFls(Capture(std::string("fls ") + (c.peer == Peer::Fls9660 ? "-f iso9660 " : "") +
                                                    "-r -p " + Quote(image)));
    std::vector<const File*> expected;
    for (const File& f : kFiles) {
        if ((f.emoji && !c.emoji) || (f.deleted && !deleted) || (!folder && f.path.find('/') != std::string::npos))
            continue;
        expected.push_back(&f);
        SCOPED_TRACE(f.path);
        auto ourIt = ours.find(f.path);
        auto theirIt = theirs.find(f.path);
        ASSERT_NE(theirIt, theirs.end()) << "the peer does not list it:\n" << Capture("cat " + Quote(dir.File("build.log")));
        ASSERT_NE(ourIt, ours.end()) << "fsprobe does not list it";
        EXPECT_FALSE(ourIt->second.folder);
        EXPECT_EQ(ourIt->second.deleted, f.deleted);
        if (c.peer != Peer::SevenZip) {
            EXPECT_EQ(theirIt->second.deleted, f.deleted);
        }
        EXPECT_EQ(ourIt->second.size, ContentOf(f).size());
    }
    if (folder) {
        ASSERT_TRUE(ours.count(kFolder));
        EXPECT_TRUE(ours[kFolder].folder);
        EXPECT_TRUE(theirs.count(kFolder));
    }
    // Nothing else appears under another spelling.
    for (const auto& [path, e] : ours) {
        EXPECT_TRUE(theirs.count(path)) << "only fsprobe lists " << path;
    }

    // Each file written under its own name with its own bytes.
    std::string dest = dir.File("dest");
    ASSERT_EQ(RunTool("mkdir -p " + Quote(dest)), 0);
    std::string ids;
    for (const File* f : expected)
        ids += " " + Quote(ours[f->path].id);
    std::string report = Capture(kFsprobe + " recover " + Quote(source) + " " + Quote(dest) + ids, &status);
    EXPECT_EQ(status, 0) << report;
    for (const File* f : expected) {
        std::string name = f->path.substr(f->path.rfind('/') == std::string::npos ? 0 : f->path.rfind('/') + 1);
        EXPECT_NE(report.find("\tok\t" + dest + "/" + name + "\n"), std::string::npos) << name << "\n" << report;
        EXPECT_EQ(ReadHostFile(dest + "/" + name), ContentOf(*f)) << name;
    }
}

const char kFatScript[] =
    "mkfs.fat -C -F 16 image.img 20480 >/dev/null; "
    "mtools() { LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 \"$@\"; }; "
    "cd src && mtools mcopy -s -i ../image.img ./* ::/ && cd .. && "
    "mtools mdel -i image.img '::/\xCE\xA9mega \xEC\x82\xAD\xEC\xA0\x9C.txt'";

// A mount where the host allows one (folder, deletion), else ntfscp of the
// root's files. ntfs-3g stays in the foreground so that the image is
// complete once it has exited after the unmount.
const char kNtfsScript[] =
    "command -v mkntfs >/dev/null && command -v ntfscp >/dev/null || exit 77; "
    "truncate -s 16M image.img; mkntfs -q -F -f -s 512 -c 4096 image.img >/dev/null 2>&1; mkdir -p mnt; "
    "ntfs-3g -o no_detach image.img mnt >ntfs-3g.log 2>&1 & pid=$!; "
    "for i in $(seq 1 100); do mountpoint -q mnt && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
    "if mountpoint -q mnt; then "
    "  cp -r src/. mnt/ && rm mnt/'\xCE\xA9mega \xEC\x82\xAD\xEC\xA0\x9C.txt'; sync; umount mnt; wait $pid; "
    "else "
    "  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; touch copied-only; "
    "  for f in src/*; do [ -f \"$f\" ] && LC_ALL=C.UTF-8 ntfscp -f image.img \"$f\" \"/${f#src/}\" >/dev/null; done; "
    "fi";

const char kJolietScript[] = "genisoimage -quiet -J -input-charset utf-8 -o image.img src";
const char kJolietUtf16Script[] =
    "command -v xorriso >/dev/null || exit 77; "
    "xorriso -report_about SORRY -outdev image.img -charset UTF-8 -joliet on -compliance joliet_utf16 "
    "-rockridge off -map src / >/dev/null 2>&1";
const char kUdfScript[] = "command -v 7z >/dev/null || exit 77; "
                          "genisoimage -quiet -input-charset utf-8 -udf -o image.img src";

INSTANTIATE_TEST_SUITE_P(
    Images, ForeignNames,
    ::testing::Values(ImageCase{"Fat", kFatScript, true, true, true, true, Peer::Fls, nullptr},
                      ImageCase{"Ntfs", kNtfsScript, false, true, true, true, Peer::Fls, nullptr},
                      ImageCase{"Joliet", kJolietScript, false, false, true, false, Peer::Fls9660, nullptr},
                      ImageCase{"JolietUtf16", kJolietUtf16Script, false, true, true, false, Peer::Fls9660, nullptr},
                      ImageCase{"Udf", kUdfScript, true, true, true, false, Peer::SevenZip, "drive G type=5 fs=UDF"}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// Characters code page 932 holds only as look-alikes (¥ as '\', − as －):
// each member of every pair lists as fls lists it and is recovered under
// its own name with its own bytes, so no two of them meet. On FAT also 8.3
// names whose first byte is the lead byte 0xE5 (stored as 0x05, patched in:
// mtools writes such names only in part); on NTFS a name that starts with
// such a lead byte, and a name of 300 UTF-8 bytes, recovered cut to the
// host's 255 with its extension.
// Mixed case gives every name a long name on FAT.
const char* const kLookAlikeNames[] = {
    "Ab\xC2\xA2x.txt",     "Ab\xEF\xBF\xA0x.txt", // ¢ ￠
    "Ab\xC2\xA3x.txt",     "Ab\xEF\xBF\xA1x.txt", // £ ￡
    "Ab\xC2\xA5yen.txt",   "Aa\xC2\xA5yen.txt",   // ¥ ('\' cannot be a name's)
    "Ab\xC2\xACx.txt",     "Ab\xEF\xBF\xA2x.txt", // ¬ ￢
    "Ab\xE2\x80\x94z.txt", "Ab\xE2\x80\x95z.txt", // — ―
    "Ab\xE2\x80\x96w.txt", "Ab\xE2\x88\xA5w.txt", // ‖ ∥
    "Ab\xE2\x80\xBEx.txt", "Ab~x.txt",            // ‾ ~
    "Ab\xE2\x88\x92x.txt", "Ab\xEF\xBC\x8Dx.txt", // − －
    "Ab\xE3\x80\x9Cy.txt", "Ab\xEF\xBD\x9Ey.txt", // 〜 ～
};

std::string LookAlikeTree()
{
    std::string s = "set -e; rm -rf src; mkdir -p src; ";
    for (const char* name : kLookAlikeNames)
        s += "printf '%s' " + Quote(std::string("contents of ") + name) + " > " + Quote(std::string("src/") + name) + "; ";
    return s;
}

// Patches the 8.3 entry holding placeholder11 (11 bytes) to name11.
bool PatchShortEntry(const std::string& image, const std::string& placeholder11, const std::string& name11)
{
    std::string bytes = ReadHostFile(image);
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (bytes.compare(at, 11, placeholder11) == 0 && bytes[at + 11] != 0x0F) {
            bytes.replace(at, 11, name11);
            return WriteHostFile(image, bytes);
        }
    return false;
}

struct LookAlikeCase {
    const char* name;
    const char* script; // builds image.img from src/
    bool fat;
};

void PrintTo(const LookAlikeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LookAlikeNames : public ::testing::TestWithParam<LookAlikeCase> {};

TEST_P(LookAlikeNames, EachMemberOfAPairListedAndRecoveredUnderItsOwnName)
{
    const LookAlikeCase& c = GetParam();
    TempDir dir;
    const std::string image = dir.File("image.img");
    std::string kanji300; // 100 × 日 and ".txt": 304 bytes in UTF-8
    for (int i = 0; i < 100; ++i)
        kanji300 += "\xE6\x97\xA5";
    const std::string longName = kanji300 + ".txt";
    std::map<std::string, std::string> contents; // path as listed -> bytes
    for (const char* name : kLookAlikeNames)
        contents[name] = std::string("contents of ") + name;
    std::string extra;
    if (c.fat) {
        extra = "printf 'lead e5 a' > src/QQ.TXT; printf 'lead e5 b' > src/QQQQ.TXT; "
                "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -i image.img src/QQ.TXT src/QQQQ.TXT ::/ </dev/null";
    } else {
        extra = "printf 'long' > long.src; LC_ALL=C.UTF-8 ntfscp -f image.img long.src " + Quote("/" + longName) +
                " >/dev/null; printf 'lead e5' > e5.src; LC_ALL=C.UTF-8 ntfscp -f image.img e5.src '/\xE8\x95\x81x.txt'"
                " >/dev/null";
    }
    int built = RunTool("cd " + Quote(dir.Path()) + " && " + LookAlikeTree() + c.script + " && " + extra +
                        " >build.log 2>&1");
    if (built == 77) {
        GTEST_SKIP() << c.name << ": tool missing";
    }
    ASSERT_EQ(built, 0) << ReadHostFile(dir.File("build.log"));
    std::map<std::string, std::string> ownOnly; // names only our listing can show, and their bytes
    if (c.fat) {
        ASSERT_TRUE(PatchShortEntry(image, "QQ      TXT", std::string("\x05\x82      TXT", 11)));
        ASSERT_TRUE(PatchShortEntry(image, "QQQQ    TXT", std::string("\x05\x40\x95\x5C    TXT", 11)));
        ownOnly["\xE8\x9B\xAF.TXT"] = "lead e5 a";             // 蛯.TXT, 0xE582
        ownOnly["\xE8\x95\x81\xE8\xA1\xA8.TXT"] = "lead e5 b"; // 蕁表.TXT, 0xE540 0x955C
    } else {
        contents[longName] = "long";
        contents["\xE8\x95\x81x.txt"] = "lead e5"; // 蕁x.txt: 0xE540, a live name's first byte
    }

    int status = -1;
    std::map<std::string, Entry> ours = ParseFsprobe(Capture(kFsprobe + " ls " + Quote(image), &status));
    ASSERT_EQ(status, 0);
    std::map<std::string, Entry> theirs = ParseFls(Capture("fls -p " + Quote(image)));
    std::string ids;
    for (const auto& [name, bytes] : contents) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(theirs.count(name)) << "fls does not list it";
        ASSERT_TRUE(ours.count(name)) << "fsprobe does not list it";
        EXPECT_EQ(ours[name].size, bytes.size());
        ids += " " + Quote(ours[name].id);
    }
    for (const auto& [name, bytes] : ownOnly) {
        ASSERT_TRUE(ours.count(name)) << name;
        EXPECT_FALSE(ours[name].deleted);
        ids += " " + Quote(ours[name].id);
    }
    EXPECT_EQ(ours.size(), contents.size() + ownOnly.size()) << "a name listed under another spelling";

    const std::string dest = dir.File("dest");
    ASSERT_EQ(RunTool("mkdir -p " + Quote(dest)), 0);
    const std::string report = Capture(kFsprobe + " recover " + Quote(image) + " " + Quote(dest) + ids + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    std::map<std::string, std::string> written = contents;
    written.insert(ownOnly.begin(), ownOnly.end());
    if (!c.fat) {
        written.erase(longName);
        std::string cut; // 83 × 日 (249 bytes) and ".txt"
        for (int i = 0; i < 83; ++i)
            cut += "\xE6\x97\xA5";
        written[cut + ".txt"] = "long";
        EXPECT_NE(report.find("message 63658"), std::string::npos) << report;
    }
    for (const auto& [name, bytes] : written) {
        EXPECT_NE(report.find("\tok\t" + dest + "/" + name + "\n"), std::string::npos) << name << "\n" << report;
        EXPECT_EQ(ReadHostFile(dest + "/" + name), bytes) << name;
    }
    EXPECT_EQ(Capture("ls " + Quote(dest) + " | wc -l"), std::to_string(written.size()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Images, LookAlikeNames,
    ::testing::Values(LookAlikeCase{"Fat", "mkfs.fat -C -F 16 image.img 20480 >/dev/null && "
                                           "cd src && LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -i ../image.img ./* ::/ "
                                           "</dev/null && cd ..",
                                    true},
                      LookAlikeCase{"Ntfs",
                                    "{ command -v mkntfs >/dev/null && command -v ntfscp >/dev/null || exit 77; } && "
                                    "truncate -s 16M image.img && mkntfs -q -F -f -s 512 -c 4096 image.img >/dev/null 2>&1 "
                                    "&& for f in src/*; do LC_ALL=C.UTF-8 ntfscp -f image.img \"$f\" \"/${f#src/}\" "
                                    ">/dev/null; done",
                                    false}),
    [](const ::testing::TestParamInfo<LookAlikeCase>& info) { return std::string(info.param.name); });

// Every file below a folder, as paths relative to it.
void Walk(const std::string& root, const std::string& rel, std::set<std::string>& out)
{
    DIR* d = opendir((root + (rel.empty() ? "" : "/" + rel)).c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string path = rel.empty() ? n : rel + "/" + n;
        out.insert(path);
        if (e->d_type == DT_DIR)
            Walk(root, path, out);
    }
    closedir(d);
}

// Names of separators, dots and characters outside code page 932, written
// by ntfscp (which takes any character but '/'): recovered, they stay
// plain names inside the destination.
TEST(ForeignNamesHostile, SeparatorsAndDotsAmongForeignCharactersStayInside)
{
    if (RunTool("command -v mkntfs >/dev/null && command -v ntfscp >/dev/null") != 0)
        GTEST_SKIP() << "mkntfs or ntfscp missing";
    TempDir dir;
    const std::vector<std::string> names = {
        "\xC3\xA9\\..\\..\\escape \xED\x9A\x8C.txt",     // é\..\..\escape 회.txt
        "..\\" + kEmoji,                                  // ..\🎉
        "\xED\x9A\x8C:\xEC\x9D\x98*\xEB\xA1\x9D?.txt",  // 회:의*록?.txt
        "\xE8\xBF\x99..",                                 // 这..
        "\xE2\x88\x95..\xE2\x88\x95" "etc",               // ∕..∕etc (division slash)
        "..\xC3\xA9",
        "CON\xC3\xA9",
        "\xC3\xA9 ",
    };
    std::string script = "cd " + Quote(dir.Path()) + " && set -e; truncate -s 16M image.img; "
                         "mkntfs -q -F -f -s 512 -c 4096 image.img >/dev/null 2>&1; ";
    for (size_t i = 0; i < names.size(); ++i) {
        WriteHostFile(dir.File("c" + std::to_string(i)), "hostile " + std::to_string(i));
        script += "LC_ALL=C.UTF-8 ntfscp -f image.img c" + std::to_string(i) + " " + Quote("/" + names[i]) +
                  " >/dev/null; ";
    }
    ASSERT_EQ(RunTool(script), 0);
    int status = -1;
    std::map<std::string, Entry> ours = ParseFsprobe(Capture(kFsprobe + " ls " + Quote(dir.File("image.img")), &status));
    ASSERT_EQ(status, 0);
    std::map<std::string, Entry> theirs = ParseFls(Capture("fls -p " + Quote(dir.File("image.img"))));
    std::string ids;
    for (const std::string& n : names) {
        EXPECT_TRUE(theirs.count(n)) << n;
        ASSERT_TRUE(ours.count(n)) << n;
        ids += " " + Quote(ours[n].id);
    }
    std::string box = dir.File("box");
    std::string dest = box + "/dest";
    ASSERT_EQ(RunTool("mkdir -p " + Quote(dest)), 0);
    std::string report = Capture(kFsprobe + " recover " + Quote(dir.File("image.img")) + " " + Quote(dest) + ids, &status);
    EXPECT_EQ(status, 0) << report;
    std::set<std::string> written;
    Walk(box, "", written);
    std::set<std::string> contents;
    for (const std::string& path : written) {
        EXPECT_EQ(path.rfind("dest", 0), 0u) << "outside the destination: " << path;
        if (path != "dest") {
            EXPECT_EQ(path.find('/', 5), std::string::npos) << "not a plain name: " << path;
            contents.insert(ReadHostFile(box + "/" + path));
        }
    }
    EXPECT_EQ(contents.size(), names.size()) << report;
    // Names a Windows destination could not hold take the numbered name;
    // the others keep their foreign characters.
    for (const char* kept : {"\xE2\x88\x95..\xE2\x88\x95" "etc", "..\xC3\xA9", "CON\xC3\xA9"})
        EXPECT_TRUE(HostFileExists(dest + "/" + kept)) << kept << "\n" << report;
}

} // namespace
