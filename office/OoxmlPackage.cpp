#include "office/OoxmlPackage.h"

#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "platform/win32/StdioFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {
constexpr DWORD kLocalSignature = 0x04034B50;
constexpr DWORD kCentralSignature = 0x02014B50;
constexpr DWORD kDigitalSignature = 0x05054B50;
constexpr DWORD kEndSignature = 0x06054B50;
constexpr DWORD kExtraDataSignature = 0x08064B50;
constexpr DWORD kDescriptorSignature = 0x08074B50;
constexpr size_t kChunk = 4096;
constexpr size_t kSearchChunk = 1 << 16;

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

bool IsRecordSignature(DWORD s)
{
    return s == kLocalSignature || s == kCentralSignature || s == kDigitalSignature || s == kEndSignature ||
           s == kExtraDataSignature;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Offset of the next record signature at or after from, or size when none.
// Calls found(offset, window, at) for every "PK" pair, where window holds
// the bytes around it; a true answer ends the search there.
template <class Found>
ULONGLONG SearchSignatures(CPackageSource& source, ULONGLONG from, Found&& found)
{
    ULONGLONG size = source.GetSize();
    std::vector<BYTE> window(kSearchChunk + 3);
    for (ULONGLONG at = from; at + 4 <= size;) {
        size_t n = (size_t)std::min<ULONGLONG>(window.size(), size - at);
        if (!source.Seek((LONGLONG)at, 0) || !source.ReadExact(window.data(), window.size(), n))
            return size;
        for (size_t i = 0; i + 4 <= n; ++i) {
            if (window[i] != 'P' || window[i + 1] != 'K')
                continue;
            if (found(at + i, Le32(&window[i])))
                return at + i;
        }
        if (n < 4)
            break;
        at += n - 3;
    }
    return size;
}
}

COoxmlPackage::~COoxmlPackage()
{
    Close();
}

BOOL COoxmlPackage::OpenFile(const char* path)
{
    auto* source = new CFilePackageSource;
    if (!source->Open(path)) {
        delete source;
        return FALSE;
    }
    return Open(source, TRUE, FALSE);
}

BOOL COoxmlPackage::OpenVolumeRecord(CDiskVolume* volume, const CFileRecord* record, int fatCopy)
{
    auto* source = new CVolumePackageSource;
    if (!source->Open(volume, record, fatCopy)) {
        delete source;
        return FALSE;
    }
    return Open(source, TRUE, FALSE);
}

BOOL COoxmlPackage::OpenReader(CEntryReader* reader, BOOL stopEarly)
{
    if (!reader)
        return FALSE;
    return Open(new CReaderPackageSource(reader), TRUE, stopEarly);
}

BOOL COoxmlPackage::OpenSource(CPackageSource* source, BOOL stopEarly)
{
    if (!source)
        return FALSE;
    return Open(source, FALSE, stopEarly);
}

BOOL COoxmlPackage::Open(CPackageSource* source, BOOL owns, BOOL stopEarly)
{
    Close();
    m_source = source;
    m_ownsSource = owns;
    if (Scan(stopEarly))
        return TRUE;
    Close();
    return FALSE;
}

void COoxmlPackage::Close()
{
    if (m_source) {
        m_source->Close();
        if (m_ownsSource)
            delete m_source;
    }
    m_source = nullptr;
    m_ownsSource = FALSE;
    m_entries.clear();
}

const CPackageEntry* COoxmlPackage::GetEntry(int i) const
{
    return i >= 0 && i < (int)m_entries.size() ? &m_entries[(size_t)i] : nullptr;
}

const CPackageEntry* COoxmlPackage::FindEntry(const char* name) const
{
    if (!name)
        return nullptr;
    for (const CPackageEntry& e : m_entries)
        if (e.m_name == name)
            return &e;
    return nullptr;
}

