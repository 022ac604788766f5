#include "history/IndexDatReader.h"

#include "engine/FileRecord.h"
#include "engine/RecoveredFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const char kMagic[] = "Client UrlCache MMF Ver";
const size_t kMagicLength = 23;
const ULONGLONG kBlock = 128;
const DWORD kUrl = 0x204C5255;
const DWORD kLeak = 0x4B41454C;
const DWORD kRedirect = 0x52444552;
const DWORD kHash = 0x48534148;

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

FILETIME GetFileTime(const BYTE* p)
{
    FILETIME t;
    t.dwLowDateTime = Get32(p);
    t.dwHighDateTime = Get32(p + 4);
    return t;
}

// A zero-terminated text at a record offset, ending inside the record.
bool TextAt(const std::vector<BYTE>& record, DWORD offset, std::string& out)
{
    if (offset >= record.size())
        return false;
    const BYTE* begin = record.data() + offset;
    const BYTE* end = static_cast<const BYTE*>(memchr(begin, 0, record.size() - offset));
    if (!end)
        return false;
    out.assign(reinterpret_cast<const char*>(begin), (size_t)(end - begin));
    return true;
}

bool BeginsWith(const std::vector<BYTE>& record, size_t offset, const char* text)
{
    size_t n = strlen(text);
    return offset + n <= record.size() && memcmp(record.data() + offset, text, n) == 0;
}
}

int ClassifyUrlCacheVersion(const BYTE* header)
{
    if (memcmp(header, "Client UrlCache MMF Ver 4.7", 27) == 0)
        return 0;
    if (memcmp(header, "Client UrlCache MMF Ver 5.2", 27) == 0)
        return 1;
    return 2;
}

bool IsReadableIndexDat(CCorvessaDoc* document, const CFileRecord* record)
{
    CRecoveredFile file(document, record);
    if (!file.Open())
        return false;
    BYTE header[32];
    bool ok = file.Read(header, sizeof header) == sizeof header && memcmp(header, kMagic, kMagicLength) == 0
              && ClassifyUrlCacheVersion(header) != 2;
    file.Close();
    return ok;
}

namespace {
class CRecoveredFileBytes : public IIndexDatBytes {
public:
    explicit CRecoveredFileBytes(CRecoveredFile& file) : m_file(file) {}
    size_t ReadAt(ULONGLONG position, void* buffer, size_t count) override
    {
        if (m_file.Seek((LONGLONG)position, 0) != position)
            return 0;
        return (size_t)m_file.Read(buffer, count);
    }

private:
    CRecoveredFile& m_file;
};
}

size_t CIndexDatMemory::ReadAt(ULONGLONG position, void* buffer, size_t count)
{
    if (position >= m_size)
        return 0;
    size_t n = (size_t)std::min<ULONGLONG>(count, m_size - position);
    memcpy(buffer, m_data + position, n);
    return n;
}

int ReadIndexDatEntries(CRecoveredFile& file, const CFileRecord* record, ULONGLONG size,
                        std::vector<UrlCacheEntry>& out)
{
    CRecoveredFileBytes bytes(file);
    return ReadIndexDatEntries(bytes, record, size, out);
}

