// The head of a UNIX system log: keywords of the first line, and the match
// shared by the log recognisers (measured as the run of text bytes).
#pragma once

#include "filetypes/FileTypeBase.h"

// Bytes of the first line the search looks at, at most.
const int SYSLOG_LINE_BYTES = 512;

// The first line (up to the first CR LF pair) holds one of the null-ended
// keywords, compared without case.
bool FirstLineHasKeyword(const BYTE* header, const char* const* keywords);

// The log recognisers' Match over their keywords.
int MatchSyslogHead(CFileTypeBase* type, CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow,
                    DWORD sectorHigh, const BYTE* header, DWORD* size, int measure, const char* const* keywords);

// The keywords of the mail-server logs.
extern const char* const MAIL_LOG_KEYWORDS[];
