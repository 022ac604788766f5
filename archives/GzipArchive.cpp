#include "archives/GzipArchive.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/Crc32.h"
#include "archives/TarHeader.h"
#include "engine/InflateReader.h"
#include "engine/StreamIO.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {
uint32_t Le32(const BYTE* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

bool NextByte(InflateReader& in, BYTE& out) { return in.ReadUncompressed(&out, 1) == 1; }

// How the header's name is taken.
enum NameMode { NAME_REFUSE_LONG, NAME_CUT };

// The header after its magic bytes and CM: FLG, MTIME, XFL, OS and the
// optional parts. The name goes to name (NUL-ended, nameSize with the NUL);
// NAME_REFUSE_LONG fails on a name that does not fit, NAME_CUT cuts it.
// stopAt255: a 0xFF byte in the name or comment fails (the probe's test).
bool ReadHeaderRest(InflateReader& in, char* name, int nameSize, NameMode mode, bool stopAt255, BYTE& flags,
                    bool& hasName)
{
    BYTE fixed[7];
    if (in.ReadUncompressed(fixed, 7) != 7)
        return false;
    flags = fixed[0];
    hasName = false;
    if (name && nameSize > 0)
        name[0] = 0;
    if (flags & 0x04) {
        BYTE x[2];
        if (in.ReadUncompressed(x, 2) != 2)
            return false;
        ULONGLONG extra = (ULONGLONG)(x[0] | x[1] << 8);
        if (in.ReadUncompressed(nullptr, extra) != extra)
            return false;
    }
    if (flags & 0x08) {
        hasName = true;
        int length = 0;
        for (;;) {
            BYTE b = 0;
            bool refused = !NextByte(in, b) || (stopAt255 && b == 0xFF) ||
                           (b && !(name && length < nameSize - 1) && mode == NAME_REFUSE_LONG);
            if (refused) {
                // A name cut short is no name: the buffer is left empty.
                if (name && nameSize > 0)
                    name[0] = 0;
                return false;
            }
            if (!b)
                break;
            if (name && length < nameSize - 1)
                name[length] = (char)b;
            ++length;
        }
        if (name && nameSize > 0)
            name[length < nameSize - 1 ? length : nameSize - 1] = 0;
    }
    if (flags & 0x10) {
        for (;;) {
            BYTE b = 0;
            if (!NextByte(in, b) || (stopAt255 && b == 0xFF))
                return false;
            if (!b)
                break;
        }
    }
    if (flags & 0x02) {
        BYTE crc[2];
        if (in.ReadUncompressed(crc, 2) != 2)
            return false;
    }
    return true;
}

bool ReadMagic(InflateReader& in)
{
    BYTE m[3];
    return in.ReadUncompressed(m, 3) == 3 && m[0] == 0x1F && m[1] == 0x8B && m[2] == 8;
}

// The end of a deflate stream in a result of Inflate.
bool IsStreamEnd(InflateReader& in, int r)
{
    return r == INFLATE_STREAM_END || r == INFLATE_NOTHING_LEFT ||
           (r == INFLATE_OK && in.GetEngineState() == INFLATE_STATE_DONE);
}
}

CGzipArchive::~CGzipArchive()
{
    delete m_inflater;
    m_inflater = nullptr;
}

bool CGzipArchive::StartDecoding(InflateReader* inflater, DecodeState& state)
{
    state = DecodeState();
    Seek(0, 0);
    if (!inflater->OpenStream(m_stream) || !ReadMagic(*inflater))
        return false;
    BYTE flags = 0;
    bool hasName = false;
    char name[kNameBufferSize];
    return ReadHeaderRest(*inflater, name, kNameBufferSize, NAME_REFUSE_LONG, false, flags, hasName);
}

int CGzipArchive::Decode(InflateReader* in, DecodeState& state, BYTE* buffer, int length)
{
    for (;;) {
        if (state.ended)
            return 0;
        DWORD before = in->GetTotalOut();
        int r = in->Inflate(buffer, length);
        DWORD got = in->GetTotalOut() - before;
        if (got > (DWORD)length)
            got = (DWORD)length;
        if (got) {
            state.crc = UpdateCrc32(state.crc, buffer, got);
            state.memberSize += got;
            return (int)got;
        }
        if (!IsStreamEnd(*in, r)) {
            m_reason = "the member's compressed data is damaged";
            return -1;
        }
        BYTE trailer[8];
        if (in->ReadUncompressed(trailer, 8) != 8) {
            m_reason = "the member ends before its trailer";
            return -1;
        }
        if (Le32(trailer) != state.crc) {
            m_reason = "CRC-32 mismatch";
            return -1;
        }
        if (Le32(trailer + 4) != state.memberSize) {
            m_reason = "the member's size does not match its trailer";
            return -1;
        }
        // Another member follows, or the data ends (what follows is not
        // a gzip header: ignored, as gzip -dc ignores it).
        BYTE flags = 0;
        bool hasName = false;
        if (!ReadMagic(*in) || !ReadHeaderRest(*in, nullptr, 0, NAME_CUT, false, flags, hasName)) {
            state.ended = true;
            return 0;
        }
        in->GetSource()->ResetState(FALSE);
        state.crc = 0;
        state.memberSize = 0;
    }
}

