#include "history/IndexDatReader.h"

#include "core/TextSniff.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

void Put32(std::vector<BYTE>& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (BYTE)(v >> (8 * i));
}

int Read(const std::vector<BYTE>& file, std::vector<UrlCacheEntry>& out)
{
    out.clear();
    CIndexDatMemory bytes(file.data(), file.size());
    return ReadIndexDatEntries(bytes, nullptr, file.size(), out);
}

// msiecfexport's items by record offset: location, primary and secondary
// time (to the second), file name and cache directory name.
std::map<std::string, std::string> MsiecfItems(TempDir& dir, const std::string& file)
{
    const char script[] = R"(import sys, re, datetime
items = {}
cur = None
for line in open(sys.argv[1], encoding='latin-1'):
    k, _, v = line.partition(':')
    k = k.strip(); v = v.strip()
    if k == 'Offset range':
        cur = {'off': v.split(' ')[0], 'p': '-', 's': '-', 'f': '', 'd': '', 'loc': ''}
        items[cur['off']] = cur
    elif cur is None:
        continue
    elif k == 'Location':
        cur['loc'] = line.split(':', 1)[1].strip()
    elif k in ('Primary time', 'Secondary time'):
        t = datetime.datetime.strptime(v.split('.')[0], '%b %d, %Y %H:%M:%S')
        cur['p' if k.startswith('P') else 's'] = t.strftime('%Y-%m-%d %H:%M:%S')
    elif k == 'Filename':
        cur['f'] = v
    elif k == 'Cache directory index':
        m = re.search(r'\((\w{8})\)$', v)
        cur['d'] = m.group(1) if m else ''
for off, c in items.items():
    print('%s\t%s\t%s\t%s\t%s\t%s' % (off, c['loc'], c['s'], c['p'], c['f'], c['d']))
)";
    WriteHostFile(dir.File("items.py"), script);
    std::string out = dir.File("msiecf.txt");
    RunTool("msiecfexport -m all '" + file + "' > '" + dir.File("raw.txt") + "' 2>/dev/null; /usr/bin/python3 '" +
            dir.File("items.py") + "' '" + dir.File("raw.txt") + "' > '" + out + "'");
    std::map<std::string, std::string> items;
    std::istringstream lines(ReadHostFile(out));
    for (std::string line; std::getline(lines, line);)
        items[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    return items;
}
}

TEST(IndexDat, VersionsOfTheHeader)
{
    struct Case {
        const char* text;
        int classified;
        int version;
    };
    const Case cases[] = {
        {"Client UrlCache MMF Ver 4.7", 0, 0},
        {"Client UrlCache MMF Ver 5.2", 1, 1},
        {"Client UrlCache MMF Ver 5.3", 2, 2},
        {"Client UrlCache MMF Ver 4.8", 2, 2},
        {"Client UrlCache MMF Xer 5.2", 2, -1},
        {"Not a cache file at all.....", 2, -1},
    };
    for (const Case& c : cases) {
        BYTE head[32] = {};
        memcpy(head, c.text, strlen(c.text));
        EXPECT_EQ(ClassifyUrlCacheVersion(head), c.classified) << c.text;
        EXPECT_EQ(GetIndexDatVersion(head, sizeof head), c.version) << c.text;
    }
}

