// Paragraph, section, row and list information of Word documents (DOS,
// Windows 1.x/2.x, 6, 95 and 97-2003), and the default tab width.
#include "doctext/WordDocument.h"
#include "doctext/WordSummary.h"

#include <algorithm>
#include <cstring>

namespace {
// Joins the bytes one by one, so p needs no alignment and the machine's byte order doesn't matter:
// 34 12 gives 0x1234. The caller must make sure that two bytes can be read.
WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
}

// Finds the text block that covers a stream offset and adds the distance into it to the block's
// file offset; -1 when none covers it. The lookup list holds pointers into m_parts and is built on
// the first call that finds it empty, so the text blocks must be complete by then and must not
// move afterwards.
LONGLONG CWordDocument::StreamToFileOffset(LONGLONG streamOffset) const
{
    // The text lists' blocks by stream offset, built once; searched by halving.
    if (m_byStream.empty()) {
        for (int part : {WORD_PART_MAIN, WORD_PART_FOOTNOTES, WORD_PART_ENDNOTES, WORD_PART_TEXTBOXES,
                         WORD_PART_HEADER_TEXTBOXES})
            for (const TextBlock& b : m_parts[part])
                m_byStream.push_back(&b);
        std::stable_sort(m_byStream.begin(), m_byStream.end(),
                         [](const TextBlock* a, const TextBlock* b) { return a->streamOffset < b->streamOffset; });
    }
    // The search gives the first block that starts after the offset, so the likely holder is the
    // one before it: with blocks at 0, 1000 and 3000, offset 1500 lands on 3000 and the first step
    // back tests 1000.
    auto it = std::upper_bound(m_byStream.begin(), m_byStream.end(), streamOffset,
                               [](LONGLONG v, const TextBlock* b) { return v < b->streamOffset; });
    // Blocks may overlap in a damaged piece table: look back a few.
    for (int k = 0; k < 8 && it != m_byStream.begin(); ++k) {
        const TextBlock* b = *--it;
        if (streamOffset >= b->streamOffset && streamOffset < b->streamOffset + b->length)
            return b->fileOffset + (streamOffset - b->streamOffset);
    }
    return -1;
}

// The sorted order with one entry for each offset is what lets ParagraphAt search by halving.
// Entries that arrive in file order go to the end; others shift the entries behind them.
void CWordDocument::AddParagraphInfo(const ParagraphInfo& p)
{
    // Kept sorted by file offset; a later entry at the same offset replaces.
    auto it = std::lower_bound(m_paragraphs.begin(), m_paragraphs.end(), p.fileOffset,
                               [](const ParagraphInfo& a, LONGLONG o) { return a.fileOffset < o; });
    if (it != m_paragraphs.end() && it->fileOffset == p.fileOffset)
        *it = p;
    else
        m_paragraphs.insert(it, p);
}

// Starts a paragraph from its style. The result is reset first, so an unknown style leaves the
// defaults with just the style number set. The whole of out is overwritten, and callers must set
// their own fields, such as the file offset, after this call.
void CWordDocument::GetStyleParagraph(int style, ParagraphInfo& out) const
{
    out = ParagraphInfo();
    out.style = (int16_t)style;
    if (style < 0 || style == 4094 || style == 4095)
        return;
    // Styles are matched by the number stored in the entry, not by their place in the list, and
    // slots not marked as defined are passed over.
    for (size_t i = 0; i < m_styles.paragraphs.size(); ++i)
        if (m_styles.defined[i] && m_styles.paragraphs[i].style == style) {
            out = m_styles.paragraphs[i];
            return;
        }
}

void CWordDocument::GetStyleFont(int style, FontInfo& out) const
{
    out = FontInfo();
    if (style < 0 || style == 4094 || style == 4095)
        return;
    // The style's number is kept in the paragraph entry only; the font is taken from the same
    // index, so the two lists must stay parallel.
    for (size_t i = 0; i < m_styles.paragraphs.size(); ++i)
        if (m_styles.defined[i] && m_styles.paragraphs[i].style == style) {
            out = m_styles.fonts[i];
            return;
        }
}

