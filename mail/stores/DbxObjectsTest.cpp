// The Outlook Express 5/6 store objects over folder files written by
// testsupport/make-dbx.py (checked against undbx), and hand-made damage.
#include "mail/stores/DbxFileHeader.h"
#include "mail/stores/DbxFileLength.h"
#include "mail/stores/DbxFolderTree.h"
#include "mail/stores/DbxIndexRecord.h"
#include "mail/stores/DbxMessageObject.h"
#include "mail/stores/DbxNotices.h"
#include "mail/stores/DbxObject.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "platform/win32/DebugOutput.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {

// The bytes as a found item of their size, read through an entry reader.
class DbxFile {
public:
    explicit DbxFile(const std::string& bytes) : m_medium(bytes.size() / 512 + 2)
    {
        m_medium.Put(0, bytes);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size(), -1, 0);
    }
    CEntryReader* Reader() { return &m_reader; }
    bool Opened() const { return m_opened; }

private:
    // Declared before m_reader, which is given a pointer to its volume, so the medium is built
    // first and destroyed last.
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

void Put32(std::string& s, size_t at, DWORD v)
{
    // Writing at s.size() appends a value, which IndexObject uses to build its entry list; a
    // position further on fills the gap with zeros.
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    // Low byte first whatever the host's byte order: 0x200 is stored as 00 02 00 00.
    for (int i = 0; i < 4; ++i)
        s[at + i] = (char)(v >> (8 * i));
}

// One row of the generator's list, with the fields in the order of its tab-separated columns. The
// state tells live messages from deleted ones, and the row's number also names the .eml file with
// the expected text.
struct Written {
    std::string state;
    DWORD address;
    std::string subject, from;
    DWORD length;
};

// make-dbx.py's list of what it wrote.
std::vector<Written> ReadWritten(const std::string& tsv)
{
    std::vector<Written> rows;
    std::istringstream in(ReadHostFile(tsv));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Written w;
        std::string address, length;
        std::getline(f, w.state, '\t');
        std::getline(f, address, '\t');
        std::getline(f, w.subject, '\t');
        std::getline(f, w.from, '\t');
        std::getline(f, length, '\t');
        // Both numbers are decimal. std::stoul throws on a field without digits, so a malformed
        // row fails the test instead of passing as 0.
        w.address = (DWORD)std::stoul(address);
        w.length = (DWORD)std::stoul(length);
        rows.push_back(w);
    }
    return rows;
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list. The names come in directory order, so
    // callers must not rely on their sequence.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Runs the generator and keeps its file, its list of messages and an open reader for the test.
// Each test calls Make itself, before it touches any member, so that it can choose the generator's
// options. The ASSERT_ macros need a function returning void, which is why Make leaves its results
// in members.
class GeneratedStore : public ::testing::Test {
protected:
    void Make(const std::string& options = std::string())
    {
        path = dir.File("folder.dbx");
        ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/make-dbx.py' '" + path + "' " + options), 0);
        bytes = ReadHostFile(path);
        written = ReadWritten(path + ".tsv");
        file = std::make_unique<DbxFile>(bytes);
        ASSERT_TRUE(file->Opened());
    }
    TempDir dir;
    std::string path, bytes;
    std::vector<Written> written;
    std::unique_ptr<DbxFile> file;
};

