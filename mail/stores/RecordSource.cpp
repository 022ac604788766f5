#include "mail/stores/RecordSource.h"

#include "core/CheckedAlloc.h"
#include "core/ProgressTarget.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryStream.h"

#include <climits>
#include <new>

namespace {
int ToInt(ULONGLONG value)
{
    return value > (ULONGLONG)INT_MAX ? INT_MAX : (int)value;
}
} // namespace

CRecordSource::CRecordSource() = default;

CRecordSource::~CRecordSource()
{
    delete m_stream;
}

int CRecordSource::Open()
{
    if (m_stream)
        return 0;
    if (AllocationShouldFail(sizeof(CEntryStream)))
        return 0;
    m_stream = new (std::nothrow) CEntryStream();
    if (!m_stream)
        return 0;
    m_stream->OverRecord(m_document, m_record, TRUE);
    // A stream that failed to open stays until the destructor.
    return m_stream->Open() ? 1 : 0;
}

const BYTE* CRecordSource::GetWindow(ULONGLONG position, ULONGLONG length)
{
    return m_stream ? m_stream->GetWindow(position, length, TRUE, TRUE) : nullptr;
}

void CRecordSource::SetProgress(ULONGLONG position, ULONGLONG range)
{
    if (!m_progress)
        return;
    if (range)
        m_progress->SetRange(0, ToInt(range));
    else
        position = 0;
    m_progress->SetPos(ToInt(position));
}

const char* CRecordSource::GetSourceName()
{
    return m_record && m_document ? m_document->GetDisplayName(m_record) : nullptr;
}

ULONGLONG CRecordSource::ReadAt(void* buffer, ULONGLONG length, ULONGLONG position)
{
    return m_stream ? m_stream->ReadDirectAt(static_cast<BYTE*>(buffer), length, position) : 0;
}

ULONGLONG CRecordSource::GetLength()
{
    return m_stream ? m_stream->GetSourceLength() : 0;
}

CRecordRawSource::CRecordRawSource(CFileRecord* record, CCorvessaDoc* document)
{
    m_record = record;
    m_document = document;
}

const BYTE* CRecordRawSource::GetWindow(ULONGLONG position, ULONGLONG length)
{
    return CRecordSource::GetWindow(position, length);
}