// fsprobe history lists every record msiecfexport exports (its items and
// the recovered ones), with the same location, times, file and directory.
// msiecfexport gives a LEAK record no location, times or owner of its own,
// and a record cut by the file's end no location: those are matched by
// position alone.
TEST(IndexDat, FsprobeHistoryEqualsMsiecfexport)
{
    const std::string history = SharedFixturePath("real/indexdat/history_ie5_index.dat");
    const std::string content = SharedFixturePath("real/indexdat/content_ie5_index.dat");
    if (history.empty() || content.empty())
        GTEST_SKIP() << "shared fixtures missing";
    TempDir dir;
    struct Case {
        std::string name; // on the volume
        std::string source;
        size_t ours;
        size_t theirs;
    };
    std::vector<Case> cases = {{"hist.dat", history, 17, 17}, {"cont.dat", content, 35, 35}};
    // Files written from the format's description; msiecfexport and pasco
    // must read them first.
    const std::string generator = std::string(CORVESSA_SOURCE_DIR) + "/testsupport/make-indexdat.py";
    for (const char* variant : {"v52", "v47", "dirs0", "dirs255", "cut"}) {
        std::string file = dir.File(std::string(variant) + ".dat");
        ASSERT_EQ(RunTool("/usr/bin/python3 '" + generator + "' '" + file + "' " + variant), 0) << variant;
        cases.push_back({std::string(variant) + ".dat", file, std::string(variant) == "cut" ? 6u : 7u, 7});
    }
    std::string image = dir.File("v.img");
    std::string copy = "mkfs.fat -C -F 16 '" + image + "' 20000 > /dev/null";
    for (const Case& c : cases)
        copy += " && MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + c.source + "' ::/" + c.name;
    ASSERT_EQ(RunTool(copy), 0);
    std::string listing = dir.File("ls.txt");
    ASSERT_EQ(RunTool("'" + kFsprobe + "' ls '" + image + "' > '" + listing + "'"), 0);
    std::map<std::string, std::string> ids;
    std::istringstream ls(ReadHostFile(listing));
    for (std::string line; std::getline(ls, line);)
        ids[line.substr(line.rfind('\t') + 1)] = line.substr(0, line.find('\t'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ours = dir.File("ours.txt");
        ASSERT_EQ(RunTool("'" + kFsprobe + "' history '" + image + "' " + ids[c.name] + " > '" + ours + "'"), 0);
        std::map<std::string, std::string> theirs = MsiecfItems(dir, c.source);
        EXPECT_EQ(theirs.size(), c.theirs);
        size_t lines = 0;
        std::set<std::string> locations;
        std::istringstream text(ReadHostFile(ours));
        for (std::string line; std::getline(text, line); ++lines) {
            // kind, position, location, modified, accessed, file, directory
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');)
                f.push_back(part);
            f.resize(7);
            ASSERT_TRUE(theirs.count(f[1])) << line;
            locations.insert(f[2]);
            if (f[0] == "LEAK")
                continue;
            // Our REDR locations carry their marker.
            std::string location = f[0] == "URL" ? f[2] : f[2].substr(6);
            // msiecfexport names the first 32 directories only; ours are the table's.
            if (c.name == "dirs255.dat" && f[6] == "D0000254" && theirs[f[1]].back() == '\t')
                f[6].clear();
            EXPECT_EQ(theirs[f[1]], location + "\t" + f[3] + "\t" + f[4] + "\t" + f[5] + "\t" + f[6]) << line;
        }
        EXPECT_EQ(lines, c.ours);
        if (c.source.rfind(dir.Path(), 0) == 0) {
            // pasco follows the hash tables: it misses the one record no table refers to.
            std::string p = dir.File("pasco.txt");
            ASSERT_EQ(RunTool("pasco '" + c.source + "' > '" + p + "'"), 0);
            std::string pasco = ReadHostFile(p);
            for (const std::string& l : locations) {
                std::string plain = l.compare(0, 6, "[LEAK]") == 0 || l.compare(0, 6, "[REAR]") == 0 ? l.substr(6) : l;
                bool unreferenced = plain == "http://old.example.com/gone.html";
                EXPECT_EQ(pasco.find("\t" + plain + "\t") != std::string::npos, !unreferenced) << plain;
            }
        }
    }
}

// Records are found where a hash table points as well as by stepping over
// claimed blocks: a stale record whose count reaches over two live ones
// hides neither. LEAK records keep the times, file and directory of the URL
// record they were; one with a damaged location offset is found where the
// location usually lies.
TEST(IndexDat, StaleRecordsHideNoLiveOneAndLeakRecordsKeepTheirFields)
{
    TempDir dir;
    const std::string file = dir.File("stale.dat");
    ASSERT_EQ(RunTool("/usr/bin/python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-indexdat.py' '" + file + "' stale"), 0);
    std::vector<BYTE> bytes = Bytes(ReadHostFile(file));
    std::vector<UrlCacheEntry> entries;
    ASSERT_EQ(Read(bytes, entries), 1);
    std::vector<std::string> rows;
    for (const UrlCacheEntry& e : entries)
        rows.push_back(std::to_string(e.m_recordPos) + " " + e.m_url + " " + (e.m_hasFileName ? e.m_fileName : "-") +
                       " " + std::string(e.m_cacheDir, strnlen(e.m_cacheDir, 8)) + " " +
                       std::to_string(e.m_lastAccessed.dwLowDateTime != 0));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "20480 http://www.example.com/first.html first[1].html ENG3X4ZR 1",
                        "20736 http://stale.example.com/old.html old[1].html 5ZBG4UOD 1",
                        "20992 http://www.example.com/live.html live[1].html 5F9C7HL9 1",
                        "21248 http://www.example.com/inside.html - F4MAMNDH 1",
                        "21632 [LEAK]http://www.example.net/kept.png -  0",
                        "21888 [LEAK]http://www.example.net/leaked.css leaked[1].css ENG3X4ZR 1",
                    }));
}

