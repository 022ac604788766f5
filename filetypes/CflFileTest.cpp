// The .CFL file: round trips, its byte layout, and damaged files (cut short,
// impossible counts, unterminated names) beside unknown fields kept as
// written, and a save onto a full disk that keeps the previous file.
#include "filetypes/CustomFormatList.h"

#include "platform/win32/FaultHooks.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
const UINT IDS_CANNOT_CREATE_FILE = 51224;
const UINT IDS_DISK_FULL = 51244;
const UINT IDS_CFL_CANNOT_OPEN = 51498;
const UINT IDS_CFL_DAMAGED = 51500;

// Drive T: stands for the temporary folder, so Win(name) and Host(name) name the same file, once
// for the code under test and once for direct checks. Each message box is answered with OK and
// recorded.
class CflFile : public testing::Test {
protected:
    CflFile() : m_drives(m_dir.File("drives.txt"), "drive T type=3 folder=" + m_dir.Path()) { prompt.AnswerAll(IDOK); }

    std::string Host(const std::string& name) const { return m_dir.File(name); }
    static std::string Win(const std::string& name) { return "T:\\" + name; }

    // Builds a format whose fields follow from the signature index, so that tests can predict the
    // bytes. Signature 1, for example, is "sig1", joined by CUSTOM_AND, with offset 100, encoding
    // 2 and ignoreCase 1. The caller owns the result until a list takes it.
    static CCustomFileFormat* Format(const char* name, LONG text, ULONGLONG size, int signatures)
    {
        auto* f = new CCustomFileFormat;
        snprintf(f->m_name, sizeof f->m_name, "%s", name);
        f->m_textFlag = text;
        f->m_size = size;
        for (int i = 0; i < signatures; ++i) {
            CCustomSignature s;
            snprintf((char*)s.m_pattern, 16, "sig%d", i);
            // Counts the four characters of "sig0" without the terminator.
            s.m_length = 4;
            s.m_connective = i == 0 ? CUSTOM_FIRST : i % 2 ? CUSTOM_AND : CUSTOM_OR;
            // Signature 2 gets a negative offset, so the round trip also covers the sign.
            s.m_offset = i == 2 ? -1 : 100 * i;
            s.m_encoding = 1 + i % 3;
            s.m_ignoreCase = i % 2;
            f->AddSignature(s);
        }
        return f;
    }

    static std::string Le32(DWORD v)
    {
        // Written out separately from the code under test, so that an error in the byte order
        // there cannot cancel itself out here.
        return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
    }

    // A format record by hand.
    static std::string Record(DWORD signatures, const std::string& name16, const std::string& sigs = "")
    {
        // The head is 32 bytes: signature count 4, text flag 4, name 16, and the size 1000 as low
        // and high halves of 4 each. The count is free to disagree with the signatures that
        // follow.
        std::string r = Le32(signatures) + Le32(0) + name16 + Le32(1000) + Le32(0) + sigs;
        return r;
    }
    static std::string Signature(LONG length, LONG connective, LONG encoding)
    {
        std::string pattern(512, '\0');
        pattern.replace(0, 3, "xyz");
        // Pattern 512 bytes, then length, connective, offset, encoding and ignoreCase at 4 each,
        // 532 in all.
        return pattern + Le32((DWORD)length) + Le32((DWORD)connective) + Le32(0) + Le32((DWORD)encoding) + Le32(0);
    }

    std::vector<UINT> ShownIds() const
    {
        std::vector<UINT> ids;
        for (const ShownMessage& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }

    // Must stay declared before m_drives, whose constructor uses its path; members are built in
    // this order.
    TempDir m_dir;
    ScopedDriveTable m_drives;
    ScriptedPrompt prompt;
};
}

// With no formats only the zero count is written. The ".new" file must be gone, because a good
// save renames it.
TEST_F(CflFile, AnEmptyListIsFourBytes)
{
    CCustomFormatList list;
    ASSERT_EQ(SaveCflFile(list, Win("empty.cfl").c_str()), 1);
    EXPECT_EQ(ReadHostFile(Host("empty.cfl")), std::string(4, '\0'));
    EXPECT_FALSE(HostFileExists(Host("empty.cfl.new")));
    CCustomFormatList loaded;
    EXPECT_EQ(LoadCflFile(loaded, Win("empty.cfl").c_str()), 1);
    EXPECT_EQ(loaded.GetCount(), 0);
    EXPECT_TRUE(prompt.Shown().empty());
}

