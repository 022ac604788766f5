// Backup files damaged or made by hand from real ones: a version 2.0 file,
// stored source names that differ or are too long, broken section chains,
// and entry names that are no file names.
#include "engine/BackupWriter.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/Files.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {
const std::string kFsprobe = CORVESSA_BINARY_DIR "/tools/fsprobe/fsprobe";

uint32_t Get32(const std::string& s, size_t at)
{
    return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
           (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
}

void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = (char)(v >> (8 * i));
}

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

class NoHost : public IBackupWriteHost {};

class BackupDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
            GTEST_SKIP() << "mtools or mkfs.fat missing";
        ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && mkfs.fat -C -F 16 v.img 20000 >/dev/null && echo text > t"
                          " && export MTOOLS_SKIP_CHECK=1 && mmd -i v.img ::/A && mcopy -i v.img t ::/one.txt"
                          " && mcopy -i v.img t ::/A/two.txt"),
                  0);
        m_table = std::make_unique<ScopedDriveTable>(m_dir.File("drives.txt"), "drive X type=3 folder=\"" +
                                                                                    m_dir.Path() + "\"\n");
        m_prompt.AnswerAll(IDOK);
        Open();
        NoHost host;
        CBackupWriter writer(m_doc, host);
        writer.m_targetPath = "X:\\b.bup";
        ASSERT_TRUE(writer.Run());
        m_good = ReadHostFile(m_dir.File("b.bup"));
    }

    void Open()
    {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\v.img");
        CDiskVolume* v = m_doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        ASSERT_TRUE(v->OpenSource("X:\\v.img", SOURCE_DISK_IMAGE));
        ASSERT_TRUE(v->LoadAllocationTables());
        ASSERT_TRUE(m_doc.m_engine.ListFolderInto(v->m_rootLocation, m_doc.m_rootEntries));
    }

    // Opens the volume through a backup file as fsprobe --backup does; the
    // root's names, or "failed".
    std::string ListThrough(const std::string& bytes)
    {
        WriteHostFile(m_dir.File("d.bup"), bytes);
        CDiskVolume* v = m_doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        v->m_backupPath = "X:\\d.bup";
        v->m_bootFromBackup = v->m_contentFromBackup = v->m_entrySource = 1;
        if (!v->OpenSource("X:\\v.img", SOURCE_DISK_IMAGE))
            return "failed";
        CFileRecordList list;
        m_doc.m_engine.ListFolderInto(v->m_rootLocation, list);
        std::set<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i)
            names.insert(list.GetAt(i)->GetName());
        std::string out;
        for (const std::string& n : names)
            out += n + " ";
        v->Close();
        return out;
    }

    TempDir m_dir;
    std::unique_ptr<ScopedDriveTable> m_table;
    ScriptedPrompt m_prompt;
    CCorvessaDoc m_doc;
    std::string m_good;
};

TEST_F(BackupDamageTest, VersionTwoPointZeroHasNoNameAndPairsAt232)
{
    EXPECT_EQ(ListThrough(m_good), "A one.txt ");
    uint32_t length = Get32(m_good, 232);
    std::string old = m_good;
    memcpy(&old[0], "Velmorant FileSystem Backup File V 2.0\n\r", 40);
    // the pairs move to 232; the rest of the block stays 0xFD
    std::string pairs = m_good.substr(236 + length, 24);
    std::fill(old.begin() + 232, old.begin() + 512, '\xFD');
    old.replace(232, 24, pairs);
    Put32(old, 40, 0x12345678); // the magic's zero tail is checked too
    EXPECT_EQ(ListThrough(old), "failed");
    ASSERT_EQ(m_prompt.Shown().size(), 1u);
    EXPECT_EQ(m_prompt.Shown()[0].stringId, 51245u);
    m_prompt.Clear();
    memset(&old[40], 0, 8);
    EXPECT_EQ(ListThrough(old), "A one.txt ");
    EXPECT_TRUE(m_prompt.Shown().empty()) << "no name, no question";
}

