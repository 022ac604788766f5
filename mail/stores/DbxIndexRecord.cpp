#include "mail/stores/DbxIndexRecord.h"

#include "core/CancelPump.h"
#include "core/CheckedAlloc.h"
#include "engine/EntryReader.h"
#include "mail/stores/DbxNotices.h"
#include "mail/stores/DbxObject.h"
#include "platform/afx/AfxException.h"

#include <cstdio>
#include <cstring>

namespace {

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

void Pump(CCancelPump* pump)
{
    if (pump)
        pump->PumpAndCheckCancel();
}

struct IndexInfo {
    const char* name;
    int type;
};

const IndexInfo kIndexes[CDbxIndexRecord::kIndexCount] = {
    {"message index", 1},
    {"flags", 1},
    {"time message created/send", 2},
    {"body lines", 1},
    {"message address", 1},
    {"original subject", 4},
    {"time message saved", 2},
    {"message id", 4},
    {"subject", 4},
    {"sender eMail address and name", 4},
    {"answered to message id", 4},
    {"server/newsgroup/message number", 4},
    {"server", 4},
    {"sender name", 4},
    {"sender eMail address", 4},
    {"id 0f", 0},
    {"message priority", 1},
    {"message text length", 1},
    {"time message created/received", 2},
    {"receiver name", 4},
    {"receiver eMail address", 4},
    {"id 15", 0},
    {"id 16", 1},
    {"id 17", 0},
    {"id 18", 1},
    {"id 19", 1},
    {"OE account name", 4},
    {"OE account registry key", 4},
    {"message text structure", 8},
    {"id 1d", 0},
    {"id 1e", 0},
    {"id 1f", 0},
};

} // namespace

CDbxIndexRecord::CDbxIndexRecord(CEntryReader* reader, DWORD address, int freeLayout, CCancelPump* pump)
{
    Clear();
    m_address = address;
    if (!reader) {
        DbxDebugLine("Error reading object from input stream !");
        return;
    }
    if (freeLayout)
        ReadFreeLayout(reader, pump);
    else
        ReadLiveLayout(reader, pump);
}

CDbxIndexRecord::~CDbxIndexRecord()
{
    MemFree(m_body);
}

void CDbxIndexRecord::Clear()
{
    m_address = 0;
    m_bodyLength = 0;
    m_objectSize = 0;
    m_entryCount = 0;
    m_counter = 0;
    std::memset(&m_summary, 0, sizeof m_summary);
    m_indexMask = 0;
    m_body = nullptr;
    for (int i = 0; i < kIndexCount; ++i) {
        m_entryOffset[i] = kNoEntry;
        m_entryLength[i] = 0;
    }
}

bool CDbxIndexRecord::ReadBody(CEntryReader* reader, ULONGLONG from)
{
    MemFree(m_body);
    m_body = nullptr;
    // A body never reaches past the file.
    ULONGLONG size = reader->GetSize();
    if (from > size || m_bodyLength > size - from)
        return false;
    BYTE* body;
    try {
        body = (BYTE*)CheckedMalloc(m_bodyLength ? m_bodyLength : 1);
    } catch (CMemoryException* e) {
        e->Delete();
        DbxNotice("Error allocating memory !");
        return false;
    }
    if (reader->ReadAt(body, from, m_bodyLength) != m_bodyLength) {
        MemFree(body);
        return false;
    }
    m_body = body;
    return true;
}

void CDbxIndexRecord::ReadLiveLayout(CEntryReader* reader, CCancelPump* pump)
{
    BYTE head[12];
    if (reader->ReadAt(head, m_address, sizeof head) != sizeof head || Le32(head) != m_address)
        return;
    DWORD bodyLength = Le32(head + 4);
    WORD objectSize = (WORD)(head[8] | head[9] << 8);
    BYTE entryCount = head[10];
    BYTE counter = head[11];
    m_bodyLength = bodyLength;
    if (!ReadBody(reader, (ULONGLONG)m_address + 12)) {
        m_bodyLength = 0;
        return;
    }
    m_objectSize = objectSize;
    m_entryCount = entryCount;
    m_counter = counter;
    WalkEntries(0, pump);
    m_summaryResult = FillSummary(pump);
}

