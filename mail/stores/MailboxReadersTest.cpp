// The mailbox readers and the store detections over data in memory, opened
// as the carving scan opens a find.
#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "core/CancelPump.h"
#include "mail/stores/DbxFileLength.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailLineReader.h"
#include "mail/stores/MailSignatures.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/Oe4MailboxReader.h"
#include "mail/stores/AddressBookReader.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace filetypetest;

namespace {
// bytes at sector 0 of a zero-filled medium, open on a reader.
class OpenBytes {
public:
    // The division rounds down and 2 is added, so the medium reaches beyond the opened length: 59
    // bytes and 65536 spare give 65595 / 512 + 2 = 130. The spare zeros belong to the opened data,
    // so a measure has to find its own end in front of them.
    explicit OpenBytes(const std::string& bytes, ULONGLONG spare = 65536) : m_medium((bytes.size() + spare) / 512 + 2)
    {
        m_medium.Put(0, bytes);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size() + spare, -1, 0);
        // Without spare bytes the data ends with the bytes.
        if (spare == 0)
            m_reader.m_clip = TRUE;
    }
    CEntryReader& Reader() { return m_reader; }
    bool Opened() const { return m_opened; }
    MemoryMedium& Medium() { return m_medium; }

private:
    // Declared before the reader, so it is built first and destroyed last; the reader is given the
    // address of its volume.
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

// Measures with 65536 zeros behind the bytes. Status 1 is expected even in the rows whose length
// is 0, so status alone does not tell whether a mailbox was found.
DWORD Eudora(const std::string& bytes)
{
    OpenBytes open(bytes);
    EXPECT_TRUE(open.Opened());
    CEudoraMailboxReader reader;
    int status = 0;
    DWORD length = reader.MeasureMailbox(&open.Reader(), &status, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(open.Reader().GetPosition(), 0u) << "left at offset 0";
    return length;
}

// Same setup as for Eudora, but this measure takes no pump, and where it leaves the reader is not
// checked here.
DWORD Netscape(const std::string& bytes)
{
    OpenBytes open(bytes);
    EXPECT_TRUE(open.Opened());
    CNetscapeMailboxReader reader;
    int status = 0;
    DWORD length = reader.MeasureMailbox(&open.Reader(), &status);
    EXPECT_EQ(status, 1);
    return length;
}

// 59 bytes: 39 for the separator line, 12 for the subject, 2 for the empty line and 6 for the
// body. The lengths expected below build on this size.
const std::string kEudoraMessage = "From ???@??? Mon Jan 01 10:00:00 2024\r\nSubject: a\r\n\r\nbody\r\n";
// 53 bytes: the separator line takes 33 here, the other lines are the same as above.
const std::string kNetscapeMessage = "From - Mon Jan 01 10:00:00 2024\r\nSubject: a\r\n\r\nbody\r\n";

TEST(MailboxMeasures, EudoraCountsConsecutiveMessages)
{
    // Two messages give 118, and a single byte in front of the separator is counted in, giving 60.
    // The long line has 1048578 bytes with its CR LF; its message drops out together with its
    // separator line, so 59 remain.
    const struct {
        const char* what;
        std::string bytes;
        DWORD length;
    } cases[] = {
        {"two messages", kEudoraMessage + kEudoraMessage, (DWORD)kEudoraMessage.size() * 2},
        {"a byte before the first separator", "\n" + kEudoraMessage, (DWORD)kEudoraMessage.size() + 1},
        {"no separator first", "Subject: x\r\n" + kEudoraMessage, 0},
        {"lower-case separator", "from ???@??? Mon\r\nx\r\n", 0},
        // A line longer than 1 MiB leaves that message out.
        {"a long line", kEudoraMessage + "From ???@??? Tue\r\n" + std::string(1048576, 'a') + "\r\n",
         (DWORD)kEudoraMessage.size()},
        {"empty", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eudora(c.bytes), c.length) << c.what;
}

TEST(MailboxMeasures, NetscapeCountsConsecutiveMessages)
{
    // With its CR LF this makes a line of 8915 bytes, which cannot be read as one line.
    const std::string longLine(8913, 'q');
    // The row with a leading space adds up to 21 bytes of separator line and 3 of text. In the row
    // with the overlong line the intact message behind it is not counted either, so the length is
    // 53 and not 106. The row that is kept has 8910 + 2 bytes in its line and gives 53 + 8912 =
    // 8965.
    const struct {
        const char* what;
        std::string bytes;
        DWORD length;
    } cases[] = {
        {"two messages", kNetscapeMessage + kNetscapeMessage, (DWORD)kNetscapeMessage.size() * 2},
        {"an address separator behind a byte", " From ????@???? Mon\r\nx\r\n", 24},
        {"an empty line first", "\r\n" + kNetscapeMessage, (DWORD)kNetscapeMessage.size() + 2},
        {"two lines before the separator", "a\r\nb\r\n" + kNetscapeMessage, 0},
        {"a line above 8,912 bytes ends the mailbox",
         kNetscapeMessage + "From - Tue\r\n" + longLine + "\r\n" + kNetscapeMessage, (DWORD)kNetscapeMessage.size()},
        {"a line of 8,912 bytes is kept", kNetscapeMessage + std::string(8910, 'q') + "\r\n",
         (DWORD)kNetscapeMessage.size() + 8912},
        {"LF lines are one long line", std::string("From - Mon\n") + std::string(9000, 'x'), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Netscape(c.bytes), c.length) << c.what;
}

// Lowest byte first: 0x10003 becomes 03 00 01 00. The brace list keeps zero bytes, so the result
// has four bytes for every value.
std::string Le32(DWORD v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

// A mailbox written from the public description: 84-byte header, then a
// 16-byte marked header and the text per message. Project-written bytes.
std::string Oe4Mailbox(int announced, const std::vector<std::string>& texts, DWORD dataEnd = 0)
{
    std::string body;
    // The marker needs its explicit length of 4, because it starts with a zero byte. Behind it
    // come the index, the text length plus 16 and the text length: a first text of 23 bytes gives
    // 0, 39 and 23.
    for (size_t i = 0; i < texts.size(); ++i)
        body += std::string("\x00\x7F\x00\x7F", 4) + Le32((DWORD)i) + Le32((DWORD)texts[i].size() + 16) +
                Le32((DWORD)texts[i].size()) + texts[i];
    // The announced count lands at offset 8 and the data end at offset 16. A dataEnd of 0 stands
    // for the real end, so a test cannot ask for a stored 0 through this parameter.
    std::string header = "JMF6" + Le32(0x10003) + Le32((DWORD)announced) + Le32(0) +
                         Le32(dataEnd ? dataEnd : (DWORD)(84 + body.size()));
    header.resize(84, '\0');
    return header + body;
}

TEST(MailboxMeasures, Oe4WalksTheMarkersToTheDataEnd)
{
    std::string one = "Subject: one\r\n\r\nfirst\r\n", two = "Subject: two\r\n\r\nsecond\r\n";
    std::string three = "Subject: three\r\n\r\nthird\r\n";
    // The texts have 23, 24 and 25 bytes, so two messages end at 84 + 32 + 47 = 163 and three at
    // 204. With one announced and three present the walk stops at 163. A data end inside the
    // second message cuts the length to 133, although that message's own header gives a longer
    // text.
    const struct {
        const char* what;
        std::string bytes;
        DWORD length;
    } cases[] = {
        {"two messages", Oe4Mailbox(2, {one, two}), (DWORD)(84 + 32 + one.size() + two.size())},
        // The walk goes one message past the announced count.
        {"two announced, three there", Oe4Mailbox(2, {one, two, three}),
         (DWORD)(84 + 48 + one.size() + two.size() + three.size())},
        {"one announced, three there", Oe4Mailbox(1, {one, two, three}), (DWORD)(84 + 32 + one.size() + two.size())},
        {"data end inside the second message", Oe4Mailbox(2, {one, two}, (DWORD)(84 + 16 + one.size() + 10)),
         (DWORD)(84 + 16 + one.size() + 10)},
        {"no marker", Oe4Mailbox(2, {}, 400), 0},
        {"short header", std::string("JMF6", 4), 0},
        {"not a mailbox", "JMF9" + std::string(100, '\0'), 0},
    };
    for (const auto& c : cases) {
        // The default spare puts zeros behind each row, so behind a lone JMF6 the count and the
        // data end read as 0.
        OpenBytes open(c.bytes);
        COe4MailboxReader reader;
        EXPECT_EQ(reader.MeasureLength(&open.Reader()), c.length) << c.what;
    }
}

TEST(MailboxMeasures, Oe4DataEndPastTheMediumStopsAtWhatCanBeRead)
{
    std::string one = "Subject: one\r\n\r\nfirst\r\n";
    // Five messages are announced and one is there, and the stored data end lies near 4 GiB, so
    // neither value can end the walk at the right place.
    std::string bytes = Oe4Mailbox(5, {one}, 0xFFFFFFF0u);
    OpenBytes open(bytes, 512);
    COe4MailboxReader reader;
    DWORD length = reader.MeasureLength(&open.Reader());
    // Only bounds are checked: the length covers the 123 bytes written and may take in zeros
    // behind them, but not more than the medium holds.
    EXPECT_GE(length, bytes.size());
    EXPECT_LE(length, open.Medium().volume.m_data.size());
}

TEST(MailboxMeasures, DbxLengthIsTheHeaderValueWithinItsBound)
{
    // 0xFFFFFF is the largest value accepted. From 0x1000000 on the length is 0 and complete is 0,
    // which sets a refused value apart from a stored 0, where complete is 1.
    const struct {
        DWORD value;
        DWORD length;
        int complete;
    } cases[] = {{123456, 123456, 1}, {0, 0, 1}, {0xFFFFFF, 0xFFFFFF, 1}, {0x1000000, 0, 0}, {0xFFFFFFFF, 0, 0}};
    for (const auto& c : cases) {
        // The value sits at offset 124, behind 4 signature bytes and 120 zeros.
        std::string bytes = std::string("\xCF\xAD\x12\xFE", 4) + std::string(120, '\0') + Le32(c.value);
        OpenBytes open(bytes);
        // Starts at a value that is never expected, so a call that leaves it unwritten fails the
        // check.
        int complete = -1;
        EXPECT_EQ(ReadDbxFileLength(&open.Reader(), &complete), c.length) << c.value;
        EXPECT_EQ(complete, c.complete) << c.value;
    }
    int complete = -1;
    // A null reader is accepted here: it gives length 0 and sets complete to 0.
    EXPECT_EQ(GetWabDataLength(nullptr, &complete), 0u);
    EXPECT_EQ(complete, 0);
}

TEST(MailStoreDetection, KindsFromTheFirstBytes)
{
    // The line holding a single dot makes the difference: the row with the same text but without
    // that line has no file kind and counts as one message.
    const std::string bmf = "Subject: x\r\n\r\nbody\r\n.\r\n";
    // File kind and store type are separate answers. AL-Mail text has a file kind but an unknown
    // store type, and a single message has a store type but no file kind.
    const struct {
        const char* what;
        std::string bytes;
        int fileKind; // 0: none
        int storeType;
    } cases[] = {
        {"PST", "!BDN" + std::string(60, '\0'), MAIL_FILE_PST, MAIL_STORE_PST},
        {"DBX", std::string("\xCF\xAD\x12\xFE", 4) + std::string(60, '\0'), MAIL_FILE_DBX, MAIL_STORE_DBX},
        {"OE4", "JMF6" + std::string(60, '\0'), MAIL_FILE_OE4_MAILBOX, MAIL_STORE_OE4},
        {"AL-Mail", "X-ALMail-Status: 0\r\nSubject: a\r\n", MAIL_FILE_AL_MAIL, MAIL_STORE_UNKNOWN},
        {"Eudora", kEudoraMessage, MAIL_FILE_EUDORA_MAILBOX, MAIL_STORE_EUDORA},
        {"Netscape", kNetscapeMessage, MAIL_FILE_NETSCAPE_MAILBOX, MAIL_STORE_NETSCAPE},
        {"dot-terminated", bmf, MAIL_FILE_BECKY_MESSAGES, MAIL_STORE_DOT_TERMINATED},
        {"one message", "Subject: x\r\n\r\nbody\r\n", MAIL_FILE_NONE, MAIL_STORE_MESSAGE},
        {"text", "hello world\r\n", MAIL_FILE_NONE, MAIL_STORE_UNKNOWN},
    };
    // Registered before the loop because the detections below are expected to find their kinds;
    // taken back once the loop is done.
    RegisterMailStoreTests();
    for (const auto& c : cases) {
        OpenBytes open(c.bytes, 512);
        // Detection must leave kind alone when it finds nothing, so -7 has to survive in the rows
        // without a file kind. The checks below rely on MAIL_FILE_NONE being 0.
        int kind = -7;
        EXPECT_EQ(DetectMailFileKind(open.Reader(), kind), c.fileKind ? 1 : 0) << c.what;
        EXPECT_EQ(kind, c.fileKind ? c.fileKind : -7) << c.what;
        EXPECT_EQ(DetectMailStoreType(&open.Reader(), 0), c.storeType) << c.what;
    }
    UnregisterMailStoreTests();
    // These bytes give a PST store with input 0. With inputs 7, 8 and 9 the input decides and the
    // bytes do not matter.
    OpenBytes pst("!BDN");
    for (int input : {7, 8, 9})
        EXPECT_EQ(DetectMailStoreType(&pst.Reader(), input), MAIL_STORE_AL_MAIL_FOLDER);
    // Without a reader the type is unknown; callers get no other sign of it.
    EXPECT_EQ(DetectMailStoreType(nullptr, 0), MAIL_STORE_UNKNOWN);
}

// The measures report a length and leave the position where it was; the reads fill a buffer and
// move on. The Netscape read has no measure in front of it and takes no length.
enum LineOperation { MAIL_MEASURE, MAIL_READ, EUDORA_MEASURE, EUDORA_READ, NETSCAPE_READ };

struct LineCase {
    const char* what;
    LineOperation operation;
    std::string input;
    DWORD length; // given to the reads of the line readers
    // What the call returns, which differs between readers for the same line: for ab CR LF the
    // mail and Eudora reads return 3, the Netscape read 4.
    DWORD count;
    std::string stored; // the buffer's bytes; zeros behind
    ULONGLONG after;    // the position behind the start
};

std::string Xs(size_t n, const std::string& tail = "\r\n")
{
    // The tail counts on top of n: Xs(2100) is a line of 2102 bytes, while Xs(2049, "") is 2049
    // bytes without a line end.
    return std::string(n, 'x') + tail;
}

TEST(MailboxReaders, TheFiveLineOperations)
{
    // Built with a length, since a zero byte inside a plain literal would end the string there.
    const std::string nul("\0", 1);
    // At a zero byte the Eudora and Netscape reads stop: they store a, return 1 and stand 2 bytes
    // further, past the zero, while the mail read carries on. Behind a lone CR the mail and Eudora
    // reads store a zero in place of the next byte, and the Netscape read drops that byte, so it
    // returns 4 for 5 bytes consumed. An unterminated line returns 0 although its bytes are stored
    // and passed. Overlong lines stop after 2049 bytes for mail, 8913 for Netscape and 1048577 for
    // Eudora.
    const LineCase cases[] = {
        {"CR LF", MAIL_MEASURE, "ab\r\ncd", 0, 4, "", 0},
        {"CR LF", MAIL_READ, "ab\r\ncd", 4, 3, "ab\r\n", 4},
        {"CR LF", EUDORA_MEASURE, "ab\r\ncd", 0, 4, "", 0},
        {"CR LF", EUDORA_READ, "ab\r\ncd", 4, 3, "ab\r\n", 4},
        {"CR LF", NETSCAPE_READ, "ab\r\ncd", 0, 4, "ab\r\n", 4},
        {"a bare CR LF", MAIL_READ, "\r\n", 2, 1, "\r\n", 2},
        {"a bare CR LF", NETSCAPE_READ, "\r\n", 0, 2, "\r\n", 2},
        {"zero byte", MAIL_MEASURE, "a" + nul + "b\r\n", 0, 5, "", 0},
        {"zero byte", MAIL_READ, "a" + nul + "b\r\n", 5, 4, "a" + nul + "b\r\n", 5},
        {"zero byte", EUDORA_MEASURE, "a" + nul + "b\r\n", 0, 5, "", 0},
        {"zero byte", EUDORA_READ, "a" + nul + "b\r\n", 5, 1, "a", 2},
        {"zero byte", NETSCAPE_READ, "a" + nul + "b\r\n", 0, 1, "a", 2},
        {"lone CR", MAIL_MEASURE, "a\rb\r\n", 0, 5, "", 0},
        {"lone CR", MAIL_READ, "a\rb\r\n", 5, 4, "a\r" + nul + "\r\n", 5},
        {"lone CR", EUDORA_MEASURE, "a\rb\r\n", 0, 5, "", 0},
        {"lone CR", EUDORA_READ, "a\rb\r\n", 5, 4, "a\r" + nul + "\r\n", 5},
        {"lone CR", NETSCAPE_READ, "a\rb\r\n", 0, 4, "a\r\r\n", 5},
        {"zero behind CR", MAIL_MEASURE, "a\r" + nul + "b\r\n", 0, 6, "", 0},
        {"zero behind CR", MAIL_READ, "a\r" + nul + "b\r\n", 6, 5, "a\r" + nul + "b\r\n", 6},
        {"zero behind CR", EUDORA_MEASURE, "a\r" + nul + "b\r\n", 0, 6, "", 0},
        {"zero behind CR", EUDORA_READ, "a\r" + nul + "b\r\n", 6, 2, "a\r", 3},
        {"zero behind CR", NETSCAPE_READ, "a\r" + nul + "b\r\n", 0, 2, "a\r", 3},
        {"end of data", MAIL_MEASURE, "abc", 0, 0, "", 0},
        {"end of data", MAIL_READ, "abc", 3, 0, "abc", 3},
        {"end of data", EUDORA_MEASURE, "abc", 0, 0, "", 0},
        {"end of data", EUDORA_READ, "abc", 3, 0, "abc", 3},
        {"end of data", NETSCAPE_READ, "abc", 0, 0, "abc", 3},
        {"nothing", MAIL_MEASURE, "", 0, 0, "", 0},
        {"nothing", NETSCAPE_READ, "", 0, 0, "", 0},
        {"shorter length", MAIL_READ, "abcdef\r\n", 3, 4, "abc", 4},
        {"shorter length", EUDORA_READ, "abcdef\r\n", 3, 4, "abc", 4},
        {"2,100 bytes", MAIL_MEASURE, Xs(2100), 0, 2049, "", 0},
        {"2,100 bytes", MAIL_READ, Xs(2100), 2100, 2049, Xs(2049, ""), 2049},
        {"2,100 bytes", EUDORA_MEASURE, Xs(2100), 0, 2102, "", 0},
        {"2,100 bytes", EUDORA_READ, Xs(2100), 2102, 2101, Xs(2100), 2102},
        {"2,100 bytes", NETSCAPE_READ, Xs(2100), 0, 2102, Xs(2100), 2102},
        {"9,000 bytes", NETSCAPE_READ, Xs(9000), 0, 8913, Xs(8913, ""), 8913},
        {"8,910 bytes and CR LF", NETSCAPE_READ, Xs(8910), 0, 8912, Xs(8910), 8912},
        {"1 MiB", EUDORA_MEASURE, Xs(1048580), 0, 1048577, "", 0},
        {"1 MiB", EUDORA_READ, Xs(1048580), 1048580, 1048577, Xs(1048577, ""), 1048577},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / operation " + std::to_string(c.operation));
        // Three bytes in front make the line start at offset 3, so a call that works from offset 0
        // is noticed. No spare is given because the rows for the end of data would otherwise run
        // on into zeros.
        OpenBytes open("---" + c.input, 0);
        CEntryReader& reader = open.Reader();
        reader.Seek(3);
        CMailLineReader lines;
        CEudoraMailboxReader eudora;
        CNetscapeMailboxReader netscape;
        // The vector starts out zeroed, which the check of the rest below depends on. A read with
        // a length gets one byte more than that length; the Netscape read gets the full size its
        // class asks for.
        std::vector<BYTE> buffer(c.operation == NETSCAPE_READ ? CNetscapeMailboxReader::kLineBufferSize
                                                              : c.length + 1);
        DWORD count = 0;
        switch (c.operation) {
        case MAIL_MEASURE: count = lines.MeasureLine(&reader); break;
        case MAIL_READ: count = lines.ReadLine(&reader, buffer.data(), c.length); break;
        case EUDORA_MEASURE: count = eudora.MeasureLine(&reader, nullptr); break;
        case EUDORA_READ: count = eudora.ReadLine(&reader, buffer.data(), c.length); break;
        case NETSCAPE_READ: count = netscape.ReadLine(&reader, buffer.data()); break;
        }
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(reader.GetPosition(), 3 + c.after);
        // Has to stop the test on failure, because the next line reads that many bytes from the
        // buffer.
        ASSERT_LE(c.stored.size(), buffer.size());
        EXPECT_EQ(std::string((const char*)buffer.data(), c.stored.size()), c.stored);
        // Finds bytes written behind the expected text, such as a fourth byte in the rows with the
        // shorter length, where 4 bytes are consumed and 3 stored.
        for (size_t i = c.stored.size(); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0) << "byte " << i;
    }
}

TEST(MailboxReaders, HeaderBlockKeepsWholeLinesBelowTheSize)
{
    const std::string nul("\0", 1);
    // With size 9 the first two lines make 8 bytes and are kept; the empty line would make 10 and
    // is left out. The empty line does not end the block, as the row with every line shows. A line
    // of 2048 bytes gives null even though a good line came first, whereas one of 2047 is kept. A
    // first line that does not fit gives an empty text, not null.
    const struct {
        const char* what;
        std::string bytes;
        DWORD size;
        bool null;
        std::string text;
    } cases[] = {
        {"a first line of 12 bytes, size 10", "Subject: x\r\nmore\r\n", 10, false, ""},
        {"lines while they stay below the size", "ab\r\ncd\r\n\r\nbody\r\n", 9, false, "ab\r\ncd\r\n"},
        {"every line", "ab\r\ncd\r\n\r\nbody\r\n", 100, false, "ab\r\ncd\r\n\r\nbody\r\n"},
        {"an unterminated last line is left out", "ab\r\ncd", 100, false, "ab\r\n"},
        {"a line starting with a zero byte stops", "ab\r\n" + nul + "x\r\ncd\r\n", 100, false, "ab\r\n"},
        {"a line of 2,048 bytes", "ab\r\n" + Xs(2046) + "cd\r\n", 10000, true, ""},
        {"a line of 2,047 bytes", "ab\r\n" + Xs(2045), 10000, false, "ab\r\n" + Xs(2045)},
    };
    for (const auto& c : cases) {
        // The block starts at offset 3, behind the three extra bytes, and is read from the offset
        // passed in without a Seek before it.
        OpenBytes open("pre" + c.bytes, 0);
        COe4MailboxReader reader;
        char* text = reader.ReadHeaderBlock(&open.Reader(), 3, c.size);
        EXPECT_EQ(text == nullptr, c.null) << c.what;
        // A std::string must not be built from null; whether null was right has been checked
        // above.
        if (text) {
            EXPECT_EQ(std::string(text), c.text) << c.what;
        }
    }
}

TEST(MailboxReaders, MessageReadsKeepZerosBehindTheText)
{
    const std::string bytes = kEudoraMessage + kEudoraMessage;
    OpenBytes open(bytes, 0);
    CEudoraMailboxReader eudora;
    CNetscapeMailboxReader netscape;
    // The fourth row starts at 59 + 10 = 69 and asks for 59 bytes of 118, so 49 can be read. A
    // length of 0 still has to give a buffer, with zeros in it.
    const struct {
        ULONGLONG offset;
        DWORD length;
        size_t readable;
    } cases[] = {{0, (DWORD)kEudoraMessage.size(), kEudoraMessage.size()},
                 {kEudoraMessage.size(), (DWORD)kEudoraMessage.size(), kEudoraMessage.size()},
                 {5, 10, 10},
                 // Past the data: what is there, zeros behind.
                 {kEudoraMessage.size() + 10, (DWORD)kEudoraMessage.size(), kEudoraMessage.size() - 10},
                 {0, 0, 0}};
    for (const auto& c : cases) {
        const char* a = eudora.ReadMessage(&open.Reader(), c.offset, c.length);
        const BYTE* b = netscape.ReadMessage(&open.Reader(), c.offset, c.length);
        ASSERT_TRUE(a && b);
        // The returned pointer is the reader's own m_message, so the text must not be used after
        // FreeMessage.
        ASSERT_EQ(netscape.m_message, b);
        std::string want = bytes.substr((size_t)c.offset, c.readable);
        // Compared with an explicit length, so the check does not depend on where the first zero
        // stands.
        EXPECT_EQ(std::string(a, c.readable), want);
        EXPECT_EQ(std::string((const char*)b, c.readable), want);
        // Every byte behind the text up to length + 512 is zero.
        for (size_t i = c.readable; i < c.length + CMailLineReader::kMessageSlack; ++i)
            ASSERT_TRUE(a[i] == 0 && b[i] == 0) << i;
    }
    // Frees the text of the last read; the member has to be null afterwards, not left pointing at
    // it.
    netscape.FreeMessage();
    EXPECT_EQ(netscape.m_message, nullptr);
}

TEST(MailboxReaders, NetscapeMessageLengths)
{
    const std::string nul("\0", 1);
    const std::string longLine(8913, 'q');
    // 2 + 53 + 200 * 60 = 12055 bytes: more than the line limit in all, but each line is short, so
    // the message must come out whole.
    std::string longMessage = "\r\n" + kNetscapeMessage;
    for (int i = 0; i < 200; ++i)
        longMessage += Xs(58);
    // Each list ends where the mailbox ends. For an unterminated last line the x is not counted,
    // leaving the 12 bytes of the separator line. When zeros follow the unfinished line its 3
    // bytes do count, giving 12 + 3 = 15. The row with the lone CR gives 12 + 7 = 19, which the
    // line read's own count would miss by one.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<DWORD> lengths; // message after message
    } cases[] = {
        {"three messages", kNetscapeMessage + kNetscapeMessage + kNetscapeMessage,
         {(DWORD)kNetscapeMessage.size(), (DWORD)kNetscapeMessage.size(), (DWORD)kNetscapeMessage.size()}},
        // A first line before the separator belongs to the first message,
        // however long the message behind it is.
        {"a first line before the separator", "junk line\r\n" + kNetscapeMessage + kNetscapeMessage,
         {(DWORD)kNetscapeMessage.size() + 11, (DWORD)kNetscapeMessage.size()}},
        {"a long message behind a first line", longMessage, {(DWORD)longMessage.size()}},
        {"no separator in the first two lines", "a\r\nb\r\n" + kNetscapeMessage, {}},
        {"a line above 8,912 bytes", kNetscapeMessage + "From - Tue\r\n" + longLine + "\r\n",
         {(DWORD)kNetscapeMessage.size()}},
        {"a separator line above 8,912 bytes", "From - " + longLine + "\r\n", {}},
        {"an unterminated last line", kNetscapeMessage + "From - Tue\r\nx", {(DWORD)kNetscapeMessage.size(), 12}},
        // The byte the line read drops behind a lone CR still belongs to the message.
        {"a lone CR inside a line", "From - Mon\r\nb\rody\r\n" + kNetscapeMessage,
         {19, (DWORD)kNetscapeMessage.size()}},
        // A zero byte ends the message before it, and the mailbox.
        {"a zero byte inside a line", "From - Mon\r\nSub" + nul + "ject: a\r\n" + kNetscapeMessage, {15}},
        {"zeros behind an unterminated line", "From - Mon\r\nSub" + std::string(600, '\0'), {15}},
    };
    for (const auto& c : cases) {
        OpenBytes open(c.bytes, 0);
        CEntryReader& reader = open.Reader();
        CNetscapeMailboxReader netscape;
        ULONGLONG at = 0, sum = 0;
        for (DWORD expected : c.lengths) {
            // The call puts the position back, so the caller has to seek to each message itself;
            // without this Seek the first length would come again.
            reader.Seek(at);
            EXPECT_EQ(netscape.NextMessageLength(&reader), expected) << c.what << " at " << at;
            EXPECT_EQ(reader.GetPosition(), at) << "the position is restored";
            at += expected;
            sum += expected;
        }
        reader.Seek(at);
        // A length of 0 is the end mark for a caller's loop, so it must come at the end of the
        // data as well as in front of text that is no message.
        EXPECT_EQ(netscape.NextMessageLength(&reader), 0u) << c.what << " after the last";
        int status = 0;
        // The reader stands behind the last message at this point, and the result must still be
        // the sum of all lengths, so the measure does not count from the current position.
        EXPECT_EQ(netscape.MeasureMailbox(&reader, &status), sum) << c.what;
        EXPECT_EQ(status, 1);
    }

    // The stop flag ends a measure at once.
    OpenBytes open(kNetscapeMessage + kNetscapeMessage, 0);
    CNetscapeMailboxReader netscape;
    // Set before the call, the flag leaves nothing measured. The test clears it by hand before the
    // same reader is used again and gives 106.
    netscape.m_stop = 1;
    int status = 0;
    EXPECT_EQ(netscape.MeasureMailbox(&open.Reader(), &status), 0u);
    netscape.m_stop = 0;
    EXPECT_EQ(netscape.MeasureMailbox(&open.Reader(), &status), 2 * kNetscapeMessage.size());
}

TEST(MailboxReaders, EudoraMessageLengthsLeaveTheReaderAtTheNextSeparator)
{
    const std::string nul("\0", 1);
    const std::string shifted = "\n" + kEudoraMessage;
    // Leading bytes are counted in each message, so the shifted ones have 60 bytes. A zero byte at
    // the start of a line ends the mailbox, but one inside a line is counted like any other: 18 +
    // 13 + 2 + 6 = 39. The Netscape reader stops at such a byte.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<DWORD> lengths;
    } cases[] = {
        {"three messages", kEudoraMessage + kEudoraMessage + kEudoraMessage,
         {(DWORD)kEudoraMessage.size(), (DWORD)kEudoraMessage.size(), (DWORD)kEudoraMessage.size()}},
        {"a byte before the separator", shifted + shifted, {(DWORD)shifted.size(), (DWORD)shifted.size()}},
        {"no separator first", "Subject: x\r\n" + kEudoraMessage, {}},
        {"a zero byte starts a line", kEudoraMessage + nul + "x\r\n", {(DWORD)kEudoraMessage.size()}},
        {"a zero byte inside a line", "From ???@??? Mon\r\nSub" + nul + "ject: a\r\n\r\nbody\r\n" + kEudoraMessage,
         {39, (DWORD)kEudoraMessage.size()}},
        {"a separator of four question marks", "From ????@???? Mon\r\nx\r\n", {}},
    };
    for (const auto& c : cases) {
        OpenBytes open(c.bytes, 0);
        CEntryReader& reader = open.Reader();
        CEudoraMailboxReader eudora;
        ULONGLONG at = 0;
        for (DWORD expected : c.lengths) {
            // There is no Seek in this loop: unlike the Netscape call, this one moves the reader
            // on by the length it returns, and the next call depends on that.
            EXPECT_EQ(eudora.NextMessageLength(&reader, nullptr), expected) << c.what << " at " << at;
            at += expected;
            EXPECT_EQ(reader.GetPosition(), at) << c.what;
        }
        EXPECT_EQ(eudora.NextMessageLength(&reader, nullptr), 0u) << c.what;
        // A call that finds no message must leave the position where it was, even though it had to
        // read to find out.
        EXPECT_EQ(reader.GetPosition(), at) << c.what;
    }
}

TEST(MailboxReaders, EudoraMeasureStopsOnCancel)
{
    OpenBytes open(kEudoraMessage + kEudoraMessage);
    CEudoraMailboxReader eudora;
    // The pump is given the address of this variable, so changing it later changes what the same
    // pump reports.
    int32_t cancel = 1;
    CCancelPump pump(nullptr, &cancel);
    int status = 0;
    bool finished = false;
    try {
        eudora.MeasureMailbox(&open.Reader(), &status, &pump);
    } catch (CFinishException* e) {
        // The exception is thrown as a pointer, so whoever catches it has to release it with
        // Delete.
        e->Delete();
        finished = true;
    }
    EXPECT_TRUE(finished);
    // Neither the pump nor the mailbox reader stays cancelled: with the variable cleared the same
    // objects measure all 118 bytes.
    cancel = 0;
    EXPECT_EQ(eudora.MeasureMailbox(&open.Reader(), &status, &pump), 2 * kEudoraMessage.size());
}

TEST(MailboxReaders, Oe4HeadersAndMarkers)
{
    std::string one = "Subject: one\r\n\r\nfirst\r\n", two = "Subject: two\r\n\r\nsecond\r\n";
    std::string bytes = Oe4Mailbox(2, {one, two});
    OpenBytes open(bytes, 0);
    CEntryReader& reader = open.Reader();
    COe4MailboxReader oe4;
    EXPECT_EQ(oe4.ReadFileHeader(&reader), 1);
    // The header read leaves the reader at 84, where the first message header starts.
    EXPECT_EQ(reader.GetPosition(), COe4MailboxReader::kFileHeaderSize);
    EXPECT_EQ(std::string((const char*)oe4.m_fileHeader, 4), "JMF6");

    // The distance to the next marker, and to the end of the data after the last.
    const ULONGLONG second = 84 + 16 + one.size();
    reader.Seek(84 + 16);
    // The search starts at a text, at offset 100, and returns the 23 bytes up to the marker,
    // leaving the reader on the marker and not behind it.
    EXPECT_EQ(oe4.MeasureToNextMarker(&reader, bytes.size()), one.size());
    EXPECT_EQ(reader.GetPosition(), second);
    reader.Seek(second + 16);
    // No marker follows the second text, so the limit of 163 ends it: 163 - 139 = 24.
    EXPECT_EQ(oe4.MeasureToNextMarker(&reader, bytes.size()), two.size());
    EXPECT_EQ(reader.GetPosition(), bytes.size());
    reader.Seek(second + 16);
    // The limit is an offset in the data, not a count: the search starts at 123 + 16 and ends at
    // 123 + 20.
    EXPECT_EQ(oe4.MeasureToNextMarker(&reader, second + 20), 4u) << "the limit ends the search";

    // The measure keeps the last message's header, its text length in the fourth word.
    reader.Seek(50);
    EXPECT_EQ(oe4.MeasureLength(&reader), bytes.size());
    EXPECT_EQ(reader.GetPosition(), 50u) << "the position stays";
    EXPECT_EQ(memcmp(oe4.m_messageHeader, "\x00\x7F\x00\x7F", 4), 0);
    // The fourth word starts at byte 12 of the kept header and holds 24, the length of the second
    // text.
    EXPECT_EQ(Le32(two.size()), std::string((const char*)oe4.m_messageHeader + 12, 4));

    // A header that cannot be read, or is another file's.
    OpenBytes shortOne("JMF6" + std::string(40, '\0'), 0);
    EXPECT_EQ(oe4.ReadFileHeader(&shortOne.Reader()), 0);
    OpenBytes other("JMF5" + std::string(100, '\0'), 0);
    EXPECT_EQ(oe4.ReadFileHeader(&other.Reader()), 0);

    // Markers beyond a damaged stretch are found; the text between belongs to
    // the message before.
    std::string damaged = bytes;
    // One changed byte, 7E for 7F, hides the second marker. The walk must still reach 163 instead
    // of ending at offset 123.
    damaged.replace(second, 4, "\x00\x7E\x00\x7F", 4);
    OpenBytes d(damaged, 0);
    EXPECT_EQ(oe4.MeasureLength(&d.Reader()), bytes.size());
}

// One message of a generated mailbox: where it starts in the file and how many bytes it takes, as
// the script recorded it.
struct LayoutRow {
    std::string name;
    ULONGLONG offset;
    DWORD length;
    std::string status;
};

// Reads lines of five fields separated by tabs and groups them by the first, the file name. The
// rows of a file keep their order, which the test below needs because it walks the messages from
// the front.
std::map<std::string, std::vector<LayoutRow>> ReadLayout(const std::string& path)
{
    std::map<std::string, std::vector<LayoutRow>> files;
    std::istringstream in(ReadHostFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file, name, offset, length, status;
        std::getline(fields, file, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, offset, '\t');
        std::getline(fields, length, '\t');
        std::getline(fields, status, '\t');
        // The conversions throw on a field without digits, so a blank line or a line of titles
        // fails the test instead of adding a row of zeros.
        files[file].push_back({name, std::stoull(offset), (DWORD)std::stoul(length), status});
    }
    return files;
}

// Mailboxes assembled by Python's mailbox module from the test messages.
TEST(MailboxReaders, MailboxesWrittenByPythonCutIntoTheirMessages)
{
    TempDir dir;
    const std::string scripts = std::string(CORVESSA_SOURCE_DIR) + "/mail/stores/";
    // The messages have to be there first, since the second script builds the mailboxes from them.
    // If Python or a script fails the test fails; it is not skipped.
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + scripts + "make-mail-messages.py' '" + dir.File("messages") +
                      "' >/dev/null 2>&1"),
              0);
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + scripts + "make-mailboxes.py' '" + dir.File("messages") + "' '" +
                      dir.File("boxes") + "' >/dev/null 2>&1"),
              0);
    auto layout = ReadLayout(dir.File("boxes/layout.tsv"));
    // Guards the loop below, which would check nothing with an empty layout.
    ASSERT_EQ(layout.size(), 2u);
    for (const auto& [file, messages] : layout) {
        SCOPED_TRACE(file);
        // The file name picks the reader; the other file is taken for a Eudora mailbox.
        const bool netscape = file == "netscape.mbox";
        const std::string bytes = ReadHostFile(dir.File("boxes/" + file));
        ASSERT_GE(messages.size(), 20u);
        OpenBytes open(bytes, 0);
        CEntryReader& reader = open.Reader();
        int status = 0;
        CEudoraMailboxReader eudora;
        CNetscapeMailboxReader mozilla;
        DWORD total = netscape ? mozilla.MeasureMailbox(&reader, &status)
                               : eudora.MeasureMailbox(&reader, &status, nullptr);
        // Every byte has to belong to some message, so the total is the file's size.
        EXPECT_EQ(total, bytes.size());
        reader.Seek(0);
        for (const LayoutRow& m : messages) {
            // Checks that the messages join without gaps: the reader stands where the last one
            // ended, which must be the recorded offset of this one.
            ASSERT_EQ(reader.GetPosition(), m.offset) << m.name;
            DWORD length = netscape ? mozilla.NextMessageLength(&reader) : eudora.NextMessageLength(&reader, nullptr);
            EXPECT_EQ(length, m.length) << m.name;
            const char* text = netscape ? (const char*)mozilla.ReadMessage(&reader, m.offset, length)
                                        : eudora.ReadMessage(&reader, m.offset, length);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text, length), bytes.substr((size_t)m.offset, m.length)) << m.name;
            // Holds when the first zero comes no later than the byte behind the text; strlen would
            // give more than length if the text ran on.
            EXPECT_EQ(strlen(text), strnlen(text, length)) << "terminated";
            // Needed for both kinds, because the Netscape length call puts the position back and
            // the message is read in between.
            reader.Seek(m.offset + length);
        }
        // Cut short inside the last message: the earlier messages remain.
        const LayoutRow& last = messages.back();
        // Half of the last message stays. How much of it is counted depends on where its lines
        // end, so the result is only held between that message's start and its full end.
        OpenBytes cut(bytes.substr(0, (size_t)last.offset + last.length / 2), 0);
        DWORD shorter = netscape ? mozilla.MeasureMailbox(&cut.Reader(), &status)
                                 : eudora.MeasureMailbox(&cut.Reader(), &status, nullptr);
        EXPECT_GE(shorter, last.offset);
        EXPECT_LT(shorter, last.offset + last.length);
    }
}

