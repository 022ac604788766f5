/*
 * Recognises mail logs by handing the whole decision, and any measuring, to MatchSyslogHead with
 * the mail keyword list; MailSizesApply decides whether it takes part for a document.
 */
#include "filetypes/MaillogFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/SyslogHead.h"

const char* CMaillogFileType::GetExtension()
{
    return ".Maillog";
}

int CMaillogFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CMaillogFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                         const BYTE* header, DWORD* size, int measure, char*)
{
    return MatchSyslogHead(this, doc, reader, sectorLow, sectorHigh, header, size, measure, MAIL_LOG_KEYWORDS);
}
