#include "archives/ZipArchive.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/BlockCacheSource.h"
#include "archives/Crc32.h"
#include "archives/ZipRecords.h"
#include "engine/InflateReader.h"
#include "engine/StreamIO.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
const uint32_t kLocalHeader = 0x04034B50;
const uint32_t kDescriptor = 0x08074B50;
const uint32_t kCentralHeader = 0x02014B50;
const uint32_t kEndRecord = 0x06054B50;
const uint32_t kZip64EndRecord = 0x06064B50;

uint16_t Le16(const BYTE* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const BYTE* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t Le64(const BYTE* p) { return Le32(p) | (uint64_t)Le32(p + 4) << 32; }

bool IsLeadByte932(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// "/"-separated code page 932 from a stored name: UTF-8 when the flags say so.
CString DecodeZipName(std::string name, USHORT flags)
{
    name.resize(strnlen(name.c_str(), name.size()));
    if (flags & 0x0800)
        name = Utf8ToAnsi(name);
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsLeadByte932((BYTE)name[i]) && !(flags & 0x0800) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (name[i] == '\\')
            name[i] = '/';
    }
    return CString(name.c_str());
}

bool IsHeaderSignature(uint32_t v)
{
    return v == kLocalHeader || v == kCentralHeader || v == kEndRecord || v == kZip64EndRecord;
}

// The end record is searched in the archive's last 22 bytes and the longest
// comment in front of them.
const DWORD kEndSearch = 22 + 65535;
const uint32_t kZip64Locator = 0x07064B50;

// The values a ZIP64 record in the extra field gives, in its order, for
// those of size, packed and offset (when asked) that hold 0xFFFFFFFF.
void ApplyZip64Record(const std::vector<BYTE>& extra, ULONGLONG& size, ULONGLONG& packed, ULONGLONG* offset)
{
    for (size_t at = 0; at + 4 <= extra.size();) {
        USHORT id = Le16(&extra[at]);
        USHORT length = Le16(&extra[at + 2]);
        if (at + 4 + length > extra.size())
            return;
        if (id == 0x0001) {
            size_t field = at + 4, end = at + 4 + length;
            ULONGLONG* wanted[] = {size == 0xFFFFFFFFu ? &size : nullptr, packed == 0xFFFFFFFFu ? &packed : nullptr,
                                   offset && *offset == 0xFFFFFFFFu ? offset : nullptr};
            for (ULONGLONG* value : wanted) {
                if (!value)
                    continue;
                if (field + 8 > end)
                    return;
                *value = Le64(&extra[field]);
                field += 8;
            }
            return;
        }
        at += 4 + length;
    }
}
}

CZipArchive::CZipArchive() = default;

CZipArchive::~CZipArchive()
{
    delete m_inflater;
    m_inflater = nullptr;
}

bool CZipArchive::OpenArchive(const char* path)
{
    DropSmallMemberStream();
    return CArchiveReader::OpenArchive(path);
}

void CZipArchive::CloseArchive()
{
    DropSmallMemberStream();
    CArchiveReader::CloseArchive();
}

void CZipArchive::AttachStream(CStreamIO* stream)
{
    DropSmallMemberStream();
    CArchiveReader::AttachStream(stream);
}

CStreamIO* CZipArchive::SmallMemberStream()
{
    if (!m_smallMemberStream) {
        auto cache = std::unique_ptr<CBlockCacheSource>(new (std::nothrow) CBlockCacheSource(m_stream));
        auto stream = std::unique_ptr<CStreamIO>(new (std::nothrow) CStreamIO());
        if (!cache || !stream)
            return m_stream;
        stream->OverInput(cache.get());
        m_smallMemberCache = std::move(cache);
        m_smallMemberStream = std::move(stream);
    }
    return m_smallMemberStream.get();
}

void CZipArchive::DropSmallMemberStream()
{
    // The decoder may still point at the stream: a member open through it
    // is closed, the next member reopens the decoder.
    if (m_smallMemberOpen)
        m_entryOpen = 0;
    m_smallMemberOpen = false;
    m_smallMemberStream.reset();
    m_smallMemberCache.reset();
}

