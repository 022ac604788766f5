#include "mail/recovery/MailSavePath.h"

#include "core/FileNames.h"
#include "core/SafeName.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "wizard/saving/SaveHelpers.h"

#include <cstring>

CString CleanMessageFileName(const char* name)
{
    CString text(name ? name : "");
    if (text.GetLength() > 255)
        text = text.Left(255);
    return MakeSafeFileName(SanitizeFileNameStrictString(text));
}

bool CheckMailSavePath(const char* folder, const CString& path)
{
    if (path.GetLength() <= kMaxMailSavePathBytes && IsPathInsideFolder(folder, path))
        return true;
    CString text;
    text.Format(LoadStringText(IDS_SAVE_CANNOT_MAKE).c_str(), path.GetString());
    PromptMessage(IDS_SAVE_CANNOT_MAKE, text.GetString(), MB_OK | MB_ICONSTOP);
    return false;
}

bool BuildMailSavePath(const char* folder, const char* name, CString& path)
{
    path = folder ? folder : "";
    if (path.IsEmpty() || path[path.GetLength() - 1] != '\\')
        path += "\\";
    path += CleanMessageFileName(name);
    return CheckMailSavePath(folder, path);
}
