/*
 * Routes each stream call to one of four back ends by switching on m_mode. The Over, Attach and
 * Open methods start with Reset, then set the mode and the single pointer or handle that belongs
 * to it; m_owns records whether Close should delete a reader, buffer or source. Close releases the
 * back end but leaves the mode in place, so later calls on a released stream get that mode's
 * answer for a missing back end. The destructor goes through Close as well.
 */
#include "engine/StreamIO.h"

#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/RecoveredFile.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"

#include <cctype>
#include <new>

namespace {
// A new reader on the record that reader has open, bound to the document's
// current volume and opened with its FAT copy, clipped to the entry size.
CEntryReader* OpenItemEntryReader(CEntryReader* reader)
{
    CEntryReader* item = new (std::nothrow) CEntryReader();
    if (!item)
        return nullptr;
    CCorvessaDoc* document = GetDocument();
    // The document's volume comes first; the reader's own volume is the fallback when there is no
    // document or it has no volume.
    CDiskVolume* volume = document && document->m_volume ? document->m_volume : (reader ? reader->GetVolume() : nullptr);
    item->SetVolume(volume);
    int fatCopy = document ? document->m_engine.m_freeTestFatCopy : (reader ? reader->GetFatCopy() : 0);
    // Without a record the new reader is still returned, bound to the volume but unopened.
    if (reader && reader->GetRecord())
        item->Open(reader->GetRecord(), fatCopy, TRUE);
    return item;
}
}

CStreamIO::CStreamIO()
{
    Reset();
}

CStreamIO::~CStreamIO()
{
    Close();
    m_name.Empty();
}

// Runs the destructor by hand, which closes the back end, then frees the memory or builds an empty
// stream in the same place. The rebuild leaves a live object for its normal destructor to end
// later. Bit 0 may be set only for a stream made with new.
void CStreamIO::Delete(int flags)
{
    this->~CStreamIO();
    if (flags & 1)
        ::operator delete(this);
    else
        new (this) CStreamIO();
}

// Pointers are cleared, not freed, so this can run from the constructor, where m_file has no
// initial value of its own.
void CStreamIO::Reset()
{
    m_name.Empty();
    m_source = nullptr;
    m_file = INVALID_HANDLE_VALUE;
    m_reader = nullptr;
    m_memory = nullptr;
    m_mode = STREAM_MODE_NONE;
    m_owns = 0;
}

// The given reader is consulted, not taken over: Close deletes the new reader and leaves the
// caller's alone. If none could be allocated, the mode is still entry and reads give 0.
void CStreamIO::OverItem(CEntryReader* reader)
{
    Reset();
    m_mode = STREAM_MODE_ENTRY;
    m_reader = OpenItemEntryReader(reader);
    m_owns = m_reader ? 1 : 0;
}

void CStreamIO::OverHolderItem(CRecoveredFile* file)
{
    OverItem(file ? file->GetReader() : nullptr);
}

// The buffer stays the caller's and must outlive its use here. Close leaves it intact but still
// returns 1.
void CStreamIO::OverMemory(CMemoryBuffer* buffer)
{
    Reset();
    m_mode = STREAM_MODE_MEMORY;
    m_memory = buffer;
}

// The source is borrowed until SetOwner(1) hands it over. From then on Close closes and deletes
// it, so it must have come from new.
void CStreamIO::OverInput(CStreamSource* source)
{
    Reset();
    m_mode = STREAM_MODE_SOURCE;
    m_source = source;
}

// In file mode Close closes the handle whatever m_owns says, so a caller gives the handle up by
// passing it here.
void CStreamIO::OverHandle(HANDLE handle)
{
    Reset();
    m_mode = STREAM_MODE_FILE;
    m_file = handle;
}

