#include "archives/TarArchive.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/TarHeader.h"
#include "core/MediumName.h"
#include "engine/StreamIO.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
std::string FieldText(const BYTE* field, size_t width)
{
    size_t n = 0;
    while (n < width && field[n])
        ++n;
    return std::string((const char*)field, n);
}

ULONGLONG RoundUp(ULONGLONG size) { return (size + kTarBlock - 1) / kTarBlock * kTarBlock; }

// "LEN key=value\n" records; a malformed record ends the parse.
void ParsePax(const std::string& data, std::map<std::string, std::string>& out)
{
    size_t at = 0;
    while (at < data.size()) {
        size_t space = data.find(' ', at);
        if (space == std::string::npos)
            return;
        size_t length = 0;
        for (size_t i = at; i < space; ++i) {
            if (data[i] < '0' || data[i] > '9' || length > data.size())
                return;
            length = length * 10 + (size_t)(data[i] - '0');
        }
        if (length <= space - at + 1 || length > data.size() - at || data[at + length - 1] != '\n')
            return;
        std::string record = data.substr(space + 1, at + length - 1 - (space + 1));
        size_t equals = record.find('=');
        if (equals != std::string::npos)
            out[record.substr(0, equals)] = record.substr(equals + 1);
        at += length;
    }
}

bool ParseDecimal(const std::string& text, ULONGLONG& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    ULONGLONG v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (ULONGLONG)(c - '0');
    }
    value = v;
    return true;
}
}

CTarArchive::~CTarArchive() = default;

ULONGLONG CTarArchive::BuildEntryList()
{
    m_global.clear();
    if (!m_entries) {
        m_entries = new (std::nothrow) CArchiveEntryList(&CArchiveEntryList::DeleteEntry);
        if (!m_entries)
            return 0;
    }
    if (!m_stream)
        return 0;
    Seek(0, 0);
    m_cacheLength = 0;
    m_listing = true;
    m_walk = 0;
    m_streamLength = (ULONGLONG)m_stream->GetLength();
    ULONGLONG total = 0;
    while (CArchiveEntry* entry = ReadNextEntry()) {
        if (!m_entries->Append(entry)) {
            delete entry;
            break;
        }
        total += entry->m_size;
    }
    m_listing = false;
    m_cacheLength = 0;
    Seek(0, 0);
    return total;
}

bool CTarArchive::ReadAt(ULONGLONG offset, void* buffer, DWORD count)
{
    const DWORD kCache = 65536;
    BYTE* out = (BYTE*)buffer;
    while (count) {
        if (offset >= m_cacheStart && offset < m_cacheStart + m_cacheLength) {
            DWORD at = (DWORD)(offset - m_cacheStart);
            DWORD n = std::min(count, m_cacheLength - at);
            memcpy(out, m_cache.data() + at, n);
            out += n;
            offset += n;
            count -= n;
            continue;
        }
        if (m_cache.size() != kCache)
            m_cache.resize(kCache);
        m_stream->Seek((LONGLONG)offset, 0);
        if ((ULONGLONG)m_stream->Tell() != offset)
            return false;
        m_cacheStart = offset;
        m_cacheLength = m_stream->Read(m_cache.data(), kCache);
        if (!m_cacheLength)
            return false;
    }
    return true;
}

bool CTarArchive::ReadRecordData(ULONGLONG& at, ULONGLONG size, std::string& out)
{
    ULONGLONG length = m_listing ? m_streamLength : (ULONGLONG)m_stream->GetLength();
    if (size > kMaxRecordSize || at > length || size > length - at)
        return false;
    out.resize((size_t)size);
    if (size && !ReadAt(at, &out[0], (DWORD)size))
        return false;
    at += RoundUp(size);
    return true;
}

bool CTarArchive::ReadSparseMap(ULONGLONG& at, const BYTE* header, std::vector<SparseRun>& runs)
{
    auto take = [&](const BYTE* p, int count) {
        for (int i = 0; i < count; ++i, p += 24) {
            ULONGLONG offset = 0, length = 0;
            if (!p[0])
                break;
            if (!ReadTarNumber(p, 12, offset) || !ReadTarNumber(p + 12, 12, length))
                return false;
            runs.push_back({offset, length});
        }
        return true;
    };
    if (!take(header + 386, 4))
        return false;
    bool extended = header[482] != 0;
    BYTE block[kTarBlock];
    // Extension blocks; each holds 21 runs. As many as the archive can hold.
    while (extended) {
        if (!ReadAt(at, block, kTarBlock) || !take(block, 21) || runs.size() > 1000000)
            return false;
        at += kTarBlock;
        extended = block[504] != 0;
    }
    return true;
}