// undbx extracts every live message the generator wrote; the tree, the
// index records and the block chains give the same subjects, senders,
// sizes and texts, in tree order.
TEST_F(GeneratedStore, TreeRecordsAndTextsAgreeWithUndbx)
{
    Make();
    if (RunTool("command -v undbx >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "undbx is not installed";
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && undbx folder.dbx out >/dev/null 2>&1"), 0);
    std::map<std::string, std::string> extracted;  // subject -> text
    for (const std::string& name : ListDir(dir.File("out/folder"))) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".eml") != 0)
            continue;
        // The file is matched by the subject between "__" and the following dot, so a subject that
        // is only the tail of another one does not match. Subjects must be unique, as they are the
        // keys of the map.
        for (const Written& w : written)
            if (name.find("__" + w.subject + ".") != std::string::npos)
                extracted[w.subject] = ReadHostFile(dir.File("out/folder/" + name));
    }

    CEntryReader* reader = file->Reader();
    CDbxFileHeader header(reader);
    EXPECT_EQ(header.GetValue(0), 0xFE12ADCFu);
    // Word 31 lies at byte 124 (31 * 4), the same place FileLengthBounds writes to.
    EXPECT_EQ(header.GetValue(31), (DWORD)bytes.size());
    CDbxFolderTree tree(reader, header.GetValue(CDbxFileHeader::kTreeRootWord),
                        header.GetValue(CDbxFileHeader::kMessageCountWord));
    EXPECT_EQ(tree.GetReadResult(), 1);
    // Counts the tree positions used so far. Deleted rows are skipped without advancing it, so the
    // n-th live row is compared with the n-th tree value.
    size_t live = 0;
    for (const Written& w : written) {
        if (w.state != "live")
            continue;
        SCOPED_TRACE(w.subject);
        ASSERT_LT(live, tree.GetCount());
        CDbxIndexRecord record(reader, tree.GetValue((DWORD)live++), 0, nullptr);
        const CDbxSummary& s = record.Summary();
        EXPECT_EQ(record.GetSummaryResult(), 1);
        EXPECT_STREQ(s.subject, w.subject.c_str());
        EXPECT_STREQ(s.from, w.from.c_str());
        EXPECT_EQ(s.size, w.length);
        EXPECT_EQ(s.offset, w.address);
        EXPECT_EQ(record.GetValue(4), w.address);
        EXPECT_NE(s.date[0], '\0');
        // Limit 0 and wholeText 1 read the chain to its end, attachments included, which the
        // comparison with the complete extracted file needs.
        CDbxMessageObject text(reader, s.offset, 0, 0, 1, nullptr);
        ASSERT_EQ(extracted.count(w.subject), 1u);
        EXPECT_EQ(std::string(text.GetText() ? text.GetText() : ""), extracted[w.subject]);
        EXPECT_EQ(text.GetNinthDword(), w.length);
    }
    // The loop shows that each live row has a tree value and a text; these two counts show that
    // neither the tree nor undbx has more.
    EXPECT_EQ(live, tree.GetCount());
    EXPECT_EQ(extracted.size(), live);
}

// The deleted-item chain leads to the free-chain layout and 0x1FC blocks.
TEST_F(GeneratedStore, DeletedChainGivesTheDeletedMessage)
{
    Make();
    CEntryReader* reader = file->Reader();
    CDbxFileHeader header(reader);
    DWORD item = header.GetValue(CDbxFileHeader::kDeletedChainWord);
    ASSERT_NE(item, 0u);
    DWORD info = 0;
    ASSERT_EQ(reader->ReadAt(&info, item + 84, 4), 4u);
    CDbxIndexRecord record(reader, info, 1, nullptr);
    // Finds the first deleted row. Its number k is needed as well as its contents, because the
    // generator's text for it is in the file named k.eml.
    size_t k = 0;
    while (k < written.size() && written[k].state != "deleted")
        ++k;
    ASSERT_LT(k, written.size());
    const Written& w = written[k];
    EXPECT_STREQ(record.Summary().subject, w.subject.c_str());
    EXPECT_EQ(record.Summary().offset, w.address);
    CDbxMessageObject text(reader, w.address, 1, 0, 1, nullptr);
    EXPECT_EQ(text.GetNinthDword(), w.length);
    EXPECT_EQ(std::string(text.GetText()), ReadHostFile(path + ".d/" + std::to_string(k) + ".eml"));
    // The free marks do not match a live read: nothing at all.
    CDbxMessageObject asLive(reader, w.address, 0, 0, 1, nullptr);
    // MeasureChain returns 0 on the first 0x1FC block of a live read, so ReadText stops before it
    // allocates a buffer.
    EXPECT_EQ(asLive.GetText(), nullptr);
    EXPECT_EQ(asLive.GetNinthDword(), 0u);
    // A live message read as deleted gives nothing either.
    CDbxMessageObject asDeleted(reader, written[0].address, 1, 0, 1, nullptr);
    EXPECT_EQ(asDeleted.GetText(), nullptr);
}