bool CZipArchive::ReadAt(ULONGLONG offset, void* buffer, DWORD count)
{
    if (!m_stream)
        return false;
    m_stream->Seek((LONGLONG)offset, 0);
    if ((ULONGLONG)m_stream->Tell() != offset)
        return false;
    return m_stream->Read(buffer, count) == count;
}

CArchiveEntry* CZipArchive::ReadHeader()
{
    if (!m_stream)
        return nullptr;
    ++m_moveSerial;
    ULONGLONG start = (ULONGLONG)m_stream->Tell();
    ULONGLONG length = (ULONGLONG)m_stream->GetLength();
    m_headerStreamLength = length;
    BYTE header[30];
    if (length < start || length - start < 30 || m_stream->Read(header, 30) != 30 || Le32(header) != kLocalHeader)
        return nullptr;
    USHORT flags = Le16(header + 6);
    USHORT method = Le16(header + 8);
    uint32_t crc = Le32(header + 14);
    ULONGLONG packed = Le32(header + 18);
    ULONGLONG size = Le32(header + 22);
    USHORT nameLength = Le16(header + 26);
    USHORT extraLength = Le16(header + 28);
    if (nameLength > kMaxNameLength)
        return nullptr;
    // Name and extra field in one read.
    if (length - start - 30 < (ULONGLONG)nameLength + extraLength)
        return nullptr;
    std::vector<BYTE> variable((size_t)nameLength + extraLength);
    if (!variable.empty() && m_stream->Read(variable.data(), (DWORD)variable.size()) != variable.size())
        return nullptr;
    std::string name((const char*)variable.data(), nameLength);
    std::vector<BYTE> extra(variable.begin() + nameLength, variable.end());
    ULONGLONG dataStart = start + 30 + nameLength + extraLength;
    if (dataStart > length)
        return nullptr;
    ApplyZip64Record(extra, size, packed, nullptr);
    CArchiveEntry* entry = new (std::nothrow) CArchiveEntry();
    if (!entry)
        return nullptr;
    entry->m_name = DecodeZipName(name, flags);
    entry->m_nameLength = nameLength;
    entry->m_method = method;
    entry->m_flags = flags;
    entry->m_dataOffset = dataStart;
    entry->m_packedSize = packed;
    entry->m_size = size;
    entry->m_size32 = size == Le32(header + 22);
    entry->m_crc32 = crc;
    entry->m_crcKnown = !(flags & 0x0008);
    entry->m_encrypted = (flags & 0x0001) || method == 99;
    entry->m_headerOffset = start;
    entry->m_reader = this;
    m_stream->Seek((LONGLONG)dataStart, 0);
    return entry;
}

CArchiveEntry* CZipArchive::ReadNextFileEntry() { return ReadHeader(); }

bool CZipArchive::MatchDescriptorAt(CArchiveEntry* entry, ULONGLONG at, ULONGLONG packed, bool measured,
                                    ULONGLONG& end)
{
    // A descriptor counts only when its compressed size is the data's length.
    BYTE d[24];
    ULONGLONG length = (ULONGLONG)m_stream->GetLength();
    DWORD have = (DWORD)std::min<ULONGLONG>(sizeof d, length > at ? length - at : 0);
    if (have < 12 || !ReadAt(at, d, have))
        return false;
    struct Form {
        DWORD offset; // of the CRC
        bool wide;
        DWORD total;
    };
    const Form forms[] = {{4, false, 16}, {4, true, 24}, {0, false, 12}, {0, true, 20}};
    for (const Form& f : forms) {
        if (f.total > have)
            continue;
        if (f.offset == 4 && Le32(d) != kDescriptor)
            continue;
        ULONGLONG c = f.wide ? Le64(d + f.offset + 4) : Le32(d + f.offset + 4);
        ULONGLONG u = f.wide ? Le64(d + f.offset + 12) : Le32(d + f.offset + 8);
        if (c != packed || (measured && u != entry->m_size))
            continue;
        // An unsigned descriptor must be followed by a header or the end.
        if (f.offset == 0 && at + f.total < length) {
            BYTE next[4];
            if (!ReadAt(at + f.total, next, 4) || !IsHeaderSignature(Le32(next)))
                continue;
        }
        entry->m_packedSize = c;
        entry->m_size = u;
        entry->m_size32 = !f.wide;
        entry->m_crc32 = Le32(d + f.offset);
        entry->m_crcKnown = true;
        end = at + f.total;
        return true;
    }
    return false;
}

