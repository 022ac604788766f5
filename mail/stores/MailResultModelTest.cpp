// The result model's block arrays, folder map and model operations.
#include "mail/stores/MailResultModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(MailResultModel, BlockArraysGrowByBlocksAndKeepAddresses)
{
    CFolderIndexList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetLastIndex(), -1);
    EXPECT_EQ(list.GetElement(0), nullptr);

    // (elements added, block table size after it)
    struct Step {
        int elements, tableSize;
    };
    const Step steps[] = {{1, 512}, {512, 512}, {513, 512}, {512 * 512, 512}, {512 * 512 + 1, 1024}};
    const void* first = nullptr;
    for (const Step& step : steps) {
        while (list.GetCount() < step.elements)
            EXPECT_EQ(list.Add((DWORD)list.GetCount() * 3), list.GetCount());
        if (!first)
            first = list.GetElement(0);
        EXPECT_EQ(list.GetBlockTableSize(), step.tableSize) << step.elements;
        EXPECT_EQ(list.GetLastIndex(), step.elements - 1);
    }
    EXPECT_EQ(list.GetElement(0), first);
    EXPECT_EQ(list.GetAt(512), 512u * 3);
    EXPECT_EQ(list.GetAt(512 * 512), 512u * 512 * 3);
    EXPECT_EQ(list.GetElement(512 * 512 + 1), nullptr);
    EXPECT_EQ(list.GetElement(-1), nullptr);

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetBlockTableSize(), 0);
    EXPECT_EQ(list.Add(7), 0);
    EXPECT_EQ(list.GetAt(0), 7u);
}

TEST(MailResultModel, MessagesAndEntries)
{
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    CMailMessageArray messages;
    EXPECT_EQ(messages.GetLastIndex(), -1);
    strcpy(record->subject, "one");
    EXPECT_EQ(messages.Add(*record), 0);
    strcpy(record->subject, "two");
    record->flags = kMailFlagDeleted;
    EXPECT_EQ(messages.Add(*record), 1);
    ASSERT_NE(messages.GetAt(1), nullptr);
    EXPECT_STREQ(messages.GetAt(0)->subject, "one");
    EXPECT_STREQ(messages.GetAt(1)->subject, "two");
    EXPECT_EQ(messages.GetAt(2), nullptr);

    CMailEntryArray entries;
    BYTE a[24] = {1, 2, 3}, b[24] = {1, 2, 3}, c[24] = {1, 2, 4};
    EXPECT_EQ(entries.Contains(a), 0);
    entries.Add(a);
    EXPECT_EQ(entries.Contains(b), 1);
    EXPECT_EQ(entries.Contains(c), 0);
    c[23] = 9;
    entries.Add(c);
    EXPECT_EQ(entries.Contains(c), 1);
}

TEST(MailResultModel, FoldersByExactName)
{
    CMailFolderMap folders;
    CFolderIndexList* inbox = folders.FindOrAdd("Inbox");
    CFolderIndexList* trash = folders.FindOrAdd("Trash");
    ASSERT_NE(inbox, nullptr);
    ASSERT_NE(trash, nullptr);
    EXPECT_NE(inbox, trash);
    EXPECT_EQ(folders.GetLastFolder(), trash);
    EXPECT_EQ(folders.FindOrAdd("Inbox"), inbox);
    EXPECT_EQ(folders.GetLastFolder(), inbox);
    EXPECT_NE(folders.FindOrAdd("inbox"), inbox);
    // 22 bytes: the same bucket as "Inbox".
    EXPECT_NE(folders.FindOrAdd("Inbox/Archive/Project"), inbox);
    EXPECT_EQ(GetPtrArrayCount(folders), 4);
    EXPECT_STREQ(folders.GetName(1), "Trash");
    EXPECT_EQ(folders.GetList(0), inbox);
    EXPECT_EQ(folders.GetList(4), nullptr);
    folders.RemoveAll();
    EXPECT_EQ(folders.GetCount(), 0);
    EXPECT_EQ(folders.Find("Inbox"), nullptr);
}

