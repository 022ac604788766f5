// The recovered file's head tests on real files (HTML pages and text from
// /usr/share/doc, UTF-8 and UTF-16 text made by iconv, a zip made by zip, an
// RTF written by LibreOffice) and on heads written here (RAR, ALZ, HWP, the
// padded header, the cache header, a record chain), read from a UDF disc
// opened through the document; and the free text tests.
#include "engine/RecoveredFile.h"

#include "core/DiskVolume.h"
#include "core/TextSniff.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "platform/win32/Time.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {
// One bit for each yes-or-no head test, so a file's whole set of answers compares as one number.
// An unexpected yes then fails a case just as a missing one does.
enum : unsigned {
    HTML = 1 << 0,
    TEXT = 1 << 1,
    UNICODE16 = 1 << 2,
    UTF8 = 1 << 3,
    RTF = 1 << 4,
    ZIP = 1 << 5,
    RAR = 1 << 6,
    ALZ = 1 << 7,
    HWP = 1 << 8,
    PADDED = 1 << 9,
    CHAIN = 1 << 10,
};

// LoadHead is not called first, so the head length checked after this call is right only if the
// tests load the head themselves. GetIndexDatVersion is left out because it returns a number,
// which is why index.dat expects 0 here.
unsigned Answers(CRecoveredFile& f)
{
    unsigned a = 0;
    a |= f.IsHtml() ? (unsigned)HTML : 0u;
    a |= f.IsPlainText() ? (unsigned)TEXT : 0u;
    a |= f.IsUnicodeText() ? (unsigned)UNICODE16 : 0u;
    a |= f.IsUtf8() ? (unsigned)UTF8 : 0u;
    a |= f.IsRtf() ? (unsigned)RTF : 0u;
    a |= f.IsZip() ? (unsigned)ZIP : 0u;
    a |= f.IsRar() ? (unsigned)RAR : 0u;
    a |= f.IsAlz() ? (unsigned)ALZ : 0u;
    a |= f.IsHwp() ? (unsigned)HWP : 0u;
    a |= f.IsZeroPaddedHeader() ? (unsigned)PADDED : 0u;
    a |= f.IsRecordChainLog() ? (unsigned)CHAIN : 0u;
    return a;
}

// The explicit length keeps embedded zero bytes. Built from the bare literal, the record chain
// would end after its first byte.
std::string Bytes(const char* text, size_t n)
{
    return std::string(text, n);
}

