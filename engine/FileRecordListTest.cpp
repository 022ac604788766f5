/*
 * Checks the record list, which keeps records in blocks behind an optional sorted view, and the
 * location list with its walks and rising lookups. The record tests fill a list, sort it or remove
 * from it, and compare the names seen by position; a stub document answers what a sort asks. The
 * two random location tests put the same changes through the list and a plain vector, then compare
 * them. A walk is a scoped object, so checks on its sorted result stand after the closing brace.
 */
#include "engine/FileRecordList.h"

#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"
#include "engine/LocationList.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

CFileRecord Make(const char* name, bool folder, ULONGLONG size = 0, ULONGLONG location = 0)
{
    CFileRecord r;
    r.SetName(name);
    r.m_kind = folder ? RECORD_KIND_FOLDER : RECORD_KIND_FILE;
    r.m_attributes = folder ? RECORD_ATTR_FOLDER : RECORD_ATTR_ARCHIVE;
    r.m_size = size;
    r.m_location = location;
    return r;
}

// Reads by position, so the result follows the sorted view when there is one and storage order
// otherwise. A null name is replaced because a std::string can't be built from a null pointer.
std::vector<std::string> Names(const CFileRecordList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetName(i) ? list.GetName(i) : "(null)");
    return out;
}

class StubDocument : public IRecordSortContext {
public:
    explicit StubDocument(const CDiskVolume* volume) : m_volume(volume) {}
    // Derived from the size, so a test sets the order of the state column by its choice of sizes.
    LONG GetStateTextId(const CFileRecord& record) const override { return (LONG)(record.m_size % 7); }
    const CDiskVolume* GetVolume() const override { return m_volume; }
    const CDiskVolume* m_volume;
};

// A block holds 256 records and the first table has 128 slots, so 128 * 256 = 32,768 records fit
// before the table must grow.
TEST(FileRecordList, BlocksAndTheBlockTableGrow)
{
    CFileRecordList list;
    CFileRecord r = Make("f", false);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(list.Add(r));
    EXPECT_EQ(list.m_blockCount, 128);
    EXPECT_EQ(list.m_blocks[1], nullptr);
    const CFileRecord* first = list.GetAt(0);
    ASSERT_TRUE(list.Add(r)); // the 257th opens the second block
    EXPECT_NE(list.m_blocks[1], nullptr);
    EXPECT_EQ(list.GetAt(0), first); // records never move while adding
    for (int i = 257; i < 32768; ++i)
        ASSERT_TRUE(list.Add(r));
    EXPECT_EQ(list.m_blockCount, 128);
    ASSERT_TRUE(list.Add(r)); // the 32,769th grows the table
    EXPECT_EQ(list.m_blockCount, 256);
    // Growing the table must leave the blocks where they are: pointers handed out earlier still
    // have to reach their records.
    EXPECT_EQ(list.GetAt(0), first);
    EXPECT_EQ(list.GetCount(), 32769);
    EXPECT_EQ(list.GetAt(32769), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_FALSE(list.Add(nullptr));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.m_blockCount, 0);
}

TEST(FileRecordList, OutOfMemoryShowsTheMessageAndKeepsTheList)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    SetFileRecordBlockLimitForTest(1);
    CFileRecordList list;
    CFileRecord r = Make("f", false);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(list.Add(r));
    EXPECT_FALSE(list.Add(r));
    // The limit is set outside any list, so it is put back before the checks and doesn't reach
    // later tests.
    SetFileRecordBlockLimitForTest(0);
    EXPECT_EQ(list.GetCount(), 256);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51303u);
    EXPECT_EQ(prompt.Shown()[0].style & MB_ICONEXCLAMATION, (UINT)MB_ICONEXCLAMATION);
}

