// The live and deleted passes over small stores built in memory: folders
// named by their path, a message right below the top folder, items never
// stored, the deleted folders by message class, cancel, and the step
// interface giving what the whole scan gives.
#include "mail/stores/MailRecoverBase.h"
#include "mail/stores/PstReaderService.h"
#include "mail/stores/PstTestImage.h"
#include "mail/stores/QuietMailReader.h"

#include "core/CancelPump.h"
#include "engine/CorvessaDoc.h"
#include "engine/DocumentServices.h"
#include "engine/EntryReader.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/stores/MailStoreTestsService.h"
#include "platform/win32/CodePage.h"
#include "resources/ProgramResources.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace filetypetest;
using namespace psttest;

namespace {

// Holds one store image on an in-memory volume, with the document and the reader a pass needs. The
// reader points at the volume inside m_medium, so m_reader is declared after it and destroyed
// before it.
class PstMedium {
public:
    // The division drops a partial last sector, so two are added: 1000 bytes give 1000 / 512 + 2 =
    // 3 sectors, two for the data and one spare.
    explicit PstMedium(const std::vector<BYTE>& bytes) : m_medium(bytes.size() / 512 + 2)
    {
        m_medium.Put(0, std::string(bytes.begin(), bytes.end()));
        // The scanner reaches its result model only through the document, so the model has to be
        // attached before a pass runs.
        m_medium.doc.SetMailModel(&model);
        m_reader.SetVolume(&m_medium.volume);
        m_opened = m_reader.OpenAtCluster(bytes.size(), -1, 0);
    }
    // The document only borrows the model, so it is detached before either of them is destroyed.
    ~PstMedium() { m_medium.doc.SetMailModel(nullptr); }
    CEntryReader* Reader() { return &m_reader; }
    CCorvessaDoc* Doc() { return &m_medium.doc; }
    bool Opened() const { return m_opened; }
    CMailResultModel model;

private:
    MemoryMedium m_medium;
    CEntryReader m_reader;
    bool m_opened = false;
};

// A scanner that records what the passes report, so that tests can compare the callbacks with the
// stored records. Start has to run before a scan, because it sets both the store type and the
// cancel flag.
class PassReader : public CQuietMailReader {
public:
    explicit PassReader(CCorvessaDoc* doc) : CQuietMailReader(doc) {}
    // Keeps each report in order; the tests look at the last pair, which holds the final totals.
    void OnMessageCounts(DWORD live, DWORD deleted) override { counts.emplace_back(live, deleted); }
    // With cancelAtProgress at 3 the third call raises the flag; at 0 progress never cancels.
    void OnProgress(ULONGLONG done, ULONGLONG) override
    {
        ++progressCalls;
        if (cancelAtProgress && progressCalls == cancelAtProgress)
            cancel = 1;
        (void)done;
    }
    void OnStatusText(UINT id, int) override { statuses.push_back(id); }
    // Gives -1 when the bytes are not recognised as a store, else 1. Registration comes first,
    // ahead of the detection.
    int Start(CEntryReader* reader)
    {
        RegisterProgramResources();
        RegisterMailStoreTests();
        if (!DetectStoreType(reader, 0))
            return -1;
        // The scanner keeps the address of cancel, so a later write to the member is seen in the
        // middle of a pass. It also starts the live and deleted counters at zero.
        SetScanContext(reader, nullptr, &cancel);
        return 1;
    }
    std::vector<std::pair<DWORD, DWORD>> counts;
    std::vector<UINT> statuses;
    int progressCalls = 0;
    int cancelAtProgress = 0;
    int32_t cancel = 0;
};

std::string Ansi(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

// 2009-01-14 10:00 UTC as a FILETIME.
std::string SubmitTime()
{
    // FILETIME counts 100 ns steps from 1601: 12876400800 seconds, less the 11644473600 up to
    // 1970, is Unix time 1231927200. That moment is 14 January in every zone from UTC-10 to
    // UTC+13.
    const ULONGLONG t = 128764008000000000ull;
    // The length must be given: the number is a multiple of 256, so its lowest byte, first in
    // memory, is zero and would end a C string at once.
    return std::string((const char*)&t, 8);
}

// Writes only the data block, a property list with nothing but the display name. The folder
// becomes part of the tree when a row in store.nodes names this block.
std::string Folder(Store& store, ULONGLONG block, const char* name)
{
    store.AddBlock(block, PropertyContext({{0x3001, 0x001E, name}}), true);
    return name;
}

// Writes a message's property block, which no pass can reach until a node row names it. The
// display name differs from the subject, so a test can tell which of the two was used.
void Message(Store& store, ULONGLONG block, const char* messageClass, const char* subject, bool withTime = false)
{
    std::vector<Prop> props = {{0x001A, 0x001E, messageClass}, {0x0037, 0x001E, subject}};
    // The time goes in here rather than at the end so that the tags stay in ascending order.
    // Without it the stored record has an empty date.
    if (withTime)
        props.push_back({0x0039, 0x0040, SubmitTime()});
    props.push_back({0x0042, 0x001E, "Sender Name"});
    props.push_back({0x0E04, 0x001E, "To Someone"});
    props.push_back({0x1000, 0x001E, "body text"});
    props.push_back({0x3001, 0x001E, std::string("Shown ") + subject});
    store.AddBlock(block, PropertyContext(props), true);
}

// Top folder 0x8022 with: a message right below it, a schedule item, the
// folder Inbox (a message and the folder Private with two messages, one
// with the folder Deep below it holding a message), and an empty folder.
Store LiveStore(int format)
{
    Store store(format);
    Folder(store, 0x40, "Top of Personal Folders");
    Message(store, 0x44, "IPM.Note", "below top", true);
    Message(store, 0x48, "IPM.Microsoft.ScheduleData.FreeBusy", "schedule");
    Folder(store, 0x4C, "Inbox");
    Message(store, 0x50, "IPM.Note", "in inbox", true);
    Folder(store, 0x54, "Private");
    Message(store, 0x58, "IPM.Note", "private one");
    Message(store, 0x5C, "IPM.Note", "private two");
    Folder(store, 0x60, "Deep");
    Message(store, 0x64, "IPM.Note", "deep one");
    Folder(store, 0x68, "Empty");
    // Each row is node id, data block, subnode block and parent id; the low five bits of an id
    // give its type, 2 for a folder and 4 for a message. Node 0x2000C4 climbs through 0x8082,
    // 0x8062 and 0x8042 to the top folder 0x8022, which gives the path Inbox\Private\Deep without
    // the top folder's own name.
    store.nodes = {{0x21, 0, 0, 0},
                   {0x122, 0, 0, 0x122},
                   {0x8022, 0x40, 0, 0x122},
                   {0x8042, 0x4C, 0, 0x8022},
                   {0x8062, 0x54, 0, 0x8042},
                   {0x8082, 0x60, 0, 0x8062},
                   {0x80A2, 0x68, 0, 0x8022},
                   {0x200024, 0x44, 0, 0x8022},
                   {0x200044, 0x48, 0, 0x8022},
                   {0x200064, 0x50, 0, 0x8042},
                   {0x200084, 0x58, 0, 0x8062},
                   {0x2000A4, 0x5C, 0, 0x8062},
                   {0x2000C4, 0x64, 0, 0x8082}};
    return store;
}

// One message flattened for comparison, with its texts turned into UTF-8 to match the literals in
// this source.
struct Stored {
    std::string folder, subject, date;
    bool deleted;
    DWORD offset;
};

// Joins the records with the folder maps, which hold only message indexes. Live and deleted
// messages share one index range, so a single array serves both maps.
std::vector<Stored> Messages(const CMailResultModel& model)
{
    std::vector<Stored> out(model.messages.GetCount());
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt(i);
        // The folder starts as "?" because an empty name is a real result, that of a message right
        // below the top folder. A record that no map lists therefore still shows up.
        out[i] = {"?", AnsiToUtf8(m->subject), AnsiToUtf8(m->date), m->IsDeleted(), m->offset};
    }
    for (const CMailFolderMap* map : {&model.liveFolders, &model.deletedFolders})
        for (int f = 0; f < map->GetCount(); ++f)
            for (int k = 0; k < map->GetList(f)->GetCount(); ++k)
                out[*map->GetList(f)->GetAt(k)].folder = AnsiToUtf8(map->GetName(f));
    return out;
}

// Keeps the map's own order, which is the order in which the folders were added.
std::vector<std::string> FolderNames(const CMailFolderMap& map)
{
    std::vector<std::string> names;
    for (int f = 0; f < map.GetCount(); ++f)
        names.push_back(AnsiToUtf8(map.GetName(f)));
    return names;
}

} // namespace

