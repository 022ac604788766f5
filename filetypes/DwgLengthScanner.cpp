/*
 * Follows the structure of a CAD drawing to learn where it ends; the position of the reader is the
 * state that the steps of a scan share. Scan picks the route by the release digits: ScanRelease13
 * checks the image between its sentinels, while ScanRelease12 reads offsets and table descriptors
 * and then walks entities, tables and blocks in that order. Field values are mostly dropped, since
 * reading them serves to move the position and to notice a short file. FindDxfEnd stands apart,
 * with a reader of its own and no member state.
 */
#include "filetypes/DwgLengthScanner.h"

#include "engine/EntryReader.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/Ole2Probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const BYTE kStartSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
const BYTE kEndSentinel[16] = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                               0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};
const DWORD kImageMost = 0x200000;
// Sections and tables have to lie within these 16 MB, which also bounds the loops over them when a
// count is damaged.
const DWORD kSectionMost = 0x1000000;
// A block table entry: its fields and the check value after them.
const DWORD kBlockEntryBytes = 1 + 32 + 2 + 1 + 2 + 1 + 2 + 2 + 2;
const DWORD kTextMost = 1023;
const DWORD kType7TextMost = 1024767;
const ULONGLONG kDxfMost = 0x100000;
const int kDxfLineMost = 257;

bool Bit(WORD value, int bit)
{
    return (value >> bit) & 1;
}
}

bool CDwgLengthScanner::Read(void* out, size_t n)
{
    return m_reader->Read(out, n) == n;
}

// The byte stays 0 when nothing could be read, so this form can't tell a missing byte from a real
// zero; the form with an out parameter can.
BYTE CDwgLengthScanner::U8()
{
    BYTE b[1] = {};
    Read(b, 1);
    return b[0];
}

bool CDwgLengthScanner::U8(BYTE& out)
{
    out = 0;
    return Read(&out, 1);
}

WORD CDwgLengthScanner::U16()
{
    BYTE b[2] = {};
    Read(b, 2);
    return (WORD)ReadLe16At(b);
}

DWORD CDwgLengthScanner::U32()
{
    BYTE b[4] = {};
    Read(b, 4);
    return ReadLe32At(b);
}

// Reads the bytes instead of seeking over them, so it stops at the first short read and can leave
// the position before its target. 40 bytes go in steps of 16, 16 and 8.
void CDwgLengthScanner::Skip(ULONGLONG n)
{
    BYTE piece[16];
    while (n > 0) {
        size_t step = n < sizeof piece ? (size_t)n : sizeof piece;
        if (m_reader->Read(piece, step) != step)
            return;
        n -= step;
    }
}

// Goes forward only: a position already at or past p stays where it is.
void CDwgLengthScanner::SkipTo(ULONGLONG p)
{
    ULONGLONG at = Position();
    if (at < p)
        Skip(p - at);
}

ULONGLONG CDwgLengthScanner::Position() const
{
    return m_reader->GetPosition();
}

void CDwgLengthScanner::SeekTo(ULONGLONG p)
{
    if (Position() != p)
        m_reader->Seek(p);
}

bool CDwgLengthScanner::Text(DWORD most)
{
    BYTE b[2];
    if (!Read(b, 2))
        return false;
    DWORD length = ReadLe16At(b);
    if (length > most)
        return false;
    std::vector<BYTE> text(length);
    // An empty text is complete after its length word, and the empty vector is never handed to
    // Read.
    return length == 0 || Read(text.data(), length);
}

void CDwgLengthScanner::Handle()
{
    BYTE length = U8();
    Skip(length);
}

bool CDwgLengthScanner::Name()
{
    BYTE name[32];
    return Read(name, sizeof name);
}

// Takes 10 bytes in the order of the file (entry size, count, start), which isn't the order of the
// struct's fields.
void CDwgLengthScanner::ReadDescriptor(TableDescriptor& d)
{
    d.entrySize = U16();
    d.count = U32();
    d.start = U32();
}

