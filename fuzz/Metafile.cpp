// Any bytes as the bits of a Windows metafile (with or without a placeable
// header), played into a small memory DC: every record is bounded by the
// metafile, nothing is read outside the input and every walk ends.
#include "platform/winui/DcImpl.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/Metafile.h"

#include <QApplication>

#include "fuzz/LeakCheckPause.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The font library keeps what it sets up once for the process.
        LeakCheckPause keep;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication* made = new QApplication(argc, argv);
        // Fonts are proved at their first use, so what an input draws does
        // not depend on how often the inputs before it used a font.
        winui::SetFontProofUses(1);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
        HGDIOBJ old = SelectObject(dc, bitmap);
        TextOut(dc, 0, 0, "a", 1);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return made;
    }();
    return *app;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Application();
    // Exact-size copy: the sanitizer sees any read past the input.
    std::vector<BYTE> copy(data, data + size);
    METAFILEPICT picture{MM_ANISOTROPIC, 1000, 1000, nullptr};
    HENHMETAFILE metafile = SetWinMetaFileBits((UINT)copy.size(), copy.data(), nullptr, &picture);
    if (!metafile)
        return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 48);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT box{0, 0, 64, 48};
    PlayEnhMetaFile(dc, metafile, &box);
    DeleteEnhMetaFile(metafile);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}

// fontconfig keeps the faces that text records look up (fallback faces) for
// the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
