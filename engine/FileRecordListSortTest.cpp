// The keyed list sort against a stable sort of the comparison itself, over
// random lists built to tie and to differ late: folders and dot entries,
// equal and case-different names, code page 932 names, long common prefixes,
// equal sizes, times and positions, on every column and in every direction.
#include "engine/FileRecordList.h"

#include "core/DiskVolume.h"
#include "core/MemoryVolumeForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

class RandomDocument : public IRecordSortContext {
public:
    explicit RandomDocument(const CDiskVolume* volume) : m_volume(volume) {}
    // Negative and positive ids, many equal.
    LONG GetStateTextId(const CFileRecord& record) const override
    {
        return (LONG)(record.m_size * 2654435761u % 9) - 4;
    }
    const CDiskVolume* GetVolume() const override { return m_volume; }
    const CDiskVolume* m_volume;
};

// Characters chosen where a key can go wrong: case pairs, the bytes between
// 'Z' and 'a', full-width capitals and small letters (which fold), other
// double-byte characters (one with trail byte '\\'), half-width katakana,
// bytes above every lead byte, and dots.
const char* const kPieces[] = {
    "a", "A", "b", "B", "z", "Z", "_", "[", "`", "0", "9", " ", "~", ".", ".",
    "\x82\x60", "\x82\x81", "\x82\x79", "\x82\x9A", "\x82\xA0", "\x88\x9F", "\x95\x5C", "\x83\x41",
    "\xB1", "\xDF", "\xFD", "\x7F",
};

std::string RandomText(std::mt19937& random, int maxChars)
{
    std::string s;
    int n = (int)(random() % (unsigned)(maxChars + 1));
    for (int i = 0; i < n; ++i)
        s += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    return s;
}

std::string RandomName(std::mt19937& random, const std::vector<std::string>& earlier)
{
    switch (random() % 12) {
    case 0:
        return ".";
    case 1:
        return "..";
    case 2: // an earlier name again, or with its case changed
    case 3:
        if (!earlier.empty()) {
            std::string s = earlier[random() % earlier.size()];
            if (random() % 2) {
                for (char& c : s)
                    c = (char)(c >= 'a' && c <= 'z' ? c - 0x20 : (c >= 'A' && c <= 'Z' ? c + 0x20 : c));
            }
            return s;
        }
        return "x";
    case 4: // past the keys' prefix before differing
    case 5:
        return std::string(random() % 2 ? "aaaaaaaaaaa" : "\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0") +
               RandomText(random, 4);
    case 6: // a lead byte as the last byte
        return RandomText(random, 3) + "\x88";
    case 7:
        return RandomText(random, 3) + "." + std::string(random() % 2 ? 99 : 98, 'e');
    case 8: // extensions that fill the key's words, or one character more
        return RandomText(random, 2) + (random() % 2 ? ".abcdefg" : ".abcdefgh");
    default:
        return RandomText(random, 10);
    }
}

struct Setting {
    const char* what;
    WORD fsCode; // 0: a document without a volume
    bool document;
};

