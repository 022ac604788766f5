// fsprobe ls and cat on the prebuilt NTFS fixtures against The Sleuth Kit's
// fls and icat: live entries from the folders' $I30 indexes, deleted ones
// from the MFT records from 16 on with their paths from the engine.
#include "engine/NtfsTestSupport.h"

#include <map>
#include <set>
#include <tuple>

using namespace ntfstest;

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

// (path, type, deleted)
typedef std::set<std::tuple<std::string, char, bool>> Listing;

// fls lines without the metadata records, $Extend, $OrphanFiles and
// streams ("docs/ads.txt:extra").
Listing FlsListing(const std::string& file)
{
    Listing out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos || tab < 3)
            continue;
        std::string path = line.substr(tab + 1);
        char type = line[2];
        if ((type != 'r' && type != 'd') || path[0] == '$')
            continue;
        if (path.substr(path.rfind('/') + 1).find(':') != std::string::npos)
            continue;
        out.insert({path, type, line.find(" * ") != std::string::npos});
    }
    return out;
}

// fsprobe lines: id, type, deleted, size, path.
Listing ProbeListing(const std::string& text, std::map<std::string, std::string>* ids = nullptr)
{
    Listing out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() != 5 || f[0].rfind("mft:", 0) != 0)
            continue;
        out.insert({f[4], f[1][0], f[2] == "1"});
        if (ids)
            (*ids)[f[4]] = f[0];
    }
    return out;
}

std::string Show(const Listing& l)
{
    std::string s;
    int n = 0;
    for (const auto& [path, type, deleted] : l) {
        if (++n > 10)
            break;
        s += std::string(1, type) + (deleted ? " * " : "   ") + path + "\n";
    }
    return s;
}

Listing Minus(const Listing& a, const Listing& b)
{
    Listing out;
    for (const auto& x : a)
        if (!b.count(x))
            out.insert(x);
    return out;
}
}

TEST(NtfsListing, LsEqualsFlsOnBothFixtures)
{
    for (const char* name : {"ntfs-basic", "ntfs-many"}) {
        std::string image = SharedFixturePath(std::string(name) + ".img");
        if (image.empty())
            GTEST_SKIP() << "no shared fixtures";
        SCOPED_TRACE(name);
        Listing fls = FlsListing(SharedFixturePath(std::string(name) + ".fls.txt"));
        for (const char* flags : {"-r", "-r -e"}) {
            SCOPED_TRACE(flags);
            Listing ours = ProbeListing(Output(kFsprobe + " ls " + flags + " " + image));
            Listing missing = Minus(fls, ours), extra = Minus(ours, fls);
            if (std::string(name) == "ntfs-many") {
                // Four names of frag/ live only in index records that the
                // folder's bitmap marks free and no index node points to:
                // fls lists them as live, the $I30 walk does not reach them,
                // and their MFT records are not in use, so they are listed as
                // deleted records instead.
                Listing stale;
                for (const char* f : {"frag/small-0033.bin", "frag/small-0051.bin", "frag/small-0069.bin",
                                      "frag/small-0087.bin"})
                    stale.insert({f, 'r', false});
                EXPECT_EQ(missing, stale) << Show(missing);
                Listing asDeleted;
                for (const auto& [path, type, deleted] : stale)
                    asDeleted.insert({path, type, true});
                EXPECT_EQ(extra, asDeleted) << Show(extra);
                EXPECT_GE(ours.size(), 24000u);
            } else {
                EXPECT_TRUE(missing.empty()) << "fls only:\n" << Show(missing);
                EXPECT_TRUE(extra.empty()) << "fsprobe only:\n" << Show(extra);
            }
        }
    }
}