// Folders first, "." and ".." on top, each column both ways.
TEST(FileRecordList, SortsByEveryColumnBothWays)
{
    TestEngine engine;
    CMemoryVolume fat(&engine, 16);
    fat.m_fsCode = FS_FAT32;
    StubDocument document(&fat);

    CFileRecordList list;
    // The times are 1, 2 and 3 times the same number, so the three time columns share one expected
    // order while their values differ.
    auto add = [&](const char* name, bool folder, ULONGLONG size, ULONGLONG location, const char* shortName,
                   DWORD time, ULONGLONG parent) {
        CFileRecord r = Make(name, folder, size, location);
        r.SetShortName(shortName);
        r.m_created = FILETIME{time, 0};
        r.m_modified = FILETIME{time * 2, 0};
        r.m_accessed = FILETIME{time * 3, 0};
        r.m_parentLocation = parent;
        ASSERT_TRUE(list.Add(r));
    };
    // The dot entries carry values that would misplace them if a column decided: ".." has location
    // 0 and "." has 10, yet "." must come first.
    add("b.txt", false, 30, 500, "B.TXT", 3, 9);
    add("Zeta", true, 0, 20, "ZETA", 5, 8);
    add("..", true, 0, 0, "..", 9, 7);
    add("a.doc", false, 10, 700, "A.DOC", 1, 6);
    add(".", true, 0, 10, ".", 8, 5);
    add("alpha", true, 0, 30, "ALPHA", 2, 4);
    add("C.bin", false, 20, 600, "C.BIN", 2, 3);

    using V = std::vector<std::string>;
    const V top = {".", ".."};
    // Name order ignores case: "C.bin" follows "b.txt", although 'C' is below 'a' in ASCII.
    struct Case {
        int column;
        V folders; // after "." and ".." when ascending
        V files;
        bool foldersEqual; // equal in this column: storage order both ways
    } cases[] = {
        {RECORD_COLUMN_NAME, {"alpha", "Zeta"}, {"a.doc", "b.txt", "C.bin"}, false},
        {RECORD_COLUMN_SHORT_NAME, {"alpha", "Zeta"}, {"a.doc", "b.txt", "C.bin"}, false},
        {RECORD_COLUMN_STATE, {"Zeta", "alpha"}, {"b.txt", "a.doc", "C.bin"}, true}, // size % 7: 2, 3, 6
        {RECORD_COLUMN_POSITION, {"Zeta", "alpha"}, {"b.txt", "C.bin", "a.doc"}, false},
        {RECORD_COLUMN_SIZE, {"Zeta", "alpha"}, {"a.doc", "C.bin", "b.txt"}, true},
        {RECORD_COLUMN_CREATED, {"alpha", "Zeta"}, {"a.doc", "C.bin", "b.txt"}, false},
        {RECORD_COLUMN_MODIFIED, {"alpha", "Zeta"}, {"a.doc", "C.bin", "b.txt"}, false},
        {RECORD_COLUMN_ACCESSED, {"alpha", "Zeta"}, {"a.doc", "C.bin", "b.txt"}, false},
        {RECORD_COLUMN_EXTENSION, {"Zeta", "alpha"}, {"C.bin", "a.doc", "b.txt"}, true},
        {RECORD_COLUMN_PARENT, {"alpha", "Zeta"}, {"C.bin", "a.doc", "b.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The dot entries lead and folders stay ahead of files in both directions; the direction
        // turns the order only inside the folder and file groups.
        V up = top, down = top;
        up.insert(up.end(), c.folders.begin(), c.folders.end());
        up.insert(up.end(), c.files.begin(), c.files.end());
        if (c.foldersEqual)
            down.insert(down.end(), c.folders.begin(), c.folders.end());
        else
            down.insert(down.end(), c.folders.rbegin(), c.folders.rend());
        down.insert(down.end(), c.files.rbegin(), c.files.rend());
        // The one list is sorted again for each case, so ties must be broken by storage order, not
        // by the view left before. Position descending ends with alpha, Zeta; size ascending right
        // after it must give Zeta, alpha.
        list.Sort(c.column, 1, &document);
        EXPECT_EQ(Names(list), up);
        list.Sort(c.column, -1, &document);
        EXPECT_EQ(Names(list), down);
    }
    // Direction 0, or an empty list, leaves storage order.
    list.Sort(RECORD_COLUMN_NAME, 0, &document);
    EXPECT_FALSE(list.IsSorted());
    EXPECT_EQ(Names(list), (V{"b.txt", "Zeta", "..", "a.doc", ".", "alpha", "C.bin"}));
    CFileRecordList empty;
    empty.Sort(RECORD_COLUMN_NAME, 1, &document);
    EXPECT_FALSE(empty.IsSorted());
    // Without a document extensions compare equal.
    list.Sort(RECORD_COLUMN_EXTENSION, 1, nullptr);
    EXPECT_EQ(Names(list), (V{".", "..", "Zeta", "alpha", "b.txt", "a.doc", "C.bin"}));
}

TEST(FileRecordList, RemoveAtKeepsTheSortedViewValid)
{
    CFileRecordList list;
    const char* names[] = {"d", "b", "e", "a", "c"};
    // The size records the storage position at the time of adding, so the checks below can tell
    // whether a record's fields moved with its name.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(list.Add(Make(names[i], false, (ULONGLONG)i)));
    // The view now maps positions 0 to 4 to storage 3, 1, 4, 0, 2.
    list.Sort(RECORD_COLUMN_NAME, 1, nullptr);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // "b" is position 1 in the view, storage 1; records after it move down.
    ASSERT_TRUE(list.RemoveAt(1));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "d", "e"}));
    ASSERT_TRUE(list.RemoveAt(0)); // "a", storage 3
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "d", "e"}));
    // Each record kept its own fields.
    EXPECT_EQ(list.GetAt(0)->m_size, 4u);
    EXPECT_EQ(list.GetAt(1)->m_size, 0u);
    EXPECT_EQ(list.GetAt(2)->m_size, 2u);
    EXPECT_TRUE(list.SetName(2, "z"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "d", "z"}));
    EXPECT_FALSE(list.RemoveAt(3));
    EXPECT_FALSE(list.RemoveAt(-1));
    ASSERT_TRUE(list.RemoveAt(2));
    ASSERT_TRUE(list.RemoveAt(1));
    ASSERT_TRUE(list.RemoveAt(0));
    // On an empty list RemoveAt reports success, unlike a bad position in a list that holds
    // records.
    EXPECT_TRUE(list.RemoveAt(0)); // empty
    // Unsorted removal moves the following records down.
    for (const char* n : {"x", "y", "z"})
        list.Add(Make(n, false));
    ASSERT_TRUE(list.RemoveAt(0));
    // The new records are visible without another sort, so the view made earlier must have gone
    // when the list was emptied.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"y", "z"}));
}