TEST_F(CflFile, RoundTripAndLayout)
{
    CCustomFormatList list;
    // The size 5 << 30 is above 32 bits, so its high half is not zero.
    list.Add(Format("abc", 0, 5ull << 30, 3));
    // Fifteen characters and the terminator fill the 16-byte name field exactly.
    list.Add(Format("fifteen-letters", 1, 1048576, 1));
    list.Add(Format("Abc", 0, 7, 0));
    ASSERT_EQ(SaveCflFile(list, Win("three.cfl").c_str()), 1);
    std::string bytes = ReadHostFile(Host("three.cfl"));
    // Count 4, then 1628, 564 and 32 bytes for formats with 3, 1 and 0 signatures: 2228 in all.
    ASSERT_EQ(bytes.size(), 4u + (32 + 3 * 532) + (32 + 532) + 32);
    EXPECT_EQ(bytes.substr(0, 4), Le32(3));
    EXPECT_EQ(bytes.substr(4, 4), Le32(3)) << "signature count";
    // The name of the first format starts at 4 for the file's count + 4 for the signature count +
    // 4 for the text flag = 12.
    EXPECT_EQ(bytes.substr(12, 16), std::string("abc") + std::string(13, '\0')) << "the name keeps its padding";
    // 5 << 30 is 0x140000000, so the low half is 0x40000000 and the high half 1.
    EXPECT_EQ(bytes.substr(28, 8), Le32(0x40000000u) + Le32(1)) << "a 64-bit size";
    // Start of the first format's second signature, byte 568: past the file count, the format head
    // and one signature.
    const size_t sig1 = 4 + 32 + 532;
    EXPECT_EQ(bytes.substr(sig1, 5), std::string("sig1\0", 5));
    EXPECT_EQ(bytes.substr(sig1 + 512, 20), Le32(4) + Le32(CUSTOM_AND) + Le32(100) + Le32(2) + Le32(1));

    // Loading appends to what the list holds; names differ by case only.
    CCustomFormatList loaded;
    // Takes index 0, so each loaded format sits one place after its original; the loop below
    // compares i with i + 1.
    loaded.Add(Format("kept", 0, 1, 0));
    ASSERT_EQ(LoadCflFile(loaded, Win("three.cfl").c_str()), 1);
    ASSERT_EQ(loaded.GetCount(), 4);
    EXPECT_STREQ(loaded.GetAt(0)->m_name, "kept");
    EXPECT_EQ(loaded.IndexOfName("abc"), 1);
    EXPECT_EQ(loaded.IndexOfName("Abc"), 3);
    // No format is spelled this way, so a lookup that ignored case would wrongly find one.
    EXPECT_EQ(loaded.IndexOfName("ABC"), -1);
    for (int i = 0; i < 3; ++i) {
        const CCustomFileFormat* a = list.GetAt(i);
        const CCustomFileFormat* b = loaded.GetAt(i + 1);
        SCOPED_TRACE(a->m_name);
        EXPECT_STREQ(a->m_name, b->m_name);
        EXPECT_EQ(a->m_textFlag, b->m_textFlag);
        EXPECT_EQ(a->m_size, b->m_size);
        ASSERT_EQ(a->GetSignatureCount(), b->GetSignatureCount());
        // Comparing whole structures also covers the pattern bytes behind the text, not just the
        // string.
        for (int k = 0; k < a->GetSignatureCount(); ++k)
            EXPECT_EQ(memcmp(a->GetSignaturePtr(k), b->GetSignaturePtr(k), sizeof(CCustomSignature)), 0) << k;
    }
    EXPECT_TRUE(prompt.Shown().empty());
}