TEST(PstPasses, LiveFoldersByPath)
{
    // Both formats must give the same results, so they share the expected values; the trace names
    // the one that failed.
    for (int format : {14, 23}) {
        SCOPED_TRACE(format);
        Store store = LiveStore(format);
        // The image has to be finished before PstMedium copies its bytes.
        store.Finish();
        PstMedium medium(store.image.bytes);
        ASSERT_TRUE(medium.Opened());
        PassReader reader(medium.Doc());
        ASSERT_EQ(reader.Start(medium.Reader()), 1);
        EXPECT_EQ(reader.storeType, MAIL_STORE_PST);
        // ScanStore answers 1 for a PST store whatever the passes return, since their result goes
        // to storeRead. The checks on the model below are what show that the scan worked.
        EXPECT_EQ(reader.ScanStore(nullptr), 1);
        const std::vector<Stored> got = Messages(medium.model);
        // Depth first, children in node-tree order (folders' ids sort first).
        const std::vector<std::pair<std::string, std::string>> want = {
            {"Inbox\\Private\\Deep", "deep one"},
            {"Inbox\\Private", "private one"},
            {"Inbox\\Private", "private two"},
            {"Inbox", "in inbox"},
            {"", "below top"},
        };
        // Stops the test on a wrong count, since the loop below indexes both lists by the expected
        // size. The schedule item is missing from the five on purpose.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].folder, want[i].first) << i;
            EXPECT_EQ(got[i].subject, want[i].second) << i;
            EXPECT_FALSE(got[i].deleted);
            // The record's offset is its node triple in entry list 1.
            EXPECT_EQ(got[i].offset, i);
        }
        // The node of the message below the top folder is then a folder of
        // its display name; folders exist as soon as they are entered.
        EXPECT_EQ(FolderNames(medium.model.liveFolders),
                  (std::vector<std::string>{"Inbox", "Inbox\\Private", "Inbox\\Private\\Deep", "Empty", "",
                                            "Shown below top"}));
        EXPECT_EQ(medium.model.entryList1.GetCount(), 5);
        ULONGLONG triple[3];
        // An entry is three 64-bit values in both formats: node id, data block and subnode block.
        // Entry 3 belongs to the fourth message found, "in inbox", whose node row is 0x200064 with
        // block 0x50 and no subnodes.
        memcpy(triple, medium.model.entryList1.GetAt(3), sizeof triple);
        EXPECT_EQ(triple[0], 0x200064u);
        EXPECT_EQ(triple[1], 0x50u);
        EXPECT_EQ(triple[2], 0u);
        // The system long date, no time; equal for two messages of one day.
        EXPECT_EQ(got[4].date, "2009年1月14日");
        EXPECT_EQ(got[3].date, got[4].date);
        EXPECT_EQ(got[0].date, "");
        // The schedule item is neither stored nor counted, so six message nodes give a live count
        // of 5.
        EXPECT_EQ(reader.counts.back(), std::make_pair(DWORD(5), DWORD(0)));
        EXPECT_EQ(reader.statuses,
                  (std::vector<UINT>{IDS_MAIL_RESTORING_FILE, IDS_MAIL_FINDING_LIVE, IDS_MAIL_FINDING_DELETED}));
        // Below the top folder's children: Inbox holds six nodes, Empty none.
        EXPECT_EQ(reader.pst.itemsBelowTop, 6);
        // With nothing deleted the map stays empty, while the store in DeletedMessagesByClass gets
        // the full set of seven folders.
        EXPECT_EQ(medium.model.deletedFolders.GetCount(), 0);
    }
}