int CDwgLengthScanner::Scan(CEntryReader* reader, ULONGLONG* length)
{
    ULONGLONG ignored = 0;
    if (!length)
        length = &ignored;
    *length = 0;
    if (!reader)
        return 0;
    m_reader = reader;
    if (!Read(m_versionHeader, sizeof m_versionHeader))
        return 0;
    // Characters 4 and 5 tell the releases apart: "AC1012" gives "12" and "AC1009" gives "09".
    // Other digits end with 0 and a length of 0.
    const char* release = (const char*)m_versionHeader + 4;
    if (!memcmp(release, "12", 2) || !memcmp(release, "14", 2))
        return ScanRelease13(length);
    if (!memcmp(release, "09", 2))
        return ScanRelease12(length);
    return 0;
}

int CDwgLengthScanner::ScanRelease13(ULONGLONG* length)
{
    BYTE b[4];
    if (!U8(m_maintenance) || !Read(b, 4))
        return 0;
    m_imageOffset = ReadLe32At(b);
    if (m_imageOffset > kImageMost)
        return 0;
    m_reader->Seek(m_imageOffset);
    if (!Read(m_startSentinel, 16) || memcmp(m_startSentinel, kStartSentinel, 16) != 0)
        return 0;
    if (!Read(b, 4))
        return 0;
    m_imageSize = ReadLe32At(b);
    if (m_imageSize > kImageMost)
        return 0;
    // A provisional end behind the size field, which stays in length if the end sentinel fails.
    // With the image at 0x1000, p is 0x1014; a size of 0x200 then puts the end sentinel at 0x1214
    // and the position behind it at 0x1224.
    ULONGLONG p = Position();
    *length = p;
    m_reader->Seek(p + m_imageSize);
    if (!Read(m_endSentinel, 16) || memcmp(m_endSentinel, kEndSentinel, 16) != 0)
        return 0;
    *length = FindZeroPaddedEnd(m_reader, Position(), 16);
    return 1;
}

int CDwgLengthScanner::ScanRelease12(ULONGLONG* length)
{
    BYTE b;
    if (!U8(b))
        return 0;
    U16(), U16(), U16();
    if (!U8(b))
        return 0;
    // The 12 version bytes and 8 more put this field at byte 20. The five descriptors below end at
    // byte 94, where ReadHeaderVariables goes on.
    m_entityStart = U32();
    m_entityEnd = U32();
    m_blockStart = U32();
    Skip(4);
    m_blockEnd = U32();
    Skip(4);
    for (int t : {BLOCK, LAYER, STYLE, LTYPE, VIEW})
        ReadDescriptor(m_tables[t]);
    ReadHeaderVariables();
    // The SkipTo calls give absolute places in the header, so the descriptors behind them don't
    // depend on the exact sum of the fields before, as long as that sum doesn't overshoot.
    SkipTo(1007);
    ReadDescriptor(m_tables[UCS]);
    SkipTo(1280);
    ReadDescriptor(m_tables[VPORT]);
    Skip(8);
    ReadDescriptor(m_tables[APPID]);
    Skip(6);
    ReadDescriptor(m_tables[DIMSTYLE]);
    SkipTo(1695);
    ReadDescriptor(m_tables[P13]);
    Skip(38);

    // When a walk fails, length tells how far it came and the 0 returned marks the drawing as
    // incomplete.
    if (!WalkEntities(m_entityStart, m_entityEnd)) {
        *length = Position();
        return 0;
    }
    Skip(19);
    // The order of the enum matters: a table without entries doesn't seek, so its 32 closing bytes
    // are counted from wherever the section before it ended.
    for (int t = BLOCK; t < TABLE_COUNT; ++t)
        if (!WalkTable(t)) {
            *length = Position();
            return 0;
        }
    if (!WalkEntities(m_blockStart, m_blockEnd)) {
        *length = Position();
        return 0;
    }
    // The tail takes 36 + 16 + 12 + 100 + 4 = 168 bytes, and 18 more are added below without being
    // read, which puts the end 186 bytes behind the block section.
    Skip(36);
    for (int i = 0; i < 4; ++i)
        U32();
    Skip(12);
    for (int i = 0; i < 10; ++i) {
        U16(), U16(), U16();
        U32();
    }
    U32();
    *length = Position() + 18;
    return 1;
}

