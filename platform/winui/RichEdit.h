// The rich edit 2.0 control ("RichEdit20A") over a QTextEdit: RTF and plain
// text streamed in through EM_STREAMIN (the layer's RTF reader), wrapping to
// the window or to none (EM_SETTARGETDEVICE), read-only, hidden selection,
// text limit, background colour, WM_SETTEXT / WM_GETTEXT in code page 932.
//
// The class exists once RegisterRichEditClass has run, as the class exists
// on Windows once the rich edit library is loaded.
#pragma once

#include "platform/winui/WinUser.h"

class QTextDocument;

#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASS RICHEDIT_CLASSA

#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)

// Rich edit window styles.
#ifndef ES_NOHIDESEL
#define ES_NOHIDESEL 0x0100u
#endif
#ifndef ES_SAVESEL
#define ES_SAVESEL 0x00008000u
#endif
#ifndef ES_SUNKEN
#define ES_SUNKEN 0x00004000u
#endif
#ifndef ES_DISABLENOSCROLL
#define ES_DISABLENOSCROLL 0x00002000u
#endif

// EM_STREAMIN and EM_STREAMOUT formats and flags.
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_RTFNOOBJS 0x0003
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

// Event mask bits (EM_SETEVENTMASK).
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002

// EM_GETTEXTLENGTHEX flags.
#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#endif

// Streaming in: asked for at most cb bytes, writes them to buffer and their
// count to *read; 0 bytes ends the stream. Streaming out: given cb bytes,
// takes them and writes the count taken to *read. A non-zero answer is an
// error (kept in EDITSTREAM::dwError).
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* read);

struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};

struct GETTEXTLENGTHEX {
    DWORD flags;
    UINT codepage;
};

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};

namespace winui {

// Bytes asked of the stream callback per call.
constexpr LONG kRichEditStreamChunk = 4096;
// Bytes taken from one EM_STREAMIN at most (the callback is not asked again).
constexpr size_t kRichEditStreamMax = 64u << 20;
// The text limit of a new control (characters).
constexpr int kRichEditDefaultLimit = 32767;

// Registers the "RichEdit20A" class (idempotent; true when it exists).
bool RegisterRichEditClass();
// The document a rich edit window shows (null for any other window).
QTextDocument* RichEditDocument(HWND hwnd);

} // namespace winui