bool CZipArchive::MeasureDeflated(CArchiveEntry* entry, ULONGLONG& packed, ULONGLONG& size)
{
    if (!m_inflater)
        m_inflater = new (std::nothrow) InflateReader();
    if (!m_inflater)
        return false;
    m_stream->Seek((LONGLONG)entry->m_dataOffset, 0);
    if (!m_inflater->OpenStream(m_stream))
        return false;
    std::vector<BYTE> scratch(65536);
    ULONGLONG total = 0;
    for (;;) {
        DWORD before = m_inflater->GetTotalOut();
        int r = m_inflater->Inflate(scratch.data(), (LONG)scratch.size());
        total += (DWORD)(m_inflater->GetTotalOut() - before);
        if (r == 0 && m_inflater->GetTotalOut() != before)
            continue;
        if (r == 3 || r == -1 || (r == 0 && m_inflater->GetEngineState() == 6))
            break;
        return false;
    }
    packed = m_inflater->TellSource();
    size = total;
    return true;
}

bool CZipArchive::FindDescriptor(CArchiveEntry* entry, ULONGLONG& end)
{
    ULONGLONG length = (ULONGLONG)m_stream->GetLength();
    ULONGLONG data = entry->m_dataOffset;
    if (entry->m_method == 8 && !entry->m_encrypted) {
        ULONGLONG packed = 0, size = 0;
        if (MeasureDeflated(entry, packed, size) && data + packed <= length) {
            entry->m_size = size;
            entry->m_size32 = false;
            if (MatchDescriptorAt(entry, data + packed, packed, true, end))
                return true;
            // No descriptor: the measured extent, CRC unknown.
            entry->m_packedSize = packed;
            entry->m_crcKnown = false;
            end = data + packed;
            return true;
        }
    }
    // Search the signatures; the first descriptor whose size fits counts.
    const DWORD kBlock = 65536;
    std::vector<BYTE> block(kBlock + 4);
    for (ULONGLONG base = data; base < length; base += kBlock) {
        DWORD have = (DWORD)std::min<ULONGLONG>(block.size(), length - base);
        if (!ReadAt(base, block.data(), have))
            return false;
        for (DWORD i = 0; i + 4 <= have && i < kBlock; ++i) {
            if (block[i] != 'P' || block[i + 1] != 'K')
                continue;
            uint32_t sig = Le32(&block[i]);
            ULONGLONG at = base + i;
            if (sig == kDescriptor && MatchDescriptorAt(entry, at, at - data, false, end))
                return true;
            if (IsHeaderSignature(sig)) {
                if (at >= data + 12 && MatchDescriptorAt(entry, at - 12, at - 12 - data, false, end))
                    return true;
                if (at >= data + 20 && MatchDescriptorAt(entry, at - 20, at - 20 - data, false, end))
                    return true;
            }
        }
        // Candidate checks moved the stream; the next block is read by offset.
    }
    return false;
}

CArchiveEntry* CZipArchive::ReadNextEntry()
{
    CArchiveEntry* entry = ReadHeader();
    if (!entry)
        return nullptr;
    ULONGLONG length = m_headerStreamLength;
    if (entry->m_flags & 0x0008) {
        ULONGLONG end = 0;
        if (!FindDescriptor(entry, end)) {
            // Nothing to measure it by: the member runs to the end.
            entry->m_packedSize = length - entry->m_dataOffset;
            if (entry->m_method == 0)
                entry->m_size = entry->m_packedSize;
            entry->m_crcKnown = false;
            end = length;
        }
        m_stream->Seek((LONGLONG)end, 0);
        return entry;
    }
    if (entry->m_packedSize > length - entry->m_dataOffset) {
        // The member runs past the end of the archive.
        delete entry;
        return nullptr;
    }
    m_stream->Seek((LONGLONG)(entry->m_dataOffset + entry->m_packedSize), 0);
    return entry;
}