// Keeps no value; it carries the position from byte 94 to byte 981, with fixed points at 889 and
// 965. A short read of the text ends it early.
void CDwgLengthScanner::ReadHeaderVariables()
{
    U16();
    Point3(3);
    Point2(2);
    Real(4);
    U16();
    Real(2);
    Skip(56);
    Real(3);
    Skip(18);
    Real();
    U16(), U16();
    Skip(44);
    Skip(354);
    BYTE text[32];
    if (!Read(text, sizeof text))
        return;
    U8(), U8();
    U16(), U16();
    U8(), U8(), U8();
    for (int i = 0; i < 4; ++i)
        U32();
    SkipTo(889);
    Real();
    SkipTo(965);
    Real(2);
}

bool CDwgLengthScanner::WalkTable(int table)
{
    const TableDescriptor& d = m_tables[table];
    if (table != BLOCK && d.entrySize < d.count)
        return false;
    // No table reaches past the largest section a drawing can have, as no
    // entity section starts or ends there. A block entry takes at least the
    // bytes of its fields, whatever entry size the descriptor gives.
    const ULONGLONG step = table == BLOCK ? std::max<ULONGLONG>(d.entrySize, kBlockEntryBytes)
                                          : std::max<ULONGLONG>(d.entrySize, 1);
    // Worked in 64 bits, so a damaged count can't wrap below the limit. A block step is at least
    // 45 bytes, so even with an entry size of 0 a count above 372,827 is refused before the loop
    // starts.
    if ((ULONGLONG)d.start + (ULONGLONG)d.count * step > kSectionMost)
        return false;
    for (DWORD i = 0; i < d.count; ++i) {
        ULONGLONG entryStart = (ULONGLONG)d.start + (ULONGLONG)i * d.entrySize;
        SeekTo(entryStart);
        if (!ReadTableEntry(table))
            return false;
        // A block entry ends where its fields end: 43 bytes read by ReadTableEntry and 2 here make
        // the 45 of kBlockEntryBytes. Other entries are brought to the end their entry size gives.
        if (table == BLOCK)
            Skip(2);
        else
            SkipToEntryEnd(entryStart + d.entrySize - 2);
    }
    Skip(32);
    return true;
}

// Passes over the fields of one entry and fails when a checked part is cut short. A change to the
// BLOCK fields moves the end of that table, while for the others WalkTable corrects the position
// afterwards.
bool CDwgLengthScanner::ReadTableEntry(int table)
{
    BYTE b;
    BYTE fixed[128];
    switch (table) {
    case BLOCK:
        U8();
        if (!Name())
            return false;
        U16(), U8(), U16(), U8(), U16(), U16();
        return true;
    case LAYER:
        U8();
        if (!Name())
            return false;
        U16(), U16(), U16();
        return true;
    case STYLE:
        if (!Name())
            return false;
        U16(), U32(), U8(), U32();
        return Read(fixed, 128);
    case LTYPE:
        U8();
        if (!Name())
            return false;
        U16();
        if (!Read(fixed, 48))
            return false;
        U8(), U8();
        for (int i = 0; i < 13; ++i)
            U32();
        return true;
    case VIEW:
        U8();
        if (!Name())
            return false;
        U16(), U32();
        Point2();
        U32();
        Point3(2);
        U16();
        for (int i = 0; i < 4; ++i)
            U32();
        Skip(2);
        return true;
    case UCS:
        U8();
        if (!Name())
            return false;
        U16();
        Point3(3);
        return true;
    case VPORT:
        U8();
        if (!Name())
            return false;
        U16();
        Point2(2);
        Point3(2);
        Real(2);
        Point2();
        Real(4);
        for (int i = 0; i < 8; ++i)
            U16();
        Real();
        Point2(3);
        return true;
    case APPID:
        U8(), U8();
        if (!Name())
            return false;
        U16();
        return true;
    case DIMSTYLE:
        if (!U8(b) || !Name())
            return false;
        U16();
        Real(15);
        for (int i = 0; i < 14; ++i)
            if (!U8(b))
                return false;
        for (int n : {16, 16, 32, 32, 32})
            if (!Read(fixed, (size_t)n))
                return false;
        Skip(3);
        U16(), U16(), U16();
        Real(2);
        return true;
    case P13:
        U8();
        if (!Name())
            return false;
        U16();
        return true;
    }
    return false;
}

