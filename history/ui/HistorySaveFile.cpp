/*
 * Asks for a destination, has the document check it and opens the file for binary writing,
 * stopping with false at the first step that fails.
 */
#include "history/ui/HistorySaveFile.h"

#include "core/CheckedFile.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FileDialog.h"

bool OpenHistorySaveFile(CWnd* parent, CCorvessaDoc* document, const char* extension, const char* fileName,
                         const char* filter, CCheckedFile& file)
{
    CFileDialog dialog(FALSE, extension, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    const CString path = dialog.GetPathName();
    // The check must come before Open, since modeCreate would already write to the drive by
    // creating or emptying the file.
    if (document && document->RefuseSameDriveDestination(path))
        return false;
    return file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary) != 0;
}
