// ISO 9660 / High Sierra / Joliet folder cursor, record parser and names.
#include "engine/IsoFolderReader.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/FileRecord.h"
#include "engine/FolderSource.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Time.h"

#include <cstring>

namespace {
// System-use entries: signature, length, version.
const DWORD SUSP_HEADER = 4;
// "NM" entry flags.
const BYTE NM_CONTINUE = 0x01, NM_CURRENT = 0x02, NM_PARENT = 0x04;
// CD-XA system-use prefix (owner, group, attributes, "XA", file number, reserved).
const DWORD XA_LENGTH = 14;
// A folder's records are read from at most this many sectors (a folder of a
// million records of the largest size fits).
const ULONGLONG MAX_FOLDER_SECTORS = 1u << 20;

// Joliet characters are stored high byte first: 0x65, 0xE5 gives 0x65E5.
WORD GetBe16(const BYTE* p)
{
    return (WORD)((p[0] << 8) | p[1]);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Drops a trailing ";<digits>" (and a '.' left before it); every other ';'
// becomes '.'. Returns the new length.
int DropVersion(char* text, int n, bool mapSemicolons)
{
    int semicolon = -1;
    for (int i = n - 1; i >= 0; --i)
        if (text[i] == ';') {
            semicolon = i;
            break;
        }
    // Only digits after the last ';' count as a version: in "readme.txt;1" it stands at 10 and n
    // becomes 10, while "makefile.;1" is cut to 9 and then loses its '.' as well. A ';' that ends
    // the name starts no version.
    if (semicolon >= 0 && semicolon + 1 < n) {
        bool digits = true;
        for (int i = semicolon + 1; i < n; ++i)
            digits = digits && IsDigit(text[i]);
        if (digits) {
            n = semicolon;
            if (n > 1 && text[n - 1] == '.')
                --n;
        }
    }
    if (mapSemicolons)
        for (int i = 0; i < n; ++i)
            if (text[i] == ';')
                text[i] = '.';
    text[n] = 0;
    return n;
}

// d-characters (or the ASCII of a Joliet name) up to the first control or
// non-ASCII byte.
int ConvertPlainBytes(const BYTE* bytes, int length, bool lowerCase, char* out)
{
    int n = 0;
    for (int i = 0; i < length && n < ISO_NAME_CAPACITY; ++i) {
        BYTE b = bytes[i];
        if (b < 0x20 || b >= 0x80)
            break;
        if (lowerCase && b >= 'A' && b <= 'Z')
            b = (BYTE)(b + ('a' - 'A'));
        out[n++] = (char)b;
    }
    return DropVersion(out, n, true);
}

bool DateFieldsInRange(const BYTE* d)
{
    // Second 60, a leap second, passes here; IsoRecordTimeToFileTime later clamps it to 59.
    return d[1] >= 1 && d[1] <= 12 && d[2] >= 1 && d[2] <= 31 && d[3] <= 23 && d[4] <= 59 && d[5] <= 60;
}

bool IsAllZero(const BYTE* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

FILETIME ToLocal(const FILETIME& utc)
{
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    return local;
}
}

IsoNaming GetIsoNaming(const CDiskVolume& volume)
{
    IsoNaming naming;
    naming.highSierra = volume.m_isoKind == 1;
    naming.joliet = volume.m_isoKind == 2 && volume.m_isoJoliet != nullptr;
    return naming;
}

bool IsWholeIsoRecord(const BYTE* r, DWORD available)
{
    // Tested first because the length and name length bytes, up to offset 32, are read below.
    if (available < ISO_DR_MIN_LENGTH)
        return false;
    DWORD length = r[ISO_DR_LENGTH];
    if (length < ISO_DR_MIN_LENGTH || length > available)
        return false;
    DWORD nameLength = r[ISO_DR_NAME_LENGTH];
    return nameLength >= 1 && ISO_DR_NAME + nameLength <= length;
}

bool IsPlausibleIsoRecord(const BYTE* r, DWORD available, ULONGLONG volumeBlocks)
{
    if (!IsWholeIsoRecord(r, available))
        return false;
    const BYTE* date = r + ISO_DR_DATE;
    // Six zero bytes mean that no date was recorded and do not count against the record.
    if (!IsAllZero(date, 6) && !DateFieldsInRange(date))
        return false;
    // Only the start of the data is held against the volume size, and an empty file may name any
    // extent.
    if (volumeBlocks && GetLe32(r + ISO_DR_DATA_LENGTH) != 0 && GetLe32(r + ISO_DR_EXTENT) >= volumeBlocks)
        return false;
    return true;
}

int GetIsoAlternateName(const BYTE* r, BYTE* out, int capacity)
{
    DWORD length = r[ISO_DR_LENGTH];
    DWORD nameLength = r[ISO_DR_NAME_LENGTH];
    // The system-use area starts at an even offset, so an even-length identifier is followed by a
    // pad byte: length 1 gives 34, length 12 gives 33 + 12 + 1 = 46.
    DWORD p = ISO_DR_NAME + nameLength + ((nameLength & 1) ? 0 : 1);
    if (p + XA_LENGTH <= length && r[p + 6] == 'X' && r[p + 7] == 'A')
        p += XA_LENGTH;
    int n = 0;
    bool found = false;
    while (p + SUSP_HEADER <= length) {
        DWORD entryLength = r[p + 2];
        // An entry shorter than its own header cannot be valid, and a length of 0 would leave p in
        // place and loop for ever.
        if (entryLength < SUSP_HEADER || p + entryLength > length)
            break;
        if (r[p] == 'S' && r[p + 1] == 'T')
            break;
        if (r[p] == 'N' && r[p + 1] == 'M' && entryLength >= 5) {
            BYTE flags = r[p + 4];
            // The entry stands for "." or ".." and carries no name, so the caller falls back to
            // the identifier.
            if (flags & (NM_CURRENT | NM_PARENT))
                return 0;
            for (DWORD i = p + 5; i < p + entryLength && n < capacity; ++i)
                out[n++] = r[i];
            found = true;
            // With NM_CONTINUE set the walk goes on, and the next NM entry's bytes are appended to
            // out.
            if (!(flags & NM_CONTINUE))
                break;
        }
        p += entryLength;
    }
    return found ? n : 0;
}

int ConvertIsoName(const BYTE* bytes, int length, bool joliet, char* out)
{
    out[0] = 0;
    if (length <= 0)
        return 0;
    if (!joliet)
        return ConvertPlainBytes(bytes, length, true, out);
    int count = length / 2;
    WCHAR wide[128];
    if (count > 128)
        count = 128;
    bool ascii = true;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        WCHAR c = GetBe16(bytes + 2 * i);
        if (c == 0)
            break;
        wide[used++] = c;
        if (c > 126)
            ascii = false;
    }
    if (used == 0)
        return 0;
    // Pure ASCII names skip the code page and keep their case; ConvertPlainBytes still drops the
    // version and stops at a control character.
    if (ascii) {
        BYTE narrow[128];
        for (int i = 0; i < used; ++i)
            narrow[i] = (BYTE)wide[i];
        return ConvertPlainBytes(narrow, used, false, out);
    }
    // With an explicit length no terminator is written, hence out[n] = 0 below. 128 characters
    // need at most 256 bytes in code page 932, which is within the capacity.
    int n = WideCharToMultiByte(CP_ACP, 0, wide, used, out, ISO_NAME_CAPACITY, nullptr, nullptr);
    if (n <= 0)
        n = 0;
    out[n] = 0;
    n = (int)strlen(out);
    return DropVersion(out, n, false);
}

int ConvertIsoAlternateName(const BYTE* bytes, int length, char* out)
{
    out[0] = 0;
    if (length <= 0)
        return 0;
    bool ascii = true;
    for (int i = 0; i < length; ++i) {
        // Neither can occur in a Rock Ridge name; returning 0 makes ParseIsoDirectoryRecord use
        // the identifier instead.
        if (bytes[i] == 0 || bytes[i] == '/')
            return 0;
        if (bytes[i] >= 0x80)
            ascii = false;
    }
    if (ascii) {
        memcpy(out, bytes, length);
        out[length] = 0;
        return length;
    }
    WCHAR wide[ISO_NAME_CAPACITY];
    // The flag makes malformed UTF-8 fail here instead of being converted with substitutes.
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, (const char*)bytes, length, wide, ISO_NAME_CAPACITY);
    if (count <= 0)
        return 0;
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, wide, count, out, ISO_NAME_CAPACITY, nullptr, &lost);
    // A single character without a code page equivalent gives up the whole name, so the identifier
    // is used rather than a name with substitutes.
    if (n <= 0 || lost) {
        out[0] = 0;
        return 0;
    }
    out[n] = 0;
    return n;
}