bool CZipArchive::CheckExtractable(CArchiveEntry* entry)
{
    if (!entry)
        return false;
    if (entry->m_encrypted) {
        m_reason = "the member is encrypted";
        return false;
    }
    if (entry->m_method != 0 && entry->m_method != 8) {
        m_reason.Format("compression method %u is not supported", (unsigned)entry->m_method);
        return false;
    }
    return true;
}

bool CZipArchive::HasMoreThan4GiBOff(CArchiveEntry* entry)
{
    // A writer that left out ZIP64 keeps the size modulo 4 GiB: when the
    // deflated data goes on, the member is 4 GiB longer (as far as deflate
    // can reach from its compressed size) and its CRC-32 decides at the end.
    const ULONGLONG kWrap = 1ull << 32, kMostRatio = 1032;
    if (entry->m_method != 8 || !entry->m_size32 || entry->m_packedSize > (~0ull - kWrap) / kMostRatio ||
        entry->m_size + kWrap > entry->m_packedSize * kMostRatio + kWrap)
        return false;
    BYTE next = 0;
    DWORD before = m_inflater->GetTotalOut();
    m_inflater->Inflate(&next, 1);
    if (m_inflater->GetTotalOut() == before)
        return false;
    m_carry = next;
    entry->m_size += kWrap;
    return true;
}

bool CZipArchive::OpenEntry(CArchiveEntry* entry)
{
    m_reason = "";
    if (!entry || !m_stream)
        return false;
    if (entry->m_encrypted) {
        m_reason = "the member is encrypted";
        return false;
    }
    if (!CArchiveReader::OpenEntry(entry))
        return false;
    if (entry->m_method == 8) {
        if (!m_inflater)
            m_inflater = new (std::nothrow) InflateReader();
        // One decoder for every member; a small member's data comes in one
        // read of its own size (with room for the bits read ahead).
        const ULONGLONG kReadAhead = 64;
        ULONGLONG firstRead = entry->m_packedSize < 32768 - kReadAhead ? entry->m_packedSize + kReadAhead : 0;
        CStreamIO* source = m_stream;
        m_smallMemberOpen = firstRead != 0;
        if (firstRead) {
            source = SmallMemberStream();
            source->Seek((LONGLONG)entry->m_dataOffset, 0);
        }
        if (!m_inflater || !m_inflater->ReopenStream(source, firstRead)) {
            m_entryOpen = 0;
            return false;
        }
    }
    m_crc = 0;
    m_carry = -1;
    return true;
}

