// Shared pieces of the NTFS tests: the prebuilt fixture images opened as
// disk images, what The Sleuth Kit read from them, and a small volume in
// memory for hand-damaged records.
#pragma once

#include "testsupport/Fixtures.h"

#include "core/DiskVolumeNT.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/NtfsInode.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ntfstest {

// Runs a shell command and returns its standard output, zero bytes included, because append takes
// the byte count from fread. The exit status is dropped, and a failed popen gives the same empty
// string as a command that printed nothing.
inline std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string FixtureDir()
{
    return SharedFixtureDir();
}

inline std::string Utf16ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A surrogate pair becomes one code point, and ++i consumes its second half. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80. A lone surrogate
        // falls through to the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// An NTFS fixture opened read-only as a disk image through drive X:.
class NtfsImage {
public:
    explicit NtfsImage(const std::string& file)
        : m_path(FixtureDir() + "/" + file),
          m_drives(m_temp.Path() + "/drives.txt", "drive X type=3 folder=" + FixtureDir())
    {
        RegisterNtfsInodes();
        m_volume = std::make_unique<CDiskVolumeNT>(&m_engine);
        m_volume->ResetSourceState(FALSE);
        // Drive X: maps to the fixture folder, so this path and m_path name the same file. Failure
        // is only recorded; a test must check Opened() before using Volume().
        m_opened = m_volume->OpenSource(("X:\\" + file).c_str(), SOURCE_DISK_IMAGE);
    }
    bool Opened() const { return m_opened; }
    CDiskVolume& Volume() { return *m_volume; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    // Declaration order matters here: m_drives is built from a path inside m_temp, and m_volume
    // holds a pointer to m_engine. Destruction runs in reverse, so the volume goes first and the
    // folder after the drive table.
    TempDir m_temp;
    ScopedDriveTable m_drives;
    TestEngine m_engine;
    std::unique_ptr<CDiskVolumeNT> m_volume;
    bool m_opened = false;
};

struct FlsLine {
    bool deleted;
    ULONGLONG record;
    DWORD type;
    std::string path; // UTF-8, "/" between folders, ":stream" for streams
};

// Skips blank lines, lines starting with # and lines without a tab; the rest must carry a number
// or stoull throws. In "r/r * 64-128-2:" before the tab, " * " marks a deleted entry, record is 64
// and type is 128.
inline std::vector<FlsLine> ReadFls(const std::string& file)
{
    std::vector<FlsLine> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string meta = line.substr(0, tab);
        FlsLine l;
        l.deleted = meta.find(" * ") != std::string::npos;
        std::string inode = meta.substr(meta.rfind(' ') + 1);
        l.record = std::stoull(inode);
        size_t dash = inode.find('-');
        // Parsing stops at the next dash, so the trailing attribute id is ignored. An inode
        // without a dash gets type 0.
        l.type = dash == std::string::npos ? 0 : (DWORD)std::stoul(inode.substr(dash + 1));
        l.path = line.substr(tab + 1);
        lines.push_back(l);
    }
    return lines;
}

} // namespace ntfstest