// SetUp builds a folder of samples, turns it into a disc image, opens that as drive G through the
// document and indexes the root listing by name. A test therefore reads a sample through the
// volume and compares it with the host file it came from.
class RecoveredFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RunTool("command -v genisoimage >/dev/null && command -v zip >/dev/null && command -v iconv >/dev/null") != 0)
            GTEST_SKIP() << "genisoimage, zip or iconv missing";
        std::string d = dir.Path();
        // With set -e a failing command ends the script with a non-zero status, which the
        // assertion on RunTool catches. In a pipeline only the last command counts.
        std::string s = "set -e; cd '" + d + "'; mkdir -p tree; ";
        // Two pages and a text from /usr/share/doc.
        s += "cp /usr/share/doc/base-passwd/users-and-groups.html tree/page1.html; ";
        s += "f=$(find /usr/share/doc -name '*.html' ! -path '*base-passwd*' | sort | head -1); cp \"$f\" tree/page2.html; ";
        s += "cp /usr/share/common-licenses/GPL-3 tree/license.txt; ";
        // Japanese text: UTF-8 (a 3-byte character cut by the 512-byte head), UTF-16 with and without a mark.
        s += "for i in $(seq 1 40); do printf '日本語の文章です。\n'; done | iconv -f UTF-8 -t EUC-JP | iconv -f EUC-JP -t UTF-8 > tree/utf8.txt; ";
        // iconv writes a byte-order mark for UTF-16 but none for UTF-16LE, so the two files cover
        // both ways of recognising the text. At two bytes a character, 1500 characters fill the
        // head.
        s += "head -c 1500 tree/license.txt | iconv -f UTF-8 -t UTF-16 > tree/utf16bom.txt; ";
        s += "head -c 1500 tree/license.txt | iconv -f UTF-8 -t UTF-16LE > tree/utf16le.txt; ";
        s += "(cd tree && zip -q archive.zip license.txt); ";
        // The two short samples: empty.dat ends with size 0, and hundred.txt is smaller than the
        // head, so its head length must be 100.
        s += "printf 'x' > tree/empty.dat && : > tree/empty.dat; head -c 100 tree/license.txt > tree/hundred.txt; ";
        if (RunTool("command -v soffice >/dev/null") == 0) {
            s += "printf 'RTF text\\n' > note.txt; HOME='" + d + "/home' soffice --headless --convert-to rtf --outdir tree note.txt "
                 ">/dev/null 2>&1; ";
            haveRtf = true;
        }
        ASSERT_EQ(RunTool(s), 0);
        // Heads no packaged tool writes.
        std::string pad(512, '\0');
        pad[6] = 0x02; // second word, big-endian: 512
        // Four little-endian words 1, 6, 0 and 4, then 4 data bytes and a closing zero word: 16 +
        // 4 + 4 = 24 bytes.
        std::string chain = Bytes("\x01\0\0\0\x06\0\0\0\0\0\0\0\x04\0\0\0" "abcd" "\0\0\0\0", 24);
        // Each of these heads holds a byte from 0 to 8, which IsAllTextChars rejects, so none is
        // expected to answer TEXT.
        heads = {{"rar5.bin", Bytes("Rar!\x1A\x07\x00\x01\x02", 9) + std::string(600, 'r')},
                 {"rarold.bin", "RE~^" + std::string(100, '\x01')},
                 {"alz.bin", Bytes("ALZ\x01\x0A\x00\x00\x00", 8) + std::string(50, '\x02')},
                 {"doc.hwp", "HWP Document File V3.00 \x1A\x01\x02\x03\x04\x05"},
                 {"padded.bin", pad},
                 {"index.dat", "Client UrlCache MMF Ver 5.2" + std::string(100, '\0')},
                 {"chain.log", chain}};
        for (const auto& [name, bytes] : heads)
            ASSERT_TRUE(WriteHostFile(dir.File("tree/" + name), bytes));
        // The image is made once the tree is complete; a file added to the tree later would not be
        // on the disc.
        ASSERT_EQ(RunTool("cd '" + d + "' && genisoimage -quiet -input-charset utf-8 -udf -o disc.iso tree"), 0);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"),
                                                   "drive G type=5 image=" + dir.File("disc.iso") + " fs=UDF");
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "G:\\");
        ASSERT_EQ(doc.OpenSource(), 1);
        ASSERT_EQ(doc.m_volume->m_fsCode, FS_UDF);
        // The list belongs to the fixture, and records only keeps pointers obtained from it, so
        // they are for use while list is alive.
        list.reset(doc.m_engine.ListFolder(doc.m_volume->m_rootLocation));
        ASSERT_TRUE(list);
        for (int i = 0; i < list->GetCount(); ++i)
            records[list->GetAt(i)->GetName()] = list->GetAt(i);
    }

    const CFileRecord* Record(const std::string& name)
    {
        // find leaves the map unchanged for an unknown name, where the index operator would insert
        // a null record.
        auto it = records.find(name);
        return it == records.end() ? nullptr : it->second;
    }

    // Members are destroyed in reverse order, so the list and the document go before the drive
    // table, and the temporary folder with the image goes last.
    TempDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    std::unique_ptr<CFileRecordList> list;
    std::map<std::string, const CFileRecord*> records;
    std::map<std::string, std::string> heads;
    bool haveRtf = false;
};

