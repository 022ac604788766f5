// The clipboard: formats held as global memory blocks, text shared with the
// desktop through QClipboard (CF_TEXT in code page 932, CF_UNICODETEXT),
// registered formats ("BinaryData", "Cluster Value") shared with the
// program's own windows (and other copies of it, as MIME data).
#pragma once

#include "platform/win32/GlobalMemory.h"
#include "platform/winui/WinUser.h"

#include <string>

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_HDROP 15

// FALSE when another window has it open (ERROR_ACCESS_DENIED).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Drops every format; the opener becomes the owner. Clipboard must be open.
BOOL EmptyClipboard();
// Takes a global block (the clipboard frees it); null data (delayed
// rendering) is refused. Answers data, or null when the clipboard is not
// open or the handle is not a global block.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's own block (do not free it); text from other programs is
// converted when asked. Clipboard must be open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// The format after format (0 first); 0 at the end.
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
// 0xC000 and up, one per name whatever its case; 0 for an empty or over-long name.
UINT RegisterClipboardFormat(LPCSTR name);
int GetClipboardFormatName(UINT format, LPSTR name, int maxCount);

namespace winui {
// The MIME type that carries a registered format to other windows and
// programs (clipboard, drag and drop); empty for other formats.
std::string MimeTypeOfFormat(UINT format);
// The registered format such a MIME type names (registered when new); 0
// for other types.
UINT FormatOfMimeType(const std::string& mimeType);
// Test hooks: OpenClipboard, EmptyClipboard and SetClipboardData fail while set.
void SetClipboardFailuresForTest(bool open, bool empty, bool set);
bool IsClipboardOpenForTest();
} // namespace winui