int CZipArchive::ReadEntry(BYTE* buffer, int length)
{
    if (!m_entryOpen || !m_currentEntry || !m_stream)
        return -1;
    CArchiveEntry* entry = m_currentEntry;
    if (entry->m_encrypted || (entry->m_method != 0 && entry->m_method != 8))
        return -1;
    if (length <= 0 || !buffer)
        return 0;
    ULONGLONG remaining = entry->m_size - std::min(m_delivered, entry->m_size);
    if (remaining == 0)
        return 0;
    DWORD want = (DWORD)std::min<ULONGLONG>((ULONGLONG)length, remaining);
    DWORD got = 0;
    if (entry->m_method == 0) {
        ULONGLONG packedLeft = entry->m_packedSize - std::min(m_delivered, entry->m_packedSize);
        want = (DWORD)std::min<ULONGLONG>(want, packedLeft);
        m_stream->Seek((LONGLONG)(entry->m_dataOffset + m_delivered), 0);
        got = want ? m_stream->Read(buffer, want) : 0;
    } else {
        if (m_carry >= 0) {
            buffer[got++] = (BYTE)m_carry;
            m_carry = -1;
        }
        DWORD before = m_inflater->GetTotalOut();
        int r = got < want ? m_inflater->Inflate(buffer + got, (LONG)(want - got)) : 0;
        got += std::min<DWORD>(m_inflater->GetTotalOut() - before, want - got);
        if (got < want && r != 0 && r != 3 && r != -1) {
            m_reason = "the member's compressed data is damaged";
            return -1;
        }
    }
    if (got == 0) {
        m_reason = "the member ends before its size";
        return -1;
    }
    m_crc = UpdateCrc32(m_crc, buffer, got);
    m_delivered += got;
    if (m_delivered == entry->m_size && entry->m_crcKnown && m_crc != entry->m_crc32) {
        if (HasMoreThan4GiBOff(entry))
            return (int)got;
        m_reason = "CRC-32 mismatch";
        return -1;
    }
    if (m_delivered == entry->m_size && !entry->m_crcKnown && entry->m_method == 0) {
        // A stored member whose data descriptor was not found: its size was
        // guessed and nothing can check it.
        m_reason = "the member's size and CRC-32 are lost with its data descriptor";
        return -1;
    }
    return (int)got;
}

bool CZipArchive::FindCentralDirectory(CZipArchive::CentralDirectory& out)
{
    ULONGLONG length = (ULONGLONG)m_stream->GetLength();
    if (length < 22)
        return false;
    DWORD tail = (DWORD)std::min<ULONGLONG>(length, kEndSearch);
    std::vector<BYTE> bytes(tail);
    if (!ReadAt(length - tail, bytes.data(), tail))
        return false;
    // The last end record whose comment ends within the archive.
    for (DWORD i = tail - 22 + 1; i-- > 0;) {
        if (Le32(&bytes[i]) != kEndRecord || i + 22 + (ULONGLONG)Le16(&bytes[i + 20]) > tail)
            continue;
        out.recordAt = length - tail + i;
        out.entries = Le16(&bytes[i + 10]);
        out.size = Le32(&bytes[i + 12]);
        out.offset = Le32(&bytes[i + 16]);
        out.wide = false;
        // A ZIP64 end record, found by its locator (at its stated offset, or
        // just in front of the locator when the archive has moved).
        BYTE locator[20];
        if (out.recordAt >= 20 && ReadAt(out.recordAt - 20, locator, 20) && Le32(locator) == kZip64Locator) {
            ULONGLONG stated = Le64(locator + 8);
            BYTE record[56];
            for (ULONGLONG at : {stated, out.recordAt >= 76 ? out.recordAt - 76 : stated}) {
                if (at + 56 <= out.recordAt - 20 && ReadAt(at, record, 56) && Le32(record) == kZip64EndRecord) {
                    out.recordAt = at;
                    out.entries = Le64(record + 32);
                    out.size = Le64(record + 40);
                    out.offset = Le64(record + 48);
                    out.wide = true;
                    break;
                }
            }
        }
        return out.size <= out.recordAt;
    }
    return false;
}

