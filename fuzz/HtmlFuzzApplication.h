// The offscreen application the HTML fuzz targets measure and draw with;
// include it in one file of a target only.
#pragma once

#include "html/HtmlDocument.h"
#include "platform/winui/DcImpl.h"

#include <QApplication>

#include "fuzz/LeakCheckPause.h"

#include <cstdlib>

inline void StartHtmlFuzzApplication()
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
        CHtmlDocument::MeasureText("MS UI Gothic", 15, 0, 0, "a", 1);
        CHtmlDocument::MeasureText("Courier New", 15, 1, 1, "a", 1);
        CHtmlDocument::MeasureText("Wingdings", 15, 0, 0, "l", 1);
        return made;
    }();
    (void)app;
}

// fontconfig keeps what it looks up (fallback faces) for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
