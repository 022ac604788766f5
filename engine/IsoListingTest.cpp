// ISO 9660 listings against The Sleuth Kit's fls, 7z and isoinfo, on images
// made here by genisoimage and xorriso (Joliet, Rock Ridge, long Joliet
// names, ISO levels 1 to 3, a deep tree, zero-length and 1970-dated files,
// Japanese names, a folder of several sectors), the content through fsprobe
// cat, and damaged folders made by patching those images.
#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/FileRecord.h"
#include "engine/IsoFolderReader.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/Time.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";
// Enough records to spread the many folder over more than three sectors, which the several-sector
// test asserts.
const int kManyFiles = 300;

bool HaveTools()
{
    return RunTool("command -v genisoimage >/dev/null && command -v xorriso >/dev/null && command -v fls >/dev/null"
                   " && command -v isoinfo >/dev/null && command -v 7z >/dev/null") == 0;
}

// Returns the command's standard output. The exit status is dropped and a pipe that cannot be
// opened gives an empty string, so a failed command shows up just as short or empty text.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    // Appended by count, not as a C string, because fsprobe cat prints file content that may hold
    // zero bytes.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

std::string Lower(std::string s)
{
    // ASCII letters only, so the bytes of multi-byte UTF-8 characters stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The source tree every image is made from (UTF-8 names).
std::string SourceScript(const std::string& dir)
{
    // set -e ends the script at the first failing step, so SetUpTestSuite sees a non-zero status
    // instead of a partial tree.
    std::string m = "set -e; cd '" + dir + "'; mkdir -p src; cd src; ";
    // touch -d @0 sets the time to the Unix epoch, 1970-01-01 00:00:00 UTC, which the date tests
    // look for.
    m += "printf 'hello\\n' > README.TXT; : > empty.dat; printf 'old\\n' > epoch.txt; touch -d @0 epoch.txt; ";
    // 100000 is no multiple of 2048 (48 sectors hold 98304), so cat has to stop inside the last
    // sector to match.
    m += "head -c 100000 /dev/urandom > big.bin; printf 'm\\n' > Makefile; printf 'x\\n' > a.b.c.txt; ";
    m += "printf 'mixed\\n' > MixedCase.Txt; : > 'zero 1970.txt'; touch -d @0 'zero 1970.txt'; ";
    // Longer than the 64 characters of a plain Joliet name, so the images made with -joliet-long
    // differ from the others here.
    m += "printf 'long\\n' > This_is_a_rather_long_file_name_that_goes_beyond_sixty_four_characters_in_length.txt; ";
    m += "mkdir -p 日本語フォルダ; printf 'jp\\n' > 日本語フォルダ/ファイル名.txt; ";
    m += "printf 'jp2\\n' > 日本語フォルダ/長い名前のファイル_とても長い名前です.txt; ";
    // Deeper than the eight levels ISO 9660 allows; -D tells genisoimage to leave such folders
    // where they are.
    m += "p=deep; for i in $(seq 1 12); do p=$p/level$i; done; mkdir -p $p; printf 'leaf\\n' > $p/leaf.txt; ";
    m += "mkdir -p many; (cd many && for i in $(seq 1 " + std::to_string(kManyFiles) +
         "); do printf '%d\\n' $i > file_with_a_name_$i.txt; done); ";
    return m;
}

// One way to build an image. The name is both the trace label and the stem of the image's file
// name; the two flags tell which comparisons apply to it.
struct ImageCase {
    const char* name;
    const char* command; // %s: output, then source
    bool joliet;
    bool rockRidge;
};

// Some tests pick a row by position: 0 (level1), 3 (joliet) and 4 (joliet-rr), so a new row
// belongs at the end.
const ImageCase kImages[] = {
    {"level1", "genisoimage -quiet -input-charset utf-8 -D -o '%s' '%s'", false, false},
    {"level2", "genisoimage -quiet -input-charset utf-8 -iso-level 2 -D -o '%s' '%s'", false, false},
    {"level3", "genisoimage -quiet -input-charset utf-8 -iso-level 3 -D -o '%s' '%s'", false, false},
    {"joliet", "genisoimage -quiet -input-charset utf-8 -J -D -o '%s' '%s'", true, false},
    {"joliet-rr", "genisoimage -quiet -input-charset utf-8 -J -R -o '%s' '%s'", true, true},
    {"joliet-long", "genisoimage -quiet -input-charset utf-8 -J -joliet-long -R -iso-level 3 -o '%s' '%s'", true, true},
    {"rock-ridge", "genisoimage -quiet -input-charset utf-8 -R -o '%s' '%s'", false, true},
    {"xorriso-jr", "xorriso -as mkisofs -quiet -J -R -o '%s' '%s' 2>/dev/null", true, true},
    {"xorriso-long", "xorriso -as mkisofs -quiet -J -joliet-long -R -iso-level 3 -o '%s' '%s' 2>/dev/null", true,
     true},
    // xorriso writes Rock Ridge unless told not to.
    {"xorriso-level2", "xorriso -as mkisofs -quiet -iso-level 2 -D -o '%s' '%s' 2>/dev/null", false, true},
    {"xorriso-plain", "xorriso -outdev '%s' -rockridge off -compliance deep_paths -map '%s' / >/dev/null 2>&1",
     false, false},
};

// One listed entry: path -> type and size (folders without size).
typedef std::multimap<std::string, std::pair<char, unsigned long long>> Listing;

std::string DiffText(const Listing& ours, const Listing& theirs, const char* them)
{
    // Compares only how often a path occurs and shows at most eight lines per side. A path found
    // in both with another type or size fails the test but gives no line here.
    std::string text;
    int shown = 0;
    for (const auto& [k, v] : ours)
        if (theirs.count(k) != ours.count(k) && shown++ < 8)
            text += "  fsprobe: " + k + "\n";
    shown = 0;
    for (const auto& [k, v] : theirs)
        if (theirs.count(k) != ours.count(k) && shown++ < 8)
            text += std::string("  ") + them + ": " + k + "\n";
    return text;
}

// A row of fsprobe ls. The id has the form iso:sector:offset, the place of the directory record,
// and is what fsprobe cat takes.
struct OurEntry {
    std::string id;
    char type;
    unsigned long long size;
    std::string path;
};

std::vector<OurEntry> ParseFsprobe(const std::string& text)
{
    std::vector<OurEntry> out;
    for (const std::string& line : Lines(text)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        // Four tab-separated columns, then the rest of the line as the path, so a tab inside a
        // name survives. The third column is not used.
        for (int i = 0; i < 4 && std::getline(fields, field, '\t'); ++i)
            f.push_back(field);
        std::string path;
        std::getline(fields, path);
        if (f.size() == 4 && !path.empty())
            out.push_back({f[0], f[1][0], std::stoull(f[3]), path});
    }
    return out;
}

Listing OurListing(const std::vector<OurEntry>& entries, bool ignoreCase)
{
    Listing out;
    // Folders get size 0 in this listing and in the fls and 7z ones, so that just file sizes are
    // compared.
    for (const OurEntry& e : entries)
        out.emplace(ignoreCase ? Lower(e.path) : e.path, std::make_pair(e.type, e.type == 'd' ? 0 : e.size));
    return out;
}

// fls -r -p -l: "r/r 7:<TAB>path<TAB>times...<TAB>size<TAB>uid<TAB>gid".
Listing FlsListing(const std::string& text, bool ignoreCase)
{
    Listing out;
    for (const std::string& line : Lines(text)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() < 7 || f[0].size() < 3)
            continue;
        // The first column is like "r/r 7:"; index 2 is the letter after the slash.
        char type = f[0][2];
        // $OrphanFiles is a virtual folder that fls adds, not something on the image.
        if ((type != 'r' && type != 'd') || f[1].rfind("$OrphanFiles", 0) == 0)
            continue;
        // Counted from the end, where the size stands before uid and gid.
        unsigned long long size = type == 'd' ? 0 : std::stoull(f[f.size() - 3]);
        out.emplace(ignoreCase ? Lower(f[1]) : f[1], std::make_pair(type, size));
    }
    return out;
}

