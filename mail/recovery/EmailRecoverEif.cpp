// The screen's results-file operations over the document's mail results and
// the open mail file's name and size.
#include "engine/FileRecord.h"
#include "mail/recovery/EifFile.h"
#include "mail/recovery/EmailRecoverUI.h"

int CEmailRecoverUI::WriteEifFile(const char* path)
{
    CMailResultModel* model = MailModelOf(GetDocument());
    auto* record = static_cast<const CFileRecord*>(GetMailFile());
    if (!model || !record)
        return 0;
    return ::WriteEifFile(path, *model, record->GetName(), record->m_size);
}

int CEmailRecoverUI::ReadEifFile(const char* path)
{
    CMailResultModel* model = MailModelOf(GetDocument());
    auto* record = static_cast<const CFileRecord*>(GetMailFile());
    if (!model || !record)
        return 0;
    if (!::ReadEifFile(path, *model, record->GetName(), record->m_size))
        return 0;
    // The counters the scan would have reported.
    DWORD live = 0;
    DWORD deleted = 0;
    for (int i = 0; i < model->messages.GetCount(); ++i)
        ++(model->messages.GetAt(i)->IsDeleted() ? deleted : live);
    OnMessageCounts(live, deleted);
    return 1;
}