// Returns the entry that lies exactly at the offset, or null; an offset inside a paragraph finds
// nothing.
const ParagraphInfo* CWordDocument::ParagraphAt(LONGLONG fileOffset) const
{
    // Text is mostly read in file order: move on from the last answer.
    if (fileOffset > m_lastLookup && m_paragraphHint <= m_paragraphs.size()) {
        size_t i = m_paragraphHint;
        int steps = 0;
        // The hint is the first entry not below the last offset asked for, so for a larger offset
        // the answer can't lie before it. At most seven steps are tried; if the entry reached is
        // still below the offset, the search by halving takes over.
        while (i < m_paragraphs.size() && m_paragraphs[i].fileOffset < fileOffset && ++steps < 8)
            ++i;
        if (i == m_paragraphs.size() || m_paragraphs[i].fileOffset >= fileOffset) {
            m_paragraphHint = i;
            m_lastLookup = fileOffset;
            return i < m_paragraphs.size() && m_paragraphs[i].fileOffset == fileOffset ? &m_paragraphs[i] : nullptr;
        }
    }
    m_lastLookup = fileOffset;
    auto it = std::lower_bound(m_paragraphs.begin(), m_paragraphs.end(), fileOffset,
                               [](const ParagraphInfo& p, LONGLONG o) { return p.fileOffset < o; });
    m_paragraphHint = (size_t)(it - m_paragraphs.begin());
    return it != m_paragraphs.end() && it->fileOffset == fileOffset ? &*it : nullptr;
}

// Override numbers count from 1, so number 3 reads m_overrideIds[2]. A level that the list doesn't
// hold falls back to the list's level 0, as happens for level 2 of a list stored with a single
// level; null means that the number or its list is unknown.
const ListLevel* CWordDocument::FindListLevel(int overrideNumber, int level) const
{
    if (overrideNumber <= 0 || (size_t)overrideNumber > m_overrideIds.size() || level >= 9)
        return nullptr;
    DWORD id = m_overrideIds[(size_t)overrideNumber - 1];
    const ListLevel* zero = nullptr;
    for (const ListLevel& l : m_listLevels)
        if (l.listId == id) {
            if (l.level == level)
                return &l;
            if (l.level == 0 && !zero)
                zero = &l;
        }
    return zero;
}

// Gives the number to show for a list paragraph, or 0 for none. Calls must come in order, with a
// counter that never falls: the result depends on the numbers handed out before, and a counter
// below the last one gets 0 and changes nothing.
unsigned CWordDocument::NextListNumber(int counter, const ParagraphInfo& p)
{
    if (counter <= 0 || counter < m_lastCounter)
        return 0;
    if (m_version < 8) {
        // Before version 8 one running number serves all lists. It goes on while the counter stays
        // the same, or grows by one on a paragraph of class 3; any other jump starts again at the
        // paragraph's own start value. Counters 5, 5, 7 with start value 1 give 1, 2, 1. Bullets
        // inside a run leave the number as it is.
        if (counter == m_lastCounter || (counter == m_lastCounter + 1 && ListLevelClass(p.listLevelCode) == 3)) {
            if (!p.bulletKind)
                ++m_number;
        } else {
            m_number = p.startValue;
        }
        m_lastCounter = counter;
        return m_number;
    }
    m_lastCounter = counter;
    if (p.listOverride == 0 || p.listOverride > m_overrideIds.size() || p.listLevel >= 9)
        return 0;
    // Version 8 counts each pair of override and level apart: the first paragraph of a pair gets
    // its start value, the next ones go up by one.
    auto key = std::make_pair((int)p.listOverride, (int)p.listLevel);
    auto it = m_listCounters.find(key);
    unsigned value;
    if (it != m_listCounters.end())
        value = ++it->second;
    else
        value = m_listCounters[key] = p.startValue;
    // Forgetting the deeper levels makes them start over. With start values of 1, levels 0, 1, 1,
    // 0, 1 give 1, 1, 2, 2, 1; without the erase the last would be 3.
    if (!p.noRestart)
        for (auto i = m_listCounters.begin(); i != m_listCounters.end();)
            if (i->first.first == key.first && i->first.second > key.second)
                i = m_listCounters.erase(i);
            else
                ++i;
    return value;
}

