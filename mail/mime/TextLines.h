// Lines out of a message text, the readable address list of a header, and
// bytes escaped for RTF text.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <string>
#include <string_view>

// The line at offset without its line end. A CR anywhere after the offset
// ends the line (with a LF right after it); without one a LF does. *next,
// when given, gets the offset after the line end (unchanged at the NUL).
CString ExtractLine(const char* text, int offset, int* next);
// ExtractLine with every ch removed (none for ch 0).
CString ExtractLineWithout(const CString& text, int offset, int* next, char ch);
// The line with its own line end (CR LF, LF or CR) when it has one.
CString ExtractLineWithEnd(const CString& text, int offset, int* next);
// ExtractLineWithEnd, with CR LF added to a line that has none.
CString ExtractLineEnsureEnd(const CString& text, int offset, int* next);
CString ExtractLineAt(const char* text, int offset);
CString GetLine(const CString& text, int offset);

// The first item of a ", " or "; " separated list, removed from it; a
// quoted display name stands for its item.
CString PopAddressItem(CString& list);
// The items of the header's value after keyword (e.g. "\nTo:"), decoded and
// joined by "; "; the value continues on the next line after a trailing ",".
CString GetHeaderAddressList(const CString& header, const char* keyword, int maxLength);

// The text with every LF that has no CR before it made CR LF, as the mail
// text utilities take lines (mailboxes written on Linux end lines in LF).
std::string WithCrLfLineEnds(std::string_view text);
// Whether the text has such an LF.
bool HasLoneLineFeed(std::string_view text);
// WithCrLfLineEnds in place; a text without such an LF is left uncopied.
void MakeCrLfLineEnds(std::string& text);

CString RtfEscapeBytes(const BYTE* bytes, int length);
CString RtfEscapeString(const CString& text);