TEST(MailResultModel, ReallocZeroedRules)
{
    EXPECT_EQ(ReallocZeroed(malloc(8), 8, 0), nullptr);
    BYTE* block = static_cast<BYTE*>(malloc(4));
    memcpy(block, "abcd", 4);
    EXPECT_EQ(ReallocZeroed(block, 4, 4), block);
    EXPECT_EQ(ReallocZeroed(block, 4, 2), block);
    BYTE* grown = static_cast<BYTE*>(ReallocZeroed(block, 4, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(memcmp(grown, "abcd", 4), 0);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(grown[i], 0) << i;
    free(grown);
}

TEST(MailResultModel, ModelOperationsAndRemoveAll)
{
    CMailResultModel model;
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    record->flags = kMailFlagDeleted;
    record->offset = 5;
    model.messages.Add(*record);
    CMailMessageRecord* stored = model.messages.GetAt(0);
    EXPECT_EQ(model.GetMessageFlags(stored), 1u);
    EXPECT_EQ(model.GetMessageEntryIndex(stored), 5u);
    model.SetAttachmentCount(stored, 40);
    EXPECT_EQ(stored->attachmentCount, 32);
    model.SetAttachmentName(stored, 31, std::string(2000, 'n').c_str());
    EXPECT_EQ(strlen(stored->attachments[31].name), 1151u);
    model.SetAttachmentName(stored, 32, "ignored");

    BYTE entry[24] = {9};
    model.entryList2.Add(entry);
    EXPECT_EQ(model.GetStoreEntryCount(2), 1);
    EXPECT_EQ(model.GetStoreEntry(2, 0)[0], 9);
    EXPECT_EQ(model.GetStoreEntry(4, 0), nullptr);
    EXPECT_EQ(model.GetStoreEntryList(3), &model.entryList3);

    CMailAttachmentRef ref;
    ref.name = "a.txt";
    ref.messageIndex = 0;
    model.attachmentRefs.push_back(ref);
    model.liveFolders.FindOrAdd("Inbox")->Add(0);

    IDocumentModel& asDocument = model;
    asDocument.RemoveAll();
    EXPECT_TRUE(model.messages.IsEmpty());
    EXPECT_TRUE(model.attachmentRefs.empty());
    EXPECT_EQ(model.liveFolders.GetCount(), 0);
    EXPECT_EQ(model.GetStoreEntryCount(2), 0);
}

} // namespace

// The offset index answers as a search of every message does, through
// adds, replacements of the last message and emptying.
TEST(MailResultModel, OffsetIndexAgreesWithASearch)
{
    CMailMessageArray messages;
    auto search = [&messages](DWORD offset) {
        for (int i = 0; i < messages.GetCount(); ++i)
            if (messages.GetAt(i)->offset == offset)
                return true;
        return false;
    };
    auto add = [&messages](DWORD offset) {
        CMailMessageRecord m;
        m.offset = offset;
        messages.Add(m);
    };
    const DWORD probes[] = {0, 10, 20, 30, 40, 99};
    auto check = [&](const char* step) {
        for (DWORD p : probes)
            EXPECT_EQ(messages.HasOffset(p), search(p)) << step << " " << p;
    };
    add(10);
    add(20);
    add(20);
    check("added");
    CMailMessageRecord replaced;
    replaced.offset = 30;
    EXPECT_TRUE(messages.ReplaceAt(messages.GetLastIndex(), replaced));
    check("one of two 20s replaced");
    EXPECT_TRUE(messages.ReplaceAt(1, replaced));
    check("both replaced");
    EXPECT_FALSE(messages.ReplaceAt(5, replaced));
    messages.RemoveAll();
    for (DWORD o : {40u, 0u, 99u, 99u, 10u})
        add(o);
    check("emptied, then more added than before");
}