// Markers 512 below where the blocks lie: the shift is applied to every
// next offset and the whole text comes back.
TEST_F(GeneratedStore, BlocksShiftedByAMultipleOf512AreRead)
{
    Make("shift");
    // With markers 512 too low, ReadText gets a shift of 512 from the first block and must add it
    // to each marker and each next offset.
    const Written& w = written[1];
    CDbxMessageObject text(file->Reader(), w.address, 0, 0, 1, nullptr);
    EXPECT_EQ(text.GetNinthDword(), w.length);
    EXPECT_EQ(std::string(text.GetText()), ReadHostFile(path + ".d/1.eml"));
    // Off by a non-multiple of 512: nothing.
    CDbxMessageObject off(file->Reader(), w.address + 4, 0, 0, 1, nullptr);
    EXPECT_EQ(off.GetText(), nullptr);
}

// Truncated and bit-flipped copies end with what was found.
TEST_F(GeneratedStore, DamagedCopiesNeverReadPastTheFile)
{
    Make();
    // The shortest copy ends at byte 100, before header words 49 and 57 (bytes 196 and 228) that
    // give the tree its count and root; the longer ones lose ever less of the data behind them.
    for (size_t cut : {size_t(100), size_t(9404), bytes.size() / 2, bytes.size() - 700}) {
        SCOPED_TRACE(cut);
        DbxFile damaged(bytes.substr(0, cut));
        CDbxFileHeader header(damaged.Reader());
        CDbxFolderTree tree(damaged.Reader(), header.GetValue(57), header.GetValue(49));
        for (DWORD i = 0; i < tree.GetCount(); ++i) {
            CDbxIndexRecord record(damaged.Reader(), tree.GetValue(i), 0, nullptr);
            CDbxMessageObject text(damaged.Reader(), record.Summary().offset, 0, 0, 1, nullptr);
            // Holds whatever lengths the blocks claim, since ReadText cuts its total to the size
            // of the file.
            EXPECT_LE(text.GetNinthDword(), cut);
        }
    }
    std::string flipped = bytes;
    // Everything before 9404 stays as it was, so the header still leads to the tree. A step of 97
    // is one more than a multiple of 4, so successive flips hit bytes 0, 1, 2 and 3 of the dwords
    // in turn.
    for (size_t i = 9404; i < flipped.size(); i += 97)
        flipped[i] ^= 0x5A;
    DbxFile damaged(flipped);
    CDbxFileHeader header(damaged.Reader());
    CDbxFolderTree tree(damaged.Reader(), header.GetValue(57), header.GetValue(49));
    for (DWORD i = 0; i < tree.GetCount(); ++i) {
        CDbxIndexRecord record(damaged.Reader(), tree.GetValue(i), 0, nullptr);
        // Unlike the cut copies, this read takes its limit from the damaged record and looks for
        // attachment headers, so a wrong size reaches the buffer calculation and the early stop is
        // run on damaged blocks.
        CDbxMessageObject text(damaged.Reader(), record.Summary().offset, 0, record.Summary().size, 0, nullptr);
        EXPECT_LE(text.GetNinthDword(), flipped.size());
    }
}

