// The program: its static objects in the order they must exist, and the
// framework's entry point.
#include "archives/ArchiveProbes.h"
#include "archives/ui/PreviewArchiveServices.h"
#include "database/DatabaseCore.h"
#include "database/ui/DbDocumentServices.h"
#include "doctext/HwpDocumentTextService.h"
#include "doctext/PreviewDocumentServices.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "history/HistoryServices.h"
#include "html/HtmlViewClasses.h"
#include "mail/mime/EncodedWordsText.h"
#include "mail/mime/MimeRendererService.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/MailStoreArchive.h"
#include "mail/stores/AlMailReader.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstDecode.h"
#include "mail/stores/PstReaderService.h"
#include "office/Ole2DocumentChecks.h"
#include "office/ui/Ole2ThumbnailPainter.h"
#include "preview/PictureMeasures.h"
#ifdef CORVESSA_MPEG
#include "preview/mpeg/MpegDecode.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#endif
#include "resources/ProgramResources.h"
#include "scans/ClusterScanRangeDlg.h"
#include "scans/DbPageScanDlg.h"
#include "scans/LostFolderSearchDlg.h"
#include "scans/ClusterScanDialogs.h"
#include "scans/WalkScanDialogs.h"
#include "sectortools/ui/SignatureEditorFields.h"
#include "unixfs/UnixVolume.h"
#include "wizard/WizardApp.h"

namespace {

// Constructed in this order before main() runs, destroyed in reverse order
// at exit: the application font, the application object, the user-defined
// formats and the file-type registry (which the document empties as it
// ends), the document.
[[maybe_unused]] CFont& g_applicationFont = GetApplicationFont();
CWizardApp theApp;
CCustomFormatList theCustomFormats;
CFileTypeRegistry theFileTypes;
// Declared last and so destroyed first: its destructor runs while the formats and the registry it
// points to still exist.
CCorvessaDoc theDocument;

} // namespace

// Connects the modules first and starts the framework last. AfxWinMain returns only when the
// program ends, so whatever the windows depend on must be registered before it.
int main(int argc, char** argv)
{
    RegisterProgramResources();
    RegisterPstTextDecoder();
    RegisterEncodedWordsDecoder();
    RegisterMimeRendererService();
    RegisterSignatureEditorFields();
    // The document receives addresses, not copies. Both the formats and the registry are static
    // objects of this file and stay valid for the whole run.
    theDocument.SetCustomFormats(&theCustomFormats);
    theDocument.SetMailModel(&GetMailResultModel());
    theDocument.SetFileTypeRegistry(&theFileTypes);
    // Gets the document after its formats, mail model and registry have been set.
    RegisterDatabaseCore(&theDocument);
    RegisterDbDocumentServices();
    InstallDbPageScanDialog();
    InstallClusterScanRangeDialog();
    InstallLostFolderDialogs();
    InstallWalkScanDialogs();
    InstallClusterScanDialogs();
    RegisterUnixVolumes();
    RegisterOle2Thumbnails();
    RegisterOle2DocumentChecks();
    RegisterPictureMeasures();
    RegisterDocumentTextService();
    RegisterPreviewServices();
    RegisterArchiveTreeServices();
    RegisterPreviewerViews();
#ifdef CORVESSA_MPEG
    // Present only in builds that define CORVESSA_MPEG, the same condition that includes the
    // header for it.
    RegisterMpegDecodeModule();
#endif
    RegisterMailStoreTests();
    RegisterAlMailReaders();
    RegisterPstReader();
    // Passes the function itself, not its result: no main window exists yet, so the window has to
    // be looked up at the time of each query.
    RegisterMainWindowQuery(AfxGetMainWnd);
    RegisterArchiveProbes();
    RegisterHistoryServices();
    RegisterHtmlViewClasses();
    // Must be set before AfxWinMain, which calls the application's InitInstance.
    theApp.m_advancedWindow = IsAdvancedWindowCommandLine(argc, argv);
    // The framework's result becomes the exit code; the static objects are destroyed after this
    // return.
    return AfxWinMain(argc, argv);
}