void CheckAgainstStableSort(std::mt19937& random, const Setting& setting, int records)
{
    TestEngine engine;
    CMemoryVolume volume(&engine, 64);
    volume.m_fsCode = setting.fsCode;
    volume.m_manualSectorsPerCluster = 8;
    volume.m_manualDataStart = 16;
    RandomDocument document(setting.fsCode ? &volume : nullptr);
    const IRecordSortContext* context = setting.document ? &document : nullptr;

    CFileRecordList list;
    std::vector<std::string> names;
    for (int i = 0; i < records; ++i) {
        CFileRecord r;
        std::string name = RandomName(random, names);
        names.push_back(name);
        bool folder = name == "." || name == ".." || random() % 4 == 0;
        if (random() % 40 == 0)
            r.SetName(nullptr);
        else if (random() % 60 == 0)
            r.SetName((name + std::string(1030, 'n') + ".txt").c_str());
        else
            r.SetName(name.c_str());
        if (random() % 3 == 0)
            r.SetShortName(random() % 2 ? "ABCDEFGH" : "ABCDEFGH.I");
        else
            r.SetShortName(RandomText(random, 12).substr(0, 12).c_str());
        r.m_attributes = folder ? RECORD_ATTR_FOLDER : RECORD_ATTR_ARCHIVE;
        r.m_size = random() % 5;
        if (random() % 10 == 0)
            r.m_size = ~0ull - random() % 2;
        r.m_location = random() % 48;
        r.m_dataStart = random() % 3;
        r.m_parentLocation = random() % 4;
        r.m_parentRecordNumber = random() % 2 ? RECORD_NO_NUMBER : random() % 4;
        r.m_created = FILETIME{(DWORD)(random() % 3), (DWORD)(random() % 2 ? 0x80000000u : 0)};
        r.m_modified = FILETIME{(DWORD)(random() % 3 ? 0xFFFFFFFFu : 1), (DWORD)(random() % 2)};
        r.m_accessed = FILETIME{(DWORD)(random() % 4), 0};
        ASSERT_TRUE(list.Add(r));
    }
    // Stale state ids where the sort does not refresh them (no document).
    for (int i = 0; i < records; ++i)
        list.GetAt(i)->m_stateTextId = (LONG)(random() % 5) - 2;

    const FileRecordCompare comparisons[] = {CompareFileRecords, CompareFileRecordsThenNames};
    for (FileRecordCompare compare : comparisons) {
        for (int column = RECORD_COLUMN_NAME; column <= RECORD_COLUMN_PARENT + 1; ++column) {
            for (int direction : {1, 2, -1}) {
                SCOPED_TRACE(testing::Message() << setting.what << (compare == CompareFileRecords ? "" : " then names")
                                                << " column " << column << " direction " << direction);
                list.m_compare = compare;
                list.Sort(column, direction, context);
                std::vector<const CFileRecord*> sorted;
                for (int i = 0; i < records; ++i)
                    sorted.push_back(list.GetAt(i));
                // The reference over the records as the sort left them.
                list.ClearSortedView();
                std::vector<const CFileRecord*> expected;
                for (int i = 0; i < records; ++i)
                    expected.push_back(list.GetAt(i));
                CRecordSortKey key;
                key.column = column;
                key.direction = direction;
                key.fsCode = setting.document ? setting.fsCode : (WORD)FS_NONE;
                key.hasDocument = setting.document;
                std::stable_sort(expected.begin(), expected.end(), [&](const CFileRecord* a, const CFileRecord* b) {
                    return compare(*a, *b, key) < 0;
                });
                int first = -1;
                for (int i = 0; i < records && first < 0; ++i) {
                    if (sorted[(size_t)i] != expected[(size_t)i])
                        first = i;
                }
                ASSERT_EQ(first, -1) << "got \"" << (sorted[(size_t)first]->m_name ? sorted[(size_t)first]->m_name : "(null)")
                                     << "\", expected \""
                                     << (expected[(size_t)first]->m_name ? expected[(size_t)first]->m_name : "(null)")
                                     << "\"";
            }
        }
    }
}

TEST(FileRecordListSort, KeyedOrderIsTheStableOrderOfTheComparison)
{
    const Setting settings[] = {
        {"FAT32", FS_FAT32, true},
        {"NTFS", FS_NTFS, true},
        {"ISO 9660", FS_CDFS, true},
        {"no volume", 0, true},
        {"no document", FS_NTFS, false},
    };
    std::mt19937 random(20261226);
    for (const Setting& setting : settings) {
        for (int round = 0; round < 3; ++round)
            CheckAgainstStableSort(random, setting, round == 0 ? 40 : 700);
    }
}

// What the sort writes into the records for the comparison: state ids from
// the document, and on NTFS the files' first data cluster (here the cluster
// holding the MFT record, or the record's sector when that is cluster 0).
TEST(FileRecordListSort, WritesTheStateIdsAndTheNtfsDataStart)
{
    TestEngine engine;
    CMemoryVolume ntfs(&engine, 64);
    ntfs.m_fsCode = FS_NTFS;
    ntfs.m_manualSectorsPerCluster = 8;
    ntfs.m_manualDataStart = 16;
    RandomDocument document(&ntfs);
    CFileRecordList list;
    const ULONGLONG locations[] = {60, 3, 17, 30};
    for (int i = 0; i < 4; ++i) {
        CFileRecord r;
        r.SetName(std::string(1, (char)('a' + i)).c_str());
        r.m_attributes = i == 3 ? RECORD_ATTR_FOLDER : RECORD_ATTR_ARCHIVE;
        r.m_location = locations[i];
        r.m_size = (ULONGLONG)i;
        r.m_dataStart = 99;
        ASSERT_TRUE(list.Add(r));
    }
    list.m_compare = CompareFileRecordsThenNames;
    list.Sort(RECORD_COLUMN_POSITION, 1, &document);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(list.GetName(i));
    // The folder first, then the files by data start: "a" in cluster 5;
    // "b" and "c" lie in cluster 0 and keep their sectors.
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b", "a", "c"}));
    list.ClearSortedView();
    EXPECT_EQ(list.GetAt(0)->m_dataStart, 5u);
    EXPECT_EQ(list.GetAt(1)->m_dataStart, 3u);
    EXPECT_EQ(list.GetAt(2)->m_dataStart, 17u);
    EXPECT_EQ(list.GetAt(3)->m_dataStart, 99u); // folders keep theirs
    list.Sort(RECORD_COLUMN_STATE, 1, &document);
    for (int i = 0; i < 4; ++i) {
        const CFileRecord* r = list.GetAt(i);
        EXPECT_EQ(r->m_stateTextId, document.GetStateTextId(*r));
    }
}

} // namespace