// 7z l -slt: "Path = ", "Folder = +", "Size = " per item after the archive's own block.
Listing SevenZipListing(const std::string& text, bool ignoreCase)
{
    Listing out;
    std::string path, size;
    bool folder = false, items = false;
    // An item's lines end only when the next "Path = " arrives, so flush stores the one collected
    // so far and resets; with an empty path it stores nothing.
    auto flush = [&]() {
        if (!path.empty())
            out.emplace(ignoreCase ? Lower(path) : path,
                        std::make_pair(folder ? 'd' : 'r', folder ? 0ull : std::stoull(size.empty() ? "0" : size)));
        path.clear();
        size.clear();
        folder = false;
    };
    for (const std::string& line : Lines(text)) {
        // Before the dashes comes the archive's own block, whose Path must not count as an entry.
        if (line == "----------") {
            items = true;
            continue;
        }
        if (!items)
            continue;
        if (line.rfind("Path = ", 0) == 0) {
            flush();
            path = line.substr(7);
        } else if (line.rfind("Folder = ", 0) == 0) {
            folder = line.substr(9) == "+";
        } else if (line.rfind("Size = ", 0) == 0) {
            size = line.substr(7);
        }
    }
    // The last item has no following Path line to push it out.
    flush();
    return out;
}

// isoinfo -l: one "d|- extent size Mon day year" per record, "." and ".." left out.
std::multiset<std::string> IsoinfoRecords(const std::string& text)
{
    // Groups: 1 type, 2 size, 3 month, 4 day, 5 year, 6 extent, 7 name. Lines that do not match,
    // such as folder headings, are skipped.
    static const std::regex line(
        R"(^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d+)\s+\[\s*(\d+)\s+[0-9a-fA-F]+\]\s\s(.*)$)");
    std::multiset<std::string> out;
    for (const std::string& l : Lines(text)) {
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        std::string name = m[7].str();
        // Trailing blanks must go before the comparison, or "." and ".." would be counted as
        // entries.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name == "." || name == "..")
            continue;
        char type = m[1].str()[0];
        // Must be the same text as ImageEngine::Records builds: a 6-byte file at extent 30 dated 1
        // January 1970 reads "- 30 6 Jan 1 1970". Folders show "-" for the size.
        out.insert(std::string(1, type) + " " + m[6].str() + " " + (type == 'd' ? "-" : m[2].str()) + " " +
                   m[3].str() + " " + m[4].str() + " " + m[5].str());
    }
    return out;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An engine with an image file as its disk-image source (drive X:).
class ImageEngine {
public:
    ImageEngine(const std::string& folder, const std::string& file)
        : m_drives(m_temp.Path() + "/drives.txt", "drive X type=3 folder=" + folder)
    {
        std::string path = "X:\\" + file;
        m_ok = m_engine.Initialize();
        if (!m_ok)
            return;
        m_engine.ResetSource();
        m_engine.SetSource(SOURCE_DISK_IMAGE, -1, path.c_str());
        CDiskVolume* v = m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        // The && keeps the tables from being loaded for an image that did not open.
        m_ok = v->OpenSource(path.c_str(), SOURCE_DISK_IMAGE) && v->LoadAllocationTables();
    }
    bool Ok() const { return m_ok; }
    CRecoveryEngine& Engine() { return m_engine; }

    // Every record below the root as isoinfo -l prints it (UTC dates).
    std::multiset<std::string> Records(int* folders = nullptr)
    {
        std::multiset<std::string> out;
        // Folders still to be read, by extent; 0 stands for the root. seen keeps an extent from
        // being queued twice, which ends the walk even on an image whose folders form a loop.
        std::vector<DWORD> pending{0};
        std::set<DWORD> seen{0};
        while (!pending.empty()) {
            DWORD key = pending.back();
            pending.pop_back();
            if (folders)
                ++*folders;
            if (!m_engine.FindFirstEntry(key))
                continue;
            CFileRecord r;
            while (m_engine.FindNextEntry(r)) {
                FILETIME utc{};
                SYSTEMTIME st{};
                // The records hold local time, while isoinfo runs with TZ=UTC, so the date is
                // turned back to UTC first.
                LocalFileTimeToFileTime(&r.m_modified, &utc);
                FileTimeToSystemTime(&utc, &st);
                char text[96];
                snprintf(text, sizeof text, "%c %llu %s %s %u %u", r.IsDirectory() ? 'd' : '-',
                         (unsigned long long)r.m_location,
                         r.IsDirectory() ? "-" : std::to_string(r.m_size).c_str(),
                         st.wMonth >= 1 && st.wMonth <= 12 ? kMonths[st.wMonth - 1] : "?", st.wDay, st.wYear);
                out.insert(text);
                if (r.IsDirectory() && seen.insert((DWORD)r.m_location).second)
                    pending.push_back((DWORD)r.m_location);
            }
        }
        return out;
    }

private:
    // The order matters: the drive table's path lies in m_temp, and the engine, declared after
    // both, is destroyed before them.
    TempDir m_temp;
    ScopedDriveTable m_drives;
    CRecoveryEngine m_engine;
    bool m_ok = false;
};

std::string MakeImage(const TempDir& dir, const ImageCase& c)
{
    std::string image = dir.File(std::string(c.name) + ".iso");
    char command[1024];
    snprintf(command, sizeof command, c.command, image.c_str(), dir.File("src").c_str());
    // TZ=UTC makes the tool record the dates with offset 0. An empty string reports failure.
    return RunTool(std::string("TZ=UTC ") + command) == 0 ? image : std::string();
}

// Makes the source tree once for the suite and shares it. Each test builds the images it needs in
// the same folder, and does so again before it patches one.
class IsoImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!HaveTools())
            return;
        s_dir = new TempDir;
        s_ready = RunTool(SourceScript(s_dir->Path())) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "genisoimage, xorriso, fls, isoinfo or 7z missing (tools/install-deps.sh)";
        // Tools that are present but a script that failed is an error, not a reason to skip.
        ASSERT_TRUE(s_ready);
    }
    static TempDir* s_dir;
    static bool s_ready;
};
TempDir* IsoImages::s_dir = nullptr;
bool IsoImages::s_ready = false;
}