TEST(PstPasses, TopFolderWithoutChildrenAndCancel)
{
    {
        Store store(23);
        Folder(store, 0x40, "Top of Personal Folders");
        // Only the chain down to the top folder exists, and no row names 0x8022 as its parent.
        store.nodes = {{0x21, 0, 0, 0}, {0x122, 0, 0, 0x122}, {0x8022, 0x40, 0, 0x122}};
        store.Finish();
        PstMedium medium(store.image.bytes);
        PassReader reader(medium.Doc());
        ASSERT_EQ(reader.Start(medium.Reader()), 1);
        // A top folder with nothing below it still opens; the first read then answers 0, the
        // normal end of a pass.
        ASSERT_EQ(reader.OpenPstLivePass(medium.Reader(), nullptr), 1);
        EXPECT_EQ(reader.ReadNextPstLiveMessage(medium.Reader(), nullptr), 0);
        reader.ClosePstLivePass(medium.Reader());
        EXPECT_EQ(medium.model.messages.GetCount(), 0);
        EXPECT_EQ(medium.model.liveFolders.GetCount(), 0);
    }
    // A cancel through the pump ends the pass; what was stored stays.
    Store store = LiveStore(14);
    store.Finish();
    PstMedium medium(store.image.bytes);
    PassReader reader(medium.Doc());
    ASSERT_EQ(reader.Start(medium.Reader()), 1);
    // The pump watches the reader's own flag and has no window, so setting reader.cancel below is
    // enough to stop the pass.
    CCancelPump pump(nullptr, &reader.cancel);
    ASSERT_EQ(reader.OpenPstLivePass(medium.Reader(), &pump), 1);
    EXPECT_EQ(reader.ReadNextPstLiveMessage(medium.Reader(), &pump), 1);
    EXPECT_EQ(reader.ReadNextPstLiveMessage(medium.Reader(), &pump), 1);
    reader.cancel = 1;
    // Cancelling gives -1, which keeps it apart from the 0 of a pass that ran out of messages.
    EXPECT_EQ(reader.ReadNextPstLiveMessage(medium.Reader(), &pump), -1);
    reader.ClosePstLivePass(medium.Reader());
    // Depth first, the two stored before the cancel are "deep one" and "private one".
    EXPECT_EQ(medium.model.messages.GetCount(), 2);
}