TEST(FileRecordList, FindFirstAndRecordsAddedAfterASort)
{
    CFileRecordList list;
    for (const char* n : {"b", "a"})
        list.Add(Make(n, false));
    list.Sort(RECORD_COLUMN_NAME, 1, nullptr);
    list.Add(Make("c", false));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(2), nullptr); // past the view until the next sort
    const char* sought = "b";
    // The callback gets the record first and the sought value as context. It returns 0 on a match
    // and otherwise the sign strcmp gives.
    CFileRecord* found = list.FindFirst((void*)sought, [](const CFileRecord* r, void* context) {
        return strcmp(r->m_name, (const char*)context);
    });
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->m_name, "b");
    list.ClearSortedView();
    EXPECT_STREQ(list.GetName(2), "c");
}

TEST(LocationList, ValuesAndChains)
{
    CLocationList list;
    list.InitCapacity();
    EXPECT_EQ(list.m_capacity, 5000);
    for (DWORD v = 0; v < 5001; ++v)
        ASSERT_TRUE(list.Add(5000 - v));
    EXPECT_EQ(list.m_capacity, 10000);
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.GetAt(0), 4999u);
    list.Sort();
    EXPECT_TRUE(list.ContainsSorted(0));
    EXPECT_FALSE(list.ContainsSorted(5000));
    CLocationList copy;
    copy.Copy(list);
    EXPECT_EQ(copy.GetCount(), 5000);
    EXPECT_TRUE(copy.Contains(4999));

    // Chains in a small FAT16 table, one of them looping.
    TestEngine engine;
    CMemoryVolume v(&engine, 256);
    memset(v.m_data.data(), 0, v.m_data.size());
    v.m_fsCode = FS_FAT;
    strcpy(v.m_fsName, "FAT16");
    v.m_reservedSectors = 1;
    v.m_fatCount = 1;
    v.m_sectorsPerFat = 1;
    v.m_clusterCount = 200;
    ASSERT_TRUE(v.LoadAllocationTables());
    DWORD chain[] = {10, 11, 40};
    ASSERT_TRUE(v.WriteClusterChain(3, chain));
    v.SetFatEntry(0, 50, 51);
    v.SetFatEntry(0, 51, 50); // a loop
    CLocationList starts;
    starts.Add(50);
    starts.Add(10);
    EXPECT_TRUE(starts.ChainsContain(40, 0, v));
    EXPECT_TRUE(starts.ChainsContain(51, 0, v));
    // 12 is in neither chain, so the answer comes only after both have been followed; the loop 50,
    // 51, 50 has to be cut off for the call to return.
    EXPECT_FALSE(starts.ChainsContain(12, 0, v));
}