BOOL COoxmlPackage::Scan(BOOL stopEarly)
{
    BYTE sig[4];
    if (!m_source->Seek(0, 0) || !m_source->ReadExact(sig, 4, 4) || Le32(sig) != kLocalSignature ||
        !ReadLocalHeader(0))
        return FALSE;
    // Writers put the content types part anywhere, not only first; a
    // package holds it among its local entries.
    bool types = m_entries.back().m_name == "[Content_Types].xml", kind = false, ended = false;
    for (;;) {
        ULONGLONG at = m_source->Tell();
        if (m_source->IsEof() || !m_source->ReadExact(sig, 4, 4))
            break;
        DWORD signature = Le32(sig);
        if (signature == kLocalSignature) {
            if (!ReadLocalHeader(at)) {
                // A package cut in this entry keeps the entries before it.
                if (m_cut)
                    break;
                return FALSE;
            }
            const std::string& name = m_entries.back().m_name;
            types = types || name == "[Content_Types].xml";
            kind = kind || StartsWith(name, "word") || StartsWith(name, "xl") || StartsWith(name, "ppt");
            if (stopEarly && types && kind)
                return TRUE;
        } else if (signature == kCentralSignature) {
            if (!ReadCentralHeader())
                return FALSE;
        } else if (signature == kDigitalSignature || signature == kEndSignature || signature == kExtraDataSignature) {
            ended = ended || signature == kEndSignature;
            if (!SkipRecord(signature))
                return FALSE;
        } else {
            // Damaged stretch: go on at the next record signature.
            ULONGLONG next = SearchSignatures(*m_source, at + 1, [](ULONGLONG, DWORD s) { return IsRecordSignature(s); });
            if (next >= m_source->GetSize() || !m_source->Seek((LONGLONG)next, 0))
                break;
        }
    }
    // A package cut short (no end record) may have lost its content types
    // with its end: its Office parts before the cut make it one.
    return types || ((m_cut || !ended) && kind);
}

BOOL COoxmlPackage::ReadLocalHeader(ULONGLONG at)
{
    BYTE h[26];
    m_cut = FALSE;
    if (!m_source->ReadExact(h, sizeof h, sizeof h)) {
        m_cut = TRUE;
        return FALSE;
    }
    WORD nameLength = Le16(h + 22), extraLength = Le16(h + 24);
    if (nameLength == 0)
        return FALSE;
    CPackageEntry entry;
    entry.m_headerOffset = at;
    entry.m_name.resize(nameLength);
    if (!m_source->ReadExact(entry.m_name.data(), nameLength, nameLength) ||
        m_source->Tell() + extraLength > m_source->GetSize()) {
        m_cut = TRUE;
        return FALSE;
    }
    if (!m_source->Seek(extraLength, 1))
        return FALSE;
    WORD flags = Le16(h + 2);
    entry.m_method = Le16(h + 4);
    entry.m_crc = Le32(h + 10);
    entry.m_compressedSize = Le32(h + 14);
    entry.m_uncompressedSize = Le32(h + 18);
    entry.m_foundLocally = 1;
    entry.m_dataOffset = m_source->Tell();
    if (flags & 8) {
        entry.m_hasDescriptor = 1;
        FindDescriptor(entry);
    } else {
        entry.m_sizesKnown = 1;
        if (entry.m_dataOffset + entry.m_compressedSize > m_source->GetSize()) {
            m_cut = TRUE;
            return FALSE;
        }
        if (!m_source->Seek((LONGLONG)entry.m_dataOffset + entry.m_compressedSize, 0))
            return FALSE;
    }
    m_entries.push_back(std::move(entry));
    return TRUE;
}

// The sizes after the data: a descriptor with its signature whose
// compressed size matches the distance from the data, or one without it
// just before the next header. Not found: the sizes stay unknown and the
// scan goes on at the data, where the search for the next record starts.
void COoxmlPackage::FindDescriptor(CPackageEntry& entry)
{
    const ULONGLONG data = entry.m_dataOffset;
    CPackageSource& source = *m_source;
    ULONGLONG after = 0;
    auto read = [&](ULONGLONG at, BYTE* out, size_t n) {
        ULONGLONG here = source.Tell();
        bool ok = source.Seek((LONGLONG)at, 0) && source.ReadExact(out, n, n);
        source.Seek((LONGLONG)here, 0);
        return ok;
    };
    SearchSignatures(source, data, [&](ULONGLONG at, DWORD s) {
        BYTE d[16];
        if (s == kDescriptorSignature && read(at, d, 16) && Le32(d + 8) == at - data && at - data <= 0xFFFFFFFFull) {
            entry.m_crc = Le32(d + 4);
            entry.m_compressedSize = Le32(d + 8);
            entry.m_uncompressedSize = Le32(d + 12);
            after = at + 16;
            return true;
        }
        if ((s == kLocalSignature || s == kCentralSignature) && at >= data + 12 && read(at - 12, d, 12) &&
            Le32(d + 4) == at - 12 - data) {
            entry.m_crc = Le32(d);
            entry.m_compressedSize = Le32(d + 4);
            entry.m_uncompressedSize = Le32(d + 8);
            after = at;
            return true;
        }
        // The next header ends the search, so a lost descriptor costs no
        // more than its own entry's bytes.
        return s == kLocalSignature || s == kCentralSignature;
    });
    if (after) {
        entry.m_sizesKnown = 1;
        source.Seek((LONGLONG)after, 0);
    } else {
        entry.m_crc = entry.m_compressedSize = entry.m_uncompressedSize = 0;
        source.Seek((LONGLONG)data, 0);
    }
}