TEST_F(RecoveredFileTest, HeadTestsOnRealFiles)
{
    struct Case {
        const char* name;
        // The exact set is expected, so formats made of plain characters also carry TEXT, as HTML
        // and RTF do. In utf8.txt a line takes 28 bytes, so 18 lines end at 504 and the head's
        // last 8 bytes hold two characters and two thirds of a third. It still answers UTF8
        // because the cut follows the last line end.
        unsigned answers;
    } cases[] = {
        {"page1.html", HTML | TEXT},
        {"page2.html", HTML | TEXT},
        {"license.txt", TEXT},
        {"hundred.txt", TEXT},
        {"utf8.txt", TEXT | UTF8},
        {"utf16bom.txt", UNICODE16},
        {"utf16le.txt", UNICODE16},
        {"archive.zip", ZIP},
        {"note.rtf", RTF | TEXT},
        {"rar5.bin", RAR},
        {"rarold.bin", RAR},
        {"alz.bin", ALZ},
        {"doc.hwp", HWP},
        {"padded.bin", PADDED},
        {"index.dat", 0},
        {"chain.log", CHAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without soffice the file is not on the disc, and the null check below would end the
        // whole test.
        if (!haveRtf && strcmp(c.name, "note.rtf") == 0)
            continue;
        const CFileRecord* r = Record(c.name);
        ASSERT_NE(r, nullptr);
        CRecoveredFile f(&doc, r);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(Answers(f), c.answers);
        // The head is clipped to the record's size: 512 for license.txt, 100 for hundred.txt, 24
        // for chain.log.
        EXPECT_EQ(f.GetHeadLength(), (int)std::min<ULONGLONG>(r->m_size, 512));
        // The head is the file's first bytes.
        std::string original = ReadHostFile(dir.File(std::string("tree/") + c.name));
        EXPECT_EQ(std::string((const char*)f.GetHead(), (size_t)f.GetHeadLength()), original.substr(0, 512));
    }
}

TEST_F(RecoveredFileTest, ReadsSeeksAndTheCacheHeader)
{
    CRecoveredFile index(&doc, Record("index.dat"));
    ASSERT_TRUE(index.Open());
    EXPECT_EQ(index.GetIndexDatVersion(), 1);

    CRecoveredFile text(&doc, Record("license.txt"));
    ASSERT_TRUE(text.Open());
    std::string original = ReadHostFile(dir.File("tree/license.txt"));
    EXPECT_EQ(text.Seek(1000, 0), 1000u);
    DWORD d = 0;
    ASSERT_TRUE(text.ReadDword(d));
    DWORD expected;
    memcpy(&expected, original.data() + 1000, 4);
    EXPECT_EQ(d, expected);
    // The read moved the position from 1000 to 1004, so four bytes back is 1000 again and the next
    // read starts on the same bytes.
    EXPECT_EQ(text.Seek(-4, 1), 1000u);
    ULONGLONG q = 0;
    ASSERT_TRUE(text.ReadQword(q));
    ULONGLONG expectedQ;
    memcpy(&expectedQ, original.data() + 1000, 8);
    EXPECT_EQ(q, expectedQ);
    EXPECT_EQ(text.Seek(5, 2), 0u) << "no origin 2";
    text.Seek((LONGLONG)original.size() - 1, 0);
    WORD w;
    EXPECT_FALSE(text.ReadWord(w)) << "one byte left";

    // A record of size 0: no head, every test false.
    CRecoveredFile empty(&doc, Record("empty.dat"));
    ASSERT_TRUE(empty.Open());
    EXPECT_FALSE(empty.LoadHead());
    EXPECT_EQ(Answers(empty), 0u);
    // 0 is also the answer for version 4.7, so this value alone does not tell an empty head from
    // that version.
    EXPECT_EQ(empty.GetIndexDatVersion(), 0);

    // The listing's times are the entry's: the modification time is the
    // source file's, to the second.
    struct stat st {};
    ASSERT_EQ(stat(dir.File("tree/license.txt").c_str(), &st), 0);
    FILETIME utc{};
    // The listing keeps local time, so it is turned back to UTC before it is compared with
    // st_mtime.
    ASSERT_TRUE(LocalFileTimeToFileTime(&Record("license.txt")->m_modified, &utc));
    ULONGLONG ticks = ((ULONGLONG)utc.dwHighDateTime << 32) | utc.dwLowDateTime;
    // A FILETIME counts 100-nanosecond ticks from 1601. Dividing by 10000000 gives seconds and
    // drops the fraction; 11644473600 is the number of seconds from 1601 to 1970.
    EXPECT_EQ((long long)(ticks / 10000000 - 11644473600ull), (long long)st.st_mtime);

    CRecoveredFile none(&doc, nullptr);
    EXPECT_FALSE(none.Open());
    EXPECT_FALSE(none.IsOpen());
}
}