TEST(PstPasses, DeletedMessagesByClass)
{
    for (int format : {14, 23}) {
        SCOPED_TRACE(format);
        Store store = LiveStore(format);
        // These four blocks get no row in store.nodes, so the live pass cannot reach them. Only
        // the old leaf written below points at them.
        Message(store, 0x70, "IPM.StickyNote", "sticky");
        Message(store, 0x74, "IPM.Post", "posted");
        Message(store, 0x78, "IPM.Appointment", "meeting");
        Folder(store, 0x7C, "gone folder");
        store.Finish();
        // An old node leaf in a free page: three deleted messages, a folder,
        // a contents table whose first row reads as a message, and a copy of
        // a live message.
        store.image.NodeLeaf(0x20000, {{0x2000E4, 0x70, 0, 0x8042},
                                      {0x200104, 0x74, 0, 0x8042},
                                      {0x200124, 0x78, 0, 0x8042},
                                      {0x80C2, 0x7C, 0, 0x8022},
                                      {0x804E, 0x78, 0, 0},
                                      {0x200064, 0x50, 0, 0x8042}});
        // Marks the page as free; the deleted pass is expected to find the old leaf there.
        store.image.ClearPageBit(0x20000);
        PstMedium medium(store.image.bytes);
        PassReader reader(medium.Doc());
        ASSERT_EQ(reader.Start(medium.Reader()), 1);
        EXPECT_EQ(reader.ScanStore(nullptr), 1);
        // The map sorts by folder name, so this comparison does not depend on the order in which
        // the messages were found.
        std::map<std::string, std::vector<std::string>> deleted;
        int live = 0;
        for (const Stored& m : Messages(medium.model)) {
            if (m.deleted)
                deleted[m.folder].push_back(m.subject);
            else
                ++live;
        }
        // The leaf also repeats the live message 0x200064; the count stays at 5 and the message
        // must not turn up among the deleted ones.
        EXPECT_EQ(live, 5);
        // The folder row gives no message, and "meeting" appears once although two rows name block
        // 0x78.
        EXPECT_EQ(deleted, (std::map<std::string, std::vector<std::string>>{
                               {"メモ", {"sticky"}}, {"下書き", {"posted"}}, {"予定表", {"meeting"}}}));
        // The seven folders exist even where they hold nothing, in the order of the slot numbers:
        // "sticky" has slot 4 and so lands in メモ, the fifth name.
        EXPECT_EQ(FolderNames(medium.model.deletedFolders),
                  (std::vector<std::string>{"メール", "予定表", "連絡先", "履歴", "メモ", "仕事", "下書き"}));
        // Deleted messages keep their node entries in a second list, apart from the live ones in
        // entryList1.
        EXPECT_EQ(medium.model.entryList2.GetCount(), 3);
        EXPECT_EQ(reader.counts.back(), std::make_pair(DWORD(5), DWORD(3)));
    }
}

