#include "archives/rar/RarArchive.h"

#include "archives/ArchivePath.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchiveEntryList.h"
#include "archives/ArchiveTreeNode.h"
#include "archives/rar/RarExtractor.h"
#include "core/CancelPump.h"
#include "core/SafeName.h"
#include "engine/StreamIO.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
const BYTE kMarkerTail[6] = {0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

USHORT Le16(const BYTE* p) { return (USHORT)(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }

// The UTF-16 name of a header with flag 0x200: the bytes after the 0 that
// ends the narrow name, encoded against the narrow name.
std::u16string DecodeUnicodeName(const BYTE* name, size_t nameSize, size_t narrowSize)
{
    const BYTE* enc = name + narrowSize + 1;
    size_t encSize = nameSize - narrowSize - 1;
    std::u16string out;
    if (encSize == 0)
        return out;
    const size_t maxOut = 1024;
    BYTE high = enc[0];
    size_t pos = 1;
    unsigned flags = 0;
    int flagBits = 0;
    auto narrow = [&](size_t i) -> unsigned { return i < narrowSize ? name[i] : 0; };
    while (pos < encSize && out.size() < maxOut) {
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
        }
        switch (flags >> 6) {
        case 0:
            if (pos >= encSize)
                return out;
            out += (char16_t)enc[pos++];
            break;
        case 1:
            if (pos >= encSize)
                return out;
            out += (char16_t)(enc[pos++] + (high << 8));
            break;
        case 2:
            if (pos + 1 >= encSize)
                return out;
            out += (char16_t)(enc[pos] | (enc[pos + 1] << 8));
            pos += 2;
            break;
        default: {
            if (pos >= encSize)
                return out;
            unsigned length = enc[pos++];
            if (length & 0x80) {
                if (pos >= encSize)
                    return out;
                BYTE correction = enc[pos++];
                for (length = (length & 0x7F) + 2; length > 0 && out.size() < maxOut; --length)
                    out += (char16_t)(((narrow(out.size()) + correction) & 0xFF) + (high << 8));
            } else {
                for (length += 2; length > 0 && out.size() < maxOut; --length)
                    out += (char16_t)narrow(out.size());
            }
            break;
        }
        }
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    return out;
}

// The member's name in code page 932, "\" turned into "/".
CString MemberName(const BYTE* name, size_t size, USHORT flags)
{
    size_t narrowSize = strnlen((const char*)name, size);
    std::string text((const char*)name, narrowSize);
    if ((flags & 0x200) && narrowSize < size) {
        std::u16string wide = DecodeUnicodeName(name, size, narrowSize);
        if (!wide.empty() && wide.find(u'\0') == std::u16string::npos) {
            int need = WideCharToMultiByte(932, 0, (const WCHAR*)wide.data(), (int)wide.size(), nullptr, 0,
                                           nullptr, nullptr);
            if (need > 0) {
                std::string converted((size_t)need, '\0');
                WideCharToMultiByte(932, 0, (const WCHAR*)wide.data(), (int)wide.size(), converted.data(), need,
                                    nullptr, nullptr);
                text = converted;
            }
        }
    }
    // Only "\" as a whole byte, not the second byte of a double-byte character.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
        } else {
            out += c == '\\' ? '/' : (char)c;
        }
    }
    return CString(out.c_str());
}
}

CRarArchive::CRarArchive() = default;

CRarArchive::~CRarArchive()
{
    if (m_stream) {
        if (m_ownsStream)
            m_stream->Delete(1);
        else
            m_stream->Close();
    }
    m_stream = nullptr;
    delete m_entries;
    m_entries = nullptr;
    delete m_rarExtractor;
    delete m_rarOptions;
}

void CRarArchive::CreateExtractor()
{
    if (!m_rarOptions)
        m_rarOptions = new (std::nothrow) RarOptions();
    if (!m_rarExtractor)
        m_rarExtractor = new (std::nothrow) CRarExtractor();
}

int CRarArchive::GetErrorCode() const { return m_rarExtractor ? m_rarExtractor->GetErrorCode() : 0; }

bool CRarArchive::ReadRaw(void* buffer, DWORD length)
{
    return m_stream && m_stream->Read(buffer, length) == length;
}