void CDbxIndexRecord::ReadFreeLayout(CEntryReader* reader, CCancelPump* pump)
{
    BYTE head[20];
    if (reader->ReadAt(head, m_address, sizeof head) != sizeof head || Le32(head) != m_address)
        return;
    m_bodyLength = Le32(head + 4);
    if (!ReadBody(reader, (ULONGLONG)m_address + 20)) {
        m_bodyLength = 0;
        return;
    }
    m_entryCount = CountFreeEntries(pump);
    WalkEntries(1, pump);
    m_summaryResult = FillSummary(pump);
}

BYTE CDbxIndexRecord::CountFreeEntries(CCancelPump* pump) const
{
    DWORD count = 1;
    for (DWORD at = 0; at + 4 <= m_bodyLength; at += 4) {
        Pump(pump);
        DWORD n = Le32(m_body + at) & 0x7F;
        if (n >= 32 || n == 28)
            break;
        ++count;
    }
    return (BYTE)count;
}

void CDbxIndexRecord::WalkEntries(int freeLayout, CCancelPump* pump)
{
    const DWORD dataArea = 4u * m_entryCount;
    int previous = -1;
    for (DWORD i = 0; i < m_entryCount; ++i) {
        Pump(pump);
        // The entries themselves lie inside the body.
        if (4 * i + 4 > m_bodyLength)
            break;
        DWORD entry = Le32(m_body + 4 * i);
        DWORD n = entry & 0x7F;
        if (n >= 32) {
            DbxDebugLine("Index to big !");
            break;
        }
        if (entry & 0x80) {
            m_entryOffset[n] = 4 * i + 1;
            m_entryLength[n] = 3;
        } else {
            ULONGLONG at = (ULONGLONG)dataArea + (entry >> 8);
            if (at >= m_bodyLength) {
                if (freeLayout)
                    break;
                continue;
            }
            m_entryOffset[n] = (DWORD)at;
            m_entryLength[n] = 0;
            if (previous >= 0) {
                DWORD from = m_entryOffset[previous];
                m_entryLength[previous] = (DWORD)at > from ? (DWORD)at - from : m_bodyLength - from;
            }
            previous = (int)n;
        }
        m_indexMask |= 1u << n;
    }
    if (previous >= 0)
        m_entryLength[previous] = m_bodyLength - m_entryOffset[previous];
}

const BYTE* CDbxIndexRecord::GetEntry(DWORD n, DWORD* length) const
{
    if (length)
        *length = 0;
    if (n >= (DWORD)kIndexCount) {
        DbxDebugLine("Index to big !");
        return nullptr;
    }
    if (!m_body || m_entryOffset[n] == kNoEntry)
        return nullptr;
    if (length)
        *length = m_entryLength[n];
    return m_body + m_entryOffset[n];
}

DWORD CDbxIndexRecord::GetValue(DWORD n) const
{
    DWORD length = 0;
    const BYTE* p = GetEntry(n, &length);
    if (!p || length == 0)
        return 0;
    // Never past the body, whatever the entry's length says.
    BYTE bytes[4] = {0, 0, 0, 0};
    DWORD avail = m_bodyLength - (DWORD)(p - m_body);
    std::memcpy(bytes, p, avail < 4 ? avail : 4);
    DWORD value = Le32(bytes);
    if (length < 4)
        value &= (1u << (8 * length)) - 1;
    return value;
}

std::string CDbxIndexRecord::EntryText(DWORD n) const
{
    DWORD length = 0;
    const BYTE* p = GetEntry(n, &length);
    if (!p)
        return std::string();
    const char* text = (const char*)p;
    return std::string(text, strnlen(text, length));
}

