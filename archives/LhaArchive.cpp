#include "archives/LhaArchive.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/ArchivePath.h"
#include "archives/LhaDecoders.h"
#include "archives/LhaSizeScanner.h"
#include "core/SafeName.h"
#include "engine/StreamIO.h"
#include "platform/win32/Files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {
struct MethodRow {
    const char* id;
    USHORT code;
};
const MethodRow kMethods[] = {{"-lhd-", 15}, {"-lh0-", 0}, {"-lh4-", 4}, {"-lh5-", 5},
                              {"-lh6-", 6},  {"-lh7-", 7}, {"-lz4-", 9}};
}

bool CLhaArchive::IsMemberHeader(const BYTE* base)
{
    if (CLhaSizeScanner::IsHeader(base))
        return true;
    // Level 3: the word size 4 where other levels keep their header size.
    if (!base || base[20] != 3 || LhaReadLe16(base, 0) != 4 || LhaReadLe32(base, 7) >= 0x80000000u ||
        LhaReadLe32(base, 11) >= 0x80000000u)
        return false;
    for (const MethodRow& row : kMethods)
        if (memcmp(row.id, base + 2, 5) == 0)
            return true;
    return false;
}

CLhaArchive::~CLhaArchive()
{
    delete m_decoder;
    m_decoder = nullptr;
}

bool CLhaArchive::ReadExact(void* buffer, DWORD count)
{
    return count == 0 || (m_stream && m_stream->Read(buffer, count) == count);
}

bool CLhaArchive::SetMethod(const BYTE* id, CArchiveEntry* entry)
{
    memcpy(m_methodId, id, 5);
    m_methodId[5] = 0;
    for (const MethodRow& row : kMethods)
        if (memcmp(row.id, id, 5) == 0) {
            entry->m_method = row.code;
            return true;
        }
    return false;
}

bool CLhaArchive::ReadLevel0Header(const BYTE* base, CArchiveEntry* entry)
{
    if (!SetMethod(base + 2, entry))
        return false;
    BYTE n = 0;
    if (!ReadExact(&n, 1))
        return false;
    std::string name(n, '\0');
    if (!ReadExact(name.data(), n))
        return false;
    int rest = (int)base[0] - (int)n;
    if (rest < 20 || rest == 21)
        return false;
    if (rest >= 22) {
        BYTE crc[2];
        if (!ReadExact(crc, 2))
            return false;
        entry->m_crc32 = LhaReadLe16(crc, 0);
        entry->m_crcKnown = true;
    }
    if (rest >= 23) {
        BYTE os = 0;
        if (!ReadExact(&os, 1))
            return false;
        std::vector<BYTE> skip((size_t)(rest - 23));
        if (!ReadExact(skip.data(), (DWORD)skip.size()))
            return false;
    }
    entry->m_name = CString(name.data(), (int)name.size());
    entry->m_nameLength = n;
    return true;
}

int CLhaArchive::ReadExtendedHeader(int size, CArchiveEntry*, int sizeField)
{
    if (size < 1 + sizeField || (ULONGLONG)size > m_extendedLimit)
        return -100000;
    m_extendedLimit -= (ULONGLONG)size;
    std::string data((size_t)size, '\0');
    if (!ReadExact(data.data(), (DWORD)size))
        return -100000;
    BYTE type = (BYTE)data[0];
    std::string body = data.substr(1, (size_t)size - 1 - (size_t)sizeField);
    if (type == 1) {
        m_fileName = body;
    } else if (type == 2) {
        std::string part;
        for (char c : body) {
            if ((BYTE)c == 0xFF) {
                m_dirName += part;
                m_dirName += '\\';
                part.clear();
            } else {
                part += c;
            }
        }
    }
    if (sizeField == 2)
        return LhaReadLe16((const BYTE*)data.data(), (DWORD)size - 2);
    DWORD next = LhaReadLe32((const BYTE*)data.data(), (DWORD)size - 4);
    return next > m_extendedLimit ? -100000 : (int)next;
}

bool CLhaArchive::ReadLevel1Header(const BYTE* base, CArchiveEntry* entry)
{
    if (!SetMethod(base + 2, entry) || base[19] != 0x20)
        return false;
    BYTE n = 0;
    if (!ReadExact(&n, 1))
        return false;
    std::string name(n, '\0');
    BYTE tail[5];
    if (!ReadExact(name.data(), n) || !ReadExact(tail, 5))
        return false;
    entry->m_crc32 = LhaReadLe16(tail, 0);
    entry->m_crcKnown = true;
    ULONGLONG packed = LhaReadLe32(base, 7);
    m_extendedLimit = packed;
    m_fileName.clear();
    m_dirName.clear();
    ULONGLONG extended = 0;
    int next = LhaReadLe16(tail, 3);
    while (next > 0) {
        extended += (ULONGLONG)next;
        next = ReadExtendedHeader(next, entry);
        if (next == -100000)
            return false;
    }
    entry->m_packedSize = packed - extended;
    // The folder of a level-1 member lives in its extended headers: without
    // it members of different folders would land on one another.
    if (!m_fileName.empty())
        name = m_fileName;
    name = m_dirName + name;
    entry->m_name = CString(name.data(), (int)name.size());
    entry->m_nameLength = n;
    return true;
}

