#include "filetypes/OoxmlLengthFinder.h"

#include "engine/EntryReader.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/ZipCheck.h"

#include <cstring>

namespace {

OoxmlProbeResult theProbe;

const DWORD kMaxName = 1024;
// Lengths beyond what a u32 length can tell end the walk.
const ULONGLONG kMaxLength = 0xFFFFFFFFull;

struct KindName {
    DWORD kind;
    const char* name;
};

const KindName kKindNames[] = {
    {OOXML_KIND_WORD, "word/document.xml"},
    {OOXML_KIND_WORD, "word/fontTable.xml"},
    {OOXML_KIND_WORD, "word/styles.xml"},
    {OOXML_KIND_WORD, "word/_rels/document.xml.rels"},
    {OOXML_KIND_WORD, "word/theme/theme1.xml"},
    {OOXML_KIND_EXCEL, "xl/workbook.xml"},
    {OOXML_KIND_EXCEL, "xl/worksheets/sheet1.xml"},
    {OOXML_KIND_EXCEL, "xl/worksheets/sheet2.xml"},
    {OOXML_KIND_EXCEL, "xl/worksheets/sheet3.xml"},
    {OOXML_KIND_EXCEL, "xl/styles.xml"},
    {OOXML_KIND_EXCEL, "xl/calcChain.xml"},
    {OOXML_KIND_EXCEL, "xl/worksheets/_rels/sheet1.xml.rels"},
    {OOXML_KIND_EXCEL, "xl/charts/chart1.xml"},
    {OOXML_KIND_EXCEL, "xl/drawings/_rels/drawing1.xml.rels"},
    {OOXML_KIND_EXCEL, "xl/drawings/drawing1.xml"},
    {OOXML_KIND_EXCEL, "xl/_rels/workbook.xml.rels"},
    {OOXML_KIND_EXCEL, "xl/theme/theme1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/presentation.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/slides/_rels/slide1.xml.rels"},
    {OOXML_KIND_POWERPOINT, "ppt/slides/slide1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/presProps.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/viewProps.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/tableStyles.xml"},
    {OOXML_KIND_POWERPOINT, "docProps/thumbnail.jpeg"},
    {OOXML_KIND_POWERPOINT, "docProps/custom.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/_rels/presentation.xml.rels"},
    {OOXML_KIND_POWERPOINT, "ppt/notesSlides/_rels/notesSlide1.xml.rels"},
    {OOXML_KIND_POWERPOINT, "ppt/notesSlides/notesSlide1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/slideLayouts/_rels/slideLayout1.xml.rels"},
    {OOXML_KIND_POWERPOINT, "ppt/slideLayouts/slideLayout1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/slideMasters/_rels/slideMaster1.xml.rels"},
    {OOXML_KIND_POWERPOINT, "ppt/slideMasters/slideMaster1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/notesMasters/_rels/notesMaster1.xml.rels"},
    {OOXML_KIND_POWERPOINT, "ppt/notesMasters/notesMaster1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/theme/theme1.xml"},
    {OOXML_KIND_POWERPOINT, "ppt/theme/theme2.xml"},
};

bool ReadExactly(CEntryReader* reader, ULONGLONG at, void* buffer, size_t count)
{
    return reader->ReadAt(buffer, at, count) == count;
}

}

OoxmlProbeResult& GetOoxmlProbe()
{
    return theProbe;
}

void ResetOoxmlProbe()
{
    theProbe = OoxmlProbeResult();
}

int COoxmlLengthFinder::ClassifySignature(const BYTE* data, int length)
{
    if (!data || length < 4 || data[0] != 'P' || data[1] != 'K')
        return 0;
    if (data[2] == 3 && data[3] == 4)
        return 1;
    if (data[2] == 1 && data[3] == 2)
        return 2;
    if (data[2] == 5 && data[3] == 6)
        return 4;
    return 0;
}

bool COoxmlLengthFinder::IsOoxmlHeader(const BYTE* data, int length)
{
    // The package's content types or its relations come first; Office puts
    // a growth hint behind the first, other writers (LibreOffice) often no
    // extra field and the relations first. The member names tell the kind.
    static const char kContentTypes[] = "[Content_Types].xml";
    static const char kRelations[] = "_rels/.rels";
    if (length < 512 || ClassifySignature(data, length) != 1)
        return false;
    DWORD nameLength = ReadLe16At(data + 26);
    if (nameLength > kMaxName || 30 + nameLength > 512)
        return false;
    return (nameLength >= 19 && memcmp(data + 30, kContentTypes, 19) == 0) ||
           (nameLength == 11 && memcmp(data + 30, kRelations, 11) == 0);
}

