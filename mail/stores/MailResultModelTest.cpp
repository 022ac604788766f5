// The result model's block arrays, folder map and model operations.
#include "mail/stores/MailResultModel.h"

#include "core/CheckedAlloc.h"
#include "mail/stores/TextStoreFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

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
    EXPECT_EQ(*list.GetAt(512), 512u * 3);
    EXPECT_EQ(*list.GetAt(512 * 512), 512u * 512 * 3);
    EXPECT_EQ(list.GetElement(512 * 512 + 1), nullptr);
    EXPECT_EQ(list.GetElement(-1), nullptr);

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetBlockTableSize(), 0);
    EXPECT_EQ(list.Add(7), 0);
    EXPECT_EQ(*list.GetAt(0), 7u);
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

// A scan reuses one record for every message: cleared of what it used and
// added by its used bytes, each message is stored as if filled fresh,
// whatever the earlier message left in it.
TEST(MailResultModel, ReusedRecordStoresEachMessageAsFilledFresh)
{
    const std::string three = "X-Becky-Attachment-File: a.doc\r\nX-Becky-Attachment-File: " +
                              std::string(900, 'n') + "\r\nX-Becky-Attachment-File: c.zip\r\n";
    const std::string one = "X-Becky-Attachment-File: d.txt\r\n";
    auto mime = [](int parts) {
        std::string text = "From: a@b\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
        for (int i = 0; i < parts; ++i)
            text += "--b\r\nContent-Type: application/octet-stream; name=\"p" + std::to_string(i) +
                    ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n";
        return text + "--b--\r\n";
    };
    // How the record is filled: Becky lines, or the renderer's slots.
    auto becky = [](CMailMessageRecord& r, const std::string& text) {
        FindBeckyAttachments(text.data(), (int)text.size(), &r);
    };
    auto rendered = [](CMailMessageRecord& r, const std::string& text) {
        CMimeRenderer renderer(std::string_view(text), (int)text.size(), 1, 0, 1, 1);
        r.TakeAttachments(renderer);
    };
    using Fill = void (*)(CMailMessageRecord&, const std::string&);
    const struct {
        const char* what;
        Fill fill;
        std::string earlier, later;
        int laterCount;
    } cases[] = {
        {"Becky, three names then one", becky, three, one, 1},
        {"Becky, three names then none", becky, three, "", 0},
        {"renderer, three parts then one", rendered, mime(3), mime(1), 1},
        {"renderer, two parts then none", rendered, mime(2), mime(0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_unique<CMailMessageRecord>();
        fresh->Clear();
        c.fill(*fresh, c.later);
        ASSERT_EQ(fresh->attachmentCount, c.laterCount);

        auto reused = std::make_unique<CMailMessageRecord>();
        reused->Clear();
        strcpy(reused->subject, "an earlier subject");
        c.fill(*reused, c.earlier);
        ASSERT_GT(reused->attachmentCount, c.laterCount);
        CMailMessageArray messages;
        messages.AddUsed(*reused);
        reused->ClearUsed();
        c.fill(*reused, c.later);
        EXPECT_EQ(memcmp(reused.get(), fresh.get(), reused->UsedSize()), 0);
        messages.AddUsed(*reused);
        // Filled twice (a store's message parsed, then rendered): the slots
        // the first count covered are no part of what is stored.
        c.fill(*reused, c.earlier);
        c.fill(*reused, c.later);
        messages.AddUsed(*reused);
        ASSERT_EQ(messages.GetCount(), 3);
        for (int i : {1, 2})
            EXPECT_EQ(memcmp(messages.GetAt(i), fresh.get(), sizeof *fresh), 0) << i;
    }

    // Only the fields and the counted slots are copied; the rest of the
    // stored record is zero whatever the source holds there.
    auto record = std::make_unique<CMailMessageRecord>();
    memset(record.get(), 'x', sizeof *record);
    record->attachmentCount = 2;
    EXPECT_EQ(record->UsedSize(), 848u + 2 * 1164u);
    CMailMessageArray messages;
    messages.AddUsed(*record);
    const BYTE* stored = reinterpret_cast<const BYTE*>(messages.GetAt(0));
    EXPECT_EQ(memcmp(stored, record.get(), record->UsedSize()), 0);
    const std::vector<BYTE> zeros(sizeof *record - record->UsedSize(), 0);
    EXPECT_EQ(memcmp(stored + record->UsedSize(), zeros.data(), zeros.size()), 0);
    // A wild count covers no more than the slots.
    record->attachmentCount = -3;
    EXPECT_EQ(record->UsedSize(), 848u);
    record->attachmentCount = 1000;
    EXPECT_EQ(record->UsedSize(), sizeof *record);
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

// Element i of a test array: every byte depends on i, so a block copied to
// the wrong place or twice shows.
void FillElement(BYTE* element, size_t size, int i)
{
    for (size_t k = 0; k < size; ++k)
        element[k] = (BYTE)((size_t)i * 7 + k * 13 + 1);
}

template <class Array> void AddPatterned(Array& array, int count)
{
    const size_t size = (size_t)array.GetElementSize();
    std::vector<BYTE> element(size);
    for (int i = 0; i < count; ++i) {
        FillElement(element.data(), size, i);
        using Element = std::remove_cv_t<std::remove_pointer_t<decltype(array.GetAt(0))>>;
        if constexpr (std::is_same_v<Element, CMailMessageRecord>)
            array.Add(*reinterpret_cast<const CMailMessageRecord*>(element.data()));
        else if constexpr (std::is_same_v<Element, DWORD>)
            array.Add(*reinterpret_cast<const DWORD*>(element.data()));
        else
            array.Add(element.data());
    }
}

template <class Array> bool HoldsPattern(const Array& array, int count)
{
    const size_t size = (size_t)array.GetElementSize();
    std::vector<BYTE> element(size);
    if (array.GetCount() != count || array.GetAt(count) != nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        FillElement(element.data(), size, i);
        if (memcmp(array.GetAt(i), element.data(), size) != 0)
            return false;
    }
    return true;
}

template <class Array> void CheckFlattenAndLoad(const char* kind)
{
    // Empty, one, one block exactly, one more than a block, two blocks.
    for (int count : {0, 1, CBlockArray::kPerBlock, CBlockArray::kPerBlock + 1, 2 * CBlockArray::kPerBlock}) {
        SCOPED_TRACE(std::string(kind) + " count " + std::to_string(count));
        Array array;
        AddPatterned(array, count);
        const size_t size = (size_t)array.GetElementSize();
        auto* flat = array.Flatten();
        if (count == 0) {
            EXPECT_EQ(flat, nullptr);
            EXPECT_EQ(array.GetFlatCopy(), nullptr);
            EXPECT_EQ(array.LoadFromFlat(flat, 0), 1);
            EXPECT_TRUE(array.IsEmpty());
            continue;
        }
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(array.GetFlatCopy(), flat);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(flat);
        std::vector<BYTE> element(size);
        bool inOrder = true;
        for (int i = 0; i < count && inOrder; ++i) {
            FillElement(element.data(), size, i);
            inOrder = memcmp(bytes + (size_t)i * size, element.data(), size) == 0;
        }
        EXPECT_TRUE(inOrder);
        const std::vector<BYTE> zeros(size, 0);
        EXPECT_EQ(memcmp(bytes + (size_t)count * size, zeros.data(), size), 0) << "terminator";

        Array copy;
        AddPatterned(copy, 3);
        EXPECT_EQ(copy.LoadFromFlat(flat, count), 1);
        EXPECT_TRUE(HoldsPattern(copy, count));

        // A second flattening replaces the first copy (the leak check sees
        // a copy left behind); loading from the own copy detaches it.
        auto* again = array.Flatten();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(array.GetFlatCopy(), again);
        EXPECT_EQ(array.LoadFromFlat(again, count), 1);
        EXPECT_EQ(array.GetFlatCopy(), nullptr);
        EXPECT_TRUE(HoldsPattern(array, count));
        array.Flatten();
        array.RemoveAll();
        EXPECT_EQ(array.GetFlatCopy(), nullptr);
    }
}

TEST(MailResultModel, FlattenAndLoadRoundTrips)
{
    CheckFlattenAndLoad<CMailMessageArray>("messages");
    CheckFlattenAndLoad<CMailEntryArray>("entries");
    CheckFlattenAndLoad<CFolderIndexList>("indexes");
}

int allocationsLeft = -1;
bool FailWhenNoneLeft(size_t)
{
    return allocationsLeft >= 0 && allocationsLeft-- == 0;
}

TEST(MailResultModel, FlattenAndLoadWhenMemoryRunsOut)
{
    CFolderIndexList list;
    AddPatterned(list, 3 * CBlockArray::kPerBlock);
    std::vector<DWORD> source(3 * CBlockArray::kPerBlock);
    memcpy(source.data(), list.Flatten(), source.size() * sizeof(DWORD));
    SetAllocFailureHook(&FailWhenNoneLeft);
    allocationsLeft = 0;
    EXPECT_EQ(list.Flatten(), nullptr);
    EXPECT_EQ(list.GetFlatCopy(), nullptr) << "the earlier copy is freed first";
    // The block table and two blocks, then no third block: two blocks stay.
    allocationsLeft = 3;
    EXPECT_EQ(list.LoadFromFlat(source.data(), (int)source.size()), 0);
    SetAllocFailureHook(nullptr);
    EXPECT_TRUE(HoldsPattern(list, 2 * CBlockArray::kPerBlock));

    // The offset index follows a load.
    CMailMessageArray messages;
    auto record = std::make_unique<CMailMessageRecord>();
    record->Clear();
    record->offset = 77;
    messages.Add(*record);
    EXPECT_TRUE(messages.HasOffset(77));
    record->offset = 88;
    EXPECT_EQ(messages.LoadFromFlat(record.get(), 1), 1);
    EXPECT_FALSE(messages.HasOffset(77));
    EXPECT_TRUE(messages.HasOffset(88));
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
