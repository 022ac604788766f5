// The file FAT map's launchers of the cluster chain search: for the type
// the listed data begins with, or for the Office and HWP recognisers.
#include "sectortools/ui/FileFatMapCtrl.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/BiffFileType.h"
#include "filetypes/DocFileType.h"
#include "filetypes/DocumentTextService.h"
#include "filetypes/FileTypeRegistry.h"
#include "filetypes/HwpFileType.h"
#include "filetypes/Ole2DocumentChecks.h"
#include "filetypes/PptFileType.h"
#include "filetypes/XlsFileType.h"
#include "office/Ole2Reader.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/ui/ClusterRangeDlg.h"
#include "sectortools/ui/FileFatDlg.h"

#include <cctype>
#include <string>
#include <vector>

namespace {
const UINT IDS_CHAIN_CAPTION = 51334;
const UINT IDS_ALREADY_SOUND = 51336;
const UINT IDS_NO_OLE2_SIGNATURE = 51339;
const UINT IDS_LIST_TOO_SHORT = 51353;
const UINT IDS_NOT_HWP = 51354;

// The recognisers the Office and HWP launchers hand to the search.
CDocFileType g_docType;
CXlsFileType g_xlsType;
CPptFileType g_pptType;
CBiffFileType g_biffType;
CHwpFileType g_hwpType;

void TellSound()
{
    // The message text is loaded here and passed in together with its id, since this prompt needs
    // a caption of its own; the refusals elsewhere go through PromptMessageId with the id alone.
    const std::string caption = LoadStringText(IDS_CHAIN_CAPTION);
    PromptMessage(IDS_ALREADY_SOUND, LoadStringText(IDS_ALREADY_SOUND), MB_OK, caption.c_str());
}

// A null document and a registry of another class both come back as null, so callers need to test
// only the one pointer.
CFileTypeRegistry* RegistryOf(CCorvessaDoc* doc)
{
    return doc ? dynamic_cast<CFileTypeRegistry*>(&doc->GetFileTypes()) : nullptr;
}
}

// The launchers end here once their own checks let them through. A null recogniser, such as a
// failed type lookup, or an owner that is not a CFileFatDlg ends the call without a message.
void CFileFatMapCtrl::RunChainSearch(CFileTypeBase* recogniser)
{
    CFileFatDlg* fatDialog = dynamic_cast<CFileFatDlg*>(m_owner);
    if (!recogniser || !fatDialog)
        return;
    CClusterRangeDlg dlg(m_owner->GetOwnerWindow());
    dlg.m_document = m_doc;
    dlg.m_fatDialog = fatDialog;
    dlg.m_record = m_record;
    dlg.m_clusterCount = GetListCount();
    // The cursor may stand on the cell just after the list, so a position equal to the size is
    // valid. With 10 clusters, cursor 10 is passed on as 10, while cursor 11 falls back to 0.
    dlg.m_position = m_cursor <= m_list.size() ? (DWORD)m_cursor : 0;
    dlg.m_recogniser = recogniser;
    // The recogniser judges each cluster and the whole chain.
    dlg.m_mode = 4;
    dlg.DoModal();
}

void CFileFatMapCtrl::ScanForType(CFileTypeBase* recogniser)
{
    RunChainSearch(recogniser);
}

void CFileFatMapCtrl::ScanForDetectedType()
{
    IOle2DocumentChecks* checks = GetOle2DocumentChecks();
    // A document that already reads along the present list needs no search. Without the checks
    // service this step is skipped and the search may still open.
    if (checks && checks->VerifyFoundDocument(m_doc, m_record, GetListCount(), m_list.data())) {
        TellSound();
        return;
    }
    CFileTypeRegistry* registry = RegistryOf(m_doc);
    // A negative m_fileType opens nothing and shows nothing.
    if (registry && m_fileType >= 0)
        RunChainSearch(registry->GetType(m_doc, m_fileType));
}

void CFileFatMapCtrl::ScanForHwp()
{
    // An empty list is refused along with a single cluster, before a reader is opened on it.
    if (m_list.size() <= 1) {
        PromptMessageId(IDS_LIST_TOO_SHORT, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    IDocumentTextService* service = GetDocumentTextService();
    CDiskVolume* volume = GetVolume();
    if (!service || !volume)
        return;
    CEntryReader reader(volume);
    // The reader follows the clusters listed in the map, so changes made to the list count in the
    // verdict.
    if (!reader.OpenClusterList(m_record, GetListCount(), m_list.data(), TRUE))
        return;
    DWORD used = 0;
    const int result = service->LoadHwpDocument(m_doc, &reader, GetListCount(), &used);
    // Closed before the branches below, which may keep a message or a modal dialog open for long.
    reader.Close();
    if (result == 0)
        TellSound();
    else if (result == 3)
        PromptMessageId(IDS_NOT_HWP, MB_OK | MB_ICONEXCLAMATION);
    else
        RunChainSearch(&g_hwpType);
}

// The soundness check does not look at the recogniser: a sound Word document started from the XLS
// launcher is reported as sound too. Only a list that fails it but still begins with the OLE2
// signature reaches the search.
void CFileFatMapCtrl::ScanForOle2(CFileTypeBase* recogniser)
{
    IOle2DocumentChecks* checks = GetOle2DocumentChecks();
    if (checks && checks->VerifyFoundDocument(m_doc, m_record, GetListCount(), m_list.data())) {
        TellSound();
        return;
    }
    COle2Reader ole2;
    if (ole2.HasOle2Signature(m_doc, m_record, GetListCount(), m_list.data()))
        RunChainSearch(recogniser);
    else
        PromptMessageId(IDS_NO_OLE2_SIGNATURE, MB_OK | MB_ICONEXCLAMATION);
}

void CFileFatMapCtrl::ScanForBiff()
{
    // Checked ahead of ScanForOle2, so one cluster without a signature is reported as too short
    // and not as lacking the signature.
    if (m_list.size() <= 1) {
        PromptMessageId(IDS_LIST_TOO_SHORT, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ScanForOle2(&g_biffType);
}

void CFileFatMapCtrl::ScanForPpt()
{
    ScanForOle2(&g_pptType);
}

void CFileFatMapCtrl::ScanForDoc()
{
    ScanForOle2(&g_docType);
}

void CFileFatMapCtrl::ScanForXls()
{
    ScanForOle2(&g_xlsType);
}
