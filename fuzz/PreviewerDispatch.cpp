// The Previewer's dispatcher over the input as a found record, in an
// offscreen Previewer with every service the program registers: the
// picture, text, RTF, HTML, Office and archive views are all reachable from
// the input's first bytes. The window is made anew for each input, so the
// archive tree of one input never outlives its medium.
#include "archives/ui/PreviewArchiveServices.h"
#include "core/DiskVolume.h"
#include "doctext/PreviewDocumentServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "office/Ole2DocumentChecks.h"
#include "office/ui/Ole2ThumbnailPainter.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/DcImpl.h"
#include "preview/CameraRawDecoder.h"
#include "preview/ui/PreviewerDlg.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#ifdef CORVESSA_MPEG
#include "preview/mpeg/MpegDecode.h"
#endif
#include "resources/ProgramResources.h"

#include "fuzz/LeakCheckPause.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>

namespace {

// Camera files of larger pictures are left to the camera raw target: their
// whole decode outlasts the time limit under the fuzzer's instruments (its
// row threads share the coverage counters).
const long long kMaxFuzzPixels = 1500000;

bool IsLargeCameraPicture(const uint8_t* data, size_t size)
{
    CEndedInputVolume volume(data, size);
    volume.m_fsCode = FS_NONE;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return false;
    CCameraRawDecoder decoder;
    decoder.Attach(&reader);
    return decoder.Identify() == 0 && (long long)decoder.GetWidth() * decoder.GetHeight() > kMaxFuzzPixels;
}

void StartOnce()
{
    static const bool started = [] {
        LeakCheckPause keep;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        winui::StartUi(argc, argv);
        // Fonts are proved at their first use, so what an input draws does
        // not depend on how often the inputs before it used a font.
        winui::SetFontProofUses(1);
        RegisterProgramResources();
        AfxInstallWindowHooks();
        AfxInitRichEdit2();
        RegisterPreviewServices();
        RegisterOle2DocumentChecks();
        RegisterOle2Thumbnails();
        RegisterArchiveTreeServices();
        RegisterPreviewerViews();
#ifdef CORVESSA_MPEG
        RegisterMpegDecodeModule();
#endif
        return true;
    }();
    (void)started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && IsLargeCameraPicture(data, size))
        return 0;
    StartOnce();
    CInputVolume volume(data, size, 0);
    volume.m_fsCode = FS_NONE;
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512 + 1;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\found.img");
    CFileRecord record;
    record.m_status = RECORD_STATUS_FOUND;
    record.m_recordNumber = RECORD_NO_NUMBER;
    record.m_location = 0;
    record.m_size = size;
    // The first byte's low bit names the item as a page, so the name rule
    // of the HTML view is reached too.
    record.SetName(size && (data[0] & 1) ? "FOUND.HTM" : "found.dat");
    {
        CPreviewerDlg previewer(nullptr);
        if (previewer.Create(CPreviewerDlg::IDD, nullptr)) {
            previewer.m_open = 1;
            previewer.m_preview.m_record = &record;
            previewer.m_preview.m_document = &doc;
            previewer.ShowWindow(SW_SHOW);
            previewer.ShowItemPreview();
            // A member of a listed archive opened as one.
            CTreeCtrl& tree = previewer.m_tree;
            if (HTREEITEM root = tree.GetRootItem())
                if (HTREEITEM member = tree.GetChildItem(root)) {
                    tree.SelectItem(member);
                    previewer.OpenNestedArchive();
                }
            previewer.DestroyWindow();
        }
    }
    winui::FreeDestroyedWindows();
    // Widgets set aside for later deletion go now: no event loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    doc.m_volume = nullptr;
    return 0;
}

// fontconfig keeps what it looks up (fallback faces) for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
