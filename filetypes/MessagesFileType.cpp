#include "filetypes/MessagesFileType.h"

#include "filetypes/FileTypeMeasures.h"
#include "filetypes/SyslogHead.h"

namespace {
const char* const kMessagesKeywords[] = {" ns syslogd ", nullptr};
}

const char* CMessagesFileType::GetExtension()
{
    return ".Messages";
}

int CMessagesFileType::IsApplicable(CCorvessaDoc* doc)
{
    return MailSizesApply(doc);
}

int CMessagesFileType::Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh,
                         const BYTE* header, DWORD* size, int measure, char*)
{
    return MatchSyslogHead(this, doc, reader, sectorLow, sectorHigh, header, size, measure, kMessagesKeywords);
}
