// The fixed column lists of the Sybase system tables for the three families
// of server versions: name, type code, length, scale, nullable, the
// column's number in the table and its place in the row (a byte offset, or
// -k for the k-th variable-length column).
#include "database/sybase/SybaseCatalog.h"

#include <initializer_list>
#include <utility>

namespace {

// a and b end up in the definition's layoutA and layoutB. A positive b is a byte offset from the
// start of the row; a negative one picks variable-length entry -b, so name with -1 is read from
// the first such entry. The extractor takes a nonzero layoutA in the first column as the sign that
// the places are given, so a new list must not start with a column whose a is 0.
struct Entry {
    const char* name;
    int type;
    int length;
    int scale;
    int nullable;
    short a;
    short b;
};

// Keeps the order of the entries, which is not their order in the row. Code that addresses a
// column by its index in the list depends on this order, so an entry put in the middle shifts the
// ones after it.
std::vector<CDbColumnDef> MakeColumns(std::initializer_list<Entry> entries)
{
    std::vector<CDbColumnDef> columns;
    for (const Entry& e : entries) {
        CDbColumnDef c;
        c.Set(e.name, e.type, e.length, e.scale, e.nullable, e.a, e.b);
        columns.push_back(c);
    }
    return columns;
}

// The index counts entries from 0 in list order and is not the column number held in a. It must be
// below the list's size. Name, type and length stay as they were.
void Move(std::vector<CDbColumnDef>& list, int index, short a, short b)
{
    list[(size_t)index].layoutA = a;
    list[(size_t)index].layoutB = b;
}

// Fixed places start at byte 2, behind the two header bytes of the older row layout, and follow on
// without gaps: uid takes bytes 2 and 3, id 4 to 7, userstat 8 and 9, until cache at 62 ends the
// fixed part at 64. The variable-length columns are listed in rising k because the decoder leaves
// those after a missing one empty.
std::vector<CDbColumnDef> MakeO1()
{
    return MakeColumns({
        {"name", 39, 30, 0, 0, 18, -1},
        {"id", 11, 10, 0, 0, 2, 4},
        {"uid", 10, 5, 0, 0, 1, 2},
        {"type", 1, 2, 0, 0, 16, 60},
        {"userstat", 10, 5, 0, 0, 3, 8},
        {"sysstat", 10, 5, 0, 0, 4, 10},
        {"indexdel", 10, 5, 0, 0, 5, 12},
        {"schemacnt", 10, 5, 0, 0, 6, 14},
        {"sysstat2", 11, 10, 0, 0, 7, 16},
        {"crdate", 24, 23, 3, 0, 9, 24},
        {"expdate", 24, 23, 3, 0, 10, 32},
        {"deltrig", 11, 10, 0, 0, 11, 40},
        {"instrig", 11, 10, 0, 0, 12, 44},
        {"updtrig", 11, 10, 0, 0, 13, 48},
        {"seltrig", 11, 10, 0, 0, 14, 52},
        {"ckfirst", 11, 10, 0, 0, 15, 56},
        {"cache", 10, 5, 0, 0, 17, 62},
        {"audflags", 11, 10, 0, 0, 19, -2},
        {"objspare", 11, 10, 0, 0, 8, 20},
        {"versionts", 47, 100, 0, 0, 20, -3},
    });
}
// The first 20 entries have the names and order of O1, so an index below 20 means the same column
// in both; four more follow. Places start at byte 6, because newer rows hold their variable-column
// count in bytes 4 and 5. Here uid is a 4-byte value at 64 and type comes behind it at 68.
std::vector<CDbColumnDef> MakeO3()
{
    return MakeColumns({
        {"name", 39, 255, 0, 0, 18, -1},
        {"id", 11, 10, 0, 0, 2, 8},
        {"uid", 11, 10, 0, 0, 16, 64},
        {"type", 1, 2, 0, 0, 17, 68},
        {"userstat", 10, 5, 0, 0, 3, 12},
        {"sysstat", 10, 5, 0, 0, 4, 14},
        {"indexdel", 10, 5, 0, 0, 5, 16},
        {"schemacnt", 10, 5, 0, 0, 6, 18},
        {"sysstat2", 11, 10, 0, 0, 7, 20},
        {"crdate", 24, 23, 3, 0, 9, 28},
        {"expdate", 24, 23, 3, 0, 10, 36},
        {"deltrig", 11, 10, 0, 0, 11, 44},
        {"instrig", 11, 10, 0, 0, 12, 48},
        {"updtrig", 11, 10, 0, 0, 13, 52},
        {"seltrig", 11, 10, 0, 0, 14, 56},
        {"ckfirst", 11, 10, 0, 0, 15, 60},
        {"cache", 10, 5, 0, 0, 1, 6},
        {"audflags", 11, 10, 0, 1, 19, -2},
        {"objspare", 11, 10, 0, 0, 8, 24},
        {"versionts", 47, 100, 0, 1, 20, -3},
        {"loginname", 3, 30, 0, 1, 20, -4},
        {"identburnmax", 19, 30, 0, 1, 21, -5},
        {"spacestate", 10, 5, 0, 1, 22, -6},
        {"erlchgts", 47, 8, 0, 1, 23, -7},
    });
}
// The name is listed first but is the third variable-length column of the row, after keys1 and
// keys2, hence -3. Counting from 0, first is entry 8 here.
std::vector<CDbColumnDef> MakeI1()
{
    return MakeColumns({
        {"name", 39, 30, 0, 0, 23, -3},
        {"id", 11, 10, 0, 0, 2, 4},
        {"indid", 10, 5, 0, 0, 1, 2},
        {"doampg", 11, 10, 0, 0, 3, 8},
        {"ioampg", 11, 10, 0, 0, 4, 12},
        {"oampgtrips", 11, 10, 0, 0, 5, 16},
        {"status2", 11, 10, 0, 0, 6, 22},
        {"ipgtrips", 11, 10, 0, 0, 7, 24},
        {"first", 11, 10, 0, 0, 8, 28},
        {"root", 11, 10, 0, 0, 9, 32},
        {"distribution", 11, 10, 0, 0, 10, 36},
        {"usagecnt", 10, 5, 0, 0, 13, 42},
        {"segment", 10, 5, 0, 0, 14, 44},
        {"status", 10, 5, 0, 0, 15, 46},
        {"maxrowsperpage", 10, 5, 0, 0, 16, 48},
        {"minlen", 10, 5, 0, 0, 17, 50},
        {"maxlen", 10, 5, 0, 0, 18, 52},
        {"maxirow", 10, 5, 0, 0, 19, 54},
        {"keycnt", 10, 5, 0, 0, 20, 56},
        {"keys1", 38, 255, 0, 1, 21, -1},
        {"keys2", 38, 255, 0, 1, 22, -2},
        {"soid", 9, 3, 0, 0, 11, 40},
        {"csid", 9, 3, 0, 0, 12, 41},
        {"base_partition", 11, 10, 0, 0, 24, -4},
    });
}
// Because status3 stands before status2, first is entry 9 here and entry 8 in I1, so code that
// reads it by index has to know which list is in use. From base_partition on, k rises from 4 to
// 12, so a row that stores fewer of these columns still gives the earlier ones.
std::vector<CDbColumnDef> MakeI3()
{
    return MakeColumns({
        {"name", 39, 255, 0, 1, 24, -3},
        {"id", 11, 10, 0, 0, 2, 8},
        {"indid", 10, 5, 0, 0, 1, 6},
        {"doampg", 11, 10, 0, 0, 3, 12},
        {"ioampg", 11, 10, 0, 0, 4, 16},
        {"oampgtrips", 11, 10, 0, 0, 5, 20},
        {"status3", 10, 5, 0, 0, 6, 24},
        {"status2", 10, 5, 0, 0, 7, 26},
        {"ipgtrips", 11, 10, 0, 0, 8, 28},
        {"first", 11, 10, 0, 0, 9, 32},
        {"root", 11, 10, 0, 0, 10, 36},
        {"distribution", 11, 10, 0, 0, 11, 40},
        {"usagecnt", 10, 5, 0, 0, 14, 46},
        {"segment", 10, 5, 0, 0, 15, 48},
        {"status", 10, 5, 0, 0, 16, 50},
        {"maxrowsperpage", 10, 5, 0, 0, 17, 52},
        {"minlen", 10, 5, 0, 0, 18, 54},
        {"maxlen", 10, 5, 0, 0, 19, 56},
        {"maxirow", 10, 5, 0, 0, 20, 58},
        {"keycnt", 10, 5, 0, 0, 21, 60},
        {"keys1", 38, 255, 0, 1, 22, -1},
        {"keys2", 38, 255, 0, 1, 23, -2},
        {"soid", 9, 3, 0, 0, 12, 44},
        {"csid", 9, 3, 0, 0, 13, 45},
        {"base_partition", 11, 10, 0, 1, 25, -4},
        {"fill_factor", 10, 5, 0, 1, 26, -5},
        {"res_page_gap", 10, 5, 0, 1, 27, -6},
        {"exp_rowsize", 10, 5, 0, 1, 28, -7},
        {"keys3", 38, 255, 0, 1, 29, -8},
        {"identitygap", 11, 10, 0, 1, 30, -9},
        {"crdate", 24, 23, 3, 1, 31, -10},
        {"partitiontype", 10, 5, 0, 1, 32, -11},
        {"conditionid", 11, 10, 0, 1, 33, -12},
    });
}
// Here colid and length are single bytes, at 8 and 11, so neither can exceed 255. MakeC2 edits
// this list by index: an entry put in before domain would shift the ones it changes.
std::vector<CDbColumnDef> MakeC1()
{
    return MakeColumns({
        {"id", 11, 10, 0, 0, 2, 4},
        {"number", 10, 5, 0, 0, 1, 2},
        {"colid", 9, 3, 0, 0, 3, 8},
        {"status", 9, 3, 0, 0, 4, 9},
        {"type", 9, 3, 0, 0, 5, 10},
        {"length", 9, 3, 0, 0, 6, 11},
        {"offset", 10, 5, 0, 0, 7, 12},
        {"usertype", 10, 5, 0, 0, 8, 14},
        {"cdefault", 11, 10, 0, 0, 9, 16},
        {"domain", 11, 10, 0, 0, 10, 20},
        {"name", 39, 30, 0, 0, 11, -1},
        {"printfmt", 3, 256, 0, 1, 12, -2},
        {"prec", 9, 3, 0, 0, 13, -3},
        {"scale", 9, 3, 0, 0, 14, -4},
        {"remote_type", 11, 10, 0, 0, 15, -5},
        {"remote_name", 3, 30, 0, 1, 16, -6},
    });
}
// The first 16 entries repeat the names and order of C1. status3 is listed late, as entry 21,
// although it lies at byte 22 of the fixed part; that does no harm to decoding, since a positive
// place does not depend on the entries before it.
std::vector<CDbColumnDef> MakeC3()
{
    return MakeColumns({
        {"id", 11, 10, 0, 0, 2, 8},
        {"number", 10, 5, 0, 0, 1, 6},
        {"colid", 10, 5, 0, 0, 3, 12},
        {"status", 9, 3, 0, 0, 4, 14},
        {"type", 9, 3, 0, 0, 5, 15},
        {"length", 11, 10, 0, 0, 6, 16},
        {"offset", 10, 5, 0, 0, 7, 20},
        {"usertype", 10, 5, 0, 0, 9, 26},
        {"cdefault", 11, 10, 0, 0, 10, 28},
        {"domain", 11, 10, 0, 0, 11, 32},
        {"name", 39, 30, 0, 0, 12, -1},
        {"printfmt", 3, 256, 0, 1, 13, -2},
        {"prec", 9, 3, 0, 1, 14, -3},
        {"scale", 9, 3, 0, 1, 15, -4},
        {"remote_type", 11, 10, 0, 1, 16, -5},
        {"remote_name", 3, 30, 0, 1, 17, -6},
        {"xstatus", 11, 10, 0, 1, 18, -7},
        {"xtype", 11, 10, 0, 1, 19, -8},
        {"xdbid", 11, 10, 0, 1, 20, -9},
        {"accessrule", 11, 10, 0, 1, 21, -10},
        {"status2", 11, 10, 0, 1, 22, -11},
        {"status3", 10, 5, 0, 0, 8, 22},
        {"computedcol", 11, 10, 0, 1, 23, -12},
        {"encrtype", 11, 10, 0, 1, 24, -13},
        {"encrlen", 11, 10, 0, 1, 25, -14},
        {"encrkeyid", 11, 10, 0, 1, 26, -15},
        {"encrkeydb", 39, 30, 0, 1, 26, -16},
        {"encrdate", 24, 23, 3, 1, 28, -17},
    });
}
// The places are positive throughout, so no column here depends on the variable-length part of a
// row.
std::vector<CDbColumnDef> MakeT1()
{
    return MakeColumns({
        {"indid", 10, 5, 0, 0, 1, 6},
        {"id", 11, 10, 0, 0, 2, 8},
        {"activestatid", 10, 5, 0, 0, 3, 12},
        {"indexheight", 10, 5, 0, 0, 4, 14},
        {"leafcnt", 11, 10, 0, 0, 5, 16},
        {"pagecnt", 11, 10, 0, 0, 6, 20},
        {"rowcnt", 14, 20, 0, 0, 7, 24},
        {"forwrowcnt", 14, 20, 0, 0, 7, 32},
        {"delrowcnt", 14, 20, 0, 0, 8, 40},
        {"dpagecrcnt", 14, 20, 0, 0, 9, 48},
        {"ipagecrcnt", 14, 20, 0, 0, 10, 56},
        {"drowcrcnt", 14, 20, 0, 0, 11, 64},
        {"oamapgcnt", 11, 10, 0, 0, 12, 72},
        {"extent0pgcnt", 11, 10, 0, 0, 13, 76},
        {"datarowsize", 14, 20, 0, 0, 14, 80},
        {"leafrowsize", 14, 20, 0, 0, 15, 88},
        {"status", 11, 10, 0, 0, 16, 96},
        {"spare1", 11, 10, 0, 0, 17, 100},
        {"spare2", 14, 20, 0, 0, 18, 104},
        {"rslastoam", 11, 10, 0, 0, 19, 112},
        {"rslastpage", 11, 10, 0, 0, 20, 116},
        {"frlastoam", 11, 10, 0, 0, 21, 120},
        {"frlastpage", 11, 10, 0, 0, 22, 124},
        {"conopt_thld", 10, 5, 0, 0, 23, 128},
        {"spare3", 11, 10, 0, 0, 24, 130},
        {"emptypgcnt", 11, 10, 0, 0, 25, 132},
    });
}
// Entries 0 to 16, indid to status, have the names and order of T1, so rowcnt is entry 6 in both.
// Its place is 32 and not 24, because unusedpgcnt and oampagecnt, listed further down, take bytes
// 24 to 31.
std::vector<CDbColumnDef> MakeT3()
{
    return MakeColumns({
        {"indid", 10, 5, 0, 0, 1, 6},
        {"id", 11, 10, 0, 0, 2, 8},
        {"activestatid", 10, 5, 0, 0, 3, 12},
        {"indexheight", 10, 5, 0, 0, 4, 14},
        {"leafcnt", 11, 10, 0, 0, 5, 16},
        {"pagecnt", 11, 10, 0, 0, 6, 20},
        {"rowcnt", 14, 20, 0, 0, 9, 32},
        {"forwrowcnt", 14, 20, 0, 0, 10, 40},
        {"delrowcnt", 14, 20, 0, 0, 11, 48},
        {"dpagecrcnt", 14, 20, 0, 0, 12, 56},
        {"ipagecrcnt", 14, 20, 0, 0, 13, 64},
        {"drowcrcnt", 14, 20, 0, 0, 14, 72},
        {"oamapgcnt", 11, 10, 0, 0, 15, 80},
        {"extent0pgcnt", 11, 10, 0, 0, 16, 84},
        {"datarowsize", 14, 20, 0, 0, 17, 88},
        {"leafrowsize", 14, 20, 0, 0, 18, 96},
        {"status", 11, 10, 0, 0, 19, 104},
        {"plljoindegree", 11, 10, 0, 0, 20, 108},
        {"rslastoam", 11, 10, 0, 0, 23, 120},
        {"rslastpage", 11, 10, 0, 0, 24, 124},
        {"frlastoam", 11, 10, 0, 0, 25, 128},
        {"frlastpage", 11, 10, 0, 0, 26, 132},
        {"conopt_thld", 10, 5, 0, 0, 27, 136},
        {"plldegree", 10, 5, 0, 0, 28, 138},
        {"emptypgcnt", 11, 10, 0, 0, 29, 140},
        {"partitionid", 11, 10, 0, 0, 32, 152},
        {"warmcachepgcnt", 11, 10, 0, 0, 33, 156},
        {"statmoddate", 24, 23, 3, 0, 34, 160},
        {"unusedpgcnt", 11, 10, 0, 0, 7, 24},
        {"oampagecnt", 11, 10, 0, 0, 8, 28},
        {"pioclmdata", 16, 20, 0, 0, 21, 112},
        {"pioclmindex", 16, 20, 0, 0, 22, 116},
        {"piocsmdata", 16, 20, 0, 0, 30, 144},
        {"piocsmindex", 16, 20, 0, 0, 31, 148},
    });
}

// O1 with uid, type and cache elsewhere.
std::vector<CDbColumnDef> MakeO2()
{
    // The edits go by entry index: 2 is uid, 3 is type and 16 is cache. cache takes byte 2, where
    // O1 has uid; uid takes 60, where O1 has type; and type goes on to 64.
    std::vector<CDbColumnDef> list = MakeO1();
    Move(list, 2, 16, 60);
    Move(list, 3, 17, 64);
    Move(list, 16, 1, 2);
    return list;
}

// C1 with a 2-byte colid and a 4-byte length, and the columns after them moved.
std::vector<CDbColumnDef> MakeC2()
{
    std::vector<CDbColumnDef> list = MakeC1();
    // Set writes the whole definition, so the column number is handed back from the entry's own
    // layoutA to keep it. colid now fills bytes 8 and 9, and length bytes 12 to 15.
    list[2].Set("colid", 10, 5, 0, 0, list[2].layoutA, 8);
    list[5].Set("length", 11, 10, 0, 0, list[5].layoutA, 12);
    // Pairs of entry index and new byte offset. status and type follow the wider colid at 10 and
    // 11, offset comes after length at 16, and usertype, cdefault and domain go to 22, 24 and 28.
    // The entries from name on need no change, since a negative place does not depend on the size
    // of the fixed part.
    const std::pair<int, short> moved[] = {{3, 10}, {4, 11}, {6, 16}, {7, 22}, {8, 24}, {9, 28}};
    for (const auto& [index, place] : moved)
        list[(size_t)index].layoutB = place;
    return list;
}

} // namespace

// The list value must be one of the enumerators, as it is used directly as an index. The reference
// stays valid for the rest of the program.
const std::vector<CDbColumnDef>& GetSybaseCatalogColumns(SybaseCatalogList list)
{
    // Built once, at the first call. The order has to be that of SybaseCatalogList: SYB_LIST_T1 is
    // 5 and must find MakeT1's list there. A new enumerator needs its maker at the same position.
    static const std::vector<CDbColumnDef> lists[] = {MakeO1(), MakeO2(), MakeO3(), MakeI1(), MakeI3(),
                                                      MakeT1(), MakeT3(), MakeC1(), MakeC2(), MakeC3()};
    return lists[list];
}