bool CLhaArchive::ReadLevel2Header(const BYTE* base, CArchiveEntry* entry, bool level3)
{
    // Level 3 starts with the word size 4 and keeps its sizes in 32 bits.
    if ((level3 && LhaReadLe16(base, 0) != 4) || !SetMethod(base + 2, entry))
        return false;
    ULONGLONG start = (ULONGLONG)m_stream->Tell() - 21;
    BYTE tail[11]; // CRC-16, OS id, (level 3: header size,) first extended header size
    const DWORD tailSize = level3 ? 11 : 5, fixed = 21 + tailSize;
    if (!ReadExact(tail, tailSize))
        return false;
    DWORD total = level3 ? LhaReadLe32(tail, 3) : LhaReadLe16(base, 0);
    if (total < fixed || (level3 && start + total > (ULONGLONG)m_stream->GetLength()))
        return false;
    entry->m_crc32 = LhaReadLe16(tail, 0);
    entry->m_crcKnown = true;
    m_extendedLimit = total - fixed;
    m_fileName.clear();
    m_dirName.clear();
    DWORD first = level3 ? LhaReadLe32(tail, 7) : LhaReadLe16(tail, 3);
    if (first > m_extendedLimit)
        return false;
    int next = (int)first;
    while (next > 0) {
        next = ReadExtendedHeader(next, entry, level3 ? 4 : 2);
        if (next == -100000)
            return false;
    }
    // The header may end with padding its size counts.
    ULONGLONG end = start + total;
    if ((ULONGLONG)m_stream->Tell() < end)
        m_stream->Seek((LONGLONG)end, 0);
    std::string name = m_dirName + m_fileName;
    entry->m_name = CString(name.data(), (int)name.size());
    entry->m_nameLength = (USHORT)std::min<size_t>(name.size(), 0xFFFF);
    return true;
}

CArchiveEntry* CLhaArchive::ReadHeader(bool fileEntry)
{
    if (!m_stream)
        return nullptr;
    ++m_moveSerial;
    BYTE base[22];
    DWORD got = 0;
    ULONGLONG headerOffset = 0;
    if (m_searchFirstHeader) {
        bool found = false;
        for (int offset = 0; offset < kSearchSpan && !found; ++offset) {
            m_stream->Seek(offset, 0);
            if ((LONGLONG)offset != m_stream->Tell())
                break;
            if (m_stream->Read(base, 22) < 22)
                break;
            if (IsMemberHeader(base)) {
                found = true;
                headerOffset = (ULONGLONG)offset;
            }
        }
        if (!found)
            return nullptr;
        m_stream->Seek((LONGLONG)headerOffset + 21, 0);
        got = 21;
    } else {
        headerOffset = (ULONGLONG)m_stream->Tell();
        got = m_stream->Read(base, 21);
    }
    if (got < 21)
        return nullptr;
    CArchiveEntry* entry = new (std::nothrow) CArchiveEntry();
    if (!entry)
        return nullptr;
    entry->m_headerOffset = headerOffset;
    entry->m_packedSize = LhaReadLe32(base, 7);
    entry->m_size = LhaReadLe32(base, 11);
    bool ok = false;
    switch (base[20]) {
    case 0:
        ok = ReadLevel0Header(base, entry);
        break;
    case 1:
        ok = ReadLevel1Header(base, entry);
        break;
    case 2:
        ok = !fileEntry && ReadLevel2Header(base, entry, false);
        break;
    case 3:
        ok = !fileEntry && ReadLevel2Header(base, entry, true);
        break;
    default:
        break;
    }
    if (ok && entry->m_method == 15 && entry->m_name.IsEmpty())
        ok = false;
    if (!ok || LhaReadLe32(base, 7) >= 0x80000000u || entry->m_size >= 0x80000000u) {
        delete entry;
        return nullptr;
    }
    if (entry->m_method == 15)
        entry->m_displayKind = 1;
    entry->m_reader = this;
    entry->m_dataOffset = (ULONGLONG)m_stream->Tell();
    if (!fileEntry)
        m_stream->Seek((LONGLONG)(entry->m_dataOffset + entry->m_packedSize), 0);
    return entry;
}

CArchiveEntry* CLhaArchive::ReadNextEntry() { return ReadHeader(false); }

CArchiveEntry* CLhaArchive::ReadNextFileEntry() { return ReadHeader(true); }