// Reads versions 1 and 2, whose tables lie at plain file offsets, so stream and file offsets are
// the same here. The buffer t is shared by all steps and holds only the table loaded last.
void CWordDocument::ReadProperties12()
{
    // Loads a table from a 32-bit offset and a 16-bit length in the header. An empty table, or one
    // that runs past the end of the file, counts as absent. Only the length field is checked
    // against the header, so it must lie behind the offset field, as it does in each call.
    auto fileTable = [&](size_t offsetAt, size_t lengthAt, std::vector<BYTE>& out) {
        out.clear();
        if (lengthAt + 2 > m_header.size())
            return false;
        DWORD offset = Le32(&m_header[offsetAt]);
        WORD length = Le16(&m_header[lengthAt]);
        if (length == 0 || (LONGLONG)offset + length > m_size)
            return false;
        out.resize(length);
        return ReadFileAt(out.data(), length, offset, m_file);
    };
    std::vector<BYTE> t;
    if (fileTable(0x112, 0x116, t) && t.size() >= 12) {
        WORD twips = Le16(&t[10]);
        // One twip is 50 units here, so the fallback of 36000 equals 720 twips, or half an inch.
        m_defaultTab = twips ? twips * 50 : 36000;
    }
    m_summary.language = Le16(&m_header[0x06]);
    // In version 1 a value below 999 is taken as a country code and mapped to a language number:
    // 49 becomes 1031, and a code not in the list becomes 1033.
    if (m_version == 1 && m_summary.language < 999) {
        static const int countries[][2] = {{2, 3084}, {31, 1043}, {33, 1036}, {34, 1034}, {44, 2057}, {49, 1031}};
        int language = 1033;
        for (const auto& c : countries)
            if (c[0] == m_summary.language)
                language = c[1];
        m_summary.language = language;
    }
    if (m_version == 2 && fileTable(0x118, 0x11C, t)) {
        // The strings start at byte 1, each with a length byte before it, so a text of 5 bytes
        // moves the position by 6. Skipped strings must be walked too, as nothing else tells where
        // the next begins.
        size_t at = 1;
        for (int i = 0; i < 17 && at < t.size(); ++i) {
            size_t l = t[at];
            if (at + 1 + l > t.size())
                break;
            std::string text((const char*)&t[at + 1], l);
            if (i == 3)
                m_summary.title = text;
            else if (i == 4)
                m_summary.subject = text;
            else if (i == 7)
                m_summary.author = text;
            at += 1 + l;
        }
    }
    // This is the table that gave the tab width, loaded again because t may hold the strings by
    // now.
    if (fileTable(0x112, 0x116, t) && t.size() >= 28) {
        m_summary.created = DttmToTime(Le32(&t[20]));
        m_summary.lastSaved = DttmToTime(Le32(&t[24]));
    }
    // The styles must be in place before the paragraph pages are read, since each paragraph there
    // starts from its style.
    if (fileTable(0x5E, 0x62, t))
        ReadStyleSheet12(m_version, t.data(), t.size(), m_styles);

    // Sections: n + 1 text positions, then n 6-byte entries.
    if (fileTable(0x7C, 0x80, t) && t.size() >= 4) {
        // With n + 1 positions of 4 bytes and n entries of 6, a table of 24 bytes gives n = 2:
        // positions in bytes 0 to 11, entries from 12 on. The file offset of the properties stands
        // 2 bytes into an entry.
        size_t n = (t.size() - 4) / 10;
        for (size_t i = 0; i < n; ++i) {
            SectionInfo section;
            section.textPosition = Le32(&t[4 * i]);
            DWORD props = Le32(&t[4 * (n + 1) + 6 * i + 2]);
            BYTE length;
            // The offset points at a length byte with the modifiers behind it. When any check
            // fails the section is still added, with default properties, so that its text position
            // isn't lost.
            if (props != 0xFFFFFFFFu && (LONGLONG)props < m_size && ReadFileAt(&length, 1, props, m_file) &&
                length && (LONGLONG)props + 1 + length <= m_size) {
                BYTE mods[256];
                if (ReadFileAt(mods, length, (LONGLONG)props + 1, m_file))
                    ApplySectionModifiers(m_version, mods, length, section);
            }
            m_sections.push_back(section);
        }
    }

    // Paragraphs from the bin table's pages (512 bytes each in the file).
    if (!fileTable(0xA6, 0xAA, t) || t.size() < 4)
        return;
    // Here n + 1 positions of 4 bytes come before n page numbers of 2 bytes: 22 bytes give n = 3,
    // with the page numbers from byte 16.
    size_t n = (t.size() - 4) / 6;
    std::vector<DWORD> pages;
    for (size_t i = 0; i < n; ++i)
        pages.push_back(Le16(&t[4 * (n + 1) + 2 * i]));
    WORD count = Le16(&m_header[0x144]);
    WORD first = Le16(&m_header[0x140]);
    // When the header counts more pages than the table lists, count - 1 further pages are added,
    // numbered from first + 1: a count of 5 and a first page of 20 add 21 to 24. The limit by file
    // size keeps a damaged count from growing the list without end.
    if (count > n && n > 0 && count <= m_size / 512)
        for (size_t k = 1; pages.size() < (size_t)count + n - 1; ++k)
            pages.push_back((DWORD)(first + k));
    // Both live outside the page loop because a table row may begin on one page and end on a later
    // one.
    RowMarks marks;
    bool rowOpen = false;
    for (DWORD page : pages) {
        BYTE fkp[512];
        if ((LONGLONG)page * 512 + 512 > m_size || !ReadFileAt(fkp, 512, (LONGLONG)page * 512, m_file))
            continue;
        // The last byte of a page is its number of runs. The page opens with c + 1 file offsets of
        // 4 bytes, followed by one byte for each run that gives the place of its properties in
        // 2-byte units: 100 means byte 200. Zero means no properties, and the run is skipped.
        size_t c = fkp[511];
        for (size_t i = 0; i < c && 4 * c + 4 + i < 511; ++i) {
            DWORD start = Le32(fkp + 4 * i);
            size_t off = 2 * (size_t)fkp[4 * c + 4 + i];
            if (off == 0 || off + 1 >= 511)
                continue;
            size_t len = 2 * (size_t)fkp[off];
            int style = StyleCodeToIndex(fkp[off + 1]);
            ParagraphInfo p;
            GetStyleParagraph(style, p);
            const BYTE* mods = fkp + off + 8;
            // The record's first 8 bytes, with the length and style code, are not modifiers: a
            // length byte of 10 gives 20 bytes, 12 of them modifiers. A record that doesn't fit
            // the page keeps its style but gets no modifiers.
            size_t modLength = len > 8 && off + len <= 511 ? len - 8 : 0;
            ApplyParagraphModifiers(m_version, mods, modLength, p);
            // The order matters: the style fills the whole struct, the modifiers change it, and
            // only then can the offset be set. Clamping comes last so that it sees the final
            // values.
            p.fileOffset = start;
            ClampParagraphInfo(p, m_options);
            AddParagraphInfo(p);
            // Result 1 opens a row and result 3 closes it. A closing paragraph with no open row
            // makes a row of its own, starting and ending there.
            int result = DetectRow(m_version, mods, modLength, marks);
            if (result == 1 && !rowOpen) {
                rowOpen = true;
                marks.row.startOffset = marks.row.startStream = start;
            } else if (result == 3) {
                if (!rowOpen)
                    marks.row.startOffset = marks.row.startStream = start;
                marks.row.endOffset = marks.row.endStream = start + 1;
                m_rows.push_back(marks.row);
                marks = RowMarks();
                rowOpen = false;
                continue;
            }
            if (!rowOpen)
                marks = RowMarks();
            else
                marks.inTable = marks.notInTable = marks.rowEnd = marks.notRowEnd = false;
        }
    }
}