BOOL COoxmlPackage::ReadCentralHeader()
{
    BYTE h[42];
    if (!m_source->ReadExact(h, sizeof h, sizeof h))
        return FALSE;
    WORD nameLength = Le16(h + 24);
    if (nameLength == 0)
        return FALSE;
    std::string name(nameLength, '\0');
    if (!m_source->ReadExact(name.data(), nameLength, nameLength) ||
        !m_source->Seek((LONGLONG)Le16(h + 26) + Le16(h + 28), 1))
        return FALSE;
    WORD method = Le16(h + 6);
    DWORD crc = Le32(h + 12), compressed = Le32(h + 16), uncompressed = Le32(h + 20), offset = Le32(h + 38);
    for (CPackageEntry& e : m_entries) {
        if (e.m_name != name)
            continue;
        if (e.m_inCentralDirectory)
            break;
        e.m_inCentralDirectory = 1;
        if (e.m_foundLocally && e.m_hasDescriptor && !e.m_sizesKnown &&
            e.m_dataOffset + compressed <= m_source->GetSize()) {
            // The streamed entry's sizes come from its central record.
            e.m_crc = crc;
            e.m_compressedSize = compressed;
            e.m_uncompressedSize = uncompressed;
            e.m_sizesKnown = 1;
        }
        e.m_consistent = e.m_headerOffset == offset && e.m_method == method && e.m_crc == crc &&
                         e.m_compressedSize == compressed && e.m_uncompressedSize == uncompressed;
        return TRUE;
    }
    CPackageEntry entry;
    entry.m_headerOffset = offset;
    entry.m_name = std::move(name);
    entry.m_method = method;
    entry.m_crc = crc;
    entry.m_compressedSize = compressed;
    entry.m_uncompressedSize = uncompressed;
    entry.m_inCentralDirectory = 1;
    entry.m_sizesKnown = 1;
    m_entries.push_back(std::move(entry));
    return TRUE;
}

BOOL COoxmlPackage::SkipRecord(DWORD signature)
{
    BYTE h[18];
    switch (signature) {
    case kDigitalSignature:
        return m_source->ReadExact(h, sizeof h, 2) && m_source->Seek(Le16(h), 1);
    case kEndSignature:
        return m_source->ReadExact(h, sizeof h, 18) && m_source->Seek(Le16(h + 16), 1);
    case kExtraDataSignature:
        return m_source->ReadExact(h, sizeof h, 4) && m_source->Seek(Le32(h), 1);
    default:
        return FALSE;
    }
}

template <class Sink>
bool COoxmlPackage::Extract(const CPackageEntry& entry, ULONGLONG limit, CPackageProgress* progress, Sink&& sink,
                            ULONGLONG& produced)
{
    produced = 0;
    if (!m_source || !entry.m_foundLocally || !entry.m_sizesKnown || (entry.m_method != 0 && entry.m_method != 8) ||
        entry.m_dataOffset + entry.m_compressedSize > m_source->GetSize() ||
        !m_source->Seek((LONGLONG)entry.m_dataOffset, 0))
        return false;
    const ULONGLONG declared = entry.m_uncompressedSize;
    const bool whole = limit >= declared;
    BYTE in[kChunk], out[kChunk];
    ULONGLONG consumed = 0;
    uLong crc = crc32(0, nullptr, 0);
    int chunks = 0;
    BOOL cancel = FALSE;
    auto tick = [&](ULONGLONG done, ULONGLONG total) {
        if (progress && ++chunks % 11 == 0) {
            progress->Report(total ? (int)(done * 100 / total) : 100, cancel);
        }
        return !cancel;
    };
    if (entry.m_method == 0) {
        if (entry.m_compressedSize != declared)
            return false;
        while (produced < std::min(limit, declared)) {
            size_t n = (size_t)std::min<ULONGLONG>(kChunk, std::min(limit, declared) - produced);
            if (!m_source->ReadExact(in, sizeof in, n) || !sink(in, n))
                return false;
            crc = crc32(crc, in, (uInt)n);
            produced += n;
            if (!tick(produced, declared))
                return false;
        }
        return !whole || crc == entry.m_crc;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    bool ok = false;
    for (;;) {
        if (z.avail_in == 0 && consumed < entry.m_compressedSize) {
            size_t n = (size_t)std::min<ULONGLONG>(kChunk, entry.m_compressedSize - consumed);
            if (!m_source->ReadExact(in, sizeof in, n))
                break;
            consumed += n;
            z.next_in = in;
            z.avail_in = (uInt)n;
        }
        z.next_out = out;
        z.avail_out = sizeof out;
        int rc = inflate(&z, Z_NO_FLUSH);
        size_t n = sizeof out - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && n))
            break;
        if (produced + n > declared)
            break; // more than the header declares
        size_t keep = (size_t)std::min<ULONGLONG>(n, limit - produced);
        if (keep && !sink(out, keep))
            break;
        crc = crc32(crc, out, (uInt)keep);
        produced += keep;
        if (produced >= limit && !whole) {
            ok = true;
            break;
        }
        if (rc == Z_STREAM_END) {
            ok = produced == declared && crc == entry.m_crc;
            break;
        }
        if (n == 0 && z.avail_in == 0 && consumed >= entry.m_compressedSize)
            break; // the data ends before the stream does
        if (!tick(produced, declared))
            break;
    }
    inflateEnd(&z);
    return ok;
}