TEST(TextTests, HtmlStartAndTextCharacters)
{
    struct Case {
        std::string text;
        bool html;
    } cases[] = {
        {"<!DOCTYPE html>", true},      {"\r\n\t <html>", true},   {"<ScRiPt>", true},
        {"<pre>x", true},               {"<!-- c -->", true},      {"<body>", false},
        {"  text <html>", false},       {"", false},
        {std::string(498, ' ') + "<html>", true},                   // '<' at 498
        {std::string(499, ' ') + "<!DOCTYPE HTML", false},          // '<' at 499
        {std::string(505, ' ') + "<!DOCTYPE", false},               // does not fit
        {std::string(512, ' '), false},
    };
    for (const Case& c : cases) {
        std::string block = c.text;
        // resize pads short texts with blanks and also cuts long ones: 499 blanks and the 14
        // characters of "<!DOCTYPE HTML" make 513 bytes, so the last letter is lost. At 498 the
        // same mark would just fit.
        block.resize(512, ' ');
        EXPECT_EQ(LooksLikeHtml((const BYTE*)block.data(), block.size()), c.html) << "[" << c.text << "]";
    }
    EXPECT_FALSE(LooksLikeHtml(nullptr));
    EXPECT_FALSE(LooksLikeHtml((const BYTE*)"<htm", 4)) << "bytes past the length do not count";

    const BYTE text[] = {'a', '\t', 0x0B, 0x1A, 0x7F, 0xFF, 0x81};
    EXPECT_TRUE(IsAllTextChars(text, sizeof text));
    for (BYTE b = 0; b <= 8; ++b) {
        // The byte stands between two letters, so a zero must be rejected as a character and not
        // taken for the end of the text.
        BYTE with[] = {'a', b, 'c'};
        EXPECT_FALSE(IsAllTextChars(with, 3)) << (int)b;
    }
}

// Each header name that starts a message is found at the start of a sector
// (the scan's first-letter test passes them all); anywhere else it is not.
TEST(TextTests, EveryMailHeaderNameStartsAMessage)
{
    // A name added to HasMailHeader needs adding here too, as this list is separate from it.
    const char* const names[] = {"Received:", "Return-Path:", "Subject:", "From:", "Date:", "X-Apparently-To:",
                                 "X-SMTP-Result:", "X-MsgFlags:", "X-Account-Key:", ">From", "Content-Type:"};
    for (const char* name : names) {
        std::string sector = std::string(name) + " x\r\n";
        sector.resize(512, '\0');
        EXPECT_TRUE(HasMailHeader((const BYTE*)sector.data(), sector.size())) << name;
        // The buffer still holds the full name; only the length, 8 for "Received:", makes the
        // answer false.
        EXPECT_FALSE(HasMailHeader((const BYTE*)sector.data(), strlen(name) - 1)) << name << " cut short";
        std::string later = " " + sector;
        EXPECT_FALSE(HasMailHeader((const BYTE*)later.data(), later.size())) << name << " after a blank";
    }
    const BYTE zeros[512] = {};
    EXPECT_FALSE(HasMailHeader(zeros, sizeof zeros));
    EXPECT_FALSE(HasMailHeader((const BYTE*)"Received:", 0));
}

