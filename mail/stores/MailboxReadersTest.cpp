// The mailbox measures and the store detections over data in memory, opened
// as the carving scan opens a find.
#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/stores/DbxFileLength.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/Oe4MailboxReader.h"
#include "mail/stores/WabDataLength.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace filetypetest;

namespace {
// bytes at sector 0 of a zero-filled medium, open on a reader.
class OpenBytes {
public:
    explicit OpenBytes(const std::string& bytes, ULONGLONG spare = 65536) : m_medium((bytes.size() + spare) / 512 + 2)
    {
        m_medium.Put(0, bytes);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size() + spare, -1, 0);
    }
    CEntryReader& Reader() { return m_reader; }
    bool Opened() const { return m_opened; }
    MemoryMedium& Medium() { return m_medium; }

private:
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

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

const std::string kEudoraMessage = "From ???@??? Mon Jan 01 10:00:00 2024\r\nSubject: a\r\n\r\nbody\r\n";
const std::string kNetscapeMessage = "From - Mon Jan 01 10:00:00 2024\r\nSubject: a\r\n\r\nbody\r\n";

TEST(MailboxMeasures, EudoraCountsConsecutiveMessages)
{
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
    const std::string longLine(8913, 'q');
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

std::string Le32(DWORD v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

// A mailbox written from the public description: 84-byte header, then a
// 16-byte marked header and the text per message. Project-written bytes.
std::string Oe4Mailbox(int announced, const std::vector<std::string>& texts, DWORD dataEnd = 0)
{
    std::string body;
    for (size_t i = 0; i < texts.size(); ++i)
        body += std::string("\x00\x7F\x00\x7F", 4) + Le32((DWORD)i) + Le32((DWORD)texts[i].size() + 16) +
                Le32((DWORD)texts[i].size()) + texts[i];
    std::string header = "JMF6" + Le32(0x10003) + Le32((DWORD)announced) + Le32(0) +
                         Le32(dataEnd ? dataEnd : (DWORD)(84 + body.size()));
    header.resize(84, '\0');
    return header + body;
}

TEST(MailboxMeasures, Oe4WalksTheMarkersToTheDataEnd)
{
    std::string one = "Subject: one\r\n\r\nfirst\r\n", two = "Subject: two\r\n\r\nsecond\r\n";
    std::string three = "Subject: three\r\n\r\nthird\r\n";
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
        OpenBytes open(c.bytes);
        COe4MailboxReader reader;
        EXPECT_EQ(reader.MeasureLength(&open.Reader()), c.length) << c.what;
    }
}

TEST(MailboxMeasures, Oe4DataEndPastTheMediumStopsAtWhatCanBeRead)
{
    std::string one = "Subject: one\r\n\r\nfirst\r\n";
    std::string bytes = Oe4Mailbox(5, {one}, 0xFFFFFFF0u);
    OpenBytes open(bytes, 512);
    COe4MailboxReader reader;
    DWORD length = reader.MeasureLength(&open.Reader());
    EXPECT_GE(length, bytes.size());
    EXPECT_LE(length, open.Medium().volume.m_data.size());
}

TEST(MailboxMeasures, DbxLengthIsTheHeaderValueWithinItsBound)
{
    const struct {
        DWORD value;
        DWORD length;
        int complete;
    } cases[] = {{123456, 123456, 1}, {0, 0, 1}, {0xFFFFFF, 0xFFFFFF, 1}, {0x1000000, 0, 0}, {0xFFFFFFFF, 0, 0}};
    for (const auto& c : cases) {
        std::string bytes = std::string("\xCF\xAD\x12\xFE", 4) + std::string(120, '\0') + Le32(c.value);
        OpenBytes open(bytes);
        int complete = -1;
        EXPECT_EQ(ReadDbxFileLength(&open.Reader(), &complete), c.length) << c.value;
        EXPECT_EQ(complete, c.complete) << c.value;
    }
    int complete = -1;
    EXPECT_EQ(GetWabDataLength(nullptr, &complete), 0u);
    EXPECT_EQ(complete, 0);
}

TEST(MailStoreDetection, KindsFromTheFirstBytes)
{
    const std::string bmf = "Subject: x\r\n\r\nbody\r\n.\r\n";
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
    RegisterMailStoreTests();
    for (const auto& c : cases) {
        OpenBytes open(c.bytes, 512);
        int kind = -7;
        EXPECT_EQ(DetectMailFileKind(open.Reader(), kind), c.fileKind ? 1 : 0) << c.what;
        EXPECT_EQ(kind, c.fileKind ? c.fileKind : -7) << c.what;
        EXPECT_EQ(DetectMailStoreType(&open.Reader(), 0), c.storeType) << c.what;
    }
    UnregisterMailStoreTests();
    OpenBytes pst("!BDN");
    for (int input : {7, 8, 9})
        EXPECT_EQ(DetectMailStoreType(&pst.Reader(), input), MAIL_STORE_AL_MAIL_FOLDER);
    EXPECT_EQ(DetectMailStoreType(nullptr, 0), MAIL_STORE_UNKNOWN);
}
}