// Slot 6 takes whatever has no folder of its own, including an empty or null class. The report
// class ending in NDR gives 0 like plain IPM.Note, so a match does not have to start at the
// beginning of the text.
TEST(PstPasses, DeletedFolderSlots)
{
    const struct {
        const char* messageClass;
        // Index into the seven deleted folders, in the order DeletedMessagesByClass expects their
        // names.
        int slot;
    } cases[] = {
        {"IPM.Note", 0},          {"IPM.Note.SMIME", 0}, {"IPM.Appointment", 1}, {"IPM.Contact", 2},
        {"IPM.Activity", 6},      {"IPM.Journal", 3},    {"IPM.StickyNote", 4},  {"IPM.Task", 5},
        {"IPM.Post", 6},          {"", 6},               {nullptr, 6},           {"IPM.Schedule.Meeting.Request", 6},
        {"REPORT.IPM.Note.NDR", 0},
    };
    // The class can be null here, and a null character pointer must not be streamed, hence the
    // replacement text in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(CMailRecoverBase::PstDeletedFolderSlot(c.messageClass), c.slot)
            << (c.messageClass ? c.messageClass : "(none)");
}

// Runs one image through ScanStore and through the step calls, each with its own medium and model,
// and expects equal records. The step order matters: open, read live, close, open folders, read
// deleted, finish.
TEST(PstPasses, StepInterfaceGivesTheWholeScan)
{
    Store store = LiveStore(23);
    Message(store, 0x70, "IPM.StickyNote", "sticky");
    store.Finish();
    // Written after Finish, so the finished node tree does not lead to this leaf and the message
    // counts as deleted.
    store.image.NodeLeaf(0x20000, {{0x2000E4, 0x70, 0, 0x8042}});
    store.image.ClearPageBit(0x20000);
    PstMedium whole(store.image.bytes);
    PassReader scan(whole.Doc());
    ASSERT_EQ(scan.Start(whole.Reader()), 1);
    scan.ScanStore(nullptr);

    PstMedium steps(store.image.bytes);
    PassReader reader(steps.Doc());
    // Still needed although OpenStore detects the type again, because it registers the store tests
    // and sets the scan context.
    ASSERT_EQ(reader.Start(steps.Reader()), 1);
    ASSERT_EQ(reader.OpenStore(steps.Reader(), nullptr), 1);
    int live = 0;
    // The loop also ends on -1, so a failed read shows up only as a wrong total in the checks
    // further down.
    while (reader.ReadNextLiveMessage(steps.Reader(), nullptr, nullptr) > 0)
        ++live;
    // For a PST store CloseStore answers 0, unlike the other types, which give 1.
    EXPECT_EQ(reader.CloseStore(steps.Reader()), 0);
    ASSERT_EQ(reader.OpenFolders(steps.Reader()), 1);
    int deleted = 0;
    while (reader.ReadNextDeletedMessage(steps.Reader(), nullptr, nullptr) > 0)
        ++deleted;
    reader.FinishStore(steps.Reader());
    EXPECT_EQ(live, 5);
    EXPECT_EQ(deleted, 1);
    // Folder, subject and the deleted flag are compared by position, so the step calls must also
    // find the messages in the same order.
    const std::vector<Stored> a = Messages(whole.model), b = Messages(steps.model);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].folder, b[i].folder);
        EXPECT_EQ(a[i].subject, b[i].subject);
        EXPECT_EQ(a[i].deleted, b[i].deleted);
    }
}