ULONGLONG COoxmlPackage::ExtractToFile(const CPackageEntry* entry, const char* path, CPackageProgress* progress)
{
    if (!entry || !path || !m_source || entry->m_uncompressedSize > kMaxPackagePartBytes ||
        (entry->m_method != 0 && entry->m_method != 8))
        return 0;
    FILE* file = win_fopen(path, "wb");
    if (!file)
        return 0;
    ULONGLONG produced = 0;
    bool ok = Extract(*entry, entry->m_uncompressedSize, progress,
                      [file](const BYTE* p, size_t n) { return win_fwrite(p, 1, n, file) == n; }, produced);
    if (win_fclose(file) != 0)
        ok = false;
    if (!ok) {
        win_remove(path);
        return 0;
    }
    return produced;
}

ULONGLONG COoxmlPackage::ExtractToFile(int index, const char* path, CPackageProgress* progress)
{
    return ExtractToFile(GetEntry(index), path, progress);
}

ULONGLONG COoxmlPackage::ExtractToFile(const char* name, const char* path, CPackageProgress* progress)
{
    return ExtractToFile(FindEntry(name), path, progress);
}

ULONGLONG COoxmlPackage::ExtractToMemory(const CPackageEntry* entry, BYTE* buffer, ULONGLONG size,
                                         CPackageProgress* progress)
{
    if (!entry || !buffer || !size)
        return 0;
    ULONGLONG produced = 0, at = 0;
    bool ok = Extract(*entry, size, progress,
                      [&](const BYTE* p, size_t n) {
                          memcpy(buffer + at, p, n);
                          at += n;
                          return true;
                      },
                      produced);
    return ok ? produced : 0;
}

ULONGLONG COoxmlPackage::ExtractToMemory(int index, BYTE* buffer, ULONGLONG size, CPackageProgress* progress)
{
    return ExtractToMemory(GetEntry(index), buffer, size, progress);
}

ULONGLONG COoxmlPackage::ExtractToMemory(const char* name, BYTE* buffer, ULONGLONG size, CPackageProgress* progress)
{
    return ExtractToMemory(FindEntry(name), buffer, size, progress);
}

int OoxmlKindOfName(const char* fileName)
{
    if (!fileName)
        return 0;
    const char* dot = strrchr(fileName, '.');
    if (!dot)
        return 0;
    if (strcasecmp(dot, ".docx") == 0)
        return 1;
    if (strcasecmp(dot, ".xlsx") == 0)
        return 2;
    if (strcasecmp(dot, ".pptx") == 0)
        return 3;
    return 0;
}

bool IsOoxmlFileName(const char* fileName)
{
    return OoxmlKindOfName(fileName) != 0;
}

int OoxmlKindOf(CEntryReader* reader)
{
    COoxmlPackage package;
    if (!package.OpenReader(reader, TRUE))
        return 0;
    for (const char* prefix : {"word", "xl", "ppt"})
        for (int i = 0; i < package.GetEntryCount(); ++i)
            if (StartsWith(package.GetEntry(i)->m_name, prefix))
                return prefix[0] == 'w' ? 1 : prefix[0] == 'x' ? 2 : 3;
    return 0;
}

bool IsOoxmlDocument(CEntryReader* reader)
{
    return OoxmlKindOf(reader) != 0;
}