BOOL IsoRecordTimeToFileTime(const BYTE* date, bool highSierra, FILETIME* utc)
{
    if (IsAllZero(date, 6) || !DateFieldsInRange(date))
        return FALSE;
    SYSTEMTIME st{};
    // The byte counts years from 1900: 70 is 1970, 124 is 2024.
    st.wYear = (WORD)(1900 + date[0]);
    st.wMonth = date[1];
    st.wDay = date[2];
    st.wHour = date[3];
    st.wMinute = date[4];
    st.wSecond = date[5] > 59 ? 59 : date[5];
    FILETIME ft;
    // Catches dates that pass the range test but do not exist, such as 31 February.
    if (!SystemTimeToFileTime(&st, &ft))
        return FALSE;
    ULONGLONG value = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    // On High Sierra this byte is offset 24 of the record, which holds the flags and not a time
    // zone.
    if (!highSierra) {
        // Quarter hours east of Greenwich; values outside -48..52 are ignored.
        int offset = (signed char)date[6];
        if (offset >= -48 && offset <= 52) {
            // FILETIME counts 100 ns units. Offset 36 (+9 h) gives 36 * 900 s = 32400 s, or
            // 324000000000 units, so 09:00 becomes 00:00 UTC; a negative offset is subtracted as
            // well and moves the time later.
            LONGLONG shift = (LONGLONG)offset * 15 * 60 * 10000000LL;
            if (shift > 0 && value < (ULONGLONG)shift)
                return FALSE;
            value -= shift;
        }
    }
    utc->dwLowDateTime = (DWORD)value;
    utc->dwHighDateTime = (DWORD)(value >> 32);
    return TRUE;
}

