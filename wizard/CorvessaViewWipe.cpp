// The list view's file wipe (Tools menu) and the erase of a deleted file's
// entry (the list popup of a deleted FAT or NTFS file).
#include "wizard/CorvessaView.h"

#include "engine/CorvessaDoc.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/WipeFileCommand.h"

#include <string>

namespace {
const UINT IDS_ERASE_REFUSED = 51955;
const UINT IDS_ERASE_DONE = 51956;
const UINT IDS_ERASE_MENU_ITEM = 51958;

// Replaces the first "%s" only and never treats the text as a format, so a percent sign in a file
// name stays as it is. Without a "%s" the text comes back unchanged.
std::string Named(UINT id, const char* name)
{
    std::string text = LoadStringText(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name ? name : "");
    return text;
}
} // namespace

// The menu and the command share this test, so the item is offered just where the erase would
// accept the record. Several selected rows give null.
CFileRecord* CCorvessaView::GetErasableRecord() const
{
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_volume || GetListCtrl().GetSelectedCount() != 1)
        return nullptr;
    CFileRecord* record = GetListItem(GetListCtrl().GetNextItem(-1, LVNI_SELECTED));
    return doc->m_engine.IsErasableEntry(record) ? record : nullptr;
}

void CCorvessaView::AddEraseItem(CMenu& popup)
{
    // GetMenuState gives -1 for a missing item, which keeps a second call from adding it twice.
    if (!GetErasableRecord() || popup.GetMenuState(ID_LIST_ERASE_ENTRY, MF_BYCOMMAND) != (UINT)-1)
        return;
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, ID_LIST_ERASE_ENTRY, LoadStringText(IDS_ERASE_MENU_ITEM).c_str());
}

void CCorvessaView::OnWipeFile()
{
    CCorvessaDoc* doc = GetDoc();
    // Without a document no path counts as being on the scanned drive.
    RunWipeFileCommand(this, [doc](const char* path) { return doc && doc->IsOnScannedDrive(path) != 0; });
}

void CCorvessaView::OnEraseEntry()
{
    CCorvessaDoc* doc = GetDoc();
    CFileRecord* record = GetErasableRecord();
    // The command can arrive without the popup, so the record is tested again here.
    if (!doc || !record) {
        const int row = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
        const CFileRecord* shown = GetListItem(row);
        if (doc && shown)
            PromptMessage(IDS_ERASE_REFUSED, Named(IDS_ERASE_REFUSED, shown->GetName()), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int row = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
    if (doc->m_engine.EraseDeletedEntry(record)) {
        GetListCtrl().RedrawItems(row, row);
        PromptMessage(IDS_ERASE_DONE, Named(IDS_ERASE_DONE, record->GetName()), MB_OK | MB_ICONINFORMATION);
    } else if (doc->m_engine.GetEraseOutcome() == CRecoveryEngine::ERASE_REFUSED) {
        // Any other outcome of a failed erase ends without a message from this method.
        PromptMessage(IDS_ERASE_REFUSED, Named(IDS_ERASE_REFUSED, record->GetName()), MB_OK | MB_ICONEXCLAMATION);
    }
}