CArchiveEntry* CTarArchive::ReadHeader(bool skipData)
{
    if (!m_stream)
        return nullptr;
    ++m_moveSerial;
    std::map<std::string, std::string> pax;
    std::string longName, longLink;
    bool haveLongName = false;
    BYTE block[kTarBlock];
    ULONGLONG at = m_listing ? m_walk : (ULONGLONG)m_stream->Tell();
    ULONGLONG length = m_listing ? m_streamLength : (ULONGLONG)m_stream->GetLength();
    if (!m_listing)
        m_cacheLength = 0;
    for (;;) {
        ULONGLONG start = at;
        if (!ReadAt(at, block, kTarBlock) || !IsValidTarHeader(block))
            return nullptr;
        at += kTarBlock;
        ULONGLONG size = 0;
        if (!ReadTarNumber(block + 124, 12, size))
            return nullptr;
        BYTE type = block[156];
        std::string record;
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            if (!ReadRecordData(at, size, record))
                return nullptr;
            if (type == 'L') {
                longName = FieldText((const BYTE*)record.data(), record.size());
                haveLongName = true;
            } else if (type == 'K') {
                longLink = FieldText((const BYTE*)record.data(), record.size());
            } else {
                ParsePax(record, type == 'x' ? pax : m_global);
            }
            continue;
        }
        std::map<std::string, std::string> keys = m_global;
        for (auto& kv : pax)
            keys[kv.first] = kv.second;
        std::string name;
        bool utf8 = false;
        if (keys.count("path")) {
            name = keys["path"];
            utf8 = true;
        } else if (haveLongName) {
            name = longName;
        } else {
            name = FieldText(block, 100);
            // POSIX ustar: the prefix comes before the name.
            if (memcmp(block + 257, "ustar\0", 6) == 0) {
                std::string prefix = FieldText(block + 345, 155);
                if (!prefix.empty())
                    name = prefix + "/" + name;
            }
        }
        if (keys.count("size") && !ParseDecimal(keys["size"], size))
            return nullptr;
        ULONGLONG stored = size;
        ULONGLONG realSize = size;
        std::vector<SparseRun> runs;
        bool sparse = false;
        if (type == 'S') {
            if (!ReadSparseMap(at, block, runs) || !ReadTarNumber(block + 483, 12, realSize))
                return nullptr;
            sparse = true;
        }
        if (type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6')
            stored = realSize = 0;
        ULONGLONG dataStart = at;
        if (dataStart > length)
            return nullptr;
        bool folder = type == '5' || (!name.empty() && name.back() == '/');
        if (folder) {
            at = dataStart + RoundUp(stored);
            pax.clear();
            longName.clear();
            longLink.clear();
            haveLongName = false;
            continue;
        }
        if (sparse) {
            // The runs must lie inside the file and their data in the member.
            ULONGLONG sum = 0, last = 0;
            for (const SparseRun& r : runs) {
                if (r.offset < last || r.offset > realSize || r.length > realSize - r.offset)
                    return nullptr;
                last = r.offset + r.length;
                sum += r.length;
            }
            if (sum != stored)
                return nullptr;
            m_sparse[dataStart] = runs;
        }
        // pax names are UTF-8; others are the writer's code page, UTF-8 on
        // today's systems.
        name = utf8 ? Utf8ToAnsi(name) : DecodeMediumName(name, false);
        CArchiveEntry* entry = new (std::nothrow) CArchiveEntry();
        if (!entry)
            return nullptr;
        entry->m_name = name.c_str();
        entry->m_nameLength = (USHORT)std::min<size_t>(name.size(), 0xFFFF);
        entry->m_method = type;
        entry->m_dataOffset = dataStart;
        entry->m_packedSize = stored;
        entry->m_size = realSize;
        entry->m_headerOffset = start;
        entry->m_flags = sparse ? 1 : 0;
        entry->m_reader = this;
        ULONGLONG next = skipData ? dataStart + RoundUp(stored) : dataStart;
        if (m_listing)
            m_walk = next;
        else
            m_stream->Seek((LONGLONG)next, 0);
        return entry;
    }
}

CArchiveEntry* CTarArchive::ReadNextEntry() { return ReadHeader(true); }

CArchiveEntry* CTarArchive::ReadNextFileEntry() { return ReadHeader(false); }

ULONGLONG CTarArchive::GetEntryEnd(CArchiveEntry* entry)
{
    return entry ? entry->m_dataOffset + RoundUp(entry->m_packedSize) : 0;
}

bool CTarArchive::CheckExtractable(CArchiveEntry* entry)
{
    if (!entry)
        return false;
    BYTE type = (BYTE)entry->m_method;
    if (type == '1' || type == '2') {
        m_reason = "the member is a link";
        return false;
    }
    if (type == '3' || type == '4' || type == '6') {
        m_reason = "the member is a device or fifo";
        return false;
    }
    return true;
}

bool CTarArchive::OpenEntry(CArchiveEntry* entry)
{
    m_reason = "";
    return CArchiveReader::OpenEntry(entry);
}

int CTarArchive::ReadEntry(BYTE* buffer, int length)
{
    if (!m_entryOpen || !m_currentEntry || !m_stream)
        return -1;
    CArchiveEntry* entry = m_currentEntry;
    if (length <= 0 || !buffer)
        return 0;
    ULONGLONG remaining = entry->m_size - std::min(m_delivered, entry->m_size);
    if (remaining == 0)
        return 0;
    DWORD want = (DWORD)std::min<ULONGLONG>((ULONGLONG)length, remaining);
    ULONGLONG archiveOffset = entry->m_dataOffset + m_delivered;
    if (entry->m_flags & 1) {
        auto found = m_sparse.find(entry->m_dataOffset);
        if (found == m_sparse.end()) {
            m_reason = "the member's sparse map is gone";
            return -1;
        }
        ULONGLONG stored = 0;
        bool inRun = false;
        ULONGLONG nextRun = entry->m_size;
        for (const SparseRun& r : found->second) {
            if (m_delivered >= r.offset && m_delivered < r.offset + r.length) {
                archiveOffset = entry->m_dataOffset + stored + (m_delivered - r.offset);
                want = (DWORD)std::min<ULONGLONG>(want, r.offset + r.length - m_delivered);
                inRun = true;
                break;
            }
            if (r.offset > m_delivered) {
                nextRun = r.offset;
                break;
            }
            stored += r.length;
        }
        if (!inRun) {
            want = (DWORD)std::min<ULONGLONG>(want, nextRun - m_delivered);
            memset(buffer, 0, want);
            m_delivered += want;
            return (int)want;
        }
    }
    m_stream->Seek((LONGLONG)archiveOffset, 0);
    DWORD got = m_stream->Read(buffer, want);
    if (got == 0) {
        m_reason = "the member ends before its size";
        return -1;
    }
    m_delivered += got;
    return (int)got;
}
