// The first-bytes tests of the mail stores and address books, and what the
// store detections make of them.
#include "mail/stores/MailSignatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The bytes in a zero-filled buffer, as the callers read a file's start.
struct Buffer {
    explicit Buffer(const std::string& bytes)
    {
        memcpy(data, bytes.data(), std::min(bytes.size(), sizeof data));
    }
    BYTE data[64] = {};
};

struct Case {
    std::string bytes;
    int pst, dbx, oe4, alMail, eudora, netscape, book;
};

TEST(MailSignatures, EachTestKnowsOnlyItsOwnBytes)
{
    const Case cases[] = {
        {"!BDN\x01\x02", 1, 0, 0, 0, 0, 0, 0},
        {"!bdn", 0, 0, 0, 0, 0, 0, 0},
        {std::string("\xCF\xAD\x12\xFE", 4), 0, 1, 0, 0, 0, 0, 0},
        {"JMF6\0\0", 0, 0, 1, 0, 0, 0, 0},
        {"JMF9", 0, 0, 0, 0, 0, 0, 0},
        {"X-ALMail-Status: 1", 0, 0, 0, 1, 0, 0, 0},
        {"X-ALMail-Status 1", 0, 0, 0, 0, 0, 0, 0},
        {"From ???@??? Mon Jan 01", 0, 0, 0, 0, 1, 0, 0},
        {"\nFrom ???@??? Mon Jan 01", 0, 0, 0, 0, 1, 0, 0},
        // CR LF puts the separator at offset 2: no Eudora start.
        {"\r\nFrom ???@??? Mon", 0, 0, 0, 0, 0, 0, 0},
        {"From - Mon Jan 01", 0, 0, 0, 0, 0, 1, 0},
        {"\r\nFrom - Mon Jan 01", 0, 0, 0, 0, 0, 1, 0},
        // Four question marks each side: Netscape at offset 0 only.
        {"From ????@???? Mon", 0, 0, 0, 0, 0, 1, 0},
        {"xFrom ????@???? Mon", 0, 0, 0, 0, 0, 0, 0},
        {"from - Mon", 0, 0, 0, 0, 0, 0, 0},
        // The mbox separator with any sender and an asctime date.
        {"From a@b Mon", 0, 0, 0, 0, 0, 1, 0},
        {"From MAILER-DAEMON Mon Dec 28 15:47:49 2026", 0, 0, 0, 0, 0, 1, 0},
        {"\nFrom MAILER-DAEMON Tue Dec 29", 0, 0, 0, 0, 0, 1, 0},
        {"From user@example.com  Sat Jan  3 01:05:34 2004", 0, 0, 0, 0, 0, 1, 0},
        {"From a b Mon", 0, 0, 0, 0, 0, 0, 0},
        {"From  Mon", 0, 0, 0, 0, 0, 0, 0},
        {"From someone Xyz", 0, 0, 0, 0, 0, 0, 0},
        {"From: a@b Mon", 0, 0, 0, 0, 0, 0, 0},
        {std::string("\x9C\xCB\xCB\x8D\x13\x75\xD2\x01", 8), 0, 0, 0, 0, 0, 0, 6},
        {std::string("\x9C\xCB\xCB\x8D\x13\x75\x00", 7), 0, 0, 0, 0, 0, 0, 0},
        {std::string("\x00\x0F\x42\x49\x00", 5), 0, 0, 0, 0, 0, 0, 8},
        {"", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Buffer b(c.bytes);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(IsPstSignature(b.data), c.pst);
        EXPECT_EQ(IsDbxSignature(b.data), c.dbx);
        EXPECT_EQ(IsOe4MailboxSignature(b.data), c.oe4);
        EXPECT_EQ(HasAlMailSignature(b.data), c.alMail);
        EXPECT_EQ(IsEudoraMailboxStart(b.data), c.eudora);
        EXPECT_EQ(IsNetscapeMailboxStart(b.data), c.netscape);
        EXPECT_EQ(DetectAddressBookKind(b.data), c.book);
        EXPECT_EQ(IsAddressBookKind8Header(b.data), c.book == 8 ? 1 : 0);
    }
}

TEST(MailSignatures, SeparatorLineReadsNothingPastTheLine)
{
    const struct {
        std::string line;
        int separator;
    } cases[] = {
        {"From - Mon\r\n", 1},
        {"From - ", 1},
        {"From -", 0},
        {" From ????@???? x\r\n", 1},
        {" From ????@????", 0}, // one byte short of the separator
        {"From ????@???? x\r\n", 0},
        {"From MAILER-DAEMON Mon Dec 28 15:47:49 2026\n", 1},
        {"From MAILER-DAEMON Mo", 0}, // the day name cut by the line's end
        {"\r\n", 0},
    };
    for (const auto& c : cases) {
        std::string padded = c.line + std::string(32, 'x');
        EXPECT_EQ(IsNetscapeSeparatorLine((const BYTE*)padded.data(), c.line.size()), c.separator) << c.line;
    }
}

TEST(MailSignatures, AliasRecordStart)
{
    const struct {
        std::string bytes;
        int alias;
    } cases[] = {
        {"alias\x14" "name", 1},
        {"alias\x15" "name", 0},
        {"alias name", 0},
        {"Alias\x14", 0},
        {"\x14" "alias\x14", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        Buffer b(c.bytes);
        EXPECT_EQ(IsAliasRecordStart(b.data), c.alias) << c.bytes;
        EXPECT_EQ(IsPstSignature(b.data) + IsEudoraMailboxStart(b.data) + DetectAddressBookKind(b.data), 0);
    }
}
}