ULONGLONG CLhaArchive::BuildEntryList()
{
    if (!m_entries) {
        m_entries = new (std::nothrow) CArchiveEntryList(&CArchiveEntryList::DeleteEntry);
        if (!m_entries)
            return 0;
    }
    if (!m_stream)
        return 0;
    Rewind();
    ULONGLONG total = 0;
    m_searchFirstHeader = 1;
    while (CArchiveEntry* entry = ReadNextEntry()) {
        m_searchFirstHeader = 0;
        if (!m_entries->Append(entry)) {
            delete entry;
            break;
        }
        total += entry->m_size;
    }
    m_searchFirstHeader = 0;
    Seek(0, 0);
    return total;
}

bool CLhaArchive::CheckExtractable(CArchiveEntry* entry)
{
    if (!entry)
        return false;
    for (const MethodRow& row : kMethods)
        if (row.code == entry->m_method)
            return true;
    m_reason.Format("compression method %u is not supported", (unsigned)entry->m_method);
    return false;
}

bool CLhaArchive::OpenEntry(CArchiveEntry* entry)
{
    m_reason = "";
    if (!entry || !m_stream || !CheckExtractable(entry))
        return false;
    delete m_decoder;
    m_decoder = CreateLhaDecoder(entry->m_method, m_stream, entry->m_dataOffset, entry->m_packedSize,
                                 entry->m_size);
    if (!m_decoder) {
        m_reason = "the member cannot be decoded";
        return false;
    }
    if (!CArchiveReader::OpenEntry(entry)) {
        delete m_decoder;
        m_decoder = nullptr;
        return false;
    }
    m_crc.Reset();
    return true;
}

void CLhaArchive::CloseEntry()
{
    delete m_decoder;
    m_decoder = nullptr;
    CArchiveReader::CloseEntry();
}

int CLhaArchive::ReadDecoded(BYTE* buffer, int offset, int count)
{
    return m_decoder ? m_decoder->Read(buffer, offset, count) : -1;
}

int CLhaArchive::ReadDecodedByte()
{
    BYTE b = 0;
    return ReadDecoded(&b, 0, 1) == 1 ? b : -1;
}

int CLhaArchive::ReadEntry(BYTE* buffer, int length)
{
    if (!m_entryOpen || !m_currentEntry || !m_decoder)
        return -1;
    if (length <= 0 || !buffer)
        return 0;
    CArchiveEntry* entry = m_currentEntry;
    ULONGLONG remaining = entry->m_size - std::min(m_delivered, entry->m_size);
    if (remaining == 0)
        return 0;
    int want = (int)std::min<ULONGLONG>((ULONGLONG)length, remaining);
    int got = m_decoder->Read(buffer, 0, want);
    if (got <= 0) {
        m_reason = m_decoder->HasError() ? m_decoder->GetError() : "the member ends before its size";
        return -1;
    }
    m_crc.Update(buffer, 0, got);
    m_delivered += (ULONGLONG)got;
    if (m_delivered == entry->m_size && entry->m_crcKnown && (DWORD)m_crc.GetValue() != entry->m_crc32) {
        m_reason = "CRC-16 mismatch";
        return -1;
    }
    return got;
}

const char* CLhaArchive::ExtractEntry(CArchiveEntry* entry, CWnd* progress)
{
    if (!entry || entry->m_method != 15)
        return CArchiveReader::ExtractEntry(entry, progress);
    // A folder member: the folder itself, made safe inside the destination.
    // UNIX archivers store a symbolic link as a folder named "link|target".
    m_reason = "";
    if (strchr(entry->m_name, '|')) {
        m_reason = "the member is a symbolic link";
        return nullptr;
    }
    std::string folder = (const char*)m_outputFolder;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    std::vector<CString> parts = SplitArchivePath(m_outputName);
    if (parts.empty()) {
        m_reason = "the member has no usable name";
        return nullptr;
    }
    for (size_t i = 1; i <= parts.size(); ++i) {
        std::vector<CString> prefix(parts.begin(), parts.begin() + (long)i);
        CString sub = JoinSafePath(folder.c_str(), prefix);
        if (sub.IsEmpty() || !IsPathInsideFolder(folder.c_str(), sub) || sub.GetLength() > kMaxArchiveOutputPath) {
            m_reason = "the path would leave the destination";
            return nullptr;
        }
        if (i == parts.size())
            return MakeFolderOutput(sub);
        CreateDirectory(sub, nullptr);
    }
    return nullptr;
}

char* CLhaArchive::ConvertPathSeparators(const char* name, int osId)
{
    if (!name)
        return nullptr;
    size_t length = strlen(name);
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy)
        return nullptr;
    char separator = (osId == 0 || osId == 'M' || osId == 'W' || osId == 'w') ? '\\' : osId == 'm' ? ':' : '/';
    for (size_t i = 0; i <= length; ++i)
        copy[i] = name[i] == separator ? '\\' : name[i];
    return copy;
}