BOOL ParseIsoDirectoryRecord(const CDiskVolume& volume, const BYTE* r, DWORD available, ULONGLONG folderExtent,
                             CFileRecord& out)
{
    if (!IsWholeIsoRecord(r, available))
        return FALSE;
    IsoNaming naming = GetIsoNaming(volume);
    DWORD length = r[ISO_DR_LENGTH];
    DWORD nameLength = r[ISO_DR_NAME_LENGTH];
    const BYTE* identifier = r + ISO_DR_NAME;
    // "." and "..".
    if (nameLength == 1 && identifier[0] <= 1)
        return FALSE;
    char name[ISO_NAME_CAPACITY + 1];
    int n = 0;
    // Looks for a name only when there is more than a bare entry header; the subtraction cannot
    // wrap because IsWholeIsoRecord keeps the identifier inside the record.
    if (length - ISO_DR_NAME - nameLength > SUSP_HEADER) {
        BYTE alternate[ISO_NAME_CAPACITY];
        int a = GetIsoAlternateName(r, alternate, ISO_NAME_CAPACITY);
        if (a > 0)
            n = ConvertIsoAlternateName(alternate, a, name);
    }
    if (n == 0)
        n = ConvertIsoName(identifier, (int)nameLength, naming.joliet, name);
    if (n == 0 || (n == 1 && name[0] == '?'))
        return FALSE;
    // Comes after the name checks, so a record refused above leaves out as it was.
    out = CFileRecord();
    if (!out.SetName(name))
        return FALSE;
    out.m_location = GetLe32(r + ISO_DR_EXTENT);
    out.m_size = GetLe32(r + ISO_DR_DATA_LENGTH);
    out.m_parentLocation = folderExtent;
    BYTE flags = r[naming.highSierra ? ISO_DR_FLAGS_HIGH_SIERRA : ISO_DR_FLAGS];
    out.m_attributes = (flags & ISO_FLAG_DIRECTORY) ? RECORD_ATTR_FOLDER : RECORD_ATTR_READONLY;
    FILETIME utc;
    // Without a usable date the three times keep what a new CFileRecord holds.
    if (IsoRecordTimeToFileTime(r + ISO_DR_DATE, naming.highSierra, &utc))
        out.m_created = out.m_accessed = out.m_modified = ToLocal(utc);
    out.m_entrySpan = length;
    return TRUE;
}