const char* CDbxIndexRecord::GetEntryName(DWORD n)
{
    if (n >= (DWORD)kIndexCount) {
        DbxDebugLine("Index to big !");
        return "error";
    }
    return kIndexes[n].name;
}

int CDbxIndexRecord::GetEntryType(DWORD n)
{
    if (n >= (DWORD)kIndexCount) {
        DbxDebugLine("Index to big !");
        return TYPE_OTHER;
    }
    return kIndexes[n].type;
}

std::string CDbxIndexRecord::FileTimeToText(const FILETIME& time)
{
    return CDbxObject::FileTimeToText(time);
}

int CDbxIndexRecord::FillSummary(CCancelPump* pump)
{
    std::memset(&m_summary, 0, sizeof m_summary);
    for (DWORD n = 0; n < (DWORD)kIndexCount; ++n) {
        if (!(m_indexMask & (1u << n)) || !GetEntry(n, nullptr))
            continue;
        Pump(pump);
        char* field = nullptr;
        switch (n) {
        case 1:
            if (GetValue(1) & 0x4000)
                m_summary.attachmentCount = 1;
            break;
        case 4:
            m_summary.offset = GetValue(4);
            break;
        case 8:
            field = m_summary.subject;
            break;
        case 13:
            field = m_summary.from;
            break;
        case 17:
            m_summary.size = GetValue(17);
            break;
        case 18: {
            DWORD length = 0;
            const BYTE* p = GetEntry(18, &length);
            BYTE bytes[8] = {};
            std::memcpy(bytes, p, length < 8 ? length : 8);
            FILETIME time{Le32(bytes), Le32(bytes + 4)};
            std::string text = FileTimeToText(time);
            std::snprintf(m_summary.date, sizeof m_summary.date, "%s", text.c_str());
            break;
        }
        case 19:
            field = m_summary.to;
            break;
        default:
            break;
        }
        if (field) {
            std::string text = EntryText(n);
            if (text.size() >= 256)
                return 0;
            std::memcpy(field, text.data(), text.size());
        }
    }
    return 1;
}

void CDbxIndexRecord::DumpToDebugger() const
{
    char line[512];
    std::snprintf(line, sizeof line, " indexed info at :0x%x\n ", (unsigned)m_address);
    DbxDebugLine(line);
    std::snprintf(line, sizeof line, "Length of the index data field :0x%x\n ", (unsigned)m_bodyLength);
    DbxDebugLine(line);
    std::snprintf(line, sizeof line, "Entries in the index field:%x\n ", (unsigned)m_entryCount);
    DbxDebugLine(line);
    std::snprintf(line, sizeof line, " Counter                        :0x%x\n ", (unsigned)m_counter);
    DbxDebugLine(line);
    std::snprintf(line, sizeof line, " Indexes                        :0x%x\n ", (unsigned)m_indexMask);
    DbxDebugLine(line);
    for (DWORD n = 0; n < (DWORD)kIndexCount; ++n) {
        DWORD length = 0;
        const BYTE* p = GetEntry(n, &length);
        if (!(m_indexMask & (1u << n)) || !p)
            continue;
        std::snprintf(line, sizeof line, "%40s  : ", GetEntryName(n));
        std::string out = line;
        switch (GetEntryType(n)) {
        case TYPE_NUMBER:
            std::snprintf(line, sizeof line, "0x%x \n", (unsigned)GetValue(n));
            out += line;
            break;
        case TYPE_FILETIME: {
            BYTE bytes[8] = {};
            std::memcpy(bytes, p, length < 8 ? length : 8);
            out += FileTimeToText(FILETIME{Le32(bytes), Le32(bytes + 4)}) + "\n";
            break;
        }
        case TYPE_TEXT:
            out += EntryText(n) + "\n";
            break;
        default:
            std::snprintf(line, sizeof line, "0x%x \n", (unsigned)length);
            out += line;
            break;
        }
        DbxDebugLine(out.c_str());
    }
}
