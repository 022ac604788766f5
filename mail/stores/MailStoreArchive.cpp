#include "mail/stores/MailStoreArchive.h"

#include "engine/EntryStream.h"
#include "engine/FileRecord.h"

namespace {
MainWindowQuery g_mainWindowQuery = nullptr;
} // namespace

void RegisterMainWindowQuery(MainWindowQuery query)
{
    g_mainWindowQuery = query;
}

CMailStoreArchive::CMailStoreArchive(CFileRecord* record, CCorvessaDoc* document, CCancelPump* pump)
    : m_pump(pump)
{
    m_record = record;
    m_document = document;
}

CMailStoreArchive::~CMailStoreArchive() = default;

CEntryReader* CMailStoreArchive::Reader() const
{
    return m_stream ? m_stream->GetReader() : nullptr;
}

int CMailStoreArchive::Open()
{
    if (!CRecordSource::Open())
        return 0;
    // A pseudo folder record of a mail account is taken by its status alone.
    DetectStoreType(Reader(), m_record ? (int)m_record->m_status : 0);
    SetScanContext(Reader(), nullptr, nullptr);
    return storeType != MAIL_STORE_UNKNOWN ? 1 : 0;
}

int CMailStoreArchive::OpenStore()
{
    return CMailRecoverBase::OpenStore(Reader(), m_pump);
}

int CMailStoreArchive::ReadNextLiveMessage(CString* textOut)
{
    return CMailRecoverBase::ReadNextLiveMessage(Reader(), textOut, m_pump);
}

int CMailStoreArchive::ExtractLiveMessage(int number)
{
    return CMailRecoverBase::ExtractLiveMessage(Reader(), m_stream, number, nullptr);
}

int CMailStoreArchive::CloseStore()
{
    return CMailRecoverBase::CloseStore(Reader());
}

int CMailStoreArchive::OpenFolders()
{
    return CMailRecoverBase::OpenFolders(Reader());
}

int CMailStoreArchive::ReadNextDeletedMessage(CString* textOut)
{
    return CMailRecoverBase::ReadNextDeletedMessage(Reader(), textOut, m_pump);
}

int CMailStoreArchive::ExtractDeletedMessage(int number)
{
    return CMailRecoverBase::ExtractDeletedMessage(Reader(), number, nullptr);
}

void CMailStoreArchive::FinishStore()
{
    CMailRecoverBase::FinishStore(Reader());
}

const BYTE* CMailStoreArchive::GetWindow(ULONGLONG position, ULONGLONG length)
{
    return CRecordSource::GetWindow(position, length);
}

CWnd* CMailStoreArchive::GetMainWindow()
{
    return g_mainWindowQuery ? g_mainWindowQuery() : nullptr;
}

void CMailStoreArchive::OnScanProgress(DWORD, ULONGLONG position, ULONGLONG total)
{
    CRecordSource::SetProgress(position, total);
}

void CMailStoreArchive::OnScanPosition(ULONGLONG position)
{
    CRecordSource::SetProgress(position, totalSize);
}