namespace {

// Inbox holding a message with two attachments; a deleted message with the
// same attachments in a free page.
Store AttachmentStore(int format)
{
    Store store(format);
    Folder(store, 0x40, "Top of Personal Folders");
    Folder(store, 0x4C, "Inbox");
    // Both messages differ only in their subject and body. The 0x0E07 value 0x10 is the MAPI flag
    // for a message with attachments.
    for (auto [block, subject] : {std::pair<ULONGLONG, const char*>{0x50, "with files"}, {0x54, "deleted with files"}})
        store.AddBlock(block,
                       PropertyContext({{0x001A, 0x001E, "IPM.Note"},
                                        {0x0037, 0x001E, subject},
                                        {0x0039, 0x0040, SubmitTime()},
                                        {0x0042, 0x001E, "Sender Name"},
                                        {0x0E07, 0x0003, "", 0x10},
                                        {0x1000, 0x001E, std::string("the body of ") + subject}}),
                       true);
    // Each row gives an attachment's size and the subnode that holds it: 32837 is 0x8045 with the
    // 5 bytes "hello", and 32869 is 0x8065 with the 3 bytes "abc".
    store.AddBlock(0x58, TableContext({{0x0E20, 0x0003, 0}, {0x67F2, 0x0003, 4}}, {{"5", "32837"}, {"3", "32869"}}),
                   true);
    // Has a short and a long name, so the tests can tell which one a reader took; the next
    // attachment has only a long one.
    store.AddBlock(0x5C, PropertyContext({{0x0E20, 0x0003, "", 5}, {0x3701, 0x0102, "hello"},
                                         {0x3704, 0x001E, "short.txt"}, {0x3707, 0x001E, "long name.txt"}}),
                   true);
    store.AddBlock(0x60, PropertyContext({{0x0E20, 0x0003, "", 3}, {0x3701, 0x0102, "abc"},
                                         {0x3707, 0x001E, "only long"}}),
                   true);
    // Subnode 0x671 is the attachment table and the other two are its attachments. The block
    // number 0x66 has the bit with value 2 set, which marks an internal block in this format; the
    // data blocks are multiples of 4.
    store.AddBlock(0x66, store.image.Subnodes({{0x671, 0x58, 0, 0}, {0x8045, 0x5C, 0, 0}, {0x8065, 0x60, 0, 0}}));
    store.nodes = {{0x21, 0, 0, 0},
                   {0x122, 0, 0, 0x122},
                   {0x8022, 0x40, 0, 0x122},
                   {0x8042, 0x4C, 0, 0x8022},
                   {0x200064, 0x50, 0x66, 0x8042}};
    store.Finish();
    // The deleted message shares subnode block 0x66 with the live one, so both must yield the same
    // attachments.
    store.image.NodeLeaf(0x20000, {{0x200084, 0x54, 0x66, 0x8042}});
    store.image.ClearPageBit(0x20000);
    return store;
}

} // namespace