TEST_F(IsoImages, ListingsMatchFlsSevenZipAndIsoinfoAndContentIsTheOriginal)
{
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.name);
        std::string image = MakeImage(*s_dir, c);
        ASSERT_FALSE(image.empty());
        std::string ours = Capture("'" + kFsprobe + "' ls -r '" + image + "'");
        std::vector<OurEntry> entries = ParseFsprobe(ours);
        // Guards against two empty listings comparing as equal.
        ASSERT_GT(entries.size(), (size_t)kManyFiles);
        // Plain ISO names are listed in lower case.
        bool plain = !c.joliet && !c.rockRidge;
        Listing mine = OurListing(entries, plain);
        // fls reads the Joliet tree or the ISO names (not the Rock Ridge ones).
        if (c.joliet || plain) {
            Listing fls = FlsListing(Capture("fls -f iso9660 -r -p -l '" + image + "'"), plain);
            EXPECT_EQ(mine, fls) << DiffText(mine, fls, "fls");
        }
        Listing seven = SevenZipListing(Capture("7z l -slt '" + image + "'"), plain);
        EXPECT_EQ(mine, seven) << DiffText(mine, seven, "7z");

        // Extents, sizes and dates of every record, as isoinfo gives them.
        std::string isoinfo = Capture("TZ=UTC isoinfo -l " + std::string(c.joliet ? "-J " : "") + "-i '" + image + "'");
        ImageEngine engine(s_dir->Path(), c.name + std::string(".iso"));
        ASSERT_TRUE(engine.Ok());
        // The lines carry no name, so two empty files may give the same text; a multiset keeps
        // both.
        std::multiset<std::string> expected = IsoinfoRecords(isoinfo);
        EXPECT_EQ(expected.size(), entries.size());
        EXPECT_EQ(engine.Records(), expected);

        // Content: every file outside the bulk folder, and a few inside it.
        int compared = 0;
        for (const OurEntry& e : entries) {
            // "_7.txt" matches file_with_a_name_7.txt but not number 17 or 70, which spares a run
            // of fsprobe for almost every bulk file.
            if (e.type != 'r' || (e.path.rfind("many/", 0) == 0 && e.path.find("_7.txt") == std::string::npos))
                continue;
            std::string original = s_dir->File("src/" + e.path);
            if (!HostFileExists(original))
                continue; // a name the ISO level shortened
            std::string got = Capture("'" + kFsprobe + "' cat '" + image + "' " + e.id);
            EXPECT_EQ(got, ReadHostFile(original)) << e.path;
            ++compared;
        }
        // Plain images lower-case and shorten names, so fewer of them are found under the same
        // path in the source tree.
        if (!plain) {
            EXPECT_GE(compared, 10);
        }
    }
}