TEST(TextTests, MailUtf8ChainAndKindNames)
{
    EXPECT_TRUE(IsEmlxMessageStart("1234\nReceived: from x"));
    EXPECT_TRUE(IsEmlxMessageStart("99\r\nFrom: a@b"));
    EXPECT_TRUE(IsEmlxMessageStart("\rMime-Version: 1.0 (Apple Message framework v1)"));
    EXPECT_FALSE(IsEmlxMessageStart("12a\nReceived:"));
    // Twenty digits are one too many, while the next line shows that nineteen pass.
    EXPECT_FALSE(IsEmlxMessageStart((std::string(20, '1') + "\nReceived:").c_str()));
    EXPECT_TRUE(IsEmlxMessageStart((std::string(19, '1') + "\nSubject: x").c_str()));
    EXPECT_FALSE(IsEmlxMessageStart("5\nHello"));
    EXPECT_TRUE(HasMailHeader(">From someone"));
    EXPECT_FALSE(HasMailHeader("From someone"));

    std::string ascii = "plain ascii text only ";
    EXPECT_FALSE(IsUtf8Text((const BYTE*)ascii.data(), (int)ascii.size()));
    EXPECT_TRUE(IsUtf8Text((const BYTE*)"\xEF\xBB\xBFx", 4));
    // A character cut at the end is dropped with the text after the last blank.
    std::string cut = "日本 語";
    // The text has 6 + 1 + 3 = 10 bytes; dropping one leaves two bytes of the last character.
    // Judging stops at the blank at offset 6, after two whole characters.
    cut.resize(cut.size() - 1);
    EXPECT_TRUE(IsUtf8Text((const BYTE*)cut.data(), (int)cut.size()));
    EXPECT_FALSE(IsUtf8Text((const BYTE*)"\xFF\xFE x y", 6));
    EXPECT_FALSE(IsUtf8Text((const BYTE*)"日本語", 9)) << "no blank to cut at";
    CString ansi = Utf8ToAnsi((const BYTE*)"日本", 6);
    // These are the two characters in Shift-JIS, so the test expects the ANSI code page to be 932.
    EXPECT_STREQ(ansi.GetString(), "\x93\xfa\x96\x7b");

    std::string one = Bytes("\x01\0\0\0\x06\0\0\0\0\0\0\0\x04\0\0\0" "abcd" "\0\0\0\0", 24);
    EXPECT_TRUE(IsRecordChain((const BYTE*)one.data(), 24, 0x7FFFFFFF));
    // 16 bytes hold the four header words, but the 4 data bytes and the closing word lie past the
    // length. A first record must be complete.
    EXPECT_FALSE(IsRecordChain((const BYTE*)one.data(), 16, 0x7FFFFFFF));
    EXPECT_FALSE(IsRecordChain((const BYTE*)one.data(), 24, 3)) << "over the limit";
    std::string bad = one;
    bad[20] = 1; // the word after the data
    EXPECT_FALSE(IsRecordChain((const BYTE*)bad.data(), 24, 0x7FFFFFFF));
    std::string two = one + one.substr(0, 18); // a partial second record is not checked
    // 24 + 18 = 42 bytes: the second record has its header and only two of its four data bytes.
    EXPECT_TRUE(IsRecordChain((const BYTE*)two.data(), (int)two.size(), 0x7FFFFFFF));

    EXPECT_STREQ(GetTextKindName(1), "Text");
    EXPECT_STREQ(GetTextKindName(3), "");
    EXPECT_EQ(ParseTextKindName("Binary"), 2);
    EXPECT_EQ(ParseTextKindName("html"), -1);

    BYTE cache[40] = {};
    memcpy(cache, "Client UrlCache MMF Ver 4.7", 27);
    EXPECT_EQ(GetIndexDatVersion(cache, sizeof cache), 0);
    memcpy(cache, "Client UrlCache MMF Ver 6.0", 27);
    EXPECT_EQ(GetIndexDatVersion(cache, sizeof cache), 2);
    // Bytes too short for the signature give -1, unlike the empty head of a CRecoveredFile, which
    // gives 0.
    EXPECT_EQ(GetIndexDatVersion((const BYTE*)"Client", 6), -1);
}