// Checks the whole way from scan to display: the records a scan leaves behind must be enough for
// the document to fetch texts and attachments later.
TEST(PstPasses, DocumentReadsStoredMessagesBack)
{
    RegisterPstReader();
    for (int format : {14, 23}) {
        SCOPED_TRACE(format);
        Store store = AttachmentStore(format);
        PstMedium medium(store.image.bytes);
        PassReader reader(medium.Doc());
        ASSERT_EQ(reader.Start(medium.Reader()), 1);
        ASSERT_EQ(reader.ScanStore(nullptr), 1);
        // Index 0 is the live message and index 1 the deleted one, since the live pass runs first.
        ASSERT_EQ(medium.model.messages.GetCount(), 2);
        // The model's attachment references come from the item's list, in
        // its order; the deleted pass reads only the attachment table, so
        // its names are not known yet.
        std::vector<std::string> refs;
        for (const CMailAttachmentRef& ref : medium.model.attachmentRefs)
            refs.push_back(std::to_string(ref.messageIndex) + ":" + ref.name.GetString() + "@" +
                           ref.sourceName.GetString());
        // The scan takes the short name where there is one, and a reference from the deleted pass
        // has no source folder.
        EXPECT_EQ(refs, (std::vector<std::string>{"0:only long@Inbox", "0:short.txt@Inbox", "1:NoName@", "1:NoName@"}));
        // The e-mail screen opens the store again and reads each message.
        ASSERT_EQ(reader.OpenPst(nullptr), 1);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            CMailMessageRecord* message = medium.model.messages.GetAt(i);
            PstMessageTexts texts;
            // The document hands over this list and the test deletes it at the end of each round.
            IPstAttachmentList* attachments = nullptr;
            ASSERT_EQ(medium.Doc()->GetPstMessage(&reader.pst, message, texts, &attachments, 1, nullptr), 1);
            const std::string subject = i == 0 ? "with files" : "deleted with files";
            // The positions in texts are fixed: 0 is the body, 2 the subject, 3 the sender and 6
            // the date.
            EXPECT_EQ(std::string(texts.texts[0].GetString()), "the body of " + subject);
            EXPECT_EQ(std::string(texts.texts[2].GetString()), subject);
            EXPECT_EQ(std::string(texts.texts[3].GetString()), "Sender Name");
            EXPECT_EQ(AnsiToUtf8(texts.texts[6].GetString()), "2009年1月14日");
            EXPECT_EQ(texts.hasAttachments, 1u);
            // Reading the message fills in its attachment names, also for the deleted one that had
            // only NoName before, and now the long name is preferred.
            EXPECT_EQ(message->attachmentCount, 2);
            EXPECT_STREQ(message->attachments[0].name, "only long");
            EXPECT_STREQ(message->attachments[1].name, "long name.txt");
            ASSERT_NE(attachments, nullptr);
            std::vector<std::pair<std::string, DWORD>> chain;
            // Next moves to an entry before it can be read, so the walk starts with Rewind.
            attachments->Rewind();
            while (attachments->Next())
                chain.emplace_back(attachments->GetLongName(), attachments->GetSize());
            EXPECT_EQ(chain, (std::vector<std::pair<std::string, DWORD>>{{"only long", 3}, {"long name.txt", 5}}));
            delete attachments;
        }
        // Pairs with OpenPst above; the file stays open across both messages because GetPstMessage
        // reads through reader.pst.
        ClosePstFile(&reader.pst);
    }
}

namespace {

// A file that cannot be opened gives an empty string, which the callers test for. Binary mode
// keeps line ends and picture bytes as they are.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A "Name:<TAB>value" line of the exporter's header file.
std::string HeaderField(const std::string& text, const std::string& name)
{
    // The leading line feed ties the name to the start of a line, so "Subject" cannot match the
    // tail of a longer field name. A field on the very first line is not found.
    const size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos)
        return "";
    // Skips the line feed, the name and the colon: for "Subject" that is 7 + 2 = 9 characters.
    size_t start = text.find_first_not_of(" \t", at + name.size() + 2);
    size_t end = text.find_first_of("\r\n", start);
    // On a last line without a line end, end is npos and substr simply runs to the end of the
    // text.
    return start == std::string::npos ? "" : text.substr(start, end - start);
}

