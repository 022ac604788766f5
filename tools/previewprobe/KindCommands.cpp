#include "tools/previewprobe/KindCommands.h"

#include "doctext/PreviewDocumentServices.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "office/Ole2DocumentChecks.h"
#include "office/ui/Ole2ThumbnailPainter.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "preview/ui/PreviewWnd.h"
#ifdef CORVESSA_MPEG
#include "preview/mpeg/MpegDecode.h"
#endif

// Qt last: its keywords clash with names of the core headers.
#include "platform/winui/GdiObjects.h"
#include "tools/previewprobe/ProbePng.h"

#include <QImage>
#include <QString>

#include <cstdio>

namespace {

void Show(CPreviewWnd& wnd, CCorvessaDoc* document, CFileRecord* record, std::vector<DWORD>& clusters)
{
    wnd.m_document = document;
    wnd.m_record = record;
    wnd.m_extentCount = (int)clusters.size();
    wnd.m_extents = clusters.empty() ? nullptr : clusters.data();
}

bool SaveBitmap(HBITMAP bitmap, const std::string& out)
{
    const QImage image = winui::BitmapImage(bitmap);
    return SaveProbePng(image, out);
}

} // namespace

void RegisterPreviewProbeServices()
{
    RegisterPreviewServices();
    RegisterOle2DocumentChecks();
    RegisterOle2Thumbnails();
#ifdef CORVESSA_MPEG
    RegisterMpegDecodeModule();
#endif
}

int RunKindCommand(CCorvessaDoc* document, CFileRecord* record, std::vector<DWORD>& clusters)
{
    CPreviewWnd wnd;
    Show(wnd, document, record, clusters);
    CEntryReader reader(document->m_volume);
    const BOOL opened = clusters.empty() ? reader.Open(record, 0, TRUE)
                                         : reader.OpenClusterList(record, (DWORD)clusters.size(), clusters.data(), TRUE);
    if (!opened) {
        fprintf(stderr, "previewprobe: the record cannot be read\n");
        return 1;
    }
    int width = 0, height = 0;
    const int kind = wnd.SniffPreviewKind(record, &reader, &width, &height, RENDER_PREVIEWER);
    printf("kind\t%d\nwidth\t%d\nheight\t%d\nmake\t%s\nmodel\t%s\noffice\t%d\n", kind, width, height,
           wnd.m_make.GetString(), wnd.m_model.GetString(), wnd.m_officeKind);
    return 0;
}

int RunRenderCommand(CCorvessaDoc* document, CFileRecord* record, std::vector<DWORD>& clusters,
                     const std::string& mode, const std::string& out)
{
    CPreviewWnd wnd;
    Show(wnd, document, record, clusters);
    int result;
    HBITMAP bitmap = nullptr;
    CBitmap* thumbnail = nullptr;
    if (mode == "previewer") {
        result = wnd.RenderForPreviewer();
    } else if (mode == "view") {
        CDC screen;
        screen.Attach(GetDC(nullptr));
        result = wnd.RenderForView(&screen);
        ReleaseDC(nullptr, screen.Detach());
    } else if (mode == "thumb") {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        result = wnd.RenderThumbnail(record, nullptr, &dc, &thumbnail, 120, 120, nullptr);
        bitmap = thumbnail ? (HBITMAP)thumbnail->m_hObject : nullptr;
    } else {
        fprintf(stderr, "previewprobe: %s: no such mode\n", mode.c_str());
        return 2;
    }
    if (!bitmap && wnd.m_bitmap)
        bitmap = (HBITMAP)wnd.m_bitmap->m_hObject;
    BITMAP info{};
    if (bitmap)
        GetObject(bitmap, sizeof info, &info);
    printf("result\t%d\nkind\t%d\nwidth\t%d\nheight\t%d\n", result, wnd.m_kind, (int)info.bmWidth,
           (int)info.bmHeight);
    if (!bitmap)
        fprintf(stderr, "previewprobe: nothing drawn: the preview window draws no picture of this kind; "
                        "`previewprobe previewer` shows the Previewer's view and text\n");
    const bool saved = !bitmap || SaveBitmap(bitmap, out);
    if (thumbnail) {
        thumbnail->DeleteObject();
        delete thumbnail;
    }
    if (!saved) {
        fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
        return 1;
    }
    return 0;
}