TEST_F(IsoImages, ZeroLengthAnd1970FilesKeepTheirSizeAndDate)
{
    const ImageCase& c = kImages[4]; // Joliet and Rock Ridge
    ASSERT_FALSE(MakeImage(*s_dir, c).empty());
    ImageEngine engine(s_dir->Path(), c.name + std::string(".iso"));
    ASSERT_TRUE(engine.Ok());
    std::map<std::string, CFileRecord> byName;
    ASSERT_TRUE(engine.Engine().FindFirstEntry(0));
    CFileRecord r;
    while (engine.Engine().FindNextEntry(r))
        byName[AnsiToUtf8(r.GetName())] = r;
    // Checked before the lookups, because operator[] would insert a blank record for an absent
    // name.
    ASSERT_TRUE(byName.count("empty.dat") && byName.count("zero 1970.txt") && byName.count("epoch.txt"));
    EXPECT_EQ(byName["empty.dat"].m_size, 0u);
    EXPECT_EQ(byName["zero 1970.txt"].m_size, 0u);
    for (const char* name : {"zero 1970.txt", "epoch.txt"}) {
        FILETIME utc{};
        LocalFileTimeToFileTime(&byName[name].m_modified, &utc);
        // The expected value is the 11644473600 s from 1601 to 1970 in 100 ns units.
        ULONGLONG value = ((ULONGLONG)utc.dwHighDateTime << 32) | utc.dwLowDateTime;
        EXPECT_EQ(value, 116444736000000000ull) << name; // 1970-01-01 00:00:00 UTC
    }
    std::string ours = Capture("'" + kFsprobe + "' ls '" + s_dir->File("joliet-rr.iso") + "'");
    for (const OurEntry& e : ParseFsprobe(ours))
        if (e.path == "empty.dat") {
            int status = RunTool("test -z \"$('" + kFsprobe + "' cat '" + s_dir->File("joliet-rr.iso") + "' " +
                                 e.id + ")\"");
            EXPECT_EQ(status, 0);
        }
}

