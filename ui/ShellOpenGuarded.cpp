/*
 * Hands a file to the desktop only after CheckShellOpen has allowed it and the user has answered
 * yes. The check goes by path, drive, extension and then first bytes, and the first step that
 * fails decides the verdict. The drive test stands before CreateFile, so a path on the scanned
 * source is refused without being opened here.
 */
#include "ui/ShellOpenGuarded.h"

#include "engine/CorvessaDoc.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Files.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinUser.h"

#include <cstring>
#include <strings.h>

namespace {
enum : UINT {
    IDS_OPEN_CONFIRM = 61394,  // the project's own: "open %s?"
    IDS_OPEN_REFUSED = 61395,  // the project's own: why a file is not opened
};

// Types a viewer or editor shows without running anything of the file.
const char* const kDocumentTypes[] = {"txt", "log", "csv", "rtf", "pdf", "doc", "docx", "xls", "xlsx", "ppt",
    "pptx", "odt", "ods", "odp", "jpg", "jpeg", "jpe", "png", "gif", "bmp", "tif", "tiff", "psd", "pcx", "wav",
    "mp3", "wma", "ogg", "mid", "midi", "avi", "mp4", "mov", "mpg", "mpeg", "wmv", "eml", "zip", "lzh", "7z",
    "rar"};

bool IsDocumentType(const char* file)
{
    // The extension is sought in the last path component alone, so a folder's dot does not count:
    // F:\a.txt\run gives "run", which has none.
    const char* slash = strrchr(file, '\\');
    const char* name = slash ? slash + 1 : file;
    const char* dot = strrchr(name, '.');
    // A leading dot starts no extension: ".txt" is refused, while "a.txt.exe" is judged by "exe".
    if (!dot || dot == name)
        return false;
    for (const char* type : kDocumentTypes)
        if (strcasecmp(dot + 1, type) == 0)
            return true;
    return false;
}

} // namespace

bool IsRunnableContent(const char* head, size_t n)
{
    size_t at = 0;
    if (n >= 3 && memcmp(head, "\xEF\xBB\xBF", 3) == 0)
        at = 3;
    while (at < n && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    auto starts = [&](const char* magic) {
        const size_t m = strlen(magic);
        // at is at most n, so the subtraction cannot wrap. A head shorter than the mark is no
        // match, which lets an empty file pass.
        return n - at >= m && memcmp(head + at, magic, m) == 0;
    };
    return starts("#!") || starts("\x7F" "ELF") || starts("MZ") || starts("[Desktop Entry]");
}
ShellOpenVerdict CheckShellOpen(const char* file)
{
    if (!file || !*file)
        return SHELL_OPEN_NO_FILE;
    CCorvessaDoc* doc = GetDocument();
    if (doc && doc->IsOnScannedDrive(file))
        return SHELL_OPEN_ON_SOURCE;
    if (!IsDocumentType(file))
        return SHELL_OPEN_TYPE_REFUSED;
    HANDLE h = CreateFile(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return SHELL_OPEN_NO_FILE;
    char head[64] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(h, head, sizeof head, &got, nullptr);
    CloseHandle(h);
    if (!read)
        return SHELL_OPEN_NO_FILE;
    // got bounds the test, so the zero fill behind a short file is not examined.
    return IsRunnableContent(head, got) ? SHELL_OPEN_RUNNABLE : SHELL_OPEN_ALLOWED;
}

HINSTANCE ShellOpenGuarded(HWND window, const char* file)
{
    const char* slash = file ? strrchr(file, '\\') : nullptr;
    const char* name = slash ? slash + 1 : file ? file : "";
    if (CheckShellOpen(file) != SHELL_OPEN_ALLOWED) {
        CString text;
        text.Format(LoadStringText(IDS_OPEN_REFUSED).c_str(), name);
        PromptMessage(IDS_OPEN_REFUSED, (const char*)text, MB_OK | MB_ICONEXCLAMATION);
        // Both early returns use ShellExecute error codes, 5 here and 31 for "No", which stay
        // below the > 32 of a started program.
        return reinterpret_cast<HINSTANCE>((intptr_t)SE_ERR_ACCESSDENIED);
    }
    CString text;
    text.Format(LoadStringText(IDS_OPEN_CONFIRM).c_str(), name);
    if (PromptMessage(IDS_OPEN_CONFIRM, (const char*)text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return reinterpret_cast<HINSTANCE>((intptr_t)SE_ERR_NOASSOC);
    return ShellOpenDocument(window, file, SW_SHOWNORMAL);
}