TEST_F(BackupDamageTest, AnotherSourceNameAsksAndLongNamesAreRefused)
{
    std::string other = m_good;
    other[236 + 3] ^= 1;
    m_prompt.Answer(IDOK);
    EXPECT_EQ(ListThrough(other), "A one.txt ");
    ASSERT_EQ(m_prompt.Shown().size(), 1u);
    EXPECT_EQ(m_prompt.Shown()[0].stringId, 51574u);
    m_prompt.Clear();
    m_prompt.Answer(IDCANCEL);
    EXPECT_EQ(ListThrough(other), "failed");
    EXPECT_EQ(m_prompt.Shown().size(), 1u) << "Cancel ends the open without a further message";
    CDiskVolume* v = m_doc.m_engine.GetVolume();
    EXPECT_TRUE(v->m_backupPath.IsEmpty());
    EXPECT_EQ(v->m_entrySource, 0);
    m_prompt.Clear();

    // Names of 511 bytes are read (and differ: question, OK); 512 are refused.
    struct Case {
        uint32_t length;
        const char* result;
        UINT message;
    } cases[] = {{511, "A one.txt ", 51574}, {512, "failed", 51245}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A header region grown by 1,024 bytes: every offset moves with it.
        const uint32_t shift = 1024;
        uint32_t length = Get32(m_good, 232);
        std::string pairs = m_good.substr(236 + length, 24);
        std::string body = m_good.substr(512);
        std::string head = m_good.substr(0, 232);
        Put32(head, 56, Get32(head, 56) + shift);
        std::string name(c.length, 'n');
        std::string block = head;
        block += std::string(4, '\0');
        Put32(block, 232, c.length);
        block += name;
        for (int i = 0; i < 3; ++i) {
            std::string p = pairs.substr(i * 8, 8);
            if (Get32(p, 0) == 2 || Get32(p, 0) == 5)
                Put32(p, 4, Get32(p, 4) + shift);
            block += p;
        }
        block.resize(512 + shift, '\xFD');
        std::string file = block + body;
        // folder index records and location pairs carry offsets too
        uint32_t index = 0;
        for (int i = 0; i < 3; ++i)
            if (Get32(pairs, i * 8) == 5)
                index = Get32(pairs, i * 8 + 4) + shift;
        ASSERT_NE(index, 0u);
        uint32_t count = Get32(file, index);
        for (uint32_t i = 0; i < count; ++i) {
            size_t r = index + 4 + i * 16;
            uint32_t entries = Get32(file, r + 4);
            Put32(file, r + 8, Get32(file, r + 8) + shift);
            Put32(file, r + 12, Get32(file, r + 12) + shift);
            for (uint32_t k = 0; k < entries; ++k)
                Put32(file, Get32(file, r + 12) + k * 8 + 4, Get32(file, Get32(file, r + 12) + k * 8 + 4) + shift);
        }
        m_prompt.Answer(IDOK);
        EXPECT_EQ(ListThrough(file), c.result);
        ASSERT_FALSE(m_prompt.Shown().empty());
        EXPECT_EQ(m_prompt.Shown()[0].stringId, c.message);
        m_prompt.Clear();
    }
}

