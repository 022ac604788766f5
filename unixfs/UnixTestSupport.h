// Shared by the UNIX listing tests: fsprobe and The Sleuth Kit run on images
// made at test time, their listings read into comparable maps.
#pragma once

#include "platform/win32/Win32Types.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace unixtest {

const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

inline std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

inline std::vector<std::string> Split(const std::string& line, char c)
{
    std::vector<std::string> parts;
    std::string part;
    std::stringstream in(line);
    while (std::getline(in, part, c))
        parts.push_back(part);
    return parts;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    return Split(text, '\n');
}

inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Listed {
    char type = 0;     // 'd', 'r' or 'l' (a symbolic link)
    bool deleted = false;
    unsigned long inode = 0;
    unsigned long long size = 0;
    bool operator==(const Listed& o) const
    {
        return type == o.type && deleted == o.deleted && inode == o.inode && size == o.size;
    }
};
using Listing = std::map<std::string, Listed>;

inline std::ostream& operator<<(std::ostream& os, const Listed& l)
{
    return os << l.type << (l.deleted ? " deleted" : "") << " ino " << l.inode << " size " << l.size;
}

// fsprobe ls [-r] [-d]: "ino:N<TAB>d|r|l<TAB>deleted<TAB>size<TAB>path", a
// link's target after its path.
inline Listing FsprobeListing(const std::string& source, const std::string& options)
{
    Listing out;
    for (const std::string& line : Lines(Capture(kFsprobe + " ls " + options + " " + Quote(source) + " 2>/dev/null"))) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 5 || f[0].compare(0, 4, "ino:") != 0)
            continue;
        Listed l;
        l.type = f[1][0];
        l.deleted = f[2] == "1";
        l.inode = std::stoul(f[0].substr(4));
        l.size = std::stoull(f[3]);
        out[f[4]] = l;
    }
    return out;
}

// fls -r -p -l [-d] of files, folders and links, without the orphan files.
inline Listing FlsListing(const std::string& image, const std::string& options)
{
    Listing out;
    for (const std::string& line : Lines(Capture("fls " + options + " -r -p -l " + Quote(image) + " 2>/dev/null"))) {
        // "r/r * 12:<TAB>path<TAB>mtime<TAB>atime<TAB>ctime<TAB>crtime<TAB>size<TAB>uid<TAB>gid"
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 7 || line.size() < 4)
            continue;
        char type = line[2];
        if ((type != 'r' && type != 'd' && type != 'l') || line[0] != type)
            continue;
        if (f[1].find("$OrphanFiles") != std::string::npos)
            continue;
        Listed l;
        l.type = type;
        l.deleted = line.compare(4, 2, "* ") == 0;
        size_t colon = f[0].rfind(':');
        size_t digits = f[0].find_last_of(" *", colon) + 1;
        l.inode = std::stoul(f[0].substr(digits, colon - digits));
        l.size = std::stoull(f[6]);
        out[f[1]] = l;
    }
    return out;
}

// mmls' partitions: start and length of every slot (not the metadata and
// unallocated rows) whose description does not hold skip.
inline std::set<std::pair<ULONGLONG, ULONGLONG>> MmlsPartitions(const std::string& listing, const std::string& skip = "Extended")
{
    std::set<std::pair<ULONGLONG, ULONGLONG>> parts;
    std::regex row(R"(^\d+:\s+\d+(?::\d+)?\s+(\d+)\s+\d+\s+(\d+)\s+(.*)$)");
    std::stringstream in(listing);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row) && (skip.empty() || m[3].str().find(skip) == std::string::npos))
            parts.insert({std::stoull(m[1]), std::stoull(m[2])});
    return parts;
}

// Symbolic links (path to target) listed as links of their target's length
// with the target after the path; read as the target.
inline void ExpectLinks(const std::string& image, const Listing& listing,
                        const std::map<std::string, std::string>& links, const std::string& icatOptions)
{
    std::string lines = Capture(kFsprobe + " ls -r " + Quote(image) + " 2>/dev/null");
    for (const auto& [path, target] : links) {
        SCOPED_TRACE(path);
        auto it = listing.find(path);
        ASSERT_NE(it, listing.end());
        EXPECT_EQ(it->second.type, 'l');
        EXPECT_EQ(it->second.size, target.size());
        std::string ino = std::to_string(it->second.inode);
        EXPECT_NE(lines.find("ino:" + ino + "\tl\t0\t" + std::to_string(target.size()) + "\t" + path + "\t" +
                             target + "\n"),
                  std::string::npos);
        std::string bytes = Capture(kFsprobe + " cat " + Quote(image) + " ino:" + ino);
        EXPECT_EQ(bytes, target);
        // icat reads a link kept in the inode as zeros: only block-held ones.
        if (target.size() >= 60)
            EXPECT_EQ(bytes, Capture("icat " + icatOptions + Quote(image) + " " + ino));
    }
}

inline std::string Sha1(const std::string& path)
{
    std::string out = Capture("sha1sum " + Quote(path));
    return out.substr(0, 40);
}

} // namespace unixtest