// Damaged copies of a real history file: partial results, never a read
// past the data, every walk ends.
TEST(IndexDat, DamagedFilesGivePartialResults)
{
    const std::string history = SharedFixturePath("real/indexdat/history_ie5_index.dat");
    if (history.empty())
        GTEST_SKIP() << "shared fixtures missing";
    const std::vector<BYTE> original = Bytes(ReadHostFile(history));
    ASSERT_EQ(original.size(), 32768u);
    const size_t first = 0x5000; // the first URL record, 2 blocks
    struct Case {
        const char* name;
        void (*patch)(std::vector<BYTE>&);
        int ran;
        size_t entries;
    };
    const Case cases[] = {
        {"intact", [](std::vector<BYTE>&) {}, 1, 17},
        {"another version", [](std::vector<BYTE>& b) { b[26] = '3'; }, 0, 0},
        {"no signature", [](std::vector<BYTE>& b) { b[0] = 'X'; }, 0, 0},
        {"hash table before the header's end", [](std::vector<BYTE>& b) { Put32(b, 32, 20); }, 0, 0},
        {"hash table past the end", [](std::vector<BYTE>& b) { Put32(b, 32, 0x7FFFFFFF); }, 0, 0},
        {"directory count of 2^32 - 1", [](std::vector<BYTE>& b) { Put32(b, 72, 0xFFFFFFFF); }, 0, 0},
        // The record's location no longer ends in its one block: dropped.
        {"block count 0", [](std::vector<BYTE>& b) { Put32(b, first + 4, 0); }, 1, 16},
        {"block count 1", [](std::vector<BYTE>& b) { Put32(b, first + 4, 1); }, 1, 16},
        // One record to the end of the file; the hash tables still point at
        // the live records inside the blocks it claims.
        {"block count 2^32 - 1", [](std::vector<BYTE>& b) { Put32(b, first + 4, 0xFFFFFFFF); }, 1, 15},
        {"location past the record", [](std::vector<BYTE>& b) { Put32(b, first + 0x34, 0x10000); }, 1, 0},
        {"location without its end",
         [](std::vector<BYTE>& b) {
             for (size_t i = first + 0x68; i < first + 256; ++i)
                 b[i] = b[i] ? b[i] : 'x';
         },
         1, 16},
        {"cut inside the first record", [](std::vector<BYTE>& b) { b.resize(first + 100); }, 1, 0},
        {"cut after 20 KB", [](std::vector<BYTE>& b) { b.resize(0x5000 + 0x300); }, 1, 3},
        {"only the header", [](std::vector<BYTE>& b) { b.resize(35); }, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> file = original;
        c.patch(file);
        std::vector<UrlCacheEntry> entries;
        EXPECT_EQ(Read(file, entries), c.ran) << c.name;
        EXPECT_EQ(entries.size(), c.entries) << c.name;
        for (const UrlCacheEntry& e : entries)
            EXPECT_LT(e.m_recordPos, file.size()) << c.name;
    }
}

TEST(UrlCacheEntryTexts, TheFiveFormsOfLocation)
{
    struct Case {
        const char* url;
        const char* display;
        const char* prefix;
        const char* user;
        const char* scheme;
        const char* extension;
        const char* host;
    };
    const Case cases[] = {
        {"http://www.example.com/dir/page.html", "http://www.example.com/dir/page.html", "", "", "http", "html",
         "example.com"},
        {"Visited: gold@https://www.example.co.jp/a", "https://www.example.co.jp/a", "Visited", " gold", "https", "",
         "example.co.jp"},
        {":2015082520150826: gold@http://a.b.c.example.com/?q=1", "http://a.b.c.example.com/?q=1",
         "2015082520150826", " gold", "http", "", "example.com"},
        {"Cookie:gold@www.example.com/", "www.example.com/", "Cookie", "gold", "", "", "example.com"},
        {":Host: www.example.com", ":Host: www.example.com", "", "", ":Host:", "com", "example.com"},
        {"[LEAK]http://www.example.com/x.gif", "[LEAK]http://www.example.com/x.gif", "", "", "[LEAK]http", "gif",
         ""},
        {"[REAR]http://example.com/", "[REAR]http://example.com/", "", "", "[REAR]http", "", ""},
        {"ftp://ftp.example.org/pub", "ftp://ftp.example.org/pub", "", "", "ftp", "", "example.org"},
        {"http://192.168.1.20/index.htm", "http://192.168.1.20/index.htm", "", "", "http", "htm", "192.168.1.20"},
        {"http://example.com/a.abcdefghijklmnopqrstuvwxy", "http://example.com/a.abcdefghijklmnopqrstuvwxy", "", "",
         "http", "", "example.com"},
    };
    for (const Case& c : cases) {
        UrlCacheEntry e;
        e.m_url = c.url;
        std::string text;
        EXPECT_STREQ(e.GetDisplayUrl(), c.display) << c.url;
        e.GetEntryPrefix(text, false);
        EXPECT_EQ(text, c.prefix) << c.url;
        e.GetEntryUser(text, false);
        EXPECT_EQ(text, c.user) << c.url;
        e.GetScheme(text, URL_SCHEME_LIMIT);
        EXPECT_EQ(text, c.scheme) << c.url;
        e.GetExtension(text, false, URL_EXTENSION_LIMIT);
        EXPECT_EQ(text, c.extension) << c.url;
        e.GetHost(text, false, URL_TEXT_LIMIT);
        EXPECT_EQ(text, c.host) << c.url;
    }
    // A kept key answers at once.
    UrlCacheEntry e;
    e.m_url = "http://www.example.com/";
    std::string host;
    e.GetHost(host, true, URL_TEXT_LIMIT);
    EXPECT_TRUE(e.m_hasSortKey);
    EXPECT_EQ(e.m_sortKey, "example.com");
    std::string again = "untouched";
    e.GetHost(again, true, URL_TEXT_LIMIT);
    EXPECT_EQ(again, "untouched");
    // A host after ":Host: " is cut to the limit like every other host.
    UrlCacheEntry named;
    named.m_url = ":Host: " + std::string(2000, 'h');
    named.GetHost(host, false, URL_TEXT_LIMIT);
    EXPECT_EQ(host, std::string(URL_TEXT_LIMIT - 1, 'h'));
}

TEST(UrlCacheEntryTexts, DomainParts)
{
    struct Case {
        const char* host;
        const char* domain;
    };
    for (const Case& c : {Case{"www.example.com", "example.com"}, Case{"a.b.example.co.uk", "example.co.uk"},
                          Case{"example.com", "example.com"}, Case{"localhost", "localhost"},
                          Case{"co.jp", "co.jp"}, Case{"10.0.0.1", "10.0.0.1"}, Case{"12345", "12345"},
                          Case{"", ""}, Case{".com", ".com"}, Case{"a.b.c", "a.b.c"}}) {
        std::string text = c.host;
        KeepDomainPart(text);
        EXPECT_EQ(text, c.domain) << c.host;
    }
}
