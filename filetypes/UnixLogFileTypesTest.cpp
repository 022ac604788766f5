// The UNIX log recognisers over syslog-style first lines, and the block
// classification over an ext2 volume made by mke2fs with a file of about
// 110 MB written by debugfs, whose indirect blocks debugfs lists.
#include "filetypes/BlockAddressFileType.h"
#include "filetypes/DIndirectFileType.h"
#include "filetypes/FileTypeTestSupport.h"
#include "filetypes/IndirectFileType.h"
#include "filetypes/MaillogFileType.h"
#include "filetypes/MessagesFileType.h"
#include "filetypes/SecureFileType.h"
#include "filetypes/TIndirectFileType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace filetypetest;

namespace {
bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

struct Answer {
    int match = 0;
    DWORD size = 0;
};

Answer Ask(CFileTypeBase& type, MemoryMedium& m, int measure)
{
    Answer a;
    a.size = 12345;
    a.match = type.Match(&m.doc, nullptr, 0, 0, m.Sector(0), &a.size, measure, nullptr);
    return a;
}

// The first value of the block debugfs lists after label ("(IND)" ...).
std::vector<DWORD> ListedBlocks(const std::string& stat, const std::string& label)
{
    std::vector<DWORD> blocks;
    for (size_t at = stat.find(label + ":"); at != std::string::npos; at = stat.find(label + ":", at + 1))
        blocks.push_back((DWORD)strtoul(stat.c_str() + at + label.size() + 1, nullptr, 10));
    return blocks;
}
}

TEST(UnixLogFileTypes, FirstLinesNameTheLog)
{
    struct Row {
        std::string line;
        int messages;
        int mail; // .Maillog and .Secure
    } rows[] = {
        {"Jan  5 10:00:01 ns syslogd 1.4.1: restart.", 1, 0},
        {"Jan  5 10:00:01 mail syslogd 1.4.1: restart.", 0, 0},
        {"Jan  5 10:00:01 ns  syslogd 1.4.1: restart.", 0, 0},
        {"Jan  5 10:00:02 ns sendmail[1234]: j05A02: from=<a@b>", 0, 1},
        {"Jan  5 10:00:03 ns ipop3d[77]: Login user=x", 0, 1},
        {"Jan  5 10:00:04 NS IMAPD[88]: Logout user=x", 0, 1},
        {"Jan  5 10:00:04 ns imapd 88: Logout", 0, 0},
        // The keyword must stand in the first line.
        {"Jan  5 10:00:05 ns kernel: up\r\nJan  5 10:00:06 ns syslogd 1.4.1: restart.", 0, 0},
        {"Jan  5 10:00:05 ns kernel: up\nJan  5 10:00:06 ns syslogd 1.4.1: restart.", 1, 0},
    };
    CMessagesFileType messages;
    CMaillogFileType maillog;
    CSecureFileType secure;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        MemoryMedium m(8);
        m.Put(0, row.line + "\r\n");
        EXPECT_EQ(Ask(messages, m, 0).match, row.messages);
        EXPECT_EQ(Ask(maillog, m, 0).match, row.mail);
        EXPECT_EQ(Ask(secure, m, 0).match, row.mail);
    }
}

TEST(UnixLogFileTypes, LogsAreMeasuredAsTheirTextWhenMailSizesApply)
{
    const std::string line = "Jan  5 10:00:01 ns syslogd 1.4.1: restart.\n";
    std::string small;
    while (small.size() < 5000)
        small += line;
    std::string big;
    while (big.size() < 2 * 1048576)
        big += line;
    CMessagesFileType messages;
    struct Row {
        const std::string* log;
        DWORD options[4];
        int measure;
        DWORD size;
    } rows[] = {
        {&small, {0, 0, 0, 0}, 1, (DWORD)small.size()},
        {&small, {0, 0, 0, 1}, 1, 0}, // the mail sizes skipped: not measured
        {&small, {1, 0, 0, 1}, 1, (DWORD)small.size()},
        {&small, {0, 0, 0, 0}, 0, 0},
        {&big, {0, 0, 0, 0}, 1, 0}, // longer than 1 MB: the default size
    };
    for (const Row& row : rows) {
        MemoryMedium m(row.log->size() / 512 + 8);
        m.Put(0, *row.log);
        memcpy(m.doc.m_recogniserOptions, row.options, sizeof row.options);
        Answer a = Ask(messages, m, row.measure);
        EXPECT_EQ(a.match, 1);
        EXPECT_EQ(a.size, row.size) << row.log->size() << " " << row.options[0] << row.options[3];
    }
}