// Used on both bodies, so that line ends and spaces at the very end do not count as a difference.
std::string TrimEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// The real store's message read back through the document, live and (from a
// copy with it taken out of the node tree) deleted, against pffexport.
TEST(PstPasses, RealMessageReadBackEqualsTheExporter)
{
    const std::string path = SharedFixturePath("real/mail/sample1.pst");
    // A missing store skips the test instead of failing it, while a failing tool further down is
    // an error.
    if (path.empty() || ReadFile(path).empty())
        GTEST_SKIP() << "the real stores are missing";
    TempDir dir;
    ASSERT_EQ(RunTool("pffexport -q -m items -t '" + dir.File("export") + "' '" + path + "' >/dev/null 2>&1"), 0);
    // Makes a second store without node 0x200024 in its tree, so the same message has to come from
    // the deleted pass.
    ASSERT_EQ(RunTool("python3 '" CORVESSA_SOURCE_DIR "/testsupport/derive-pst.py' delete '" + path + "' '" +
                      dir.File("deleted.pst") + "' 0x200024 >/dev/null"),
              0);
    const std::string item = dir.File("export.export/Top of Outlook data file/Sample1/Message00001");
    const std::string headers = ReadFile(item + "/OutlookHeaders.txt");
    ASSERT_FALSE(headers.empty());
    const std::string body = TrimEnd(ReadFile(item + "/Message.txt"));
    const std::string picture = ReadFile(item + "/Attachments/1_leah_thumper.jpg");
    ASSERT_FALSE(picture.empty());
    RegisterPstReader();
    for (const std::string& store : {path, dir.File("deleted.pst")}) {
        SCOPED_TRACE(store);
        const std::string bytes = ReadFile(store);
        PstMedium medium(std::vector<BYTE>(bytes.begin(), bytes.end()));
        PassReader reader(medium.Doc());
        ASSERT_EQ(reader.Start(medium.Reader()), 1);
        ASSERT_EQ(reader.ScanStore(nullptr), 1);
        ASSERT_EQ(medium.model.messages.GetCount(), 1);
        CMailMessageRecord* message = medium.model.messages.GetAt(0);
        // Only the derived copy may report the message as deleted; comparing the paths tells the
        // two rounds apart.
        EXPECT_EQ(message->IsDeleted(), store != path);
        ASSERT_EQ(reader.OpenPst(nullptr), 1);
        PstMessageTexts texts;
        IPstAttachmentList* attachments = nullptr;
        ASSERT_EQ(medium.Doc()->GetPstMessage(&reader.pst, message, texts, &attachments, 1, nullptr), 1);
        EXPECT_EQ(AnsiToUtf8(texts.texts[2].GetString()), HeaderField(headers, "Subject"));
        EXPECT_EQ(AnsiToUtf8(texts.texts[3].GetString()), HeaderField(headers, "Sender name"));
        EXPECT_EQ(TrimEnd(AnsiToUtf8(texts.texts[0].GetString())), body);
        // "Mar 15, 2010 17:12:05" as the system long date.
        EXPECT_EQ(HeaderField(headers, "Client submit time").substr(0, 12), "Mar 15, 2010");
        EXPECT_EQ(AnsiToUtf8(texts.texts[6].GetString()), "2010年3月15日");
        EXPECT_EQ(AnsiToUtf8(message->date), "2010年3月15日");
        ASSERT_NE(attachments, nullptr);
        std::vector<std::pair<std::string, DWORD>> chain;
        attachments->Rewind();
        while (attachments->Next())
            chain.emplace_back(attachments->GetLongName(), attachments->GetSize());
        // The exporter puts "1_" before the file name, so only the size is taken from its copy of
        // the picture.
        EXPECT_EQ(chain, (std::vector<std::pair<std::string, DWORD>>{{"leah_thumper.jpg", (DWORD)picture.size()}}));
        delete attachments;
        ClosePstFile(&reader.pst);
    }
}
