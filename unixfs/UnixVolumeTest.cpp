// The shared pieces of the UNIX readers as tables of cases: byte order,
// times, entry sizes, names, the indirect-tree arithmetic and the guessed
// runs of deleted ext3 files.
#include "unixfs/UnixVolume.h"

#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "core/RawArray.h"
#include "unixfs/Ext2Reader.h"
#include "unixfs/UfsReader.h"
#include "unixfs/UnixDirReader.h"
#include "unixfs/UnixNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The eight bytes are chosen so that both orders give different values at each width. Bytes 0 to 3
// read as 0x00020000 little-endian and as 0x200, or 512, when swapped.
TEST(UnixVolume, FieldsSwapOnlyWhenTheFlagSaysSo)
{
    const BYTE bytes[8] = {0x00, 0x00, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(GetUnix32(0, bytes), 0x00020000u);
    EXPECT_EQ(GetUnix32(UNIX_FLAG_SWAPPED, bytes), 512u);
    EXPECT_EQ(GetUnix16(UNIX_FLAG_SWAPPED, bytes + 2), 0x0200u);
    EXPECT_EQ(GetUnix16(0, bytes + 4), 0x2211u);
    // A swapped 64-bit field is one big-endian number, so the first four bytes end up in the high
    // half. Swapping the two 32-bit halves in place would give 0x1122334400000200 instead.
    EXPECT_EQ(GetUnix64(UNIX_FLAG_SWAPPED, bytes), 0x0000020011223344ull);
    EXPECT_EQ(GetUnix64(0, bytes), 0x4433221100020000ull);
    DWORD words[2] = {0x12345678, 0x9ABCDEF0};
    // Without the flag the array must stay as it is. The next call swaps the same words, so the
    // order of these steps matters.
    SwapArray32If(0, words, 2);
    EXPECT_EQ(words[0], 0x12345678u);
    SwapArray32If(UNIX_FLAG_SWAPPED, words, 2);
    EXPECT_EQ(words[0], 0x78563412u);
    EXPECT_EQ(words[1], 0xF0DEBC9Au);
    ULONGLONG wide = 0x0102030405060708ull;
    SwapArray64If(UNIX_FLAG_SWAPPED, &wide, 1);
    EXPECT_EQ(wide, 0x0807060504030201ull);
}

TEST(UnixVolume, TimesAreUtcAndZeroIs1980)
{
    // Zero is the one value that is not counted from 1970, as the row for 1 shows. The last row
    // proves that seconds are unsigned: taken as signed, 0xFFFFFFFF would be one second before
    // 1970.
    struct Case {
        DWORD time;
        WORD year, month, day, hour, minute, second;
    } cases[] = {
        {0, 1980, 1, 1, 0, 0, 0},
        {1, 1970, 1, 1, 0, 0, 1},
        {1700000000, 2023, 11, 14, 22, 13, 20},
        {0xFFFFFFFF, 2106, 2, 7, 6, 28, 15},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        UnixTimeToFileTime(c.time, &ft);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, c.year) << c.time;
        EXPECT_EQ(st.wMonth, c.month) << c.time;
        EXPECT_EQ(st.wDay, c.day) << c.time;
        EXPECT_EQ(st.wHour, c.hour) << c.time;
        EXPECT_EQ(st.wMinute, c.minute) << c.time;
        EXPECT_EQ(st.wSecond, c.second) << c.time;
    }
}

TEST(UnixVolume, RunListsJoinHolesAndCountTheirTotal)
{
    CRunList runs;
    // The run at 104 starts where 100 + 4 ends, so both become one run of 6 blocks. The two runs
    // at 0 are holes and join into 8 blocks, although their starts don't follow each other.
    runs.AddRun(100, 4);
    runs.AddRun(104, 2);
    runs.AddRun(0, 3);
    runs.AddRun(0, 5);
    runs.AddRun(7, 1);
    ASSERT_EQ(runs.GetCount(), 3);
    EXPECT_EQ(runs.GetRun(0).length, 6u);
    EXPECT_EQ(runs.GetRun(1).start, 0u);
    EXPECT_EQ(runs.GetRun(1).length, 8u);
    // The total counts holes as well: 6 + 8 + 1 = 15 file blocks. The next start looks at the last
    // run alone, 7 + 1 = 8.
    EXPECT_EQ(runs.GetTotal(), 15u);
    EXPECT_EQ(runs.GetNextStart(), 8u);
}