// Reads the DOS version, where the header gives places in the file as numbers of 128-byte pages: a
// value of 10 means byte 1280.
void CWordDocument::ReadPropertiesDos()
{
    const BYTE* h = m_header.data();
    WORD twips = Le16(h + 0x70);
    m_defaultTab = twips ? twips * 50 : 36000;

    // Sections: a count, then 10-byte entries from offset 4.
    LONGLONG tableStart = (LONGLONG)Le16(h + 0x18) * 128;
    LONGLONG tableEnd = (LONGLONG)Le16(h + 0x1A) * 128;
    if (tableEnd > tableStart && tableEnd <= m_size) {
        std::vector<BYTE> t((size_t)(tableEnd - tableStart));
        if (t.size() >= 4 && ReadFileAt(t.data(), t.size(), tableStart, m_file)) {
            size_t count = Le16(t.data());
            // The stored count is not relied on alone; entries that would run past the table are
            // left out.
            for (size_t i = 0; i < count && 4 + 10 * i + 10 <= t.size(); ++i) {
                const BYTE* e = &t[4 + 10 * i];
                SectionInfo section;
                section.textPosition = Le32(e);
                DWORD props = Le32(e + 6);
                if (props != 0xFFFFFFFFu && props >= 128 && (LONGLONG)props < tableEnd) {
                    BYTE bytes[36] = {};
                    if (ReadFileAt(bytes, 1, props, m_file)) {
                        // The properties start with their length. At most 35 bytes are read,
                        // length byte included, and none past the end of the file, so a stored
                        // length of 50 passes on 34 bytes.
                        size_t n = std::min<size_t>((size_t)bytes[0] + 1, 35);
                        n = (size_t)std::min<LONGLONG>((LONGLONG)n, m_size - props);
                        if (ReadFileAt(bytes, n, props, m_file) && n >= 2)
                            ApplySectionProps0(bytes + 1, n - 1, section);
                    }
                }
                m_sections.push_back(section);
            }
        }
    }

    // Paragraphs: 128-byte pages of runs, read while each page starts where
    // the one before ended.
    LONGLONG page = (LONGLONG)Le16(h + 0x12) * 128;
    // Text starts at byte 128, behind the first page of the file. Each page must repeat the offset
    // where the page before stopped; one that doesn't is no longer part of the chain and ends the
    // walk.
    DWORD expected = 128;
    while (page >= 128 && page + 128 <= m_size) {
        BYTE fkp[128];
        if (!ReadFileAt(fkp, 128, page, m_file) || Le32(fkp) != expected)
            break;
        size_t runs = fkp[127];
        DWORD start = expected;
        for (size_t i = 0; i < runs && 4 + 6 * i + 6 <= 127; ++i) {
            const BYTE* run = fkp + 4 + 6 * i;
            // A run stores only its end; its start is the end of the run before, so start must
            // move on even when the run has no usable properties and adds no paragraph.
            DWORD end = Le32(run);
            WORD offset = Le16(run + 4);
            // The offset counts from byte 4 of the page, so its highest value of 121 leaves bytes
            // 125 and 126, short of the run count in byte 127.
            if (offset >= 1 && offset <= 121) {
                ParagraphInfo p;
                GetStyleParagraph(0, p);
                ApplyDosParagraphProps(fkp + 4 + offset, 127 - (4 + (size_t)offset), p);
                p.fileOffset = start;
                ClampParagraphInfo(p, m_options);
                AddParagraphInfo(p);
            }
            start = end;
        }
        // A page with no runs, or one whose runs don't move past its start, gives no new offset to
        // expect, so the walk stops.
        if (runs == 0 || start <= expected)
            break;
        expected = start;
        page += 128;
    }

    // Summary: the language from the code page, texts and dates from the block.
    WORD codePage = Le16(h + 0x7E);
    m_summary.language = codePage == 850 ? 2057 : codePage == 862 ? 1037 : codePage == 866 ? 1049 : 1033;
    LONGLONG blockStart = (LONGLONG)Le16(h + 0x1C) * 128;
    LONGLONG blockEnd = (LONGLONG)Le16(h + 0x6A) * 128;
    // The block opens with eight 16-bit offsets, which need 16 bytes; text() below reads them
    // without a check of its own.
    if (blockEnd > blockStart && blockEnd <= m_size && blockEnd - blockStart >= 16) {
        std::vector<BYTE> block((size_t)(blockEnd - blockStart));
        if (ReadFileAt(block.data(), block.size(), blockStart, m_file)) {
            auto text = [&](int word) {
                size_t at = Le16(&block[2 * word]);
                if (at >= block.size())
                    return std::string();
                const BYTE* begin = &block[at];
                // A text with no zero byte before the end of the block is dropped, as its length
                // can't be known.
                const BYTE* nul = (const BYTE*)memchr(begin, 0, block.size() - at);
                return nul ? std::string((const char*)begin, nul - begin) : std::string();
            };
            m_summary.title = text(0);
            m_summary.author = text(1);
            std::string saved = text(6), created = text(7);
            if (!saved.empty())
                m_summary.lastSaved = ParseDateText(saved.c_str());
            if (!created.empty())
                m_summary.created = ParseDateText(created.c_str());
        }
    }
}

