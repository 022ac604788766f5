/*
 * Delegates both decisions: MailSizesApply tells whether the type applies to the document, and
 * MatchSyslogHead matches and measures with MAIL_LOG_KEYWORDS.
 */
#include "filetypes/SecureFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/SyslogHead.h"

const char* CSecureFileType::GetExtension()
{
    return ".Secure";
}

int CSecureFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CSecureFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                         const BYTE* header, DWORD* size, int measure, char*)
{
    return MatchSyslogHead(this, doc, reader, sectorLow, sectorHigh, header, size, measure, MAIL_LOG_KEYWORDS);
}