// Letters are taken in any order and either case, and others such as b are skipped. The mode is
// set before the arguments are checked, so a failed call leaves a file stream with an invalid
// handle.
int CStreamIO::OpenFile(const char* path, const char* letters)
{
    Reset();
    m_mode = STREAM_MODE_FILE;
    m_name = path ? path : "";
    bool read = false, write = false, plus = false;
    for (const char* p = letters ? letters : ""; *p; ++p) {
        // tolower is defined for unsigned char values and EOF, so a negative char has to be cast
        // first.
        char c = (char)tolower((unsigned char)*p);
        if (c == 'r')
            read = true;
        else if (c == 'w')
            write = true;
        else if (c == '+')
            plus = true;
    }
    if (!path || (!read && !write))
        return 0;
    // "rb" gives read access, "wb" write access, and "rb+" both.
    DWORD access = 0;
    if (read || plus)
        access |= GENERIC_READ;
    if (write || plus)
        access |= GENERIC_WRITE;
    // "w" creates or empties; "r" needs the file to exist.
    DWORD disposition = write ? CREATE_ALWAYS : OPEN_EXISTING;
    // Share mode 0 keeps the file from being opened again elsewhere until this handle is closed.
    m_file = CreateFile(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_owns = m_file != INVALID_HANDLE_VALUE ? 1 : 0;
    return m_owns;
}

BOOL CStreamIO::OpenEntry(CDiskVolume* volume, const CFileRecord* record, int fatCopy)
{
    Reset();
    m_mode = STREAM_MODE_ENTRY;
    CEntryReader* reader = new (std::nothrow) CEntryReader(volume);
    if (!reader)
        return FALSE;
    if (!reader->Open(record, fatCopy, TRUE)) {
        delete reader;
        return FALSE;
    }
    m_reader = reader;
    m_owns = 1;
    return TRUE;
}

// Borrows the reader as it stands, position included, so reads through the stream also move the
// caller's reader.
void CStreamIO::AttachEntryReader(CEntryReader* reader)
{
    Reset();
    m_mode = STREAM_MODE_ENTRY;
    m_reader = reader;
}

void CStreamIO::AttachHolderReader(CRecoveredFile* file)
{
    AttachEntryReader(file ? file->GetReader() : nullptr);
}

void CStreamIO::AttachInput(CStreamSource* source)
{
    OverInput(source);
}

BOOL CStreamIO::OpenMemory()
{
    Reset();
    m_mode = STREAM_MODE_MEMORY;
    m_memory = new (std::nothrow) CMemoryBuffer();
    m_owns = m_memory ? 1 : 0;
    return m_memory != nullptr;
}

// Both streams then point at one back end and share its position. The name is not copied, and
// whatever this stream held is dropped without being closed.
void CStreamIO::CopyFrom(const CStreamIO& other)
{
    if (&other == this)
        return;
    m_mode = other.m_mode;
    m_owns = other.m_owns;
    m_source = other.m_source;
    m_file = other.m_file;
    m_reader = other.m_reader;
    m_memory = other.m_memory;
}

DWORD CStreamIO::Read(void* buffer, DWORD count)
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY:
        return m_reader ? (DWORD)m_reader->Read(buffer, count) : 0;
    case STREAM_MODE_MEMORY:
        return m_memory ? (DWORD)m_memory->Read(buffer, count) : 0;
    case STREAM_MODE_FILE: {
        DWORD got = 0;
        // End of file and a failed read both come back as 0.
        if (m_file == INVALID_HANDLE_VALUE || !ReadFile(m_file, buffer, count, &got, nullptr))
            return 0;
        return got;
    }
    case STREAM_MODE_SOURCE:
        return m_source ? m_source->Read(buffer, count) : 0;
    default:
        return 0;
    }
}

DWORD CStreamIO::Write(const void* buffer, DWORD count)
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY:
    case STREAM_MODE_SOURCE:
        // Read-only back ends: nothing is written (callers rely on 1).
        return 1;
    case STREAM_MODE_MEMORY:
        return m_memory ? (DWORD)m_memory->Write(buffer, count) : 0;
    case STREAM_MODE_FILE: {
        DWORD done = 0;
        if (m_file == INVALID_HANDLE_VALUE || !WriteFile(m_file, buffer, count, &done, nullptr))
            return 0;
        return done;
    }
    default:
        return 0;
    }
}