// Here end is where the last two bytes of the entry begin, not where the next one starts. Fields
// read too far are undone by seeking back, unread ones are skipped, and the final 2 bytes lead to
// the next entry.
void CDwgLengthScanner::SkipToEntryEnd(ULONGLONG end)
{
    ULONGLONG at = Position();
    if (at < end)
        Skip(end - at);
    else if (at > end)
        m_reader->Seek(end);
    Skip(2);
}

bool CDwgLengthScanner::WalkEntities(DWORD start, DWORD end)
{
    if (start >= kSectionMost || end >= kSectionMost)
        return false;
    SeekTo(start);
    // The last 32 bytes of a section hold no entity: the loop stops before them and the Skip
    // behind it passes them.
    while (Position() + 32 < end) {
        ULONGLONG entityStart = Position();
        BYTE type, flags;
        if (!U8(type) || !U8(flags))
            return false;
        WORD length = U16();
        // The stated length counts from the type byte and includes the two closing bytes: an
        // entity at 2000 with length 60 gives 2058 here, and the next one starts at 2060. A length
        // of 2 or less still moves on by 2 bytes, so the loop can't stand still.
        ULONGLONG entityEnd = length > 2 ? entityStart + length - 2 : entityStart;
        // A length that runs past the section is cut to its end. The loop condition keeps end
        // above 32, so the subtraction can't wrap.
        if (entityEnd > (ULONGLONG)end - 2)
            entityEnd = (ULONGLONG)end - 2;
        U16();
        WORD options = U16();
        BYTE b;
        if (Bit(flags, 0) && !U8(b))
            return false;
        if (Bit(flags, 6) && !U8(b))
            return false;
        if (Bit(flags, 1))
            U16();
        // For types 1, 2 and 22 the same bit chooses 2-D points in ReadEntityFields, so no value
        // follows here.
        if (Bit(flags, 2) && type > 2 && type != 22)
            U32();
        if (Bit(flags, 3))
            U32();
        if (Bit(flags, 5))
            Handle();
        if (!ReadEntityFields(type, flags, options))
            return false;
        SkipToEntryEnd(entityEnd);
    }
    Skip(32);
    return true;
}