TEST(LocationList, SixtyFourBitValuesAndWalkMembership)
{
    // Places 2^32 apart stay distinct.
    CLocationList list;
    // The low 32 bits are 7, so a list that cut its values to 32 bits would wrongly answer yes to
    // Contains(7).
    const ULONGLONG far = 0x100000000ull + 7;
    ASSERT_TRUE(list.Add(far));
    EXPECT_TRUE(list.Contains(far));
    EXPECT_FALSE(list.Contains(7));
    EXPECT_EQ(list.GetAt(0), far);

    // During a walk, values appended out of order are found at once; the
    // list is sorted when the walk ends, early or not.
    ULONGLONG values[] = {900, 3, 0x200000000ull, 42, 5};
    {
        CLocationListWalk walk{&list};
        EXPECT_TRUE(list.IsWalking());
        EXPECT_TRUE(list.Contains(far)) << "values from before the walk";
        for (ULONGLONG v : values) {
            EXPECT_FALSE(list.Contains(v));
            ASSERT_TRUE(list.Add(v));
            EXPECT_TRUE(list.Contains(v));
        }
        // Takes out the 5 appended last. Membership has to forget it too, or the next question
        // would still find it.
        EXPECT_TRUE(list.RemoveAt(list.GetCount() - 1));
        EXPECT_FALSE(list.Contains(5));
    }
    EXPECT_FALSE(list.IsWalking());
    // Six values went in and the value 5 came out, leaving 3, 42, 900, 2^32 + 7 and 2^33.
    ASSERT_EQ(list.GetCount(), 5);
    for (int i = 1; i < list.GetCount(); ++i)
        EXPECT_LT(list.GetAt(i - 1), list.GetAt(i));
    EXPECT_TRUE(list.ContainsSorted(0x200000000ull));
    EXPECT_FALSE(list.ContainsSorted(5));
}

// The end of a walk sorts a sorted head with values appended after it (in
// order, in order but for a few, out of order, repeated, below the head) exactly as a full sort
// would; room reserved during the walk changes no answer.
TEST(LocationList, EndOfWalkSortsHeadAndAppendedValues)
{
    std::mt19937_64 random(11);
    for (int round = 0; round < 200; ++round) {
        CLocationList list;
        std::vector<ULONGLONG> model;
        const int head = (int)(random() % 300);
        ULONGLONG v = random() % 50;
        for (int i = 0; i < head; ++i) {
            v += random() % 4;
            ASSERT_TRUE(list.Add(v));
            model.push_back(v);
        }
        list.Sort();
        {
            CLocationListWalk walk{&list};
            // Odd rounds reserve room and even ones don't; combined with round % 3 below, each
            // append order is tried both ways.
            if (round % 2)
                list.ReserveWalk(1000);
            const int appended = (int)(random() % 300);
            for (int i = 0; i < appended; ++i) {
                // Rising, rising with a few values far below or above, or any order.
                const ULONGLONG a = round % 3 == 0   ? v + (ULONGLONG)i
                                    : round % 3 == 1 ? (random() % 16 ? v + (ULONGLONG)i : random() % 4000)
                                                     : random() % 2000;
                ASSERT_TRUE(list.Add(a));
                model.push_back(a);
                ASSERT_TRUE(list.Contains(a));
            }
            // Asked again once all are in, to catch a value that was found after its own append
            // but lost by a later one.
            for (ULONGLONG m : model)
                ASSERT_TRUE(list.Contains(m));
        }
        std::sort(model.begin(), model.end());
        ASSERT_EQ(list.GetCount(), (int)model.size());
        for (int i = 0; i < list.GetCount(); ++i)
            ASSERT_EQ(list.GetAt(i), model[(size_t)i]) << "round " << round << " at " << i;
    }
}

