#include "sectortools/ui/WipeFileCommand.h"

#include "platform/afx/ui/FileDialog.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/SystemInfo.h"
#include "sectortools/FileWipe.h"
#include "sectortools/ui/WipeMethodDlg.h"

#include <string>

namespace {

std::string Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return (const char*)text;
}

// Shows a message whose text has the "%s" fields filled in order.
int Say(UINT id, UINT style, const char* a, const char* b = "", const char* c = "", const char* d = "",
        const char* e = "", const char* f = "")
{
    CString text;
    text.Format(Text(id).c_str(), a, b, c, d, e, f);
    return PromptMessage(id, (const char*)text, style);
}

// The message of a refusal; false when there was none.
bool ReportRefusal(WipeRefusal refusal, const char* path, DWORD error)
{
    const std::string reason = GetSystemErrorText(error ? error : ERROR_FILE_NOT_FOUND);
    switch (refusal) {
    case WIPE_ACCEPTED: return false;
    case WIPE_IS_LINK: Say(IDS_WIPE_REFUSED_LINK, MB_OK | MB_ICONEXCLAMATION, path); break;
    case WIPE_IS_FOLDER: Say(IDS_WIPE_REFUSED_FOLDER, MB_OK | MB_ICONEXCLAMATION, path); break;
    case WIPE_IS_DEVICE: Say(IDS_WIPE_REFUSED_DEVICE, MB_OK | MB_ICONEXCLAMATION, path); break;
    case WIPE_MORE_NAMES: Say(IDS_WIPE_REFUSED_NAMES, MB_OK | MB_ICONEXCLAMATION, path); break;
    case WIPE_CHANGED: Say(IDS_WIPE_REFUSED_CHANGED, MB_OK | MB_ICONEXCLAMATION, path); break;
    case WIPE_NOT_FOUND:
    case WIPE_NOT_A_FILE_PATH: Say(IDS_WIPE_CANNOT_OPEN, MB_OK | MB_ICONEXCLAMATION, path, reason.c_str()); break;
    }
    return true;
}

bool RefusedForRights(const WipeResult& result)
{
    return result.failedPass == 1 && result.failure.refusal == WIPE_ACCEPTED && result.failure.offset == 0 &&
           result.failure.error == ERROR_ACCESS_DENIED;
}

} // namespace

int RunWipeFileCommand(CWnd* parent, const std::function<bool(const char*)>& isOnScannedSource)
{
    const std::string title = Text(IDS_WIPE_PICK_TITLE);
    CFileDialog files(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                      "All Files (*.*)|*.*||", parent);
    files.m_ofn.lpstrTitle = title.c_str();
    if (files.DoModal() != IDOK)
        return 0;
    const CString path = files.GetPathName();

    WipeFileIdentity identity;
    DWORD error = 0;
    if (ReportRefusal(CheckWipeTarget(path, identity, error), path, error))
        return 0;

    CWipeMethodDlg methods(parent);
    if (methods.DoModal() != IDOK)
        return 0;
    const int method = methods.m_method;
    CString methodName;
    if (!GetWipeMethodName(method, methodName))
        return 0;

    const std::string size = std::to_string(identity.size);
    const std::string passes = std::to_string(GetWipePassCount(method));
    const std::string onSource = isOnScannedSource && isOnScannedSource(path) ? Text(IDS_WIPE_ON_SOURCE) : "";
    if (Say(IDS_WIPE_CONFIRM, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, path, size.c_str(), (const char*)methodName,
            passes.c_str(), onSource.c_str()) != IDYES)
        return 0;

    WipeResult result;
    RunWipePasses(path, method, identity, result);
    if (RefusedForRights(result)) {
        if (Say(IDS_WIPE_ASK_OWNERSHIP, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, path) != IDYES)
            return 0;
        char user[256] = {};
        DWORD length = sizeof user;
        const bool granted = TakeOwnership(path) && GetUserName(user, &length) &&
                             GrantAccess(path, user, GENERIC_READ | GENERIC_WRITE);
        if (!granted) {
            const std::string reason = GetSystemErrorText(GetLastError());
            Say(IDS_WIPE_OWNERSHIP_FAILED, MB_OK | MB_ICONEXCLAMATION, path, reason.c_str());
            return 0;
        }
        RunWipePasses(path, method, identity, result);
    }
    if (result.failedPass) {
        if (ReportRefusal(result.failure.refusal, path, result.failure.error))
            return 0;
        const std::string pass = std::to_string(result.failedPass);
        const std::string offset = std::to_string(result.failure.offset);
        const std::string reason = GetSystemErrorText(result.failure.error);
        Say(IDS_WIPE_PASS_FAILED, MB_OK | MB_ICONEXCLAMATION, path, pass.c_str(), offset.c_str(), reason.c_str());
        return 0;
    }
    if (!result.deleted) {
        const std::string reason = GetSystemErrorText(result.failure.error);
        Say(IDS_WIPE_DELETE_FAILED, MB_OK | MB_ICONEXCLAMATION, path, reason.c_str());
        return 0;
    }
    Say(IDS_WIPE_DONE, MB_OK | MB_ICONINFORMATION, path);
    return 1;
}
