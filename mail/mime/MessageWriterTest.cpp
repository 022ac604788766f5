// The message writer: the exact ".eml" layout, recipients, wrapping and the
// date text, then rebuilt messages read back by Python's email package and
// munpack.
#include "mail/mime/MessageWriter.h"

#include "core/CancelPump.h"
#include "core/ProgressTarget.h"
#include "mail/mime/Base64Codec.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/CodePage.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string B = "QM_MAIL_PaRt_BoUnDaRy_05151998";

class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

std::string Whole(CMailMessageWriter& writer)
{
    writer.Prepare();
    return std::string(writer.m_header.Str()) + writer.m_body.Str();
}

std::string Sjis(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

TEST(MessageWriter, LayoutOfTextAndAttachments)
{
    ZoneScope zone("Asia/Tokyo");
    CMimeMessageWriter w;
    w.m_from = "Taro Yamada";
    w.AddRecipients("Hanako <hanako@example.jp>; Jiro <jiro@example.jp>");
    w.m_subject = "Report";
    w.m_dateFlag = 1;
    w.m_dateTime = {2004, 1, 1, 5, 9, 3, 7, 0};
    w.m_receivedFlag = 1;
    w.m_receivedTime = {2004, 1, 1, 5, 9, 4, 0, 0};
    w.m_body = "  Hello.\r\n";
    std::string a = "abc";
    std::string c = "012345678901234567890123456789012345678901234567890123456"; // 57 bytes: one full line
    w.AddPart(" a.txt ", (const BYTE*)a.data(), (DWORD)a.size(), MAIL_PART_ATTACHMENT, "", 4, 1);
    w.AddPart("C:\\dir\\b", (const BYTE*)c.data(), (DWORD)c.size(), MAIL_PART_ATTACHMENT, "", 4, 1);
    std::string expected = "From: Taro Yamada :;\r\n"
                           "To: Hanako <hanako@example.jp>, Jiro <jiro@example.jp>\r\n"
                           "Received: ; Mon, 5 Jan 2004 09:04:00 +0900\r\n"
                           "Date: Mon, 5 Jan 2004 09:03:07 +0900\r\n"
                           "Subject: Report\r\n"
                           "X-Mailer: QM Mail\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=" +
                           B +
                           "\r\n"
                           "\r\n"
                           "This is a multi-part message in MIME format.\r\n"
                           "\r\n"
                           "--" +
                           B +
                           "\r\n"
                           "Content-Type: text/plain\r\n"
                           "Content-Transfer-Encoding: 7Bit\r\n"
                           "\r\n"
                           "Hello.\r\n"
                           "--" +
                           B +
                           "\r\n"
                           "Content-Type: application/octet-stream; file=a.txt\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=a.txt\r\n"
                           "\r\n"
                           "YWJj\r\n"
                           "--" +
                           B +
                           "\r\n"
                           "Content-Type: application/octet-stream; file=b\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=b\r\n"
                           "\r\n"
                           "MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTIzNDU2\r\n"
                           "\r\n"
                           "--" +
                           B + "--\r\n";
    EXPECT_EQ(Whole(w), expected);
}

TEST(MessageWriter, MessagesWithoutPartsFlagsOrText)
{
    struct Case {
        const char* body;
        int flags;
        std::string bodyPart;
    } cases[] = {
        // Neither text nor attachments: one empty text part.
        {"", 0,
         "This is a multi-part message in MIME format.\r\n\r\n--" + B +
             "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7Bit\r\n\r\n--" + B + "--\r\n"},
        // Blanks and line ends only: queued, written empty.
        {" \r\n \t", 0,
         "This is a multi-part message in MIME format.\r\n\r\n--" + B +
             "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7Bit\r\n\r\n--" + B + "--\r\n"},
        {"x", 0,
         "This is a multi-part message in MIME format.\r\n\r\n--" + B +
             "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7Bit\r\n\r\nx\r\n--" + B + "--\r\n"},
    };
    for (const Case& c : cases) {
        CMimeMessageWriter w;
        w.m_body = c.body;
        w.Prepare();
        EXPECT_EQ(w.m_body.Str(), c.bodyPart) << c.body;
        // No Date or Received line without their flags.
        EXPECT_EQ(w.m_header.Str(), "From: \r\nTo: \r\nSubject: \r\nX-Mailer: QM Mail\r\nMIME-Version: 1.0\r\n"
                                    "Content-Type: multipart/mixed; boundary=" +
                                        B + "\r\n\r\n");
    }
    // A null name or data: the boundary line and nothing else.
    CMimeMessageWriter w;
    w.AddPart("n", nullptr, 3, MAIL_PART_ATTACHMENT, "", 4, 1);
    w.AddPart("e", (const BYTE*)"", 0, MAIL_PART_ATTACHMENT, "", 4, 1);
    w.Prepare();
    EXPECT_EQ(w.m_body.Str(), "This is a multi-part message in MIME format.\r\n\r\n--" + B + "\r\n--" + B +
                                  "\r\nContent-Type: application/octet-stream; file=e\r\n"
                                  "Content-Transfer-Encoding: base64\r\n"
                                  "Content-Disposition: attachment; filename=e\r\n\r\n--" +
                                  B + "--\r\n");
}

TEST(MessageWriter, RecipientTexts)
{
    struct Case {
        const char* text;
        int result;
        std::vector<std::pair<std::string, std::string>> recipients; // address, name
        std::string toLine;
    } cases[] = {
        {"Taro <t@x>; Jiro <j@x>", 1, {{"t@x", "Taro "}, {"j@x", " Jiro "}}, "To: Taro <t@x>, Jiro <j@x>"},
        {"", 1, {{"", ""}}, "To: "},
        {"a@x;", 1, {{"a@x", ""}, {"", ""}}, "To: a@x"},
        // Names without an address: groups without members.
        {"Taro Yamada; Jiro", 1, {{"Taro Yamada", ""}, {" Jiro", ""}}, "To: Taro Yamada :;, Jiro :;"},
        {"a>b<c", 0, {}, "To: "},
        {"ok <o@x>; bad <b@x", 0, {{"o@x", "ok "}}, "To: ok <o@x>"},
        {"n <a@x> tail", 1, {{"a@x", "n "}}, "To: n <a@x>"},
    };
    for (const Case& c : cases) {
        CMimeMessageWriter w;
        EXPECT_EQ(w.AddRecipients(c.text), c.result) << c.text;
        ASSERT_EQ(w.GetRecipientCount(), (int)c.recipients.size()) << c.text;
        for (size_t i = 0; i < c.recipients.size(); ++i) {
            CString address, name;
            ASSERT_EQ(w.GetRecipient((int)i, address, name), 1);
            EXPECT_EQ(address.Str(), c.recipients[i].first) << c.text;
            EXPECT_EQ(name.Str(), c.recipients[i].second) << c.text;
        }
        CString address, name;
        EXPECT_EQ(w.GetRecipient(-1, address, name), 0);
        EXPECT_EQ(w.GetRecipient((int)c.recipients.size(), address, name), 0);
        w.Prepare();
        EXPECT_EQ(w.m_header.Str().substr(w.m_header.Find("To: "), c.toLine.size() + 2), c.toLine + "\r\n")
            << c.text;
    }
}

TEST(MessageWriter, MailboxForms)
{
    struct Case {
        const char* name;
        const char* address;
        const char* mailbox;
    } cases[] = {
        {"Ana Souza", "ana@example.com", "Ana Souza <ana@example.com>"},
        {"", "ana@example.com", "ana@example.com"},
        // Quotes and brackets around a stored address go.
        {"Bruno", "'bruno@example.com'", "Bruno <bruno@example.com>"},
        {"Bruno", " <bruno@example.com> ", "Bruno <bruno@example.com>"},
        {"'Bruno Lima'", "bruno@example.com", "Bruno Lima <bruno@example.com>"},
        // A name that is an address stands for it; an Exchange name is none.
        {"carla@example.org", "/O=ORG/CN=CARLA", "carla@example.org"},
        {"Carla", "/O=ORG/CN=CARLA", "Carla :;"},
        {"", "/O=ORG/CN=CARLA", "/O=ORG/CN=CARLA :;"},
        {"", "", ""},
        // Specials are quoted, quotes and backslashes escaped.
        {"Lima, Bruno", "b@x.com", "\"Lima, Bruno\" <b@x.com>"},
        {"Dr. \"B\" \\ Lima", "b@x.com", "\"Dr. \\\"B\\\" \\\\ Lima\" <b@x.com>"},
        {"=?x?=", "b@x.com", "\"=?x?=\" <b@x.com>"},
        {"Evil\r\nBcc: v@x", "b@x.com", "\"EvilBcc: v@x\" <b@x.com>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMailbox(c.name, c.address).Str(), c.mailbox) << c.name << " " << c.address;
    // Names outside ASCII are encoded words, kept apart from what follows.
    EXPECT_EQ(FormatMailbox(Sjis("山田").c_str(), "a@x").Str(), "=?Shift_JIS?B?jlKTYw==?= <a@x>");
    EXPECT_EQ(FormatMailbox(Sjis("山田").c_str(), "").Str(), "=?Shift_JIS?B?jlKTYw==?= :;");
}

// Characters code page 932 lacks are written in UTF-8, in headers and text;
// other text keeps Shift_JIS.
TEST(MessageWriter, TextOutsideCodePage932IsUtf8)
{
    const std::string latin = Sjis("Matrícula ç é ã");
    EXPECT_TRUE(HasRunLocalCodes(latin.c_str()));
    EXPECT_FALSE(HasRunLocalCodes(Sjis("山田 ソ表").c_str()));
    EXPECT_EQ(EncodeHeaderValue(latin.c_str()).Str(), "=?UTF-8?B?TWF0csOtY3VsYSDDpyDDqSDDow==?=");
    // Long values split between characters.
    const std::string longer = Sjis("çççççççççççççççççççççççççççççççççççç");
    const std::string words = EncodeHeaderValue(longer.c_str()).Str();
    EXPECT_EQ(words, "=?UTF-8?B?w6fDp8Onw6fDp8Onw6fDp8Onw6fDp8Onw6fDp8Onw6fDp8Onw6fDp8On?= "
                     "=?UTF-8?B?w6fDp8Onw6fDp8Onw6fDp8Onw6fDp8Onw6fDp8On?=");
    CMimeMessageWriter w;
    w.m_body = latin.c_str();
    w.AddPart(Sjis("<p>é</p>").c_str(), nullptr, 0, MAIL_PART_HTML, "", 0, 0);
    w.AddPart(Sjis("relatório.txt").c_str(), (const BYTE*)"x", 1, MAIL_PART_ATTACHMENT, "", 4, 1);
    const std::string all = Whole(w);
    EXPECT_NE(all.find("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                       "Matr\xC3\xAD" "cula \xC3\xA7 \xC3\xA9 \xC3\xA3\r\n--"),
              std::string::npos)
        << all;
    // The HTML part comes after the text and before the attachments.
    const size_t html = all.find("Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                                 "<p>\xC3\xA9</p>\r\n");
    const size_t file = all.find("filename=\"=?UTF-8?B?cmVsYXTDs3Jpby50eHQ=?=\"");
    EXPECT_NE(html, std::string::npos) << all;
    EXPECT_NE(file, std::string::npos) << all;
    EXPECT_LT(all.find("text/plain"), html);
    EXPECT_LT(html, file);
}

TEST(MessageWriter, WrappingAtTheLastBlank)
{
    struct Case {
        int width;
        const char* text;
        const char* wrapped;
    } cases[] = {
        {10, "aaaa bbbb cccc dddd", "aaaa bbbb\r\ncccc dddd"},
        {10, "short", "short"},
        // White space around the split goes; line ends restart the column.
        {10, "aaaa  \t bbbbbbb cc", "aaaa\r\nbbbbbbb cc"},
        {10, "aaaa\r\nbbbb cccc dd", "aaaa\r\nbbbb cccc\r\ndd"},
        // No blank at all: one CR LF before the whole text, never broken.
        {4, "abcdefghij", "\r\nabcdefghij"},
        // No new blank since the split: the text stays as it was.
        {4, "ab cdefghijklmn", "ab\r\ncdefghijklmn"},
    };
    for (const Case& c : cases) {
        CTextPlainPart part(c.width);
        EXPECT_EQ(part.WrapText(c.text).Str(), c.wrapped) << c.text;
    }
    CTextPlainPart part(76);
    EXPECT_EQ(part.WrapText(nullptr).Str(), "");
    // A long text breaks into short lines (a split does not move the
    // position, so a line may run a few bytes past the width).
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "word" + std::to_string(i) + " ";
    std::string out = part.WrapText(text.c_str()).Str();
    size_t start = 0;
    int lines = 0;
    for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines)
        EXPECT_LE(end - start, 90u);
    EXPECT_GT(lines, 10);
}

TEST(MessageWriter, DateTexts)
{
    {
        ZoneScope zone("Asia/Tokyo");
        EXPECT_EQ(FormatRfc822Date(2004, 1, 5, 9, 3, 7).Str(), "Mon, 5 Jan 2004 09:03:07 +0900");
        // Outside 1970 to 2037 too.
        EXPECT_EQ(FormatRfc822Date(2050, 12, 31, 23, 59, 59).Str(), "Sat, 31 Dec 2050 23:59:59 +0900");
        EXPECT_EQ(FormatRfc822Date(1969, 7, 20, 20, 17, 40).Str(), "Sun, 20 Jul 1969 20:17:40 +0900");
    }
    {
        ZoneScope zone("<-0930>9:30");
        EXPECT_EQ(FormatRfc822Date(2004, 1, 5, 9, 3, 7).Str(), "Mon, 5 Jan 2004 09:03:07 -0930");
        // Across the day boundary of universal time.
        EXPECT_EQ(FormatRfc822Date(2004, 1, 31, 20, 0, 0).Str(), "Sat, 31 Jan 2004 20:00:00 -0930");
    }
    {
        ZoneScope zone("Europe/Berlin");
        EXPECT_EQ(FormatRfc822Date(2004, 7, 1, 12, 0, 0).Str(), "Thu, 1 Jul 2004 12:00:00 +0200");
        EXPECT_EQ(FormatRfc822Date(2004, 1, 1, 0, 30, 0).Str(), "Thu, 1 Jan 2004 00:30:00 +0100");
    }
}

TEST(MessageWriter, HeaderValuesCannotAddLinesAndJapaneseIsEncoded)
{
    CMimeMessageWriter w;
    w.m_from = "Evil\r\nBcc: victim@example.com";
    w.m_subject = Sjis("会議の資料について、来週の予定を確認させてください。よろしくお願いします").c_str();
    w.AddRecipient("a@x", Sjis("山田").c_str());
    w.m_body = Sjis("本文です。").c_str();
    std::string all = Whole(w);
    EXPECT_EQ(all.find("\r\nBcc:"), std::string::npos);
    EXPECT_NE(all.find("From: \"EvilBcc: victim@example.com\" :;\r\n"), std::string::npos);
    EXPECT_NE(all.find("To: =?Shift_JIS?B?jlKTYw==?= <a@x>\r\n"), std::string::npos);
    EXPECT_NE(all.find("Subject: =?Shift_JIS?B?"), std::string::npos);
    EXPECT_NE(all.find("Content-Type: text/plain; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n"),
              std::string::npos);
    for (size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = all.substr(start, end - start);
        if (line.rfind("Subject: ", 0) != 0)
            continue;
        // Words of at most 75 characters.
        for (size_t p = 9, q; p < line.size(); p = q + 1) {
            q = line.find(' ', p);
            if (q == std::string::npos)
                q = line.size();
            EXPECT_LE(q - p, 75u);
        }
    }
}

TEST(MessageWriter, HandlersAreRegisteredOnce)
{
    { CMimeMessageWriter first; }
    int count = CMimePartRegistry::Instance().GetCount();
    for (int i = 0; i < 5; ++i) {
        CMimeMessageWriter w;
        w.m_body = "x";
        w.Prepare();
    }
    EXPECT_EQ(CMimePartRegistry::Instance().GetCount(), count);
    ASSERT_NE(CMimePartRegistry::Instance().Find(MAIL_PART_TEXT), nullptr);
    ASSERT_NE(CMimePartRegistry::Instance().Find(MAIL_PART_ATTACHMENT), nullptr);
    EXPECT_EQ(CMimePartRegistry::Instance().Find(7), nullptr);
}

class CancelOnFirstReport : public CProgressTarget {
public:
    explicit CancelOnFirstReport(int32_t* flag) : m_flag(flag) {}
    int SetRange(int, int upper) override { return upper; }
    int SetPos(int) override
    {
        *m_flag = 1;
        return 0;
    }
    void SetText(LPCSTR, BOOL) override {}
    void SetDisplayMode(int) override {}

private:
    int32_t* m_flag;
};

TEST(MessageWriter, CancelledEncodingLeavesPrepare)
{
    std::string data(50000, 'z');
    int32_t flag = 0;
    CancelOnFirstReport bar(&flag);
    SetBase64Progress(&bar, &flag, 61434);
    CMimeMessageWriter w;
    w.AddPart("big.bin", (const BYTE*)data.data(), (DWORD)data.size(), MAIL_PART_ATTACHMENT, "", 4, 1);
    bool cancelled = false;
    try {
        w.Prepare();
    } catch (CFinishException* e) {
        e->Delete();
        cancelled = true;
    }
    ClearBase64Progress();
    EXPECT_TRUE(cancelled);
}

// Rebuilt messages read by Python's email package and by munpack.
TEST(MessageWriter, RebuiltMessagesReadBackByOtherReaders)
{
    ZoneScope zone("Asia/Tokyo");
    TempDir dir;
    std::mt19937 rng(7);
    std::string binary(70000, '\0');
    for (char& ch : binary)
        ch = (char)(rng() & 0xFF);
    std::string small = "plain text attachment\r\n";
    std::string sixtyThree(63 * 57, 'q'); // full last line
    struct Attachment {
        std::string name;
        std::string expectedName; // UTF-8, as Python names it
        const std::string* data;
    };
    struct Case {
        const char* label;
        std::string from, subject, to, body;
        std::vector<Attachment> attachments;
        std::string subjectUtf8;
        std::string fromAddress, toAddresses;
    } cases[] = {
        {"ascii", "Taro Yamada", "Quarterly report", "Hanako <hanako@example.jp>", "See attached.\r\nTaro",
         {{"report.bin", "report.bin", &binary}, {"C:\\tmp\\notes.txt", "notes.txt", &small}},
         "Quarterly report", "taro@example.jp", "hanako@example.jp"},
        {"japanese", Sjis("山田太郎"), Sjis("ソフトの表示について"), "a@example.jp; " + Sjis("花子 <h@example.jp>"),
         Sjis("表示が崩れます。\r\n確認してください。"),
         {{Sjis("資料 ソ表.dat"), "資料 ソ表.dat", &sixtyThree}, {"my file.txt", "my file.txt", &small}},
         "ソフトの表示について", "", "a@example.jp,h@example.jp"},
        {"latin", Sjis("João Brandão"), Sjis("Matrícula ç é ã"), Sjis("Inês <ines@example.pt>; 'Lima, B.' <'b@x.pt'>"),
         Sjis("Olá, a matrícula está confirmada.\r\nAté já!"),
         {{Sjis("relatório final.pdf"), "relatório final.pdf", &small}}, "Matrícula ç é ã", "joao@example.pt",
         "ines@example.pt,b@x.pt"},
        {"no text", "x", "", "", "", {{"only.bin", "only.bin", &small}}, "", "", ""},
    };
    for (const Case& c : cases) {
        CMimeMessageWriter w;
        w.m_from = c.from.c_str();
        w.m_fromAddress = c.fromAddress.c_str();
        w.m_subject = c.subject.c_str();
        w.AddRecipients(c.to.c_str());
        w.m_dateFlag = 1;
        w.m_dateTime = {2004, 1, 1, 5, 9, 3, 7, 0};
        w.m_body = c.body.c_str();
        for (const Attachment& a : c.attachments)
            w.AddPart(a.name.c_str(), (const BYTE*)a.data->data(), (DWORD)a.data->size(), MAIL_PART_ATTACHMENT, "",
                      4, 1);
        std::string eml = dir.File(std::string(c.label) + ".eml");
        std::string out = dir.File(c.label);
        ASSERT_TRUE(WriteHostFile(eml, Whole(w)));
        ASSERT_EQ(RunTool("mkdir -p '" + out + "' '" + out + "/munpack'"), 0);
        ASSERT_EQ(RunTool("python3 " CORVESSA_SOURCE_DIR "/mail/mime/scripts/check-eml.py '" + eml + "' '" + out +
                          "'"),
                  0);
        std::string summary = ReadHostFile(out + "/summary.txt");
        EXPECT_NE(summary.find("defects \n"), std::string::npos) << c.label << summary;
        EXPECT_NE(summary.find("header-defects \n"), std::string::npos) << c.label << summary;
        EXPECT_NE(summary.find("from-addresses " + c.fromAddress + "\n"), std::string::npos) << c.label << summary;
        EXPECT_NE(summary.find("to-addresses " + c.toAddresses + "\n"), std::string::npos) << c.label << summary;
        EXPECT_NE(summary.find("subject " + c.subjectUtf8 + "\n"), std::string::npos) << c.label << summary;
        EXPECT_NE(summary.find("date Mon, 05 Jan 2004 09:03:07 +0900\n"), std::string::npos) << summary;
        if (!c.body.empty()) {
            EXPECT_EQ(ReadHostFile(out + "/body.txt"), AnsiToUtf8(c.body)) << c.label;
        } else {
            EXPECT_NE(summary.find("body no\n"), std::string::npos) << summary;
        }
        for (size_t i = 0; i < c.attachments.size(); ++i) {
            EXPECT_NE(summary.find("attachment " + std::to_string(i) + " " + c.attachments[i].expectedName + "\n"),
                      std::string::npos)
                << c.label << summary;
            EXPECT_EQ(ReadHostFile(out + "/attachment-" + std::to_string(i)), *c.attachments[i].data) << c.label;
        }
        // munpack writes the attachments under their names.
        ASSERT_EQ(RunTool("cd '" + out + "/munpack' && munpack -q '" + eml + "' > /dev/null 2>&1"), 0);
        for (const Attachment& a : c.attachments) {
            std::string name = AnsiToUtf8(StripFolderPart(a.name.c_str()).Str());
            if (name.find_first_of(" \x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92"
                                   "\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\xe0\xe1\xe2\xe3\xe4\xe5"
                                   "\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef") != std::string::npos)
                continue; // munpack keeps encoded or blank names its own way
            EXPECT_EQ(ReadHostFile(out + "/munpack/" + name), *a.data) << c.label << " " << name;
        }
    }
}

} // namespace