int CRarArchive::Rewind()
{
    m_mainHeaderEnd = 0;
    if (!m_stream)
        return 0;
    Seek(0, 0);
    BYTE marker[7];
    if (!ReadRaw(marker, 7))
        return 0;
    if (memcmp(marker + 1, kMarkerTail, 6) != 0) {
        if (memcmp(marker + 1, kMarkerTail, 5) == 0 && marker[6] == 0x01)
            m_reason = "RAR 5 archives are not listed";
        else
            m_reason = "not a RAR archive";
        return 0;
    }
    BYTE main[7];
    if (!ReadRaw(main, 7))
        return 0;
    USHORT flags = Le16(main + 3);
    USHORT size = Le16(main + 5);
    if (main[2] != 0x73 || size < 8 || size > 1026) {
        m_reason = "the main header is damaged";
        return 0;
    }
    m_mainHeaderEnd = 7 + (ULONGLONG)size;
    if (flags & (0x01 | 0x02 | 0x04 | 0x10 | 0x20 | 0x40))
        return (int)Seek(6, 1);
    return (int)Seek((LONGLONG)size - 7, 1);
}

ULONGLONG CRarArchive::GetEntryEnd(CArchiveEntry* entry)
{
    return entry ? entry->m_dataOffset + entry->m_packedSize + entry->m_extra : 0;
}

CArchiveEntry* CRarArchive::ReadFileHeaderInto(CArchiveEntry* entry, const BYTE* header, DWORD size, ULONGLONG offset)
{
    RarFileHeader fields;
    if (!ParseRarFileHeader(header, size, fields))
        return nullptr;
    entry->m_packedSize = fields.packedSize;
    entry->m_size = fields.size;
    entry->m_nameLength = fields.nameSize;
    entry->m_extra = fields.headerSize;
    entry->m_dataOffset = offset;
    entry->m_headerOffset = offset;
    entry->m_method = fields.flags;
    entry->m_flags = fields.flags;
    entry->m_crc32 = fields.crc;
    entry->m_crcKnown = true;
    entry->m_encrypted = (fields.flags & 0x04) != 0;
    // A folder is listed with a "/" after its name, so that an empty one is
    // made too.
    entry->m_name = MemberName(header + fields.nameOffset, fields.nameSize, fields.flags);
    if ((fields.flags & 0xE0) == 0xE0 && !entry->m_name.IsEmpty())
        entry->m_name += "/";
    entry->m_nameLength = (USHORT)entry->m_name.GetLength();
    entry->m_reader = this;
    return entry;
}

CArchiveEntry* CRarArchive::ReadNextEntry()
{
    if (!m_stream)
        return nullptr;
    for (;;) {
        LONGLONG offset = Tell();
        if (!ReadRaw(m_header, 7))
            return nullptr;
        BYTE type = m_header[2];
        USHORT flags = Le16(m_header + 3);
        DWORD size = Le16(m_header + 5);
        if (size < 8 || size > kMaxHeaderSize)
            return nullptr;
        if (!ReadRaw(m_header + 7, size - 7))
            return nullptr;
        if (type == 0x74) {
            CArchiveEntry* entry = new (std::nothrow) CArchiveEntry();
            if (!entry)
                return nullptr;
            if (!ReadFileHeaderInto(entry, m_header, size, (ULONGLONG)offset)) {
                delete entry;
                return nullptr;
            }
            PumpOneMessage(nullptr);
            return entry;
        }
        // Any other block: its header, then its data when it carries some.
        if (type == 0x7A || (flags & 0x8000)) {
            if (size < 11)
                return nullptr;
            Seek((LONGLONG)Le32(m_header + 7), 1);
        }
    }
}

bool CRarArchive::SkipPackedData(const CArchiveEntry* entry)
{
    const LONGLONG from = Tell();
    if (from < 0 || entry->m_packedSize > (ULONGLONG)(LLONG_MAX - from))
        return false;
    Seek((LONGLONG)entry->m_packedSize, 1);
    return true;
}

CArchiveEntry* CRarArchive::ReadNextFileEntry()
{
    while (CArchiveEntry* entry = ReadNextEntry()) {
        if (entry->m_reader)
            return entry;
        const bool moved = SkipPackedData(entry);
        delete entry;
        if (!moved)
            break;
    }
    return nullptr;
}