TEST(UnixVolume, EntrySizeWalksIntoRoomyRecords)
{
    // An entry needs 8 bytes plus its name, rounded up to 4: a name of 5 gives 13, so 16. A record
    // of 23 leaves 7 bytes after that, too few for another entry, so the record itself is taken,
    // rounded to 24. A record of 36 leaves 20, so the walk steps only 16 and finds what lies in
    // the slack.
    struct Case {
        DWORD nameLength, recordLength, size;
    } cases[] = {
        {1, 12, 12},   // "."
        {2, 12, 12},   // ".."
        {1, 60, 12},   // room for another entry: walked into
        {5, 16, 16},   // exactly the entry
        {5, 23, 24},   // rounded record, not 12 more bytes
        {5, 36, 16},   // 20 bytes of slack: walked into
        {0, 1024, 8},  // an empty record (htree node): too small to be valid
        {3, 0, 12},    // a record length of 0
        {255, 65535, 264},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ext2EntrySize(c.nameLength, c.recordLength), c.size) << c.nameLength << " " << c.recordLength;
}

TEST(UnixNames, ColonHexNeverMakesSeparatorsOrControls)
{
    // A colon with two hex digits becomes that byte, and a colon without them becomes '#'. An
    // escape for a separator or a control character stays as text, so that a decoded name can't
    // split a path. In the last row :41 gives 'A', while :4 is one digit short and gives "#4".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"caf:e9", "caf\xE9"},
        {"end:", "end#"},
        {"a:zz", "a#zz"},
        {":83:41", "\x83\x41"},
        {"x:2fy", "x:2fy"},   // '/'
        {"x:5cy", "x:5cy"},   // '\'
        {"x:0ay", "x:0ay"},   // a line feed
        {"x:7fy", "x:7fy"},
        {"x:41:4", "xA#4"},
    };
    for (const Case& c : cases) {
        char out[64];
        DecodeColonHexName(c.in, strlen(c.in), out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Four bytes hold three characters and the terminator. The result is the length written,
    // without the terminator, and the rest of the name is dropped.
    char small[4];
    EXPECT_EQ(DecodeColonHexName("abcdef", 6, small, sizeof small), 3u);
    EXPECT_STREQ(small, "abc");
}

TEST(UnixNames, JapaneseNamesBecomeShiftJis)
{
    // The first two rows spell the same name in two encodings and must give the same bytes. In
    // EUC-JP the byte 8E announces a half-width kana, so 8E B1 shrinks to the single byte B1.
    // Bytes valid in neither encoding pass through unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\x93\xfa\x96\x7b.txt"},  // UTF-8 日本
        {"\xC6\xFC\xCB\xDC.txt", "\x93\xfa\x96\x7b.txt"},          // EUC-JP 日本
        {"\xA5\xD5\xA5\xA1\xA5\xA4\xA5\xEB", "\x83\x74\x83\x40\x83\x43\x83\x8b"}, // EUC-JP ファイル
        {"\x8E\xB1\x8E\xB2", "\xB1\xB2"},                           // half-width kana
        {"ascii", "ascii"},
        {"\xFF\xFE", "\xFF\xFE"},                                   // neither: as read
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertUnixName((const BYTE*)c.in, strlen(c.in)), std::string(c.out)) << c.in;
}