ULONGLONG CGzipArchive::DecodeToEnd(InflateReader* in, DecodeState& state, BYTE* head, DWORD& headLength)
{
    std::vector<BYTE> buffer(65536);
    ULONGLONG size = 0;
    headLength = 0;
    for (;;) {
        int got = Decode(in, state, buffer.data(), (int)buffer.size());
        if (got <= 0)
            return size;
        if (head && headLength < kTarBlock) {
            DWORD take = std::min<DWORD>(kTarBlock - headLength, (DWORD)got);
            memcpy(head + headLength, buffer.data(), take);
            headLength += take;
        }
        size += (ULONGLONG)got;
    }
}

ULONGLONG CGzipArchive::BuildEntryList()
{
    if (!m_entries) {
        m_entries = new (std::nothrow) CArchiveEntryList(&CArchiveEntryList::DeleteEntry);
        if (!m_entries)
            return 0;
    }
    m_memberCount = 0;
    if (!m_stream)
        return 0;
    Rewind();
    ULONGLONG total = 0;
    if (CArchiveEntry* entry = ReadNextEntry()) {
        if (m_entries->Append(entry))
            total = entry->m_size == kEntrySizeUnknown ? 0 : entry->m_size;
        else
            delete entry;
    }
    Seek(0, 0);
    return total;
}

CArchiveEntry* CGzipArchive::ReadNextEntry()
{
    if (m_memberCount >= 1 || !m_stream)
        return nullptr;
    ++m_moveSerial;
    InflateReader in;
    DecodeState state;
    Seek(0, 0);
    if (!in.OpenStream(m_stream) || !ReadMagic(in))
        return nullptr;
    BYTE flags = 0;
    bool hasName = false;
    char name[kNameBufferSize];
    if (!ReadHeaderRest(in, name, kNameBufferSize, NAME_REFUSE_LONG, false, flags, hasName))
        return nullptr;
    ULONGLONG dataOffset = in.TellSource();
    ULONGLONG fileLength = (ULONGLONG)m_stream->GetLength();
    if (fileLength < dataOffset)
        return nullptr;
    // The size is what the data decodes to (the trailer's ISIZE only holds
    // it modulo 2^32); damaged data lists what decoded before the damage.
    // Learnt on reading, only the head is decoded now.
    BYTE head[kTarBlock];
    DWORD headLength = 0;
    ULONGLONG size = 0;
    if (!m_sizesOnRead)
        size = DecodeToEnd(&in, state, head, headLength);
    while (m_sizesOnRead && headLength < kTarBlock) {
        int got = Decode(&in, state, head + headLength, (int)(kTarBlock - headLength));
        if (got <= 0)
            break;
        headLength += (DWORD)got;
    }
    CArchiveEntry* entry = new (std::nothrow) CArchiveEntry();
    if (!entry)
        return nullptr;
    entry->m_dataOffset = dataOffset;
    entry->m_packedSize = fileLength >= dataOffset + 8 ? fileLength - 8 - dataOffset : 0;
    entry->m_size = m_sizesOnRead ? kEntrySizeUnknown : size;
    entry->m_nameLength = 8;
    entry->m_name = hasName && name[0] ? name : "gzipfile";
    entry->m_method = 8;
    entry->m_flags = flags;
    entry->m_displayKind = (!(flags & 0x20) && headLength == kTarBlock && IsTarHeaderBlock(head)) ? 57 : 0;
    entry->m_reader = this;
    m_memberCount = 1;
    Seek((LONGLONG)dataOffset, 0);
    return entry;
}

ULONGLONG CGzipArchive::GetEntrySize(CArchiveEntry* entry)
{
    if (!entry || entry->m_size != kEntrySizeUnknown)
        return entry ? entry->m_size : 0;
    // Decoded apart from an open member's reads, which find the archive
    // moved and pick up where they were.
    CString reason = m_reason;
    InflateReader in;
    DecodeState state;
    ULONGLONG size = 0;
    DWORD headLength = 0;
    if (StartDecoding(&in, state))
        size = DecodeToEnd(&in, state, nullptr, headLength);
    m_reason = reason;
    entry->m_size = size;
    return size;
}

CArchiveEntry* CGzipArchive::FindEntry(const char* name, int* index)
{
    CArchiveEntry* first = m_entries ? m_entries->GetAt(0) : nullptr;
    bool match = first && name && strcasecmp(first->m_name, name) == 0;
    if (index)
        *index = match ? 0 : -1;
    return match ? first : nullptr;
}