int ReadIndexDatEntries(IIndexDatBytes& file, const CFileRecord* record, ULONGLONG fileSize,
                        std::vector<UrlCacheEntry>& out)
{
    BYTE header[36];
    if (file.ReadAt(0, header, sizeof header) != sizeof header || memcmp(header, kMagic, kMagicLength) != 0)
        return 0;
    const int version = ClassifyUrlCacheVersion(header);
    if (version == 2)
        return 0;
    const DWORD hashOffset = Get32(header + 32);
    if (hashOffset < 36)
        return 0;
    BYTE count[4];
    if (file.ReadAt(72, count, 4) != 4)
        return 0;
    const DWORD directories = Get32(count);
    // Twelve bytes a directory: a count the file cannot hold is refused.
    if ((ULONGLONG)directories * 12 > fileSize)
        return 0;
    std::vector<std::array<char, 8>> names(directories);
    for (DWORD i = 0; i < directories; ++i) {
        if (file.ReadAt(76 + 12 * (ULONGLONG)i + 4, names[i].data(), 8) != 8)
            return 0;
    }
    if (hashOffset > fileSize)
        return 0;
    // Where records begin: the walk from the first hash table over each
    // record's claimed blocks, and every block a hash table points at (a
    // live record inside the blocks a stale one still claims).
    std::vector<ULONGLONG> starts;
    std::vector<ULONGLONG> pointed;
    for (ULONGLONG position = hashOffset; position + 8 <= fileSize;) {
        BYTE head[16];
        if (file.ReadAt(position, head, 8) != 8)
            break;
        const DWORD signature = Get32(head);
        if (signature != kUrl && signature != kLeak && signature != kRedirect && signature != kHash) {
            // Free or damaged blocks: one block on.
            position += kBlock;
            continue;
        }
        // A count of 0 moves one block on; one past the file is cut to it.
        ULONGLONG length = std::min<ULONGLONG>(std::max<ULONGLONG>(Get32(head + 4), 1) * kBlock, fileSize - position);
        if (signature == kHash) {
            // Slots of 8 bytes from 16: a hash value, then a record's offset.
            for (ULONGLONG at = 16; at + 8 <= length; at += 8) {
                BYTE slot[8];
                if (file.ReadAt(position + at, slot, 8) != 8)
                    break;
                const ULONGLONG target = Get32(slot + 4);
                if (target > hashOffset && target + 8 <= fileSize && (target - hashOffset) % kBlock == 0)
                    pointed.push_back(target);
            }
        } else {
            starts.push_back(position);
        }
        position += std::max<ULONGLONG>(length, kBlock);
    }
    std::sort(starts.begin(), starts.end());
    for (ULONGLONG target : pointed) {
        if (std::binary_search(starts.begin(), starts.end(), target))
            continue;
        BYTE head[4];
        const DWORD signature = file.ReadAt(target, head, 4) == 4 ? Get32(head) : 0;
        if (signature == kUrl || signature == kLeak || signature == kRedirect)
            starts.insert(std::upper_bound(starts.begin(), starts.end(), target), target);
    }
    std::vector<BYTE> body;
    for (ULONGLONG position : starts) {
        BYTE head[8];
        if (file.ReadAt(position, head, 8) != 8)
            break;
        const DWORD signature = Get32(head);
        const ULONGLONG length =
            std::min<ULONGLONG>(std::max<ULONGLONG>(Get32(head + 4), 1) * kBlock, fileSize - position);
        if (length <= 8)
            continue;
        // The whole record, header included, so offsets count from its start.
        body.assign((size_t)length, 0);
        memcpy(body.data(), head, 8);
        if (file.ReadAt(position + 8, body.data() + 8, (size_t)length - 8) != length - 8)
            break;
        UrlCacheEntry entry;
        entry.m_record = record;
        entry.m_recordPos = position;
        bool keep = false;
        // A URL record and a LEAK record (one whose cached file could not be
        // deleted) share their layout.
        auto takeUrlFields = [&]() {
            if (length < 0x44)
                return false;
            const DWORD locationOffset = Get32(&body[version == 1 ? 0x34 : 0x38]);
            const DWORD nameOffset = Get32(&body[version == 1 ? 0x3C : 0x40]);
            const DWORD directory = version == 1 ? body[0x38] : Get32(&body[0x3C]);
            if (!TextAt(body, locationOffset, entry.m_url))
                return false;
            entry.m_hasFileName = nameOffset != 0 && TextAt(body, nameOffset, entry.m_fileName);
            entry.m_lastModified = GetFileTime(&body[8]);
            entry.m_lastAccessed = GetFileTime(&body[16]);
            if (directories > 0 && directory < directories)
                memcpy(entry.m_cacheDir, names[directory].data(), 8);
            return true;
        };
        if (signature == kLeak) {
            if (takeUrlFields() && !entry.m_url.empty()) {
                entry.m_url = "[LEAK]" + entry.m_url;
                keep = true;
            } else {
                // A damaged layout: the location where it usually lies.
                entry = UrlCacheEntry();
                entry.m_record = record;
                entry.m_recordPos = position;
                size_t at = BeginsWith(body, 0x68, "http") ? 0x68 : BeginsWith(body, 0x60, "http") ? 0x60 : 0;
                std::string location;
                if (at && TextAt(body, (DWORD)at, location)) {
                    entry.m_url = "[LEAK]" + location;
                    keep = true;
                }
            }
        } else if (signature == kRedirect) {
            std::string location;
            if (TextAt(body, 16, location)) {
                entry.m_url = "[REAR]" + location;
                keep = true;
            }
        } else if (length >= 0x44) {
            // A location outside the record ends the walk.
            if (Get32(&body[version == 1 ? 0x34 : 0x38]) >= length)
                break;
            keep = takeUrlFields();
        }
        if (keep)
            out.push_back(std::move(entry));
    }
    return 1;
}