// Mailboxes written by mail programs, when the shared fixtures hold some:
// the mbox kinds give Python's message count, OE4 mailboxes their header's.
TEST(MailboxReaders, RealMailboxesWhenPresent)
{
    const std::string fixtures = SharedFixtureDir();
    const std::string folder = fixtures.empty() ? "" : fixtures + "/real/mail";
    // Each kind is entered with 0, so that one without a file can be named at the end.
    std::map<std::string, int> seen = {{"Eudora mailbox", 0}, {"Netscape or Thunderbird mailbox", 0},
                                       {"Outlook Express 4 mailbox", 0}};
    // A folder that is not there gives null, and the test goes straight to the skip below.
    if (DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string path = folder + "/" + entry->d_name;
            const std::string bytes = ReadHostFile(path);
            // Zeroed, and filled with at most 64 bytes, so the signature checks see zeros behind a
            // shorter file.
            BYTE head[64] = {};
            memcpy(head, bytes.data(), std::min(bytes.size(), sizeof head));
            OpenBytes open(bytes, 0);
            CEntryReader& reader = open.Reader();
            SCOPED_TRACE(path);
            // The size is checked too, because the count is later copied from offset 8 and the
            // markers are searched from 84 on.
            if (IsOe4MailboxSignature(head) && bytes.size() >= COe4MailboxReader::kFileHeaderSize) {
                ++seen["Outlook Express 4 mailbox"];
                COe4MailboxReader oe4;
                DWORD end = oe4.MeasureLength(&reader);
                EXPECT_GT(end, COe4MailboxReader::kFileHeaderSize);
                DWORD announced = 0;
                memcpy(&announced, bytes.data() + 8, 4);
                DWORD markers = 0;
                // Tries every offset, not just those where headers are due, and keeps the four
                // compared bytes within both the measured length and the file.
                for (size_t at = 84; at + 4 <= end && at + 4 <= bytes.size(); ++at)
                    markers += memcmp(bytes.data() + at, "\x00\x7F\x00\x7F", 4) == 0;
                // Not an exact match: the marker bytes may also occur inside a text, and a mailbox
                // can hold more messages than it announces.
                EXPECT_GE(markers, announced);
                continue;
            }
            // A start that both checks accept is counted and read as Eudora.
            const bool eudora = IsEudoraMailboxStart(head), netscape = IsNetscapeMailboxStart(head);
            if (!eudora && !netscape)
                continue;
            ++seen[eudora ? "Eudora mailbox" : "Netscape or Thunderbird mailbox"];
            CEudoraMailboxReader e;
            CNetscapeMailboxReader n;
            int count = 0;
            ULONGLONG sum = 0;
            // The comma runs the Seek before each length call, so both readers start at the sum of
            // the lengths so far, wherever the last call left the position. The loop ends at the
            // first length of 0.
            for (DWORD length; reader.Seek(sum), (length = eudora ? e.NextMessageLength(&reader, nullptr)
                                                              : n.NextMessageLength(&reader)) != 0;) {
                sum += length;
                ++count;
            }
            TempDir tmp;
            const std::string countFile = tmp.File("count");
            ASSERT_EQ(RunTool("/usr/bin/python3 -c 'import mailbox,sys; print(len(mailbox.mbox(sys.argv[1])))' '" +
                              path + "' > '" + countFile + "'"),
                      0);
            // stoi ignores the line end that Python's print puts behind the number.
            EXPECT_EQ(count, std::stoi(ReadHostFile(countFile)));
        }
        closedir(dir);
    }
    std::string missing;
    for (const auto& [kind, files] : seen)
        if (files == 0)
            missing += (missing.empty() ? "" : ", ") + kind;
    // One missing kind is enough to report the test as skipped, although the files found have been
    // checked by then; a failure among them still counts as a failure.
    if (!missing.empty())
        GTEST_SKIP() << "no real " << missing << " in ../shared/fixtures/real/mail/";
}
}