CArchiveEntry* CGzipArchive::GetEntry(int) { return m_entries ? m_entries->GetAt(0) : nullptr; }

bool CGzipArchive::OpenEntry(CArchiveEntry* entry)
{
    m_reason = "";
    if (!entry || !m_stream)
        return false;
    if (!m_inflater)
        m_inflater = new (std::nothrow) InflateReader();
    if (!m_inflater)
        return false;
    if (!CArchiveReader::OpenEntry(entry))
        return false;
    m_haveAhead = false;
    if (!StartDecoding(m_inflater, m_read)) {
        m_entryOpen = 0;
        if (m_reason.IsEmpty())
            m_reason = "the gzip header cannot be read";
        return false;
    }
    return true;
}

int CGzipArchive::ReadLearningSize(CArchiveEntry* entry, BYTE* buffer, int length)
{
    int got = 0;
    if (m_haveAhead) {
        buffer[0] = m_ahead;
        m_haveAhead = false;
        got = 1;
    }
    int more = got < length ? Decode(m_inflater, m_read, buffer + got, length - got) : 0;
    if (more > 0) {
        got += more;
        // One byte ahead tells whether these are the last.
        more = Decode(m_inflater, m_read, &m_ahead, 1);
        m_haveAhead = more > 0;
    }
    m_delivered += (ULONGLONG)got;
    if (more <= 0)
        entry->m_size = m_delivered;
    return more < 0 ? -1 : got;
}

int CGzipArchive::ReadEntry(BYTE* buffer, int length)
{
    if (!m_entryOpen || !m_currentEntry || !m_stream || !m_inflater)
        return -1;
    if (length <= 0 || !buffer)
        return 0;
    CArchiveEntry* entry = m_currentEntry;
    if (entry->m_size == kEntrySizeUnknown)
        return ReadLearningSize(entry, buffer, length);
    ULONGLONG remaining = entry->m_size - std::min(m_delivered, entry->m_size);
    int got = 0;
    if (remaining) {
        int want = (int)std::min<ULONGLONG>((ULONGLONG)length, remaining);
        got = Decode(m_inflater, m_read, buffer, want);
        if (got < 0)
            return -1;
        if (got == 0) {
            m_reason = "the member ends before its size";
            return -1;
        }
        m_delivered += (ULONGLONG)got;
    }
    if (m_delivered == entry->m_size) {
        // The last bytes: the stream must end here with a sound trailer.
        BYTE probe[1];
        int more = Decode(m_inflater, m_read, probe, 1);
        if (more < 0)
            return -1;
        if (more > 0) {
            m_reason = "the member is longer than its size";
            return -1;
        }
    }
    return got;
}

int ProbeGzipInflater(InflateReader& in, char* name, int nameSize, ULONGLONG* length, ULONGLONG sizeLimit,
                      int measure)
{
    if (name && nameSize > 0)
        name[0] = 0;
    if (!ReadMagic(in))
        return 0;
    BYTE flags = 0;
    bool hasName = false;
    char scratch[1];
    if (!ReadHeaderRest(in, name ? name : scratch, name ? nameSize : 0, NAME_CUT, true, flags, hasName) ||
        (flags & 0x20))
        return 0;
    if (!measure)
        return 1;
    BYTE block[kTarBlock];
    DWORD have = 0;
    int r = INFLATE_OK;
    while (have < kTarBlock) {
        DWORD before = in.GetTotalOut();
        r = in.Inflate(block + have, (LONG)(kTarBlock - have));
        DWORD got = in.GetTotalOut() - before;
        have += got;
        if (!got && !IsStreamEnd(in, r))
            return 0;
        if (!got)
            break;
    }
    // To the end of the deflate stream, or as far as the limit lets the
    // compressed position go.
    if (CInflateSourceStream* engine = in.GetSource())
        engine->SetCountOnly();
    bool ended = have < kTarBlock;
    while (!ended) {
        if (sizeLimit && in.TellSource() >= sizeLimit)
            break;
        DWORD before = in.GetTotalOut();
        r = in.Inflate(nullptr, 65536);
        DWORD got = in.GetTotalOut() - before;
        if (!got) {
            if (!IsStreamEnd(in, r))
                return 0;
            ended = true;
        }
    }
    if (length)
        *length = ended ? in.TellSource() + 8 : sizeLimit;
    return have == kTarBlock && IsTarHeaderBlock(block) ? 1 : 0;
}

int ProbeGzipMember(CEntryReader* reader, void*, char* name, int nameSize, ULONGLONG* length, ULONGLONG sizeLimit,
                    int measure)
{
    if (!reader)
        return 0;
    InflateReader in;
    if (!in.OpenEntryReader(reader))
        return 0;
    in.SetCompressed(0);
    return ProbeGzipInflater(in, name, nameSize, length, sizeLimit, measure);
}