TEST(NtfsListing, DeletedOnlyAndSubfolder)
{
    std::string image = SharedFixturePath("ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    Listing deleted = ProbeListing(Output(kFsprobe + " ls -r -d " + image));
    Listing fls = FlsListing(SharedFixturePath("ntfs-basic.fls.txt"));
    Listing flsDeleted;
    for (const auto& x : fls)
        if (std::get<2>(x))
            flsDeleted.insert(x);
    EXPECT_EQ(deleted, flsDeleted) << Show(Minus(flsDeleted, deleted));
    // One folder, not recursive: its live entries and its deleted records.
    Listing docs = ProbeListing(Output(kFsprobe + " ls " + image + " docs"));
    Listing want{{"docs/ads.txt", 'r', false},        {"docs/frag-a.bin", 'r', false},
                 {"docs/keep.txt", 'r', false},       {"docs/gone-small.txt", 'r', true},
                 {"docs/gone-large.bin", 'r', true},  {"docs/日本語ファイル.txt", 'r', true},
                 {"docs/frag-b.bin", 'r', true}};
    EXPECT_EQ(docs, want) << Show(docs);
}

// Every file icat reads (deleted, compressed, sparse and fragmented ones
// included) gives icat's SHA-1; every live file its SHA-1 as written.
TEST(NtfsContent, CatEqualsIcatAndTruth)
{
    std::string image = SharedFixturePath("ntfs-basic.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    std::ifstream in(SharedFixturePath("ntfs-basic.sha1.txt"));
    std::string line;
    int checked = 0;
    std::string script;
    std::vector<std::string> want;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream f(line);
        std::string inode, deleted, sha, size, path;
        f >> inode >> deleted >> sha >> size;
        if (inode.size() < 6 || inode.compare(inode.size() - 6, 6, "-128-2") != 0)
            continue; // streams other than the unnamed data
        std::string n = inode.substr(0, inode.find('-'));
        script += "'" + kFsprobe + "' cat '" + image + "' mft:" + n + " | sha1sum | cut -c1-40; ";
        want.push_back(sha + " mft:" + n);
        ++checked;
    }
    std::stringstream got(Output(script));
    for (const std::string& w : want) {
        std::string sha;
        got >> sha;
        EXPECT_EQ(sha, w.substr(0, 40)) << w;
    }
    EXPECT_GT(checked, 300);

    // Live files as written, by path through the listing.
    std::map<std::string, std::string> ids;
    ProbeListing(Output(kFsprobe + " ls -r " + image), &ids);
    std::ifstream truth(SharedFixturePath("ntfs-basic.truth.txt"));
    Listing fls = FlsListing(SharedFixturePath("ntfs-basic.fls.txt"));
    script.clear();
    want.clear();
    while (std::getline(truth, line)) {
        std::string sha = line.substr(0, 40), path = line.substr(41);
        if (!fls.count({path, 'r', false}))
            continue; // deleted since
        ASSERT_TRUE(ids.count(path)) << path;
        script += "'" + kFsprobe + "' cat '" + image + "' " + ids[path] + " | sha1sum | cut -c1-40; ";
        want.push_back(sha + " " + path);
    }
    std::stringstream got2(Output(script));
    for (const std::string& w : want) {
        std::string sha;
        got2 >> sha;
        EXPECT_EQ(sha, w.substr(0, 40)) << w;
    }
    EXPECT_GT(want.size(), 250u);
}

// The file in about 140 fragments and its filler, read through their run lists.
TEST(NtfsContent, FragmentedFileOfTheManyImage)
{
    std::string image = SharedFixturePath("ntfs-many.img");
    if (image.empty())
        GTEST_SKIP() << "no shared fixtures";
    std::map<std::string, std::string> ids;
    ProbeListing(Output(kFsprobe + " ls " + image + " frag"), &ids);
    std::ifstream truth(SharedFixturePath("ntfs-many.truth.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(truth, line)) {
        std::string sha = line.substr(0, 40), path = line.substr(41);
        if (path != "frag/fragmented.bin" && path != "frag/filler.bin")
            continue;
        ASSERT_TRUE(ids.count(path));
        EXPECT_EQ(Output("'" + kFsprobe + "' cat '" + image + "' " + ids[path] + " | sha1sum | cut -c1-40"),
                  sha + "\n")
            << path;
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}