// ---------------------------------------------------------------------------
// The cursor

int CIsoFolderReader::ReadNextSector()
{
    // Set before the checks so that every failure leaves NextInSector with nothing to read from
    // the old sector.
    m_sectorLoaded = false;
    m_position = m_sectorSize;
    if (!m_open || m_nextSector > m_lastSector)
        return 0;
    if (m_volume->m_clusterCount && m_nextSector >= m_volume->m_clusterCount)
        return 0;
    memset(m_sector.data(), 0, m_sector.size());
    if (m_volume->ReadSectors(m_sector.data(), m_nextSector, 1) != 1)
        return 0;
    m_position = 0;
    // From here m_nextSector is one past the sector in the buffer; NextInSector and Open subtract
    // 1 to get back to it.
    ++m_nextSector;
    ++m_sectorsRead;
    m_sectorLoaded = true;
    return 1;
}

const BYTE* CIsoFolderReader::NextInSector()
{
    ULONGLONG blocks = m_volume->m_clusterCount;
    while (m_sectorLoaded && m_position + ISO_DR_MIN_LENGTH <= m_sectorSize) {
        const BYTE* r = m_sector.data() + m_position;
        if (r[ISO_DR_LENGTH] == 0)
            break; // padding to the sector's end
        if (IsPlausibleIsoRecord(r, m_sectorSize - m_position, blocks)) {
            m_recordSector = m_nextSector - 1;
            m_recordOffset = m_position;
            // The returned pointer lies in m_sector and holds only until the next sector is read.
            m_position += r[ISO_DR_LENGTH];
            return r;
        }
        // Damaged: the next place in this sector where a record fits.
        DWORD p = m_position + 1;
        // The damaged record's own length is not used, since it may be what is wrong. The search
        // moves a byte at a time, and if nothing fits, the outer loop ends too.
        while (p + ISO_DR_MIN_LENGTH <= m_sectorSize &&
               !IsPlausibleIsoRecord(m_sector.data() + p, m_sectorSize - p, blocks))
            ++p;
        m_position = p;
    }
    m_position = m_sectorSize;
    return nullptr;
}

const BYTE* CIsoFolderReader::NextRecord()
{
    if (!m_open)
        return nullptr;
    // Every sector of the extent: an empty one is skipped, not the end.
    for (;;) {
        if (const BYTE* r = NextInSector())
            return r;
        if (!ReadNextSector())
            return nullptr;
    }
}