// Damage means that bytes are lacking: the load returns 0 and shows one message, yet earlier
// formats stay. Odd field values are not damage and load as they are.
TEST_F(CflFile, DamagedFilesKeepTheFormatsReadBefore)
{
    const std::string name16 = std::string("good") + std::string(12, '\0');
    const std::string good = Record(1, name16, Signature(3, CUSTOM_FIRST, 1));
    struct Row {
        const char* what;
        std::string file;
        int result;
        // Formats expected in the list afterwards, also when the load itself fails.
        int formats;
        bool damaged;
    };
    // Twenty bytes are too few for a 32-byte head, and 2^31 signatures of 532 bytes are far more
    // than the file has left. An unknown connective or encoding still leaves the record complete.
    const std::vector<Row> rows = {
        {"cut inside a signature record", Le32(2) + good + Record(2, name16, Signature(3, -1, 1)).substr(0, 32 + 600),
         0, 1, true},
        {"cut inside a format head", Le32(2) + good + std::string(20, 'x'), 0, 1, true},
        {"fewer records than counted", Le32(5) + good, 0, 1, true},
        {"shorter than the count", std::string(3, '\0'), 0, 0, true},
        {"2^31 signatures", Le32(2) + good + Record(0x80000000u, name16), 0, 1, true},
        {"unknown connective", Le32(2) + good + Record(1, name16, Signature(3, 0, 1)), 1, 2, false},
        {"unknown encoding", Le32(2) + good + Record(1, name16, Signature(3, CUSTOM_OR, 4)), 1, 2, false},
        {"an unterminated name", Le32(1) + Record(0, std::string(16, 'N')), 1, 1, false},
        {"lengths kept as written",
         Le32(1) + Record(2, name16, Signature(600, CUSTOM_FIRST, 1) + Signature(-5, CUSTOM_AND, 2)), 1, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Forgets the messages of the row before, so ShownIds holds only those of this load.
        prompt.Clear();
        ASSERT_TRUE(WriteHostFile(Host("damaged.cfl"), r.file));
        CCustomFormatList list;
        EXPECT_EQ(LoadCflFile(list, Win("damaged.cfl").c_str()), r.result);
        EXPECT_EQ(list.GetCount(), r.formats);
        EXPECT_EQ(ShownIds(), r.damaged ? std::vector<UINT>{IDS_CFL_DAMAGED} : std::vector<UINT>{});
        // Only the unterminated name gives an undamaged file of 36 bytes, a count and one bare
        // head. Its 16 letters come back as 15, as the last byte of the field becomes the
        // terminator.
        if (r.formats && !r.damaged && r.file.size() == 4 + 32) {
            EXPECT_EQ(std::string(list.GetAt(0)->m_name), std::string(15, 'N'));
        }
        // These checks find their row by its text, so renaming a row without changing the text
        // here would silently skip them.
        if (std::string(r.what) == "lengths kept as written") {
            ASSERT_EQ(list.GetAt(0)->GetSignatureCount(), 2);
            EXPECT_EQ(list.GetAt(0)->GetSignaturePtr(0)->m_length, 600);
            EXPECT_EQ(list.GetAt(0)->GetSignaturePtr(1)->m_length, -5);
        }
        if (std::string(r.what) == "unknown connective") {
            EXPECT_EQ(list.GetAt(1)->GetSignaturePtr(0)->m_connective, 0);
        }
        if (std::string(r.what) == "unknown encoding") {
            EXPECT_EQ(list.GetAt(1)->GetSignaturePtr(0)->m_encoding, 4);
        }
        // The failing second record must not have disturbed the first one.
        if (r.damaged && r.formats) {
            EXPECT_STREQ(list.GetAt(0)->m_name, "good");
        }
    }
    prompt.Clear();
    CCustomFormatList list;
    // A file that cannot be opened has its own message, apart from that for damage.
    EXPECT_EQ(LoadCflFile(list, Win("absent.cfl").c_str()), 0);
    EXPECT_EQ(ShownIds(), std::vector<UINT>{IDS_CFL_CANNOT_OPEN});
}

TEST_F(CflFile, AFailedSaveKeepsThePreviousFile)
{
    CCustomFormatList before;
    before.Add(Format("old", 0, 1, 1));
    ASSERT_EQ(SaveCflFile(before, Win("formats.cfl").c_str()), 1);
    const std::string previous = ReadHostFile(Host("formats.cfl"));

    CCustomFormatList list;
    list.Add(Format("new", 0, 1, 3));
    // The fault is set on the ".new" path, because that is where SaveCflFile writes. The list
    // needs 4 + 32 + 3 * 532 = 1632 bytes, well past the 100 given as begin.
    FaultSpec full;
    full.op = FaultOp::Write;
    full.begin = 100;
    full.error = ENOSPC;
    InjectFaultForPath(Host("formats.cfl.new"), full);
    EXPECT_EQ(SaveCflFile(list, Win("formats.cfl").c_str()), 0);
    // Cleared before the checks, so that the second save below can write the same path.
    ClearFaults();
    EXPECT_EQ(ShownIds(), std::vector<UINT>{IDS_DISK_FULL});
    // The old file is replaced only by the final rename, which a failed write never reaches.
    EXPECT_EQ(ReadHostFile(Host("formats.cfl")), previous);
    EXPECT_FALSE(HostFileExists(Host("formats.cfl.new")));

    // A stale temporary file of an earlier run is no obstacle.
    ASSERT_TRUE(WriteHostFile(Host("formats.cfl.new"), "stale"));
    // Works because SaveCflFile deletes the leftover before it creates the file anew.
    EXPECT_EQ(SaveCflFile(list, Win("formats.cfl").c_str()), 1);
    EXPECT_EQ(ReadHostFile(Host("formats.cfl")).size(), 4u + 32 + 3 * 532);

    // A folder that does not exist cannot take the file.
    prompt.Clear();
    // Here CreateFile itself fails, so the message is the one about creating, not the one about
    // writing.
    EXPECT_EQ(SaveCflFile(list, Win("missing\\formats.cfl").c_str()), 0);
    EXPECT_EQ(ShownIds(), std::vector<UINT>{IDS_CANNOT_CREATE_FILE});
}