// A walk's membership answers agree with the values held whenever the first
// question comes: changes made before it (appends, removals, room reserved,
// copies, emptying) and after it.
TEST(LocationList, WalkMembershipWhateverComesBeforeTheFirstQuestion)
{
    std::mt19937_64 random(23);
    for (int round = 0; round < 300; ++round) {
        CLocationList list;
        std::vector<ULONGLONG> model;
        for (int i = (int)(random() % 20); i > 0; --i) {
            const ULONGLONG v = random() % 500;
            ASSERT_TRUE(list.Add(v));
            model.push_back(v);
        }
        CLocationListWalk walk{&list};
        // Until this step the list is changed but not asked, so the first question follows 1 to
        // 200 changes.
        const int firstQuestion = (int)(random() % 200);
        for (int step = 0; step < 200; ++step) {
            const int op = (int)(random() % 20);
            if (op == 0 && !model.empty()) {
                const int at = (int)(random() % model.size());
                // Removal is by position, so list and model agree only if a walk keeps the values
                // in the order they were added. Taking out one of two equal values must leave the
                // other to be found.
                ASSERT_TRUE(list.RemoveAt(at));
                model.erase(model.begin() + at);
            } else if (op == 1) {
                list.ReserveWalk(random() % 5000);
            } else if (op == 2 && round % 10 == 0) {
                list.RemoveAll();
                model.clear();
            } else if (op == 3 && round % 7 == 0) {
                CLocationList other;
                const ULONGLONG v = random() % 500;
                ASSERT_TRUE(other.Add(v));
                // Copy replaces the content while the walk is open, so the old values must stop
                // being found.
                list.Copy(other);
                model.assign(1, v);
            } else {
                const ULONGLONG v = random() % 500;
                ASSERT_TRUE(list.Add(v));
                model.push_back(v);
            }
            if (step >= firstQuestion) {
                const ULONGLONG probe = random() % 520;
                ASSERT_EQ(list.Contains(probe), std::find(model.begin(), model.end(), probe) != model.end())
                    << "round " << round << " step " << step << " value " << probe;
            }
        }
        for (ULONGLONG v = 0; v < 520; ++v)
            ASSERT_EQ(list.Contains(v), std::find(model.begin(), model.end(), v) != model.end()) << round;
    }
}

// The rising lookup answers for the values held when it was made, whatever
// is appended after; an unsorted list, a removal or a value lower than the
// last is answered by the list itself.
TEST(LocationList, RisingLookupOverTheValuesHeldAtTheStart)
{
    struct Case {
        const char* what;
        std::vector<ULONGLONG> held;
        std::vector<ULONGLONG> appended; // after the lookup was made
        bool removeFirst;                // after the lookup was made
        std::vector<ULONGLONG> probes;
        std::vector<bool> expected;
    };
    // In "appended values" 3 and 7 come too late and stay unknown to the lookup. In "unsorted" the
    // late 4 is found, because there the list itself answers.
    const Case cases[] = {
        {"sorted, repeats", {2, 5, 5, 9}, {}, false, {1, 2, 3, 5, 6, 9, 10}, {0, 1, 0, 1, 0, 1, 0}},
        {"appended values", {2, 5}, {3, 7}, false, {2, 3, 5, 7}, {1, 0, 1, 0}},
        {"unsorted", {9, 2, 5}, {4}, false, {2, 4, 5, 9}, {1, 1, 1, 1}},
        {"removed", {2, 5, 9}, {}, true, {2, 5, 9}, {0, 1, 1}},
        {"lower than the last", {2, 5, 9}, {}, false, {9, 2, 5}, {1, 1, 1}},
        {"empty", {}, {4}, false, {0, 4}, {0, 0}},
    };
    for (const Case& c : cases) {
        CLocationList list;
        for (ULONGLONG v : c.held)
            ASSERT_TRUE(list.Add(v));
        // One lookup serves all probes of a case, so their order matters: asking 9 before 2 is
        // what makes the lookup step back.
        CRisingLookup lookup(list);
        for (ULONGLONG v : c.appended)
            ASSERT_TRUE(list.Add(v));
        if (c.removeFirst)
            ASSERT_TRUE(list.RemoveAt(0));
        for (size_t i = 0; i < c.probes.size(); ++i)
            EXPECT_EQ(lookup.Contains(c.probes[i]), c.expected[i]) << c.what << " " << c.probes[i];
    }
}

} // namespace