// The accepted range ends at 0xFFFFFF: that value comes back unchanged, while 0x1000000 gives
// length 0 and complete 0. A stored 0 also gives length 0, and only the complete flag tells the
// two apart.
TEST(DbxObjects, FileLengthBounds)
{
    struct Case {
        DWORD stored;
        DWORD length;
        int complete;
    } cases[] = {{0, 0, 1}, {0xFFFFFF, 0xFFFFFF, 1}, {0x1000000, 0, 0}, {0xFFFFFFFF, 0, 0}, {12345, 12345, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string bytes(1024, '\0');
        Put32(bytes, 124, c.stored);
        DbxFile f(bytes);
        // Neither valid result is -1, so a call that leaves the flag unwritten fails the
        // comparison.
        int complete = -1;
        EXPECT_EQ(ReadDbxFileLength(f.Reader(), &complete), c.length);
        EXPECT_EQ(complete, c.complete);
    }
}

// A message of blocks laid down from offset 512 on: each block of 528
// bytes holds a chunk; free blocks use the 0x1FC mark and length + 16.
std::string Blocks(const std::vector<std::string>& chunks, bool freeBlocks, DWORD base = 512)
{
    std::string s(base, '\0');
    for (size_t i = 0; i < chunks.size(); ++i) {
        // A block takes 16 header bytes and 512 data bytes. Two chunks at the default base
        // therefore lie at 512 and 1040, and the file ends at 1568. A chunk must not be longer
        // than 512 bytes, or it would run past its block.
        size_t at = base + 528 * i;
        // The marker equals the block's own position, so ReadText works with a shift of 0.
        Put32(s, at, (DWORD)at);
        Put32(s, at + 4, freeBlocks ? 0x1FC : 0x200);
        Put32(s, at + 8, (DWORD)chunks[i].size() + (freeBlocks ? 16 : 0));
        // The last block gets next 0, which ends the chain.
        Put32(s, at + 12, i + 1 < chunks.size() ? (DWORD)(at + 528) : 0);
        // The block is padded to full size before the chunk is laid over the zeros, so the next
        // block starts where its marker says.
        s.resize(at + 528, '\0');
        s.replace(at + 16, chunks[i].size(), chunks[i]);
    }
    return s;
}

// In the image case the second block sets the stop flag, the third is still copied and "never" is
// not reached. The limit of 8 is met after two blocks of 4. The free chunk is built with an
// explicit length of 3 to keep its inner zero, which comes back as a space.
TEST(DbxObjects, MessageTextCases)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        bool freeBlocks;
        DWORD deleted, limit, whole;
        std::string expected;
    } cases[] = {
        {"whole", {"abc", "def", "ghi"}, false, 0, 0, 1, "abcdefghi"},
        {"image part ends one block later",
         {"head\r\n", "Content-Type: image/png\r\n", "after\r\n", "never\r\n"}, false, 0, 0, 0,
         "head\r\nContent-Type: image/png\r\nafter\r\n"},
        {"lower-case attachment disposition", {"a", "content-disposition: attachment; x", "b", "c"}, false, 0, 0, 0,
         "acontent-disposition: attachment; xb"},
        {"whole text ignores attachments", {"a", "Content-Type: image/png", "b", "c"}, false, 0, 0, 1,
         "aContent-Type: image/pngbc"},
        {"size limit", {"abcd", "efgh", "ijkl"}, false, 0, 8, 1, "abcdefgh"},
        {"free blocks: zeros become spaces", {std::string("a\0b", 3), "cd"}, true, 1, 0, 1, "a bcd"},
        {"free blocks read as live", {"ab"}, true, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbxFile f(Blocks(c.chunks, c.freeBlocks));
        CDbxMessageObject text(f.Reader(), 512, c.deleted, c.limit, c.whole, nullptr);
        // A message without text returns null, which std::string cannot take, so it is compared as
        // an empty text.
        EXPECT_EQ(std::string(text.GetText() ? text.GetText() : ""), c.expected);
        EXPECT_EQ(text.GetNinthDword(), c.expected.size());
    }
}