int CIsoFolderReader::Open(DWORD extent)
{
    m_open = false;
    m_sectorLoaded = false;
    m_haveDots = false;
    m_sectorsRead = 0;
    // Only a volume whose descriptors were read has ISO 9660 folders.
    if (!m_volume || m_volume->m_isoKind == 0 || !m_volume->m_isoRootRecord)
        return 0;
    m_sectorSize = m_volume->m_sectorSize ? m_volume->m_sectorSize : 2048;
    if (m_sector.size() != m_sectorSize)
        m_sector.assign(m_sectorSize, 0);
    bool root = m_volume->IsRootCluster(extent);
    if (root)
        extent = m_volume->m_rootLocation;
    // All three start as the requested extent, and the dot records may replace two of them;
    // ReadEntry compares subfolders against them.
    m_currentExtent = m_folderExtent = m_parentExtent = extent;
    m_nextSector = m_volume->ClusterToSector(extent);
    // Until a length is known the folder is taken to be one sector long.
    m_lastSector = m_nextSector;
    m_open = true;
    if (root && m_volume->m_rootEntries && m_volume->m_isoRootRecord) {
        // Rounded up in 64 bits so that lengths near 4 GB do not wrap: 10240 bytes give 12287 /
        // 2048 = 5 sectors.
        ULONGLONG sectors = (GetLe32(m_volume->m_isoRootRecord + ISO_DR_DATA_LENGTH) + (ULONGLONG)m_sectorSize - 1) /
                            m_sectorSize;
        if (sectors > MAX_FOLDER_SECTORS)
            sectors = MAX_FOLDER_SECTORS;
        if (sectors > 1)
            m_lastSector = m_nextSector + sectors - 1;
    }
    if (!ReadNextSector()) {
        m_open = false;
        return 0;
    }
    const BYTE* dot = NextInSector();
    if (dot && dot[ISO_DR_NAME_LENGTH] == 1 && dot[ISO_DR_NAME] == 0) {
        m_folderExtent = GetLe32(dot + ISO_DR_EXTENT);
        if (!root) {
            ULONGLONG sectors =
                (GetLe32(dot + ISO_DR_DATA_LENGTH) + (ULONGLONG)m_sectorSize - 1) / m_sectorSize;
            if (sectors > MAX_FOLDER_SECTORS)
                sectors = MAX_FOLDER_SECTORS;
            // m_nextSector already points at the second sector. A folder of 6 sectors from sector
            // 100 gives 101 - 1 + 6 - 1 = 105.
            if (sectors > 1)
                m_lastSector = m_nextSector - 1 + sectors - 1;
        }
        // The second record is consumed only if it is ".."; otherwise the position is put back and
        // the record is listed as an entry.
        DWORD keep = m_position;
        const BYTE* dotDot = NextInSector();
        if (dotDot && dotDot[ISO_DR_NAME_LENGTH] == 1 && dotDot[ISO_DR_NAME] == 1) {
            m_parentExtent = GetLe32(dotDot + ISO_DR_EXTENT);
            m_haveDots = true;
        } else {
            m_position = keep;
        }
    } else {
        // No "." record first: whatever is there is listed.
        m_position = 0;
    }
    return 1;
}

int CIsoFolderReader::ReadEntry(CFileRecord& out)
{
    while (const BYTE* r = NextRecord()) {
        // m_recordOffset, not m_position, is the record's start, as NextRecord has already moved
        // on.
        if (!ParseIsoDirectoryRecord(*m_volume, r, m_sectorSize - m_recordOffset, m_folderExtent, out))
            continue;
        // A folder that is this folder, its parent or where the walk began
        // would make a loop.
        if (out.IsDirectory() && (out.m_location == m_folderExtent || out.m_location == m_parentExtent ||
                                  out.m_location == m_currentExtent))
            continue;
        ULONGLONG first = m_volume->ClusterToSector(m_currentExtent);
        // Counted from the folder's start: a record at byte 120 of the third 2048-byte sector gets
        // 2 * 2048 + 120 = 4216.
        out.m_entryOffset = (DWORD)((m_recordSector - first) * m_sectorSize + m_recordOffset);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The engine's row

namespace {
// Forwards the engine's folder calls to a CIsoFolderReader. It keeps a reference to the engine,
// which must outlive it.
class CIsoFolderSource : public CFolderSource {
public:
    explicit CIsoFolderSource(CRecoveryEngine& engine) : m_engine(engine) {}
    int Open(ULONGLONG key) override
    {
        // Bound again at each Open, so the reader works on the volume the engine gives at that
        // moment.
        m_reader.Bind(m_engine.GetVolume());
        return m_reader.Open((DWORD)key);
    }
    int Next(CFileRecord& out) override { return m_reader.ReadEntry(out); }
    int GetDotEntryLocations(DWORD* self, DWORD* parent) override
    {
        // HasDotRecords is true only when both records were found; otherwise the caller's values
        // stay untouched.
        if (!m_reader.HasDotRecords())
            return 0;
        if (self)
            *self = m_reader.GetFolderExtent();
        if (parent)
            *parent = m_reader.GetParentExtent();
        return 1;
    }
    DWORD GetSectorsRead() const override { return m_reader.GetSectorsRead(); }

private:
    CRecoveryEngine& m_engine;
    CIsoFolderReader m_reader;
};
}

std::unique_ptr<CFolderSource> MakeIsoFolderSource(CRecoveryEngine& engine)
{
    return std::make_unique<CIsoFolderSource>(engine);
}