bool CRarArchive::OpenArchive(const char* path)
{
    if (!m_stream) {
        m_stream = new (std::nothrow) CStreamIO();
        if (!m_stream)
            return false;
        m_ownsStream = 1;
    }
    if (!m_stream->OpenFile(path, "rb"))
        return false;
    CreateExtractor();
    Rewind();
    return true;
}

void CRarArchive::AttachStream(CStreamIO* stream)
{
    m_stream = stream;
    if (stream)
        CreateExtractor();
}

ULONGLONG CRarArchive::BuildEntryList()
{
    if (!m_entries) {
        m_entries = new (std::nothrow) CArchiveEntryList(&CArchiveEntryList::DeleteEntry);
        if (!m_entries)
            return 0;
    }
    m_reason = "";
    if (!Rewind())
        return 0;
    int before = m_entries->GetCount();
    while (CArchiveEntry* entry = ReadNextEntry()) {
        const bool moved = SkipPackedData(entry);
        if (!entry->m_reader) {
            delete entry;
        } else if (!m_entries->Append(entry)) {
            delete entry;
            break;
        }
        if (!moved)
            break;
    }
    return (ULONGLONG)SumUnpackedSizes(m_entries->GetCount()) - (ULONGLONG)SumUnpackedSizes(before);
}

LONGLONG CRarArchive::SumUnpackedSizes(int count)
{
    ULONGLONG total = 0;
    for (int i = 0; i < count && m_entries; ++i)
        total += m_entries->GetAt(i)->m_size;
    return (LONGLONG)total;
}

int CRarArchive::FindEntryIndex(CArchiveEntry* entry)
{
    int count = GetEntryCount();
    if (!entry || !count)
        return -1;
    // Members are mostly taken in turn, forwards or backwards.
    for (int near : {m_lastIndex, m_lastIndex + 1, m_lastIndex - 1})
        if (near >= 0 && near < count && m_entries->GetAt(near) == entry)
            return m_lastIndex = near;
    for (int i = 0; i < count; ++i)
        if (m_entries->GetAt(i) == entry)
            return m_lastIndex = i;
    return -1;
}

int CRarArchive::IndexOfEntry(CArchiveEntry* entry) { return FindEntryIndex(entry); }

int CRarArchive::ListStreamIntoNodeTree(CStreamIO* stream, CArchiveTreeNode* root)
{
    if (!stream)
        return 0;
    m_stream = stream;
    int before = GetEntryCount();
    BuildEntryList();
    for (int i = before; i < GetEntryCount(); ++i) {
        CArchiveEntry* entry = m_entries->GetAt(i);
        AddEntryToNodeTree(root, entry->m_name, entry);
    }
    return 1;
}

const char* CRarArchive::ExtractEntry(CArchiveEntry* entry, CWnd* progress)
{
    m_reason = "";
    if (!entry || FindEntryIndex(entry) < 0) {
        m_reason = "the member is not in this archive";
        return nullptr;
    }
    if (!m_rarExtractor || !m_rarOptions || !m_stream) {
        m_reason = "the archive was listed without its extraction layer";
        return nullptr;
    }
    if (!m_mainHeaderEnd && !Rewind())
        return nullptr;
    std::string folder;
    std::vector<CString> parts;
    CString path = MakeOutputPath(folder, parts);
    if (path.IsEmpty())
        return nullptr;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::vector<CString> prefix(parts.begin(), parts.begin() + (long)i);
        CString sub = JoinSafePath(folder.c_str(), prefix);
        if (sub.IsEmpty()) {
            m_reason = "the path would leave the destination";
            return nullptr;
        }
        CreateDirectory(sub, nullptr);
    }
    if (IsArchiveFolderName(entry->m_name))
        return MakeFolderOutput(path);
    path = DistinctOutputPath(path);
    if (path.IsEmpty())
        return nullptr;
    CString written;
    bool ok = m_rarExtractor->ExtractCurrentFile(*m_rarOptions, m_stream, m_mainHeaderEnd, entry->m_dataOffset, path,
                                                 written, m_createFiles, progress, m_pumpDialog);
    ++m_moveSerial;
    if (!ok || written.IsEmpty()) {
        m_reason = m_rarExtractor->GetReason();
        if (m_reason.IsEmpty())
            m_reason = "the member was not extracted";
        return nullptr;
    }
    m_writtenPaths.insert((const char*)written);
    m_extractPath = written;
    return m_extractPath;
}