TEST_F(IsoImages, RecordTimesApplyTheWritersTimeZone)
{
    // Written in Tokyo: 09:00 local with offset +9 h is midnight UTC.
    std::string image = s_dir->File("tokyo.iso");
    // Run directly because MakeImage forces TZ=UTC, which would record offset 0 and leave the
    // offset handling untested.
    ASSERT_EQ(RunTool("TZ=Asia/Tokyo genisoimage -quiet -input-charset utf-8 -J -R -o '" + image + "' '" +
                      s_dir->File("src") + "'"),
              0);
    ImageEngine engine(s_dir->Path(), "tokyo.iso");
    ASSERT_TRUE(engine.Ok());
    ASSERT_TRUE(engine.Engine().FindFirstEntry(0));
    CFileRecord r;
    bool found = false;
    while (engine.Engine().FindNextEntry(r)) {
        if (strcmp(r.GetName(), "epoch.txt") != 0)
            continue;
        found = true;
        FILETIME utc{};
        LocalFileTimeToFileTime(&r.m_modified, &utc);
        EXPECT_EQ(((ULONGLONG)utc.dwHighDateTime << 32) | utc.dwLowDateTime, 116444736000000000ull);
    }
    // Without this a listing that lacks epoch.txt would pass, as the loop would have checked
    // nothing.
    EXPECT_TRUE(found);
}

TEST_F(IsoImages, AFolderOfSeveralSectorsIsReadOverItsWholeExtent)
{
    ASSERT_FALSE(MakeImage(*s_dir, kImages[3]).empty());
    ImageEngine engine(s_dir->Path(), "joliet.iso");
    ASSERT_TRUE(engine.Ok());
    CFileRecord many;
    ASSERT_TRUE(engine.Engine().FindFirstEntry(0));
    CFileRecord r;
    while (engine.Engine().FindNextEntry(r))
        if (strcmp(r.GetName(), "many") == 0)
            many = r;
    // More than 6144 bytes means at least four sectors, so the walk has to cross sector ends.
    ASSERT_GT(many.m_size, 2048u * 3);
    CIsoFolderReader reader;
    reader.Bind(engine.Engine().GetVolume());
    ASSERT_EQ(reader.Open((DWORD)many.m_location), 1);
    int count = 0;
    while (reader.ReadEntry(r))
        ++count;
    EXPECT_EQ(count, kManyFiles);
    // Each sector of the folder is read exactly once, the first one by Open. The division rounds
    // up: 6145 bytes give 8192 / 2048 = 4.
    EXPECT_EQ(reader.GetSectorsRead(), (many.m_size + 2047) / 2048);
    EXPECT_EQ(reader.GetFolderExtent(), many.m_location);
    EXPECT_EQ(reader.GetParentExtent(), engine.Engine().GetVolume()->m_rootLocation);
}

