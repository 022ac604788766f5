// Header parsing of found messages: dates, senders, subjects, attachment
// tables, and messages written by Python's email package.
#include "mail/stores/MailMessageParser.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CMailMessageRecord> Parse(const std::string& message, int* result, int storeType = 0)
{
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    // Exactly the message's bytes, so a read past them is caught.
    std::vector<char> bytes(message.begin(), message.end());
    *result = ParseMessageIntoRecord(storeType, bytes.data(), (int)bytes.size(), record.get());
    return record;
}

TEST(MailMessageParser, DateForms)
{
    struct Case {
        const char* text;
        const char* expected; // "" when out stays as it was
    };
    const Case cases[] = {
        {" Mon, 1 Oct 2001 09:05:00 +0900", "2001-10-01 09:05:00"},
        {" Mon Oct 1 09:05:00 2001", "2001-10-01 09:05:00"},
        {" Mon Oct 01 09:05:00 GMT 2001", "2001-10-01 09:05:00"},
        {" Fri, 5 Oct 01 09:05:00 +0900", "2001-10-05 09:05:00"},
        {" Mon, 5 Oct 98 09:05:00 +0900", "1998-10-05 09:05:00"},
        {" Mon, 5 Oct 15 09:05:00 +0900", "1915-10-05 09:05:00"},
        {" Mon, 5 Xyz 2003 09:05:00 +0900", "2003-01-05 09:05:00"},
        {" Mon, xx Oct yyyy 09:05:00", ""},
        {" Mon, 5 Oct 2003", "2003-10-05 "},
        {"Mon Oct xx 09:05:00 2001", ""},
        {"Mon Oct 1 09:05:00 20x1", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[kMailDateSize] = {};
        ParseMailDate(c.text, out);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
}

TEST(MailMessageParser, UnquoteRules)
{
    EXPECT_EQ(Unquote("\"Taro\""), " Taro");
    EXPECT_EQ(Unquote("\"Taro\" "), " Taro");
    EXPECT_EQ(Unquote("Taro"), "Taro");
    EXPECT_EQ(Unquote("\""), " ");
    EXPECT_EQ(Unquote(""), "");
}

TEST(MailMessageParser, SendersRecipientsAndSubjects)
{
    struct Case {
        std::string message;
        int result;
        const char *from, *to, *subject;
    };
    const std::string jisName = "=?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEJCQE86GyhC?=";
    const Case cases[] = {
        {"From: <a@example.com>\r\nTo: Bob <b@example.com>\r\n\r\nbody", 1, "a@example.com", "Bob ", ""},
        // An angle bracket within the first three characters: the brackets go.
        {"From: B <b@example.com>\n", 1, "B b@example.com", "", ""},
        {"From: \"Taro Y\" <t@example.com>\nSubject: Hi\n", 1, "Taro Y", "", "Hi"},
        {"From: " + jisName + " <t@example.jp>\n", 1, "\x8e\x52\x93\x63 \x91\xbe\x98\x59 ", "", ""},
        {"Subject: no sender\n\nFrom: late@example.com\n", 0, "", "", ""},
        {"From: >quoted@example.com\n", 0, "", "", ""},
        {"From: /path\nTo: x@y\n", 0, "", "", ""},
        {"From: a@b\nTo: /path\nSubject: s\n", 1, "a@b", "", "s"},
        {"From: a@b\nTo: >x\n", 0, "", "", ""},
        {"From: a@b\nSub-Id: 1\nSubject:  two \n", 1, "a@b", "", "two "},
        {"From: a@b\nSubject: first\nSubject: second\n", 1, "a@b", "", "second"},
        {"From: a@", 1, "a@", "", ""},
        {"From:", 0, "", "", ""},
        {"From: a\n", 1, "a", "", ""},
        // A sender line was found, though nothing is left of it.
        {"From: \"", 1, "", "", ""},
    };
    for (const Case& c : cases) {
        int result = -1;
        auto record = Parse(c.message, &result);
        EXPECT_EQ(result, c.result) << c.message;
        if (result == 1) {
            EXPECT_STREQ(record->from, c.from) << c.message;
            EXPECT_STREQ(record->to, c.to) << c.message;
            EXPECT_STREQ(record->subject, c.subject) << c.message;
        }
    }
}

TEST(MailMessageParser, LongValuesAreCutAndTerminated)
{
    int result = 0;
    auto record = Parse("From: " + std::string(400, 'f') + "\nSubject: " + std::string(300, 's') + "\n", &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(strlen(record->from), 255u);
    EXPECT_EQ(strlen(record->subject), 255u);
    EXPECT_EQ(record->to[0], '\0');
}

TEST(MailMessageParser, EudoraDateComesFromTheDateFieldElseTheSeparatorLine)
{
    const std::string message = "From ???@??? Tue Mar 12 17:45:09 2024\r\nFrom: a@b\r\n"
                                "Date: Mon, 1 Oct 2001 09:05:00 +0900\r\n\r\nbody\r\n";
    int result = 0;
    EXPECT_STREQ(Parse(message, &result, 2)->date, "2001-10-01 09:05:00");
    EXPECT_STREQ(Parse(message, &result, 1)->date, "2001-10-01 09:05:00");
    const std::string undated = "From ???@??? Tue Mar 12 17:45:09 2024\r\nFrom: a@b\r\n\r\nbody\r\n";
    EXPECT_STREQ(Parse(undated, &result, 2)->date, "2024-03-12 17:45:09");
    EXPECT_STREQ(Parse(undated, &result, 1)->date, "");
}

TEST(MailMessageParser, AttachmentsOnlyWhenAnnounced)
{
    const std::string parts = "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
                              "--b\r\nContent-Type: %s; name=\"a.bin\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "Content-Disposition: inline; filename=\"a.bin\"\r\n\r\nAAAA\r\n--b--\r\n";
    auto message = [&](const char* type) {
        std::string body = parts;
        body.replace(body.find("%s"), 2, type);
        return "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" + body;
    };
    int result = 0;
    auto image = Parse(message("image/png"), &result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(image->attachmentCount, 1);
    EXPECT_STREQ(image->attachments[0].name, "a.bin");
    EXPECT_GT(image->attachments[0].length, 0u);
    auto text = Parse(message("text/x-other"), &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(text->attachmentCount, 0);
}

TEST(MailMessageParser, RecordStoresAndLoadsByteForByte)
{
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    strcpy(record->from, "from");
    strcpy(record->date, "2001-10-01 09:05:00");
    record->size = 0x01020304;
    record->offset = 0xA0B0C0D0;
    record->flags = kMailFlagDeleted;
    record->attachmentCount = 2;
    strcpy(record->attachments[1].name, "b.txt");
    record->attachments[1].encoding = 5;
    std::vector<BYTE> bytes(CMailMessageRecord::kStoredSize);
    record->Store(bytes.data());
    EXPECT_EQ(memcmp(bytes.data(), "from", 5), 0);
    EXPECT_EQ(bytes[832], 0x04);
    EXPECT_EQ(bytes[839], 0xA0);
    EXPECT_EQ(bytes[840], 1);
    EXPECT_EQ(bytes[844], 2);
    EXPECT_EQ(memcmp(&bytes[848 + 1164], "b.txt", 6), 0);
    EXPECT_EQ(bytes[848 + 1164 + 1160], 5);

    auto loaded = std::make_unique<CMailMessageRecord>();
    loaded->Load(bytes.data());
    EXPECT_EQ(memcmp(loaded.get(), record.get(), sizeof *record), 0);

    // Unterminated texts and a wild count from a damaged results file.
    std::fill(bytes.begin(), bytes.end(), BYTE('x'));
    loaded->Load(bytes.data());
    EXPECT_EQ(strlen(loaded->from), 255u);
    EXPECT_EQ(strlen(loaded->attachments[31].name), 1151u);
    EXPECT_EQ(loaded->attachmentCount, 32);
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return out;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, sep))
        fields.push_back(field);
    if (!text.empty() && text.back() == sep)
        fields.emplace_back();
    return fields;
}

TEST(MailMessageParser, MessagesWrittenByPythonsEmailPackage)
{
    TempDir dir;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                      "/mail/stores/make-mail-messages.py' '" + dir.Path() + "' >/dev/null 2>&1"),
              0);
    std::istringstream expect(ReadHostFile(dir.File("expect.tsv")));
    std::string line;
    int checked = 0;
    while (std::getline(expect, line)) {
        std::vector<std::string> f = Split(line, '\t');
        ASSERT_EQ(f.size(), 6u) << line;
        const std::string& name = f[0];
        int result = 0;
        auto record = Parse(ReadHostFile(dir.File(name + ".eml")), &result);
        ASSERT_EQ(result, 1) << name;
        // Python keeps the trailing blank off a display name; the record has it.
        std::string from = record->from;
        while (!from.empty() && from.back() == ' ')
            from.pop_back();
        std::string to = record->to;
        while (!to.empty() && to.back() == ' ')
            to.pop_back();
        EXPECT_EQ(from, FromHex(f[1])) << name;
        EXPECT_EQ(to, FromHex(f[2])) << name;
        EXPECT_EQ(std::string(record->subject), FromHex(f[3])) << name;
        EXPECT_EQ(std::string(record->date), f[4]) << name;
        if (!f[5].empty()) {
            std::vector<std::string> names = Split(f[5], '|');
            ASSERT_EQ(record->attachmentCount, (int)names.size()) << name;
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(std::string(record->attachments[i].name), FromHex(names[i])) << name;
        }
        ++checked;
    }
    EXPECT_GE(checked, 20);

    // Every cut of a message with attachments, and zeroed and flipped bytes:
    // whatever is read stays inside the message's bytes.
    const std::string attach = ReadHostFile(dir.File("attach.eml"));
    ASSERT_FALSE(attach.empty());
    for (size_t n = 0; n <= attach.size(); n += 7) {
        int result = -1;
        Parse(attach.substr(0, n), &result);
        EXPECT_EQ(result, n >= 7 ? 1 : 0) << n;
    }
    for (size_t at = 0; at < attach.size(); at += 97) {
        std::string damaged = attach;
        damaged[at] = '\0';
        damaged[(at * 7) % damaged.size()] ^= 0x40;
        int result = -1;
        Parse(damaged, &result);
        EXPECT_TRUE(result == 0 || result == 1);
    }
}

} // namespace
