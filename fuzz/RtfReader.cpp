// Fuzz target: the RTF reader into a QTextDocument, whole and in pieces whose
// sizes come from the first byte; the character limit must hold.
#include "platform/winui/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void EnsureApp()
{
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_RtfReader";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureApp();
    if (size == 0)
        return 0;
    size_t piece = (size_t)data[0] % 17 + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    winui::RtfLimits limits;
    limits.maxChars = 4096;
    limits.maxDepth = 32;

    QTextDocument whole;
    winui::RtfReader a(&whole, limits);
    a.Feed(text, length);
    a.Finish();
    Check(a.CharCount() <= limits.maxChars);
    Check(whole.characterCount() <= (int)limits.maxChars + 1);

    QTextDocument pieces;
    winui::RtfReader b(&pieces, limits);
    for (size_t at = 0; at < length; at += piece)
        b.Feed(text + at, length - at < piece ? length - at : piece);
    b.Finish();
    Check(pieces.toPlainText() == whole.toPlainText());
    return 0;
}