// Passes over the fields of one entity, first those its type always has and then those its option
// bits announce. False comes only from a text or a checked byte that couldn't be read, and it ends
// the whole walk.
bool CDwgLengthScanner::ReadEntityFields(BYTE type, BYTE flags, WORD options)
{
    // Points of either kind are 2-D when flag bit 2 is set.
    auto point = [&](int n = 1) {
        if (Bit(flags, 2))
            Point2(n);
        else
            Point3(n);
    };
    // Reads one field for each set bit of the range: options 0x0005 with bits 0 to 2 and u32 takes
    // 8 bytes.
    auto optionsFrom = [&](int first, int last, auto read) {
        for (int bit = first; bit <= last; ++bit)
            if (Bit(options, bit))
                read();
    };
    auto u8 = [&] { U8(); };
    auto u16 = [&] { U16(); };
    auto u32 = [&] { U32(); };
    BYTE b;
    switch (type) {
    case 1:
        point(2);
        optionsFrom(0, 0, [&] { Point3(); });
        optionsFrom(1, 1, u32);
        return true;
    case 2:
        point();
        optionsFrom(0, 0, [&] { Point3(); });
        optionsFrom(1, 1, u32);
        return true;
    case 3:
    case 4:
    case 8:
        Point2();
        if (type == 3)
            U32();
        else if (type == 4)
            U16();
        else
            U32(), U32(), U32();
        optionsFrom(0, 0, [&] { Point3(); });
        optionsFrom(1, 1, u32);
        return true;
    case 7:
        Point2();
        U32();
        if (!Text(kType7TextMost))
            return false;
        optionsFrom(0, 2, u32);
        optionsFrom(3, 5, u8);
        optionsFrom(6, 6, [&] { Point2(); });
        optionsFrom(8, 8, u8);
        return true;
    case 9:
    case 11:
        Point2(4);
        optionsFrom(0, 0, [&] { Point3(); });
        optionsFrom(1, 1, u32);
        return true;
    case 12:
        Point2();
        if (!Text(kTextMost))
            return false;
        if (Bit(options, 1) && !Text(kTextMost))
            return false;
        return true;
    case 14:
        U16();
        Point2();
        optionsFrom(0, 3, u32);
        optionsFrom(4, 5, u16);
        optionsFrom(6, 7, u32);
        return true;
    case 15:
    case 16:
        Point2();
        U32();
        for (int i = 0; i < (type == 15 ? 3 : 2); ++i)
            if (!Text(kTextMost))
                return false;
        if (!U8(b))
            return false;
        optionsFrom(0, 0, u8);
        optionsFrom(1, 3, u32);
        optionsFrom(4, 6, u8);
        optionsFrom(7, 7, [&] { Point2(); });
        optionsFrom(8, 8, [&] { Point3(); });
        optionsFrom(9, 9, u32);
        return true;
    case 17:
        U32();
        return true;
    case 19:
        optionsFrom(0, 0, u8);
        optionsFrom(1, 1, u32);
        optionsFrom(2, 6, u8);
        return true;
    case 20:
        Point2();
        optionsFrom(0, 2, u32);
        optionsFrom(3, 3, u8);
        return true;
    case 22:
        point(4);
        return true;
    case 23:
        U16();
        Point3();
        Point2();
        optionsFrom(1, 1, u8);
        optionsFrom(0, 0, [&] { Point3(); });
        // The fields of bits 1 and 0 have to be consumed before this; otherwise the text would
        // take its length word from their bytes.
        if (Bit(options, 2) && !Text(kTextMost))
            return false;
        optionsFrom(3, 6, [&] { Point3(); });
        optionsFrom(7, 11, u32);
        return true;
    case 24:
        Point3();
        U32(), U32();
        U16();
        return true;
    // An unlisted type isn't an error, because WalkEntities gets past it by the stated length.
    default:
        return true;
    }
}

ULONGLONG CDwgLengthScanner::FindDxfEnd(CEntryReader* reader)
{
    if (!reader)
        return 0;
    // The lines are read through a buffer; position is the byte behind the
    // last one handed out.
    std::vector<BYTE> buffer(4096);
    size_t filled = 0, next = 0;
    ULONGLONG position = reader->GetPosition();
    auto nextByte = [&](BYTE& out) {
        if (next == filled) {
            filled = (size_t)reader->Read(buffer.data(), buffer.size());
            next = 0;
            if (filled == 0)
                return false;
        }
        out = buffer[next++];
        ++position;
        return true;
    };
    // A line up to CR LF into line; false when none ends within 257 bytes.
    BYTE line[512];
    auto readLine = [&](int& length) {
        length = 0;
        BYTE c;
        // The limit includes CR LF, so a line holds at most 255 bytes of text. An LF without a CR
        // before it doesn't end a line.
        while (length < kDxfLineMost) {
            if (!nextByte(c))
                return false;
            line[length++] = c;
            if (c != '\r')
                continue;
            if (length >= kDxfLineMost || !nextByte(c))
                return false;
            line[length++] = c;
            if (c == '\n')
                return true;
        }
        return false;
    };
    for (;;) {
        int codeLength = 0, valueLength = 0;
        // Lines come in pairs, code and value, and share one buffer, so only the value is tested
        // below. A pair "  0" and "EOF" starting at 1000 takes 5 + 5 bytes and gives 1010. If that
        // last line lacks its CR LF, the result is 0.
        if (!readLine(codeLength) || !readLine(valueLength))
            return 0;
        if (valueLength >= 3 && !memcmp(line, "EOF", 3))
            return position;
        // Tested after the "EOF" check, so a closing line that crosses the 1 MB mark still counts.
        if (position > kDxfMost)
            return 0;
    }
}