// Fills the styles, lists, sections, paragraphs, rows and summary, by way of its own method for
// DOS and for versions 1 and 2, and here from version 6 on. The steps build on each other: the
// paragraph pages at the end need the styles and list levels read before them.
void CWordDocument::ReadDocumentProperties()
{
    if (m_version == WORD_VERSION_DOS) {
        ReadPropertiesDos();
        return;
    }
    if (m_version == WORD_VERSION_WIN1 || m_version == WORD_VERSION_WIN2) {
        ReadProperties12();
        return;
    }
    if (m_version < 6)
        return;
    const bool v8 = m_version == 8;
    const WordStream& word = m_streams.wordDocument;
    // A table of the table stream (version 8) or the "WordDocument" stream.
    auto table = [&](DWORD at, std::vector<BYTE>& out) {
        out.clear();
        if (at + 8 > m_header.size())
            return false;
        DWORD offset = Le32(&m_header[at]);
        DWORD length = Le32(&m_header[at + 4]);
        if (length == 0)
            return false;
        if (v8) {
            if ((ULONGLONG)offset + length > m_table.size())
                return false;
            out.assign(m_table.begin() + offset, m_table.begin() + offset + length);
            return true;
        }
        if ((ULONGLONG)offset + length > word.size)
            return false;
        out.resize(length);
        return ReadStreamAt(word, out.data(), offset, length);
    };
    std::vector<BYTE> t;

    // Default tab width.
    if (table(v8 ? 0x192 : 0x150, t) && t.size() >= 12) {
        WORD twips = Le16(&t[10]);
        m_defaultTab = twips ? twips * 50 : 36000;
    }

    // Summary: the language from the header, the rest from the property sets.
    m_summary.language = Le16(&m_header[v8 && (m_flags & 0x4000) ? 0x3C : 0x06]);
    {
        std::vector<BYTE> set;
        if (ReadWholeStream(m_streams.summary, set))
            ParseSummaryStream(set, false, m_summary);
        if (ReadWholeStream(m_streams.docSummary, set))
            ParseSummaryStream(set, true, m_summary);
    }

    // Lists (version 8).
    if (v8) {
        std::vector<BYTE> lfo;
        if (table(0x2EA, lfo) && lfo.size() >= 4) {
            DWORD n = Le32(&lfo[0]);
            // A count of 4 bytes is followed by 16-byte entries that begin with the id of their
            // list. The order must be kept, since paragraphs refer to an entry by its place,
            // counted from 1.
            if (n <= 32766 && lfo.size() >= 16ull * n + 4)
                for (DWORD k = 0; k < n; ++k)
                    m_overrideIds.push_back(Le32(&lfo[4 + 16 * k]));
        }
        if (0x2E2 + 8 <= m_header.size()) {
            DWORD offset = Le32(&m_header[0x2E2]);
            DWORD length = Le32(&m_header[0x2E6]);
            if (length >= 2 && (ULONGLONG)offset + length <= m_table.size()) {
                const BYTE* d = &m_table[offset];
                size_t m = Le16(d);
                if (28 * m + 2 <= length) {
                    // The level records lie behind the definitions, past the stated length of the
                    // table. That is why this part works on m_table directly and not on a copy
                    // made by table().
                    size_t at = (size_t)offset + length;
                    const size_t end = m_table.size();
                    bool failed = false;
                    for (size_t i = 0; i < m && !failed; ++i) {
                        const BYTE* def = d + 2 + 28 * i;
                        DWORD id = Le32(def);
                        int levels = (def[26] & 1) ? 1 : 9;
                        for (int j = 0; j < levels; ++j) {
                            // Level records vary in size, so after one that is cut off the next
                            // can't be found. Both loops end then, and the levels already added
                            // are kept.
                            if (at + 28 > end) {
                                failed = true;
                                break;
                            }
                            const BYTE* lv = &m_table[at];
                            ListLevel l;
                            l.listId = id;
                            l.styleIndex = Le16(def + 8 + 2 * j);
                            l.level = (BYTE)j;
                            l.startValue = Le32(lv);
                            // The value is later cut to 16 bits when a paragraph takes it over, so
                            // a larger one is replaced by 1 here.
                            if (l.startValue > 0xFFFF)
                                l.startValue = 1;
                            l.numberFormat = lv[4];
                            l.noRestart = (lv[5] & 0x08) != 0;
                            size_t papx = lv[25], chpx = lv[24];
                            at += 28;
                            // After the 28 fixed bytes come the paragraph modifiers, the character
                            // modifiers, a 2-byte character count and the text. The 2 in the check
                            // covers the count, which is read before the text's own size is
                            // checked.
                            if (at + papx + chpx + 2 > end) {
                                failed = true;
                                break;
                            }
                            // The left indent of the level's paragraph modifiers.
                            {
                                size_t k = 0;
                                const BYTE* g = &m_table[at];
                                while (k < papx) {
                                    int len = ModifierLength8(g + k, papx - k);
                                    // A length of zero or less would keep the walk on the same
                                    // modifier for ever.
                                    if (len <= 0)
                                        break;
                                    if (k + 4 <= papx && Le16(g + k) == 0x840F && (int16_t)Le16(g + k + 2) >= 0) {
                                        l.leftIndent = (int16_t)Le16(g + k + 2);
                                        break;
                                    }
                                    k += (size_t)len;
                                }
                            }
                            at += papx + chpx;
                            size_t chars = Le16(&m_table[at]);
                            at += 2;
                            if (at + 2 * chars > end) {
                                failed = true;
                                break;
                            }
                            const BYTE* text = &m_table[at];
                            if (chars == 0) {
                                l.listChar = '.';
                            } else if (l.numberFormat == 23 || l.numberFormat == 255) {
                                l.listChar = Le16(text);
                            } else {
                                size_t last = 0;
                                // These bytes give the places of the numbers in the text, counted
                                // from 1, with zero after the last. The last place, used as an
                                // index from 0, therefore hits the character behind that number:
                                // in a text of number, dot, number, bracket the places are 1 and
                                // 3, and index 3 is the bracket. With nothing behind the number, a
                                // dot is used.
                                for (int k = 6; k <= 14 && lv[k]; ++k)
                                    last = lv[k];
                                l.listChar = last && last < chars ? Le16(text + 2 * last) : '.';
                            }
                            at += 2 * chars;
                            m_listLevels.push_back(l);
                        }
                    }
                }
            }
        }
    }

    // Style sheet.
    if (table(v8 ? 0xA2 : 0x60, t))
        ReadStyleSheet(m_version, t.data(), t.size(), m_styles);

    // Sections.
    if (table(v8 ? 0xCA : 0x88, t) && t.size() >= 4) {
        // Entries have 12 bytes in these versions, so a table of 36 bytes gives n = 2: positions
        // in bytes 0 to 11, entries from byte 12. The length before the modifiers has 2 bytes
        // here.
        size_t n = (t.size() - 4) / 16;
        for (size_t i = 0; i < n; ++i) {
            SectionInfo s;
            s.textPosition = Le32(&t[4 * i]);
            DWORD props = Le32(&t[4 * (n + 1) + 12 * i + 2]);
            if (props != 0xFFFFFFFFu && (ULONGLONG)props + 2 <= word.size) {
                BYTE lb[2];
                if (ReadStreamAt(word, lb, props, 2)) {
                    WORD l = Le16(lb);
                    if (l && (ULONGLONG)props + 2 + l <= word.size) {
                        std::vector<BYTE> mods(l);
                        if (ReadStreamAt(word, mods.data(), props + 2, l))
                            ApplySectionModifiers(m_version, mods.data(), l, s);
                    }
                }
            }
            m_sections.push_back(s);
        }
    }

    // Paragraphs and rows from the bin table's pages.
    if (table(v8 ? 0x102 : 0xC0, t) && t.size() >= 4) {
        std::vector<DWORD> pages;
        if (v8) {
            // Page numbers have 4 bytes in version 8, so 28 bytes give n = 3, with the pages from
            // byte 16.
            size_t n = (t.size() / 4 - 1) / 2;
            for (size_t i = 0; i < n; ++i) {
                DWORD page = Le32(&t[4 * (n + 1) + 4 * i]);
                // Page 0x7FFFFF starts at 0xFFFFFE00; a higher number would overflow the 32-bit
                // product of page and 512 used for reading below.
                if (page > 0x7FFFFF)
                    break;
                pages.push_back(page);
            }
        } else {
            size_t n = (t.size() - 4) / 6;
            for (size_t i = 0; i < n; ++i)
                pages.push_back(Le16(&t[4 * (n + 1) + 2 * i]));
            WORD count = m_header.size() > 0x192 ? Le16(&m_header[0x190]) : 0;
            WORD first = m_header.size() > 0x18E ? Le16(&m_header[0x18C]) : 0;
            // Only as many extra pages as the stream can hold.
            if (count > n && n > 0 && count <= word.size / 512)
                for (size_t k = 1; pages.size() < (size_t)count + n - 1; ++k)
                    pages.push_back((DWORD)(first + k));
        }
        RowMarks marks;
        bool rowOpen = false;
        const size_t entry = v8 ? 13 : 7;
        for (DWORD page : pages) {
            BYTE fkp[512];
            if ((ULONGLONG)page * 512 + 512 > word.size || !ReadStreamAt(word, fkp, page * 512, 512))
                continue;
            size_t c = fkp[511];
            // A page whose offsets and entries would reach into the count byte is skipped whole.
            // This allows up to 29 runs in version 8 and 46 in the older ones.
            if (4 * (c + 1) + entry * c > 511)
                continue;
            for (size_t i = 0; i < c; ++i) {
                DWORD fc = Le32(fkp + 4 * i);
                size_t off = 2 * (size_t)fkp[4 * (c + 1) + entry * i];
                if (off == 0 || off >= 511)
                    continue;
                size_t data, len;
                if (v8) {
                    BYTE cb = fkp[off];
                    // Version 8 has two forms of length: a first byte of 5 means 9 bytes right
                    // behind it, while a zero means that the next byte holds the count, so 0 and 6
                    // give 12 bytes from off + 2.
                    if (cb) {
                        data = off + 1;
                        len = 2 * (size_t)cb - 1;
                    } else {
                        data = off + 2;
                        len = 2 * (size_t)fkp[off + 1];
                    }
                } else {
                    data = off + 1;
                    len = 2 * (size_t)fkp[off];
                }
                // Two bytes are the least that holds a version 8 style number, so taking the style
                // off below can't make modLength wrap.
                if (len < 2 || data + len > 511)
                    continue;
                int style = v8 ? Le16(fkp + data) : fkp[data];
                const BYTE* mods = fkp + data + (v8 ? 2 : 1);
                size_t modLength = len - (v8 ? 2 : 1);
                ParagraphInfo p;
                GetStyleParagraph(style, p);
                ApplyParagraphModifiers(m_version, mods, modLength, p);
                // The list level can be looked up only now, as the modifiers set the list and
                // level. Its numbering values replace those of the paragraph, but a positive left
                // indent of the paragraph is kept.
                if (v8 && p.listOverride && p.listOverride != 2047) {
                    if (const ListLevel* l = FindListLevel(p.listOverride, p.listLevel)) {
                        p.noRestart = l->noRestart;
                        p.startValue = (WORD)l->startValue;
                        p.listChar = l->listChar;
                        p.numberFormat = l->numberFormat;
                        if (p.leftIndent <= 0)
                            p.leftIndent = l->leftIndent;
                    }
                }
                // Pages give stream offsets, while the paragraph list is kept by file offset. A
                // paragraph in no known text block gets -1 and isn't added, but it still goes
                // through the row detection below, so a row can open or close on it.
                p.fileOffset = StreamToFileOffset(fc);
                ClampParagraphInfo(p, m_options);
                if (p.fileOffset >= 0)
                    AddParagraphInfo(p);
                int result = DetectRow(m_version, mods, modLength, marks);
                if (result == 1 && !rowOpen) {
                    rowOpen = true;
                    marks.row.startOffset = p.fileOffset;
                    marks.row.startStream = fc;
                } else if (result == 3) {
                    if (!rowOpen) {
                        marks.row.startOffset = p.fileOffset;
                        marks.row.startStream = fc;
                    }
                    marks.row.endOffset = p.fileOffset;
                    marks.row.endStream = fc;
                    m_rows.push_back(marks.row);
                    marks = RowMarks();
                    rowOpen = false;
                    continue;
                }
                // Marks are kept for the open row only.
                if (!rowOpen)
                    marks = RowMarks();
                else {
                    // Only the four flags of this paragraph are cleared; what marks.row has
                    // gathered since the row began must last until its end.
                    marks.inTable = marks.notInTable = marks.rowEnd = marks.notRowEnd = false;
                }
            }
        }
    }
}
