#include "filetypes/SyslogHead.h"

#include "filetypes/FileTypeMeasures.h"

#include <cstring>
#include <strings.h>

const char* const MAIL_LOG_KEYWORDS[] = {" ns sendmail[", " ns ipop3d[", "ns imapd[", nullptr};

bool FirstLineHasKeyword(const BYTE* header, const char* const* keywords)
{
    if (!header || !keywords)
        return false;
    int line = 0;
    while (line < SYSLOG_LINE_BYTES && !(header[line] == '\r' && line + 1 < SYSLOG_LINE_BYTES &&
                                         header[line + 1] == '\n'))
        ++line;
    for (const char* const* k = keywords; *k; ++k) {
        const int n = (int)strlen(*k);
        for (int i = 0; i + n <= line; ++i)
            if (strncasecmp((const char*)header + i, *k, (size_t)n) == 0)
                return true;
    }
    return false;
}

int MatchSyslogHead(CFileTypeBase* type, CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow,
                    DWORD sectorHigh, const BYTE* header, DWORD* size, int measure, const char* const* keywords)
{
    if (!size || !FirstLineHasKeyword(header, keywords))
        return 0;
    *size = 0;
    if (!measure || !type->IsApplicable(doc))
        return 1;
    return MeasureTextRun(doc, reader, sectorLow, sectorHigh, size);
}