ULONGLONG CStreamIO::Seek(LONGLONG offset, int origin)
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY: {
        if (!m_reader || origin < 0 || origin > 2)
            return 0;
        ULONGLONG base = origin == 0 ? 0 : origin == 1 ? m_reader->GetPosition() : m_reader->GetSize();
        // The unsigned sum wraps to the right value for negative offsets: size 1000 with offset
        // -10 from the end gives 990.
        ULONGLONG target = base + (ULONGLONG)offset;
        m_reader->Seek(target);
        return target;
    }
    case STREAM_MODE_MEMORY:
        if (!m_memory || !m_memory->Seek(origin, offset))
            return 0;
        return m_memory->GetPosition();
    case STREAM_MODE_FILE: {
        if (m_file == INVALID_HANDLE_VALUE || origin < 0 || origin > 2)
            return 0;
        LARGE_INTEGER move{}, where{};
        move.QuadPart = offset;
        // Origins 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so they pass straight
        // through once the range is checked.
        if (!SetFilePointerEx(m_file, move, &where, (DWORD)origin))
            return 0;
        return (ULONGLONG)where.QuadPart;
    }
    case STREAM_MODE_SOURCE:
        return m_source ? m_source->Seek(offset, origin) : 0;
    default:
        return 0;
    }
}

LONGLONG CStreamIO::Tell()
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY:
        return m_reader ? (LONGLONG)m_reader->GetPosition() : 0;
    case STREAM_MODE_MEMORY:
        return m_memory ? (LONGLONG)m_memory->GetPosition() : 0;
    case STREAM_MODE_FILE: {
        LARGE_INTEGER zero{}, where{};
        // Moving by zero from the current position reports it without changing it. Failure is -1
        // here, while the other modes give 0 when they have no back end.
        if (m_file == INVALID_HANDLE_VALUE || !SetFilePointerEx(m_file, zero, &where, FILE_CURRENT))
            return -1;
        return where.QuadPart;
    }
    case STREAM_MODE_SOURCE:
        return m_source ? (LONGLONG)m_source->Tell() : 0;
    default:
        return 0;
    }
}

LONGLONG CStreamIO::GetLength()
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY:
        return m_reader ? (LONGLONG)m_reader->GetSize() : 0;
    case STREAM_MODE_MEMORY:
        return m_memory ? (LONGLONG)m_memory->GetLength() : 0;
    case STREAM_MODE_FILE: {
        LARGE_INTEGER size{};
        if (m_file == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_file, &size))
            return -1;
        return size.QuadPart;
    }
    case STREAM_MODE_SOURCE:
        return m_source ? (LONGLONG)m_source->GetLength() : 0;
    default:
        return 0;
    }
}

// The caller has to cast by GetMode. A file stream that isn't open gives INVALID_HANDLE_VALUE, not
// null.
void* CStreamIO::GetBackEnd() const
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY: return m_reader;
    case STREAM_MODE_MEMORY: return m_memory;
    case STREAM_MODE_FILE: return m_file;
    case STREAM_MODE_SOURCE: return m_source;
    default: return nullptr;
    }
}

// The result follows the mode, not success: memory gives 1, files 0, entries and sources 1 only
// when owned. What was released is cleared, so the destructor can follow an explicit Close without
// releasing it twice.
int CStreamIO::Close()
{
    switch (m_mode) {
    case STREAM_MODE_ENTRY:
        if (!m_owns)
            return 0;
        if (m_reader) {
            m_reader->Close();
            delete m_reader;
            m_reader = nullptr;
        }
        m_owns = 0;
        return 1;
    case STREAM_MODE_MEMORY:
        if (m_owns) {
            delete m_memory;
            m_memory = nullptr;
            m_owns = 0;
        }
        return 1;
    case STREAM_MODE_FILE:
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        m_owns = 0;
        return 0;
    case STREAM_MODE_SOURCE:
        if (!m_owns)
            return 0;
        if (m_source) {
            m_source->Close();
            delete m_source;
            m_source = nullptr;
        }
        m_owns = 0;
        return 1;
    default:
        return 0;
    }
}