ULONGLONG COoxmlLengthFinder::ParseLocal(CEntryReader* reader, ULONGLONG at)
{
    BYTE head[26];
    if (!ReadExactly(reader, at + 4, head, sizeof head))
        return 0;
    DWORD flags = ReadLe16At(head + 2);
    DWORD compressed = ReadLe32At(head + 14);
    DWORD nameLength = ReadLe16At(head + 22);
    DWORD extraLength = ReadLe16At(head + 24);
    if (nameLength > kMaxName)
        return 0;
    Member m;
    m.offset = (DWORD)at;
    m.name.resize(nameLength);
    if (nameLength && !ReadExactly(reader, at + 30, &m.name[0], nameLength))
        return 0;
    // The extra field (a growth hint or any other) is passed over whole.
    ULONGLONG end = at + 30 + nameLength + extraLength;
    // The plain ZIP walk's member end: a data descriptor may carry the size.
    end = FindZipMemberEnd(reader, end, compressed, flags);
    if (!end || end > kMaxLength)
        return 0;
    m.localSize = (DWORD)(end - at);
    m_firstByName.emplace(m.name, m_entries.size());
    m_entries.push_back(std::move(m));
    return end - at;
}

ULONGLONG COoxmlLengthFinder::ParseCentral(CEntryReader* reader, ULONGLONG at)
{
    BYTE head[42];
    if (!ReadExactly(reader, at + 4, head, sizeof head))
        return 0;
    DWORD nameLength = ReadLe16At(head + 24);
    DWORD extraLength = ReadLe16At(head + 26);
    DWORD commentLength = ReadLe16At(head + 28);
    DWORD localOffset = ReadLe32At(head + 38);
    if (nameLength > kMaxName)
        return 0;
    std::string name(nameLength, '\0');
    if (nameLength && !ReadExactly(reader, at + 46, &name[0], nameLength))
        return 0;
    ULONGLONG size = 46ull + nameLength + extraLength + commentLength;
    if (at + size > kMaxLength)
        return 0;
    auto found = m_firstByName.find(name);
    if (found != m_firstByName.end() && m_entries[found->second].offset == localOffset) {
        m_entries[found->second].inCentral = 1;
        m_entries[found->second].centralSize = (DWORD)size;
    }
    return size;
}

int COoxmlLengthFinder::MeasureOoxmlLength(CEntryReader* reader)
{
    m_entries.clear();
    m_firstByName.clear();
    m_endRecordSize = 0;
    m_totalLength = 0;
    m_kind = 0;
    m_measured = 0;
    ULONGLONG p = 0;
    if (reader) {
        reader->Seek(0);
        for (;;) {
            BYTE signature[4];
            if (!ReadExactly(reader, p, signature, sizeof signature))
                break;
            int cls = ClassifySignature(signature, 4);
            ULONGLONG step = 0;
            if (cls == 1)
                step = ParseLocal(reader, p);
            else if (cls == 2)
                step = ParseCentral(reader, p);
            else if (cls == 4) {
                BYTE end[18];
                if (ReadExactly(reader, p + 4, end, sizeof end)) {
                    m_endRecordSize = 22 + ReadLe16At(end + 16);
                    p += m_endRecordSize;
                }
                break;
            }
            if (!step)
                break;
            p += step;
        }
    }
    ULONGLONG sum = m_endRecordSize;
    for (const Member& m : m_entries)
        sum += (ULONGLONG)m.localSize + m.centralSize;
    ULONGLONG total = sum > p ? sum : p;
    m_totalLength = total > kMaxLength ? (DWORD)kMaxLength : (DWORD)total;

    for (DWORD kind : {OOXML_KIND_WORD, OOXML_KIND_EXCEL, OOXML_KIND_POWERPOINT}) {
        for (const KindName& k : kKindNames)
            if (k.kind == kind && m_firstByName.count(k.name))
                m_kind = kind;
        if (m_kind)
            break;
    }
    m_measured = 1;
    return 0;
}