TEST(UfsReader, IndirectPathsReachTheTripleLevel)
{
    // An indirect block holds 8,192 / 4 = 2,048 addresses, so the single level covers n blocks,
    // the double n * n and the triple n * n * n.
    const DWORD n = 2048; // 8,192-byte blocks
    const ULONGLONG n2 = (ULONGLONG)n * n;
    // Each level's span is taken off before the indexes are worked out. For n + n2 + n + 5,
    // removing n and n2 leaves n + 5, which is entry 0 of the triple block, entry 1 below it and
    // entry 5 in the last block. The rows sit on both sides of each change of level.
    struct Case {
        ULONGLONG block; // past the 12 direct blocks
        int level;
        DWORD a, b, c;
    } cases[] = {
        {0, 1, 0, 0, 0},
        {n - 1, 1, n - 1, 0, 0},
        {n, 2, 0, 0, 0},
        {n + 1, 2, 0, 1, 0},
        {n + n, 2, 1, 0, 0},
        {n + n2 - 1, 2, n - 1, n - 1, 0},
        {n + n2, 3, 0, 0, 0},
        {n + n2 + n + 5, 3, 0, 1, 5},
        {n + n2 + n2 + 2 * n + 3, 3, 1, 2, 3},
        {n + n2 + n2 * n - 1, 3, n - 1, n - 1, n - 1},
        {n + n2 + n2 * n, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        UfsIndirectPath p = GetUfsIndirectPath(c.block, n);
        EXPECT_EQ(p.level, c.level) << c.block;
        // Level 0 means the block lies past the triple range, and its indexes carry no meaning.
        // For the other levels just the indexes in use are compared.
        if (p.level == 0)
            continue;
        EXPECT_EQ(p.index[0], c.a) << c.block;
        if (p.level > 1) {
            EXPECT_EQ(p.index[1], c.b) << c.block;
        }
        if (p.level > 2) {
            EXPECT_EQ(p.index[2], c.c) << c.block;
        }
    }
}

TEST(Ext2Reader, DeletedExt3BlocksAreGuessedInAllocationOrder)
{
    // 20 blocks from block 1,000 with 1,024-byte blocks (256 entries).
    for (DWORD i = 0; i < 12; ++i)
        EXPECT_EQ(GuessExt3Block(256, 1000, i), 1000 + i);
    // Block 12 is expected at 1,013 because the single indirect block takes 1,012, and each later
    // block in that range is shifted by the same one.
    EXPECT_EQ(GuessExt3Block(256, 1000, 12), 1013u);
    EXPECT_EQ(GuessExt3Block(256, 1000, 19), 1020u);
    // Block 268 is the first in the double range. Three metadata blocks come before it: the single
    // indirect block, the double block and that block's first child.
    EXPECT_EQ(GuessExt3Block(256, 1000, 12 + 256), 1000 + 12 + 256 + 3u);
    // The indirect blocks a file written in one piece has before a block.
    struct Case {
        // The count covers just the metadata directly in front of the block, not the sum so far,
        // so block 12 has 1 and block 13 has 0. Block 268 has the double block and its first
        // child, block 524 only the next child. The triple range opens with 3, one for each level.
        ULONGLONG block;
        DWORD before;
    } cases[] = {{11, 0}, {12, 1}, {13, 0}, {12 + 256, 2}, {12 + 512, 1}, {12 + 256 + 65536, 3},
                 {12 + 256 + 65536 + 256, 1}, {12 + 256 + 2 * 65536, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Ext2MetadataBlocksBefore(c.block, 256), c.before) << c.block;
}

TEST(Ext2Reader, ZeroedIndirectPointersGiveGuessedRuns)
{
    TestEngine engine;
    CMemoryVolume volume(&engine, 8192);
    // This count is the upper bound that the clipped case below runs into.
    volume.m_clusterCount = 4096;
    volume.m_fsCode = UNIX_FS_EXT2;
    CUnixVolumeInfo info;
    info.volume = &volume;
    info.fsCode = UNIX_FS_EXT2;
    info.blockSize = 1024;
    info.sectorsPerBlock = 2;
    // The value is the base-2 logarithm of the addresses in a block: 1,024 / 4 = 256 = 2 to the
    // power 8.
    info.ext2.addressBits = 8;
    CUnixInode inode;
    inode.info = &info;
    // Just the 12 direct addresses are filled. The three indirect pointers stay zero, which is
    // what makes the builder guess.
    for (int i = 0; i < 12; ++i)
        inode.ext2.blocks[i] = 1000 + i;
    // 20 blocks: the single indirect block was at 1,012.
    CRunList runs;
    EXPECT_TRUE(BuildExt2RunList(&inode, 20, &runs));
    ASSERT_EQ(runs.GetCount(), 2);
    EXPECT_EQ(runs.GetRun(0).start, 1000u);
    EXPECT_EQ(runs.GetRun(0).length, 12u);
    EXPECT_EQ(runs.GetRun(1).start, 1013u);
    EXPECT_EQ(runs.GetRun(1).length, 8u);
    // Into the double range: the double block and its first child follow.
    CRunList longer;
    EXPECT_TRUE(BuildExt2RunList(&inode, 12 + 256 + 300, &longer));
    // The 568 blocks split into 12 direct, 256 single, and 300 in the double range, which are 256
    // under the first child and 44 under the second.
    ASSERT_EQ(longer.GetCount(), 4);
    EXPECT_EQ(longer.GetRun(1).start, 1013u);
    EXPECT_EQ(longer.GetRun(1).length, 256u);
    // The single range ends before 1,269. The double block takes 1,269 and its first child 1,270,
    // so data goes on at 1,271.
    EXPECT_EQ(longer.GetRun(2).start, 1013u + 256 + 2);
    EXPECT_EQ(longer.GetRun(2).length, 256u);
    // The second child takes 1,527, the block after the previous 256, so one block is skipped here
    // and not two.
    EXPECT_EQ(longer.GetRun(3).start, 1013u + 256 + 2 + 256 + 1);
    EXPECT_EQ(longer.GetRun(3).length, 44u);
    // Guesses past the volume read as a hole.
    for (int i = 0; i < 12; ++i)
        inode.ext2.blocks[i] = 4090 + i;
    // Blocks 4,090 to 4,095 exist and the rest of the guess falls outside. The total must still be
    // 20, or later blocks would move to wrong file offsets.
    CRunList clipped;
    BuildExt2RunList(&inode, 20, &clipped);
    EXPECT_EQ(clipped.GetTotal(), 20u);
    for (int i = 0; i < clipped.GetCount(); ++i) {
        RunEntry r = clipped.GetRun(i);
        EXPECT_TRUE(r.start == 0 || r.start + r.length <= 4096) << r.start << "+" << r.length;
    }
}

TEST(Ext2Reader, PlausibilityOfBlockLists)
{
    const DWORD last = 1000;
    // A list needs a nonzero start, and after the first zero only zeros may follow. A pointer
    // block may also be all zero. The limit itself is allowed, 1,001 is not, and the addresses
    // need not rise.
    struct Case {
        std::vector<DWORD> values;
        bool list, pointers;
    } cases[] = {
        {{5, 6, 7, 0, 0}, true, true},
        {{0, 0, 0, 0}, false, true},
        {{5, 0, 7}, false, false},
        {{5, 1001}, false, false},
        {{1000, 999}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlausibleBlockList(c.values.data(), (DWORD)c.values.size(), last), c.list);
        EXPECT_EQ(IsPlausiblePointerBlock(c.values.data(), (DWORD)c.values.size(), last), c.pointers);
    }
    EXPECT_TRUE(IsPowerOfTwo(4096));
    // Zero needs a test of its own, since the usual value & (value - 1) is 0 for it too.
    EXPECT_FALSE(IsPowerOfTwo(0));
    EXPECT_FALSE(IsPowerOfTwo(1536));
    EXPECT_EQ(CountTrailingOnes(0x7), 3);
    // The count must stop at the width of the word when no zero bit ends it.
    EXPECT_EQ(CountTrailingOnes(0xFFFFFFFF), 32);
    // Four bits are set in 0x2C2, but just two of them appear in the text. The others are left out
    // without a placeholder.
    EXPECT_EQ(DescribeExt2IncompatFeatures(0x2C2), "extent 64bit");
}

} // namespace