TEST(UnixLogFileTypes, IndirectBlocksOfAnExt2FileAreClassified)
{
    if (!HaveTools("mke2fs debugfs"))
        GTEST_SKIP() << "e2fsprogs missing";
    TempDir dir;
    const std::string image = dir.File("ext2.img");
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && head -c 115343360 /dev/urandom > big && "
                      "mke2fs -q -F -t ext2 -b 1024 ext2.img 140000 2>/dev/null && "
                      "debugfs -w -R 'write big big' ext2.img >/dev/null 2>&1"),
              0);
    const std::string stat = Capture("debugfs -R 'stat big' '" + image + "' 2>/dev/null");
    std::vector<DWORD> ind = ListedBlocks(stat, "(IND)");
    std::vector<DWORD> dind = ListedBlocks(stat, "(DIND)");
    std::vector<DWORD> tind = ListedBlocks(stat, "(TIND)");
    ASSERT_GE(ind.size(), 2u) << stat.substr(0, 400);
    ASSERT_EQ(dind.size(), 2u) << "the file's own and the one under its triple-indirect block";
    ASSERT_EQ(tind.size(), 1u);
    size_t data = stat.find("(0-11):");
    ASSERT_NE(data, std::string::npos);
    const DWORD firstData = (DWORD)strtoul(stat.c_str() + data + 7, nullptr, 10);

    std::string bytes = ReadHostFile(image);
    ASSERT_EQ(bytes.size(), 140000u * 1024);
    MemoryMedium m(bytes.size() / 512);
    m.Put(0, bytes);
    // The geometry the ext2 mount gives: blocks as clusters from sector 0.
    m.volume.m_fsCode = 15;
    m.volume.m_baseSector = 0;
    m.volume.m_sectorsPerCluster = 2;
    m.volume.m_clusterSize = 1024;
    m.volume.m_clusterCount = 140000;
    m.volume.m_unixFirstBlock = 1;
    m.volume.m_unixByteOrder = 0;

    CBlockAddressFileType blocks;
    CIndirectFileType single;
    CDIndirectFileType twice;
    CTIndirectFileType thrice;
    struct Row {
        const char* what;
        DWORD block;
        int match;
        int listClass;
    } rows[] = {
        {"IND", ind[0], 1, 1},
        {"DIND", dind[0], 1, 2},
        {"TIND", tind[0], 1, 3},
        {"data", firstData, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const BYTE* header = m.Sector(2ull * row.block);
        DWORD size = 7;
        EXPECT_EQ(blocks.Match(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr), row.match);
        EXPECT_EQ(BlockListClass, row.listClass);
        EXPECT_EQ(single.Match(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr), row.listClass == 1 ? 1 : 0);
        EXPECT_EQ(twice.Match(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr), row.listClass == 2 ? 1 : 0);
        EXPECT_EQ(thrice.Match(&m.doc, nullptr, 0, 0, header, &size, 1, nullptr), row.listClass == 3 ? 1 : 0);
    }

    // A first value of 0 lies below the lowest valid block.
    std::string zeroFirst((const char*)m.Sector(2ull * ind[0]), 512);
    zeroFirst.replace(0, 4, std::string(4, '\0'));
    DWORD size = 0;
    EXPECT_EQ(blocks.Match(&m.doc, nullptr, 0, 0, (const BYTE*)zeroFirst.data(), &size, 1, nullptr), 0);
    EXPECT_EQ(BlockListClass, 0);
    // Read as big-endian numbers the same block is no list.
    m.volume.m_unixByteOrder = 1;
    EXPECT_EQ(blocks.Match(&m.doc, nullptr, 0, 0, m.Sector(2ull * ind[0]), &size, 1, nullptr), 0);
    // A value repeated among the first 32.
    m.volume.m_unixByteOrder = 0;
    std::string repeated((const char*)m.Sector(2ull * ind[0]), 512);
    repeated.replace(31 * 4, 4, repeated.substr(0, 4));
    EXPECT_EQ(blocks.Match(&m.doc, nullptr, 0, 0, (const BYTE*)repeated.data(), &size, 1, nullptr), 0);
}