// Chains that loop, blocks of length 0 and blocks past the file end.
TEST(DbxObjects, DamagedChainsEnd)
{
    struct Case {
        const char* name;
        DWORD nextOfLast;  // where the last block points
        DWORD lengthOfSecond;
        std::string expected;
    } cases[] = {
        {"loop back to the first block", 512, 2, "aabb"},
        {"loop onto itself", 512 + 528, 2, "aabb"},
        {"zero-length block ends the chain", 0, 0, "aa"},
        // the measuring walk cannot read the chain: nothing at all
        {"next beyond the file", 0x7FFFFE00, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = Blocks({"aa", "bb"}, false);
        // The second block starts at 1040 (512 + 528); its data length is at 1048 and its next
        // offset at 1052. Overwriting them after Blocks has run damages the chain and leaves the
        // data in place. In both loop cases the guard refuses the repeated position, so "aabb" is
        // neither lost nor doubled.
        Put32(s, 512 + 528 + 8, c.lengthOfSecond);
        Put32(s, 512 + 528 + 12, c.nextOfLast);
        DbxFile f(s);
        CDbxMessageObject text(f.Reader(), 512, 0, 0, 1, nullptr);
        EXPECT_EQ(std::string(text.GetText() ? text.GetText() : ""), c.expected);
    }
}

TEST(DbxObjects, RemoveCarriageReturns)
{
    // Only the carriage return goes: 4 characters become 3, and the line feed stays.
    DbxFile f(Blocks({"a\r\nb"}, false));
    CDbxMessageObject text(f.Reader(), 512, 0, 0, 1, nullptr);
    ASSERT_EQ(text.GetNinthDword(), 4u);
    text.RemoveCarriageReturns();
    EXPECT_STREQ(text.GetText(), "a\nb");
    EXPECT_EQ(text.GetNinthDword(), 3u);
}

// An indexed-info object at 512: entries (live layout) and the data area.
std::string IndexObject(const std::vector<DWORD>& entries, const std::string& area, bool freeLayout = false)
{
    std::string body;
    // Each entry is a dword with the index in its low 7 bits, 0x80 as the mark of an inline value,
    // and in the upper 24 bits that value or an offset into the area behind the entries.
    for (DWORD e : entries)
        Put32(body, body.size(), e);
    body += area;
    std::string s(512, '\0');
    Put32(s, 512, 512);
    Put32(s, 516, (DWORD)body.size());
    // The free layout has a 20-byte head, so the body starts at 532, and no entry count is
    // written: the record has to work it out. The live layout has a 12-byte head with the count at
    // 522 and the counter, here 7, at 523.
    if (freeLayout) {
        s.resize(532, '\0');
    } else {
        s.resize(524, '\0');
        s[522] = (char)entries.size();
        s[523] = 7;
    }
    return s + body + std::string(64, '\0');
}

TEST(DbxObjects, IndexEntryCases)
{
    // index 4 inline: a 24-bit message address
    {
        // The entry is 0x12345684: index 4 plus 0x80 in the low byte, and the address above it.
        DbxFile f(IndexObject({4 | 0x80 | (0x123456u << 8)}, ""));
        CDbxIndexRecord r(f.Reader(), 512, 0, nullptr);
        EXPECT_EQ(r.GetValue(4), 0x123456u);
        EXPECT_EQ(r.Summary().offset, 0x123456u);
        EXPECT_EQ(r.GetIndexMask(), 1u << 4);
        EXPECT_EQ(r.GetCounter(), 7);
    }
    // data-area texts end at their zero or at the next entry; an entry whose
    // offset lies outside the body is left out; flags 0x4000 mark an attachment
    {
        std::string area = std::string("subj") + std::string("sender\0", 7) + "xx";
        // The subject at offset 0 ends where the sender starts, at 4, without a zero of its own.
        // The sender's entry runs from 4 to the end of the 13-byte area, hence length 9, though
        // its text stops at the zero after 6 characters. Offset 5000 lies far outside the 29-byte
        // body, so bit 19 is missing from the mask.
        DbxFile f(IndexObject({8 | (0u << 8), 13 | (4u << 8), 1 | 0x80 | (0x4000u << 8), 19 | (5000u << 8)}, area));
        CDbxIndexRecord r(f.Reader(), 512, 0, nullptr);
        EXPECT_STREQ(r.Summary().subject, "subj");
        EXPECT_STREQ(r.Summary().from, "sender");
        EXPECT_EQ(r.Summary().attachmentCount, 1);
        EXPECT_STREQ(r.Summary().to, "");
        EXPECT_EQ(r.GetIndexMask(), (1u << 8) | (1u << 13) | (1u << 1));
        DWORD length = 0;
        ASSERT_NE(r.GetEntry(13, &length), nullptr);
        EXPECT_EQ(length, 9u);
    }
    // an index of 32 or more ends the walk
    {
        // The 40 stands between two usable entries, so a missing bit 13 shows that the walk ended
        // there and did not just skip it.
        DbxFile f(IndexObject({8 | 0x80 | ('a' << 8), 40, 13 | 0x80}, ""));
        CDbxIndexRecord r(f.Reader(), 512, 0, nullptr);
        EXPECT_EQ(r.GetIndexMask(), 1u << 8);
    }
    // a text of 256 characters ends the summary with 0
    {
        // The sender's entry reaches from offset 0 to the subject's at 300. Its 300 characters do
        // not fit from[256], so the field stays empty instead of holding a cut text.
        DbxFile f(IndexObject({13, 8 | (300u << 8)}, std::string(300, 'n') + "subject"));
        CDbxIndexRecord r(f.Reader(), 512, 0, nullptr);
        EXPECT_EQ(r.GetSummaryResult(), 0);
        EXPECT_STREQ(r.Summary().from, "");
    }
    // a body longer than the file: nothing read
    {
        std::string s = IndexObject({8}, "abc");
        // Replaces the stored body length at 516, which was 7: one entry of 4 bytes and 3 bytes of
        // area.
        Put32(s, 516, 0x7FFFFFFF);
        DbxFile f(s);
        CDbxIndexRecord r(f.Reader(), 512, 0, nullptr);
        EXPECT_EQ(r.GetIndexMask(), 0u);
        EXPECT_EQ(r.GetBodyLength(), 0u);
    }
    // wrong marker: nothing read
    {
        DbxFile f(IndexObject({8}, "abc"));
        // At 516 the record finds the body length 7 where its own address should stand.
        CDbxIndexRecord r(f.Reader(), 516, 0, nullptr);
        EXPECT_EQ(r.GetIndexMask(), 0u);
    }
}

TEST(DbxObjects, FreeLayoutEntryCount)
{
    // values that all look like indexes: the count reaches 1 + length / 4 and
    // the first data-area entry lies behind the body, which ends the walk
    {
        // The body is 16 bytes, which gives 1 + 16 / 4 = 5 entries and a data area starting at
        // byte 20, behind the body. Entry 1 is inline and needs no area, so it alone gets into the
        // mask.
        DbxFile f(IndexObject({1 | 0x80, 2, 3, 4}, "", true));
        CDbxIndexRecord r(f.Reader(), 512, 1, nullptr);
        EXPECT_EQ(r.GetEntryCount(), 5);
        EXPECT_EQ(r.GetIndexMask(), 1u << 1);
    }
    // an index of 28 stops the count: two entries, then the data area
    {
        // With three entries the area starts at byte 12 of the body; "ab" is at its offset 0 and
        // "cd" at 3, the offset in the second entry.
        DbxFile f(IndexObject({8, 13 | (3u << 8), 28}, std::string("ab\0cd\0", 6), true));
        CDbxIndexRecord r(f.Reader(), 512, 1, nullptr);
        EXPECT_EQ(r.GetEntryCount(), 3);
        // the data area begins behind three entries: the 28 is its first word
        EXPECT_EQ(r.GetIndexMask() & ((1u << 8) | (1u << 13)), (1u << 8) | (1u << 13));
    }
}

// The types are the EntryType values: 1 number, 2 FILETIME, 4 text, 8 structure, 0 other. 15 and
// 31 have no name and show their index in hex; 32 is the first index out of range.
TEST(DbxObjects, EntryNamesAndTypes)
{
    struct Case {
        DWORD n;
        const char* name;
        int type;
    } cases[] = {{0, "message index", 1},  {2, "time message created/send", 2}, {8, "subject", 4},
                 {15, "id 0f", 0},        {28, "message text structure", 8},   {31, "id 1f", 0},
                 {32, "error", 0}};
    for (const Case& c : cases) {
        EXPECT_STREQ(CDbxIndexRecord::GetEntryName(c.n), c.name);
        EXPECT_EQ(CDbxIndexRecord::GetEntryType(c.n), c.type);
    }
}

TEST(DbxObjects, FileTimeText)
{
    // FileTimeToText gives local time, so the expected text holds only with a fixed zone.
    setenv("TZ", "UTC", 1);
    // 2002-03-04 01:20:00 UTC
    FILETIME t{(DWORD)(126596784000000000ull & 0xFFFFFFFF), (DWORD)(126596784000000000ull >> 32)};
    EXPECT_EQ(CDbxIndexRecord::FileTimeToText(t), "2002/03/04 01:20:00");
    FILETIME bad{0, 0x80000000};
    // Both failure texts start with these words, so the test passes whichever of the two
    // conversions refuses the value.
    EXPECT_NE(CDbxObject::FileTimeToText(bad).find("Error converting"), std::string::npos);
}

TEST(DbxObjects, PlainObject)
{
    std::string s(4096, '\0');
    // The object starts at 100, so its text from byte 261 on lies at 361 of the file.
    std::memcpy(&s[100 + 261], "embedded", 8);
    DbxFile f(s);
    CDbxObject text(f.Reader(), 100, 0x618);
    ASSERT_NE(text.GetEmbeddedText(), nullptr);
    EXPECT_STREQ(text.GetEmbeddedText(), "embedded");
    // One byte short of 0x618 and not 0x108 either, so neither getter accepts it although its data
    // was read.
    CDbxObject other(f.Reader(), 100, 0x617);
    EXPECT_EQ(other.GetEmbeddedText(), nullptr);
    EXPECT_EQ(other.GetTimeText(), "");
    CDbxObject beyond(f.Reader(), 4000, 0x618);
    EXPECT_EQ(beyond.GetEmbeddedText(), nullptr);
}

// A tree node of 636 bytes at `at`.
void PutNode(std::string& s, DWORD at, DWORD parent, const std::vector<DWORD>& values, DWORD child = 0,
             DWORD childCount = 0, int entries = -1)
{
    if (s.size() < at + 636)
        s.resize(at + 636, '\0');
    Put32(s, at, at);
    Put32(s, at + 8, child);
    Put32(s, at + 12, parent);
    // The count byte can differ from the values really written: the default -1 takes their number,
    // while another value makes a node that announces more than it holds.
    s[at + 17] = (char)(entries < 0 ? (int)values.size() : entries);
    Put32(s, at + 20, childCount);
    // Values are 12 bytes apart from byte 24 on, so 51 of them fill the node exactly: 24 + 51 * 12
    // = 636.
    for (size_t i = 0; i < values.size(); ++i)
        Put32(s, at + 24 + 12 * i, values[i]);
}

TEST(DbxObjects, TreeCases)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    SetDebugOutputCollect(true);
    // Taken and dropped, so that the searches below meet only lines of this test.
    TakeDebugOutput();
    // a left child and values in order
    {
        std::string s(1024, '\0');
        // The child's values come before those of its parent, so 10 and 20 precede 30 and 40. The
        // fifth position, one past the count of 4, reads as 0.
        PutNode(s, 1024, 0, {30, 40}, 2048, 2);
        PutNode(s, 2048, 1024, {10, 20});
        DbxFile f(s);
        CDbxFolderTree tree(f.Reader(), 1024, 4);
        EXPECT_EQ(tree.GetReadResult(), 1);
        EXPECT_EQ((std::vector<DWORD>{tree.GetValue(0), tree.GetValue(1), tree.GetValue(2), tree.GetValue(3),
                                      tree.GetValue(4)}),
                  (std::vector<DWORD>{10, 20, 30, 40, 0}));
    }
    // a child reporting more values than the capacity
    {
        std::string s(1024, '\0');
        // The node claims 9 values under its child while the tree has room for 2.
        PutNode(s, 1024, 0, {30}, 2048, 9);
        PutNode(s, 2048, 1024, {10});
        DbxFile f(s);
        CDbxFolderTree tree(f.Reader(), 1024, 2);
        EXPECT_EQ(tree.GetValue(0), 0u);
        EXPECT_NE(TakeDebugOutput().find("To many values to read !"), std::string::npos);
    }
    // a child that is its own ancestor: the walk ends; its count still moves
    // the values behind it
    {
        std::string s(1024, '\0');
        // The child offset is the node's own address. Its count of 1 still keeps position 0 free,
        // so 30 lands at position 1.
        PutNode(s, 1024, 0, {30}, 1024, 1);
        DbxFile f(s);
        CDbxFolderTree tree(f.Reader(), 1024, 2);
        EXPECT_EQ(tree.GetValue(0), 0u);
        EXPECT_EQ(tree.GetValue(1), 30u);
    }
    // 60 entries announced, twice: the 51 held are used; one box per scan
    {
        // The set of shown texts outlives a tree and a test, so without this an earlier notice
        // with the same text could keep the box from appearing.
        ResetDbxNotices();
        prompt.Clear();
        std::vector<DWORD> values;
        for (DWORD v = 1; v <= 51; ++v)
            values.push_back(v);
        std::string s(1024, '\0');
        PutNode(s, 1024, 0, values, 0, 0, 60);
        DbxFile f(s);
        CDbxFolderTree tree(f.Reader(), 1024, 51);
        // The second tree meets the same fault in the same scan, so it adds a debug line but no
        // second box.
        CDbxFolderTree again(f.Reader(), 1024, 51);
        EXPECT_EQ(tree.GetReadResult(), 1);
        EXPECT_EQ(tree.GetValue(50), 51u);
        ASSERT_EQ(prompt.Shown().size(), 1u);
        EXPECT_EQ(prompt.Shown()[0].text, "Wrong value for entries !");
        std::string debug = TakeDebugOutput();
        // The first and last place differ only if the line was written at least twice; with no
        // line at all both are npos and the check fails too.
        EXPECT_NE(debug.find("Wrong value for entries !"), debug.rfind("Wrong value for entries !"));
    }
    // wrong parent, wrong marker
    {
        std::string s(1024, '\0');
        PutNode(s, 1024, 0, {30}, 2048, 1);
        // The child names 4096 as its parent instead of 1024, so its 10 is not taken, while 30
        // keeps position 1.
        PutNode(s, 2048, 4096, {10});
        DbxFile f(s);
        CDbxFolderTree tree(f.Reader(), 1024, 2);
        EXPECT_EQ(tree.GetValue(0), 0u);
        EXPECT_EQ(tree.GetValue(1), 30u);
        EXPECT_NE(TakeDebugOutput().find("Wrong parent !"), std::string::npos);
        // Four bytes into the node the dword is not 1028, so the marker check fails.
        CDbxFolderTree moved(f.Reader(), 1028, 2);
        EXPECT_NE(TakeDebugOutput().find("Wrong object marker !"), std::string::npos);
    }
    // a count beyond what the file can hold is cut
    {
        std::string s(1024, '\0');
        PutNode(s, 1024, 0, {30});
        DbxFile f(s);
        CDbxFolderTree tree(f.Reader(), 1024, 0xFFFFFFF0u);
        // A value takes 12 bytes in a node, so the bound is 2048 / 12 + 1 = 171, far below the
        // count asked for.
        EXPECT_LE(tree.GetCount(), 2048u / 12 + 1);
    }
    // Switched off again so that later tests do not go on collecting.
    SetDebugOutputCollect(false);
}

} // namespace