bool CZipArchive::ListCentralDirectory(std::vector<std::unique_ptr<CArchiveEntry>>& out)
{
    CentralDirectory cd;
    if (!FindCentralDirectory(cd))
        return false;
    // Where the directory really starts (it ends at the end record); the
    // difference from its stated offset moves every local header offset too,
    // as it does for an archive behind a self-extractor or cut from its start.
    ULONGLONG start = cd.recordAt - cd.size;
    LONGLONG shift = (LONGLONG)(start - cd.offset);
    CZipCentralHeader header;
    m_stream->Seek((LONGLONG)start, 0);
    if (cd.entries && !ReadZipCentralHeader(m_stream, header)) {
        // Something between the directory and its end record: as stated.
        start = cd.offset;
        shift = 0;
        m_stream->Seek((LONGLONG)start, 0);
        if (start >= cd.recordAt || !ReadZipCentralHeader(m_stream, header))
            return false;
    }
    // Each central header takes at least 46 bytes of the directory.
    if (cd.entries > cd.size / 46)
        return false;
    for (ULONGLONG n = 0; n < cd.entries; ++n) {
        if (n) {
            LONGLONG at = m_stream->Tell();
            if (at < 0 || (ULONGLONG)at >= cd.recordAt || !ReadZipCentralHeader(m_stream, header))
                return false;
        }
        LONGLONG next = m_stream->Tell();
        ULONGLONG size = header.m_size, packed = header.m_packedSize, offset = header.m_localHeaderOffset;
        ApplyZip64Record(header.m_extra, size, packed, &offset);
        // Local headers lie in front of the directory; one that does not
        // means the directory is not this archive's.
        ULONGLONG local = offset + (ULONGLONG)shift;
        if (local > start || start - local < 30)
            return false;
        m_stream->Seek((LONGLONG)local, 0);
        std::unique_ptr<CArchiveEntry> entry(ReadHeader());
        if (!entry) {
            // A damaged local header: the directory's fields, and the local
            // extra length where the header still gives the same name length.
            entry = std::make_unique<CArchiveEntry>();
            BYTE lengths[4];
            ULONGLONG extra = header.m_extraLength;
            if (ReadAt(local + 26, lengths, 4) && Le16(lengths) == header.m_nameLength)
                extra = Le16(lengths + 2);
            entry->m_dataOffset = local + 30 + header.m_nameLength + extra;
            if (entry->m_dataOffset > start)
                return false;
            entry->m_headerOffset = local;
            entry->m_nameLength = header.m_nameLength;
            entry->m_reader = this;
        }
        std::string name(header.m_name.begin(), header.m_name.end());
        entry->m_name = DecodeZipName(name, header.m_flags);
        entry->m_method = header.m_method;
        entry->m_flags = header.m_flags;
        entry->m_size = size;
        entry->m_size32 = header.m_size != 0xFFFFFFFFu;
        entry->m_packedSize = packed;
        entry->m_crc32 = header.m_crc32;
        entry->m_crcKnown = true;
        entry->m_encrypted = (header.m_flags & 0x0001) || header.m_method == 99;
        out.push_back(std::move(entry));
        m_stream->Seek(next, 0);
    }
    return true;
}

void CZipArchive::ListByScan(std::vector<std::unique_ptr<CArchiveEntry>>& out)
{
    // Header after header; where one is not, the next signature.
    ULONGLONG length = (ULONGLONG)m_stream->GetLength();
    ULONGLONG position = 0;
    while (position < length) {
        m_stream->Seek((LONGLONG)position, 0);
        std::unique_ptr<CArchiveEntry> entry(ReadNextEntry());
        if (entry) {
            position = std::max<ULONGLONG>((ULONGLONG)m_stream->Tell(), position + 1);
            out.push_back(std::move(entry));
            continue;
        }
        LONGLONG at = FindZipLocalHeader(m_stream, position + 1, length);
        if (at < 0)
            break;
        position = (ULONGLONG)at;
    }
}

ULONGLONG CZipArchive::BuildEntryList()
{
    DropSmallMemberStream();
    if (!m_stream || !EnsureEntryList())
        return 0;
    // The central directory when the archive has a whole one; else every
    // local header the repair's search finds.
    std::vector<std::unique_ptr<CArchiveEntry>> listed;
    // The directory and the local headers through a block cache: a few
    // large reads, not several small ones per member.
    CStreamIO* archive = m_stream;
    CBlockCacheSource cache(archive);
    CStreamIO cached;
    cached.OverInput(&cache);
    m_stream = &cached;
    bool central = ListCentralDirectory(listed);
    m_stream = archive;
    if (!central) {
        listed.clear();
        ListByScan(listed);
    }
    ULONGLONG total = 0;
    for (auto& entry : listed) {
        total += entry->m_size;
        if (!m_entries->Append(entry.get()))
            break;
        entry.release();
    }
    Seek(0, 0);
    return total;
}