TEST_F(BackupDamageTest, BrokenChainsEndAtTheLastGoodSection)
{
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mcopy -i v.img t ::/two.txt"), 0);
    Open();
    NoHost host;
    {
        CBackupWriter writer(m_doc, host);
        writer.m_targetPath = "X:\\b.bup";
        ASSERT_TRUE(writer.Run());
    }
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mcopy -i v.img t ::/three.txt"), 0);
    Open();
    {
        CBackupWriter writer(m_doc, host);
        writer.m_targetPath = "X:\\b.bup";
        ASSERT_TRUE(writer.Run());
        EXPECT_EQ(writer.m_sectionNumber, 3);
    }
    std::string three = ReadHostFile(m_dir.File("b.bup"));
    EXPECT_EQ(ListThrough(three), "A one.txt three.txt two.txt ");
    uint32_t second = Get32(three, 56);
    struct Case {
        const char* name;
        uint32_t next;
    } cases[] = {{"zero", 0}, {"equal", second}, {"backwards", 512}, {"not a multiple of 512", second + 100},
                 {"past the end", (uint32_t)three.size() + 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string broken = three;
        Put32(broken, second + 56, c.next);
        EXPECT_EQ(ListThrough(broken), "A one.txt two.txt ") << "sections 1 and 2 only";
        EXPECT_TRUE(m_prompt.Shown().empty());
        m_prompt.Clear();
    }
    // The first header broken: the open fails with 51245.
    std::string bad = three;
    bad[10] = 'x';
    EXPECT_EQ(ListThrough(bad), "failed");
    EXPECT_EQ(m_prompt.Shown().back().stringId, 51245u);
}

TEST_F(BackupDamageTest, EntryNamesThatAreNoFileNamesStayInsideTheDestination)
{
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && export MTOOLS_SKIP_CHECK=1 && mcopy -i v.img t ::/xy && mcopy -i "
                      "v.img t ::/abc && mcopy -i v.img t ::/Cqx"),
              0);
    std::string drives = "CORVESSA_DRIVES= ";
    ASSERT_EQ(RunTool(drives + kFsprobe + " backup '" + m_dir.File("v.img") + "' '" + m_dir.File("n.bup") +
                      "' >/dev/null"),
              0);
    // The ids are those of the names before they are patched.
    std::string before = Capture(drives + kFsprobe + " ls --backup '" + m_dir.File("n.bup") + "' '" +
                                 m_dir.File("v.img") + "'");
    std::vector<std::string> ids;
    for (const char* name : {"\txy\n", "\tabc\n", "\tCqx\n"}) {
        size_t at = before.find(name);
        ASSERT_NE(at, std::string::npos) << before;
        size_t start = before.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        ids.push_back(before.substr(start, before.find('\t', start) - start));
    }
    std::string bytes = ReadHostFile(m_dir.File("n.bup"));
    struct Rename {
        std::string from, to;
    } renames[] = {{std::string("\x02\0xy", 4), std::string("\x02\0..", 4)},
                   {std::string("\x03\0abc", 5), std::string("\x03\0a\\b", 5)},
                   {std::string("\x03\0Cqx", 5), std::string("\x03\0C:x", 5)}};
    for (const Rename& r : renames) {
        size_t at = bytes.find(r.from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, r.to.size(), r.to);
    }
    ASSERT_TRUE(WriteHostFile(m_dir.File("n.bup"), bytes));
    std::string listing = Capture(drives + kFsprobe + " ls --backup '" + m_dir.File("n.bup") + "' '" +
                                  m_dir.File("v.img") + "'");
    // Listed as they stand; ".." is left out of folder listings like every dot entry.
    EXPECT_NE(listing.find(ids[1] + "\tr\t0\t5\ta\\b\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(ids[2] + "\tr\t0\t5\tC:x\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(ids[0] + "\t"), std::string::npos) << listing;
    std::string dest = m_dir.File("out");
    ASSERT_EQ(RunTool("mkdir '" + dest + "'"), 0);
    std::string result = Capture(drives + kFsprobe + " recover --backup '" + m_dir.File("n.bup") + "' '" +
                                 m_dir.File("v.img") + "' '" + dest + "' " + ids[0] + " " + ids[1] + " " + ids[2]);
    size_t oks = 0;
    for (size_t at = result.find("\tok\t"); at != std::string::npos; at = result.find("\tok\t", at + 1)) {
        ++oks;
        size_t path = at + 4;
        std::string written = result.substr(path, result.find_first_of("\t\n", path) - path);
        EXPECT_EQ(written.compare(0, dest.size() + 1, dest + "/"), 0) << written;
        EXPECT_EQ(written.find("/..", dest.size()), std::string::npos) << written;
        EXPECT_EQ(ReadHostFile(written), "text\n");
    }
    EXPECT_EQ(oks, 3u) << result;
    EXPECT_EQ(Capture("find '" + m_dir.Path() + "' -newer '" + m_dir.File("n.bup") + "' -type f | grep -v '^" + dest +
                      "/' | grep -v drives"),
              "")
        << "nothing written outside the destination";
}
}