namespace {
// Patches bytes of a host file.
bool Patch(const std::string& path, ULONGLONG at, const std::vector<BYTE>& bytes)
{
    // Using in together with out opens the file without truncating it, so bytes outside the patch
    // stay.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((std::streamoff)at);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

std::vector<BYTE> ReadAt(const std::string& path, ULONGLONG at, size_t n)
{
    std::ifstream f(path, std::ios::binary);
    f.seekg((std::streamoff)at);
    // Zero-filled, so bytes beyond the end of the file come back as 0.
    std::vector<BYTE> out(n);
    f.read((char*)out.data(), (std::streamsize)n);
    return out;
}

std::set<std::string> Names(const std::string& listing)
{
    std::set<std::string> out;
    for (const OurEntry& e : ParseFsprobe(listing))
        out.insert(e.path);
    return out;
}
}

TEST_F(IsoImages, DamagedRecordsAreSteppedOverAndLoopsRefused)
{
    ASSERT_FALSE(MakeImage(*s_dir, kImages[3]).empty());
    std::string image = s_dir->File("joliet.iso");
    std::string before = Capture("'" + kFsprobe + "' ls '" + image + "' many");
    std::vector<OurEntry> entries = ParseFsprobe(before);
    ASSERT_EQ(entries.size(), (size_t)kManyFiles);
    // The fourth record of the folder's first sector gets an odd length that
    // runs into the next one; the records after it are still listed.
    unsigned long long sector = 0, offset = 0;
    ASSERT_EQ(sscanf(entries[3].id.c_str(), "iso:%llu:%llu", &sector, &offset), 2);
    // The id names the record itself, so the byte at this address is its length field.
    ULONGLONG at = sector * 2048 + offset;
    // 0x47 is 71. Even file_with_a_name_1.txt takes 22 characters, 44 bytes in UCS-2, and 33 + 44
    // = 77 does not fit, so IsWholeIsoRecord refuses the record and NextInSector searches on for
    // the following one.
    ASSERT_TRUE(Patch(image, at, {0x47}));
    std::set<std::string> after = Names(Capture("'" + kFsprobe + "' ls '" + image + "' many"));
    EXPECT_EQ(after.count(entries[3].path), 0u);
    EXPECT_EQ(after.size(), (size_t)kManyFiles - 1);
    EXPECT_EQ(after.count(entries[4].path), 1u);

    // A subfolder whose record names the root's extent is not listed as a
    // folder to enter: the recursive listing ends.
    std::vector<OurEntry> root = ParseFsprobe(Capture("'" + kFsprobe + "' ls '" + image + "'"));
    const OurEntry* deep = nullptr;
    for (const OurEntry& e : root)
        if (e.path == "deep")
            deep = &e;
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(sscanf(deep->id.c_str(), "iso:%llu:%llu", &sector, &offset), 2);
    std::vector<BYTE> rootRecord = ReadAt(image, 16 * 2048 + 156, 34);
    // Joliet volumes list from the supplementary descriptor's root.
    std::vector<BYTE> svd = ReadAt(image, 17 * 2048, 2048);
    // Type 2 marks a supplementary descriptor; its bytes 156 to 189 hold the root record, as in
    // the primary one.
    if (svd[0] == 2)
        rootRecord.assign(svd.begin() + 156, svd.begin() + 190);
    // Offset 2 is the little-endian half of the extent. Once it equals the root's extent,
    // ReadEntry finds m_location equal to m_folderExtent and passes over deep.
    ASSERT_TRUE(Patch(image, sector * 2048 + offset + 2, {rootRecord[2], rootRecord[3], rootRecord[4], rootRecord[5]}));
    std::set<std::string> names = Names(Capture("'" + kFsprobe + "' ls -r '" + image + "'"));
    EXPECT_EQ(names.count("deep"), 0u);
    EXPECT_EQ(names.count("README.TXT"), 1u);
}

TEST(IsoNames, ConvertedAsTheyAreShown)
{
    // "FILE;A" has no digits after the ';', so DropVersion cuts nothing and the ';' becomes '.';
    // "MAKEFILE.;1" loses its version and then the '.' left at its end.
    struct Case {
        const char* bytes;
        bool joliet;
        const char* expected;
    } cases[] = {
        {"README.TXT;1", false, "readme.txt"},
        {"MAKEFILE.;1", false, "makefile"},
        {"FILE;A", false, "file.a"},
        {"A.B;2", false, "a.b"},
        {"NOVERSION", false, "noversion"},
    };
    for (const Case& c : cases) {
        char out[ISO_NAME_CAPACITY + 1];
        int n = ConvertIsoName((const BYTE*)c.bytes, (int)strlen(c.bytes), c.joliet, out);
        EXPECT_STREQ(out, c.expected) << c.bytes;
        EXPECT_EQ(n, (int)strlen(c.expected));
    }
    // Joliet: UCS-2 big-endian, case kept, with and without characters above 126.
    std::u16string texts[] = {u"MixedCase.Txt;1", u"日本語.txt;1", u"Folder"};
    const char* expected[] = {"MixedCase.Txt", "日本語.txt", "Folder"};
    for (int i = 0; i < 3; ++i) {
        // Each unit goes in high byte first, as GetBe16 reads it. The Japanese name takes the code
        // page path and loses its version there too.
        std::vector<BYTE> bytes;
        for (char16_t ch : texts[i]) {
            bytes.push_back((BYTE)(ch >> 8));
            bytes.push_back((BYTE)ch);
        }
        char out[ISO_NAME_CAPACITY + 1];
        ConvertIsoName(bytes.data(), (int)bytes.size(), true, out);
        // out is in code page 932 and the expected text in UTF-8, so it is converted before
        // comparing.
        EXPECT_EQ(AnsiToUtf8(out), expected[i]);
    }
}

TEST_F(IsoImages, HighSierraFoldersAreToldByTheFlagsAtByte24)
{
    // A plain image turned into a High Sierra one: its primary descriptor
    // rewritten in the High Sierra layout, and the root folder's records
    // with their flags moved from byte 25 to byte 24.
    ASSERT_FALSE(MakeImage(*s_dir, kImages[0]).empty());
    std::string image = s_dir->File("level1.iso");
    std::vector<BYTE> pvd = ReadAt(image, 16 * 2048, 2048);
    // High Sierra starts with an 8-byte sector number, so the type is at byte 8, CDROM at 9 and
    // the version at 14; the root record moves from byte 156 to 180.
    std::vector<BYTE> hs(2048, 0);
    PutLe32(hs.data(), 16);
    hs[8] = 1;
    memcpy(hs.data() + 9, "CDROM", 5);
    hs[14] = 1;
    memcpy(hs.data() + 88, pvd.data() + 80, 8);    // volume space
    memcpy(hs.data() + 136, pvd.data() + 128, 4);  // block size
    memcpy(hs.data() + 180, pvd.data() + 156, 34); // root record
    DWORD rootExtent = GetLe32(pvd.data() + 158);
    std::vector<BYTE> root = ReadAt(image, (ULONGLONG)rootExtent * 2048, 2048);
    // Stops at a zero length, the padding after the last record of the sector.
    for (DWORD p = 0; p + 34 <= 2048 && root[p] != 0; p += root[p]) {
        root[p + 24] = root[p + 25];
        // Cleared so that a reader looking at byte 25 would take deep and many for files and fail
        // the test.
        root[p + 25] = 0;
    }
    ASSERT_TRUE(Patch(image, 16 * 2048, hs));
    ASSERT_TRUE(Patch(image, (ULONGLONG)rootExtent * 2048, root));
    std::map<std::string, char> types;
    // Lists the root alone: just its records were changed, and those of the subfolders still have
    // their flags at byte 25.
    for (const OurEntry& e : ParseFsprobe(Capture("'" + kFsprobe + "' ls '" + image + "'")))
        types[e.path] = e.type;
    EXPECT_EQ(types["deep"], 'd');
    EXPECT_EQ(types["many"], 'd');
    EXPECT_EQ(types["readme.txt"], 'r');
    EXPECT_EQ(types["empty.dat"], 'r');
}
