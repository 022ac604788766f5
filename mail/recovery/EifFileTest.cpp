// The results file: its exact bytes, round trips of every list, the
// refusals, and damaged files read without a read past their data.
#include "mail/recovery/EifFile.h"

#include "platform/win32/DriveTable.h"
#include "testsupport/GuardedBytes.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class StringSink : public IEifSink {
public:
    int Write(const void* data, DWORD size) override
    {
        bytes.append(static_cast<const char*>(data), size);
        return 1;
    }
    std::string bytes;
};

// Reads straight out of guarded memory: a read past the end faults.
class GuardedSource : public IEifSource {
public:
    explicit GuardedSource(const std::string& bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    int Read(void* data, DWORD size) override
    {
        if (size > m_size - m_at)
            return 0;
        memcpy(data, m_bytes.Data() + m_at, size);
        m_at += size;
        return 1;
    }
    ULONGLONG Remaining() const override { return m_size - m_at; }

private:
    GuardedBytes m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

std::string Le32(DWORD v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[(size_t)i] = (char)(v >> (8 * i));
    return s;
}

std::string Header()
{
    return std::string((const char*)kEifHeader, kEifHeaderSize);
}

std::string Identity(const std::string& name, ULONGLONG size)
{
    return Le32(EIF_TAG_IDENTITY) + Le32((DWORD)name.size() + 12) + Le32((DWORD)name.size()) + name +
           Le32((DWORD)size) + Le32((DWORD)(size >> 32));
}

const char* const kName = "Outlook.pst";
const ULONGLONG kSize = 0x123456789ull;

void Fill(CMailResultModel& m)
{
    auto r = std::make_unique<CMailMessageRecord>();
    for (int i = 0; i < 3; ++i) {
        r->Clear();
        snprintf(r->from, sizeof r->from, "sender %d", i);
        snprintf(r->subject, sizeof r->subject, "subject %d", i);
        snprintf(r->date, sizeof r->date, "2004/01/0%d", i + 1);
        r->size = 100u + (DWORD)i;
        r->offset = 4096u * (DWORD)i;
        r->flags = i == 2 ? kMailFlagDeleted : 0;
        r->attachmentCount = i;
        for (int a = 0; a < i; ++a) {
            snprintf(r->attachments[a].name, sizeof r->attachments[a].name, "file%d.bin", a);
            r->attachments[a].start = 10u * (DWORD)a;
            r->attachments[a].length = 5;
            r->attachments[a].encoding = 1;
        }
        m.messages.Add(*r);
    }
    for (int list = 1; list <= 3; ++list)
        for (int i = 0; i < list; ++i) {
            BYTE e[24];
            for (int b = 0; b < 24; ++b)
                e[b] = (BYTE)(list * 40 + i * 24 + b);
            m.EntryList(list)->Add(e);
        }
    CFolderIndexList* inbox = m.liveFolders.FindOrAdd("Top\\Inbox");
    inbox->Add(0);
    inbox->Add(1);
    m.liveFolders.FindOrAdd("Top\\Empty");
    m.deletedFolders.FindOrAdd("Deleted")->Add(2);
    CMailAttachmentRef ref;
    ref.sourceName = "sender 1";
    ref.name = "file0.bin";
    ref.messageIndex = 1;
    m.attachmentRefs.push_back(ref);
    ref.sourceName = "sender 2";
    ref.name = "";
    ref.messageIndex = 2;
    m.attachmentRefs.push_back(ref);
}

std::string Write(CMailResultModel& m, const char* name = kName, ULONGLONG size = kSize)
{
    StringSink sink;
    EXPECT_EQ(WriteEifData(m, name, size, sink), 1);
    return sink.bytes;
}

int Read(const std::string& bytes, CMailResultModel& into, EifLoadError* error = nullptr,
         const char* name = kName, ULONGLONG size = kSize)
{
    GuardedSource source(bytes);
    return ReadEifData(source, name, size, into, error);
}

std::string StoredMessages(const CMailResultModel& m)
{
    std::string out;
    std::vector<BYTE> stored(CMailMessageRecord::kStoredSize);
    for (int i = 0; i < m.messages.GetCount(); ++i) {
        m.messages.GetAt(i)->Store(stored.data());
        out.append((const char*)stored.data(), stored.size());
    }
    return out;
}

TEST(EifFile, NothingFoundWritesTheHeaderAndTheIdentity)
{
    CMailResultModel empty;
    EXPECT_EQ(Write(empty), Header() + Identity(kName, kSize));
    EXPECT_EQ(Header().substr(0, 37), "Velmorant Email Information File v1.1");
    // No name: the identity cannot be written.
    StringSink sink;
    EXPECT_EQ(WriteEifData(empty, "", kSize, sink), 0);
}

TEST(EifFile, EveryListSurvivesARoundTrip)
{
    CMailResultModel m;
    Fill(m);
    std::string bytes = Write(m);
    // Records in the writer's order.
    size_t at = kEifHeaderSize;
    std::vector<DWORD> tags;
    while (at + 8 <= bytes.size()) {
        DWORD tag, length;
        memcpy(&tag, bytes.data() + at, 4);
        memcpy(&length, bytes.data() + at + 4, 4);
        tags.push_back(tag);
        at += 8 + length;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(tags, (std::vector<DWORD>{225, 227, 228, 229, 226, 230, 231, 232}));

    for (int pass = 0; pass < 2; ++pass) {
        // Loading twice into one set gives the same content.
        static CMailResultModel loaded;
        ASSERT_EQ(Read(bytes, loaded), 1);
        EXPECT_EQ(StoredMessages(loaded), StoredMessages(m));
        for (int list = 1; list <= 3; ++list) {
            ASSERT_EQ(loaded.EntryList(list)->GetCount(), list);
            for (int i = 0; i < list; ++i)
                EXPECT_EQ(memcmp(loaded.EntryList(list)->GetAt(i), m.EntryList(list)->GetAt(i), 24), 0);
        }
        ASSERT_EQ(loaded.liveFolders.GetCount(), 2);
        EXPECT_STREQ(loaded.liveFolders.GetName(0), "Top\\Inbox");
        EXPECT_EQ(loaded.liveFolders.GetList(0)->GetCount(), 2);
        EXPECT_EQ(*loaded.liveFolders.GetList(0)->GetAt(1), 1u);
        EXPECT_EQ(loaded.liveFolders.GetList(1)->GetCount(), 0);
        EXPECT_EQ(*loaded.deletedFolders.Find("Deleted")->GetAt(0), 2u);
        ASSERT_EQ(loaded.attachmentRefs.size(), 2u);
        EXPECT_EQ(loaded.attachmentRefs[0].sourceName, "sender 1");
        EXPECT_EQ(loaded.attachmentRefs[0].name, "file0.bin");
        EXPECT_EQ(loaded.attachmentRefs[1].messageIndex, 2u);
        EXPECT_EQ(Write(loaded), bytes);
    }
}

TEST(EifFile, Refusals)
{
    CMailResultModel m;
    Fill(m);
    const std::string good = Write(m);
    const std::string afterIdentity = good.substr(kEifHeaderSize + Identity(kName, kSize).size());
    struct Case {
        const char* label;
        std::string bytes;
        const char* name;
        ULONGLONG size;
        UINT message;
    } cases[] = {
        {"another name", good, "outlook.pst", kSize, IDS_EIF_OTHER_NAME},
        {"a longer name", good, "Outlook.pst2", kSize, IDS_EIF_OTHER_NAME},
        {"another size", good, kName, kSize + 1, IDS_EIF_OTHER_SIZE},
        {"another size above 4 GiB", good, kName, kSize + (1ull << 32), IDS_EIF_OTHER_SIZE},
        {"another header", "X" + good.substr(1), kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"a short header", good.substr(0, 20), kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"an empty file", "", kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"no identity first", Header() + afterIdentity, kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"only a header", Header(), kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"a tag below the range", good + Le32(224) + Le32(0), kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"a tag above the range", good + Le32(234) + Le32(0), kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"an empty name", Header() + Le32(225) + Le32(12) + Le32(0) + Le32(0) + Le32(0), kName, kSize,
         IDS_EIF_NOT_A_RESULTS_FILE},
        {"two identities", good + Identity(kName, kSize), kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
        {"a folder index past the messages",
         Header() + Identity(kName, kSize) + Le32(230) + Le32(4 + 4 + 4 + 4 + 1) + Le32(1) + Le32(1) + Le32(0) +
             Le32(1) + "F",
         kName, kSize, IDS_EIF_NOT_A_RESULTS_FILE},
    };
    for (const Case& c : cases) {
        CMailResultModel loaded;
        EifLoadError error;
        EXPECT_EQ(Read(c.bytes, loaded, &error, c.name, c.size), 0) << c.label;
        EXPECT_EQ(error.messageId, c.message) << c.label << ": " << error.reason;
    }
    // Texts after the last record: a top-level text record is passed over,
    // fewer than 4 bytes end the file.
    CMailResultModel loaded;
    EXPECT_EQ(Read(good + Le32(233) + Le32(2) + "ab" + "xyz", loaded), 1);
    EXPECT_EQ(loaded.messages.GetCount(), 3);
}

TEST(EifFile, DamagedFilesAreReadOnlyInsideTheirData)
{
    CMailResultModel m;
    Fill(m);
    const std::string good = Write(m);
    // Every cut: whole only at a record's end (or less than a tag after it).
    std::vector<size_t> ends;
    for (size_t at = kEifHeaderSize; at < good.size();) {
        DWORD length;
        memcpy(&length, good.data() + at + 4, 4);
        at += 8 + length;
        ends.push_back(at);
    }
    for (size_t cut = 0; cut < good.size(); cut += (cut < 200 || good.size() - cut < 200) ? 1 : 97) {
        CMailResultModel loaded;
        bool atEnd = false;
        for (size_t e : ends)
            atEnd = atEnd || (cut >= e && cut < e + 4);
        EXPECT_EQ(Read(good.substr(0, cut), loaded), atEnd ? 1 : 0) << cut;
    }

    const std::string identity = Header() + Identity(kName, kSize);
    auto record = [](DWORD tag, const std::string& data) { return Le32(tag) + Le32((DWORD)data.size()) + data; };
    struct Case {
        const char* label;
        std::string bytes;
    } lying[] = {
        {"a record longer than the file", identity + Le32(226) + Le32(0xFFFFFFF0) + "x"},
        {"a folder count beyond its record", identity + record(230, Le32(0x40000000))},
        {"an index count beyond its record", identity + record(230, Le32(1) + Le32(0xFFFFFFFF) + Le32(0))},
        {"a name length beyond its record", identity + record(231, Le32(1) + Le32(0) + Le32(1000) + "ab")},
        {"an attachment count beyond its record", identity + record(232, Le32(0x7FFFFFFF))},
        {"a nested text beyond its record",
         identity + record(232, Le32(1) + Le32(233) + Le32(0xFFFFFFFF) + std::string(16, 'a'))},
        {"an entry without its message index",
         identity + record(232, Le32(1) + Le32(233) + Le32(0) + Le32(233) + Le32(0) + "ab")},
        {"an identity shorter than its name", Header() + record(225, Le32(100) + "abc")},
    };
    for (const Case& c : lying) {
        CMailResultModel loaded;
        EifLoadError error;
        EXPECT_EQ(Read(c.bytes, loaded, &error), 0) << c.label;
        EXPECT_EQ(error.messageId, (UINT)IDS_EIF_NOT_A_RESULTS_FILE) << c.label << ": " << error.reason;
    }

    // Records whose texts run to their ends and whose counts lie are loaded
    // terminated and clamped; lengths that are no whole number of elements
    // give the whole elements.
    std::string raw(CMailMessageRecord::kStoredSize, 'A');
    raw.replace(844, 4, Le32(1000));
    std::string bytes = identity + record(226, raw + "partial") + record(227, std::string(24 * 2 + 5, 'e'));
    CMailResultModel loaded;
    ASSERT_EQ(Read(bytes, loaded), 1);
    ASSERT_EQ(loaded.messages.GetCount(), 1);
    const CMailMessageRecord* r = loaded.messages.GetAt(0);
    EXPECT_EQ(strnlen(r->from, sizeof r->from), sizeof r->from - 1);
    EXPECT_EQ(strnlen(r->date, sizeof r->date), sizeof r->date - 1);
    EXPECT_EQ(strnlen(r->attachments[31].name, sizeof r->attachments[31].name),
              sizeof r->attachments[31].name - 1);
    EXPECT_EQ(r->attachmentCount, 32);
    EXPECT_EQ(loaded.entryList1.GetCount(), 2);
}

TEST(EifFile, AFailedLoadLeavesTheDocumentAsItWas)
{
    TempDir dir;
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    CMailResultModel m;
    Fill(m);
    std::string good = Write(m);
    std::string goodPath, badPath, writtenPath, missingPath;
    ASSERT_TRUE(WriteHostFile(dir.File("good.eif"), good));
    // Whole records first, then a damaged one.
    ASSERT_TRUE(WriteHostFile(dir.File("bad.eif"), good + Le32(226) + Le32(38096) + "short"));
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("good.eif"), goodPath));
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("bad.eif"), badPath));
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("written.eif"), writtenPath));
    ASSERT_TRUE(HostPathToWindowsPath(dir.File("missing.eif"), missingPath));

    CMailResultModel document;
    document.liveFolders.FindOrAdd("Kept");
    EXPECT_EQ(ReadEifFile(badPath.c_str(), document, kName, kSize), 0);
    EXPECT_EQ(document.messages.GetCount(), 0);
    EXPECT_EQ(document.liveFolders.GetCount(), 1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_EIF_NOT_A_RESULTS_FILE);

    EXPECT_EQ(ReadEifFile(goodPath.c_str(), document, "Other.pst", kSize), 0);
    EXPECT_EQ(prompt.Shown().back().stringId, (UINT)IDS_EIF_OTHER_NAME);
    EXPECT_EQ(ReadEifFile(goodPath.c_str(), document, kName, 5), 0);
    EXPECT_EQ(prompt.Shown().back().stringId, (UINT)IDS_EIF_OTHER_SIZE);
    EXPECT_EQ(document.liveFolders.GetCount(), 1);
    // A file that cannot be opened: 0 and no message.
    prompt.Clear();
    EXPECT_EQ(ReadEifFile(missingPath.c_str(), document, kName, kSize), 0);
    EXPECT_TRUE(prompt.Shown().empty());

    EXPECT_EQ(ReadEifFile(goodPath.c_str(), document, kName, kSize), 1);
    EXPECT_EQ(StoredMessages(document), StoredMessages(m));
    EXPECT_EQ(document.liveFolders.GetCount(), 2);
    EXPECT_EQ(WriteEifFile(writtenPath.c_str(), document, kName, kSize), 1);
    EXPECT_EQ(ReadHostFile(dir.File("written.eif")), good);
}

} // namespace
