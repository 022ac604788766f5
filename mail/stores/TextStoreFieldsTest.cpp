// The Netscape deletion mark and the Becky attachment lines.
#include "mail/stores/TextStoreFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

int Deleted(const std::string& message)
{
    std::vector<char> bytes(message.begin(), message.end());
    return IsMozillaStatusDeleted(bytes.data(), (int)bytes.size());
}

TEST(TextStoreFields, MozillaStatusIsHexadecimal)
{
    struct Case {
        const char* status;
        int deleted;
    };
    // 0x0008 is the expunged flag; 0x0010 (replied) is not.
    const Case cases[] = {
        {"0000", 0}, {"0001", 0}, {"0008", 1}, {"0009", 1}, {"0010", 0},
        {"0011", 0}, {"0018", 1}, {"  000a  ", 1}, {"000F", 1}, {"xyz", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Deleted(std::string("From: a@b\r\nX-Mozilla-Status: ") + c.status + "\r\nX-Mozilla-Status2: 00000008\r\n"),
                  c.deleted)
            << c.status;
    }
    EXPECT_EQ(Deleted("From: a@b\r\nX-Mozilla-Status2: 00000008\r\n"), 0);
    // Cut right after the keyword: nothing read past the text.
    EXPECT_EQ(Deleted("X-Mozilla-Status:"), 0);
    EXPECT_EQ(Deleted("X-Mozilla-Status: 0008"), 1);
    // Only the header block's field counts, in either line end.
    struct Placed {
        const char* message;
        int deleted;
    } placed[] = {
        {"From - Mon\r\nSubject: s\r\n\r\nX-Mozilla-Status: 0009\r\n", 0},
        {"From - Mon\nSubject: s\n\nX-Mozilla-Status: 0009\n", 0},
        {"From - Mon\nX-Mozilla-Status: 0009\nSubject: s\n\nbody\n", 1},
        {"From - Mon\r\nSubject: see X-Mozilla-Status: 0009\r\n\r\n", 0},
        {"From - Mon\nX-Mozilla-Status: 0001\n\nX-Mozilla-Status: 0009\n", 0},
    };
    for (const Placed& p : placed)
        EXPECT_EQ(Deleted(p.message), p.deleted) << p.message;
}

TEST(TextStoreFields, BeckyAttachmentLines)
{
    const std::string message = "From: a@b\r\nX-Becky-Attachment-File:  report.doc \r\n"
                                "X-Becky-Attachment-File: C:\\tmp\\..\\photo 1.jpg\r\n"
                                "X-Becky-Attachment-File:\tlast.zip\r\n\r\nbody\r\n";
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    record->attachmentCount = 7;
    FindBeckyAttachments(message.data(), (int)message.size(), record.get());
    ASSERT_EQ(record->attachmentCount, 3);
    const char* names[] = {"report.doc", "C:\\tmp\\..\\photo 1.jpg", "last.zip"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(record->attachments[i].name, names[i]);
        EXPECT_EQ(record->attachments[i].encoding, 5u);
        EXPECT_EQ(record->attachments[i].start, 0u);
        EXPECT_EQ(record->attachments[i].length, 0u);
    }

    // 40 lines fill 32 slots; a long name keeps 1,151 bytes.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "X-Becky-Attachment-File: " + std::string(i == 0 ? 2000 : 5, 'n') + "\r\n";
    record->Clear();
    FindBeckyAttachments(many.data(), (int)many.size(), record.get());
    EXPECT_EQ(record->attachmentCount, 32);
    EXPECT_EQ(strlen(record->attachments[0].name), 1151u);

    // The keyword in the last 24 bytes is not looked at.
    const std::string tail = "xX-Becky-Attachment-File:";
    record->Clear();
    FindBeckyAttachments(tail.data(), (int)tail.size(), record.get());
    EXPECT_EQ(record->attachmentCount, 0);
}

} // namespace
