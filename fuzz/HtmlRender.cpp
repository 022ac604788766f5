// Any bytes as an HTML page, loaded without a host, laid out and painted
// into a memory DC: layout ends on every tree (tables, spans, floats,
// nesting), keeps positions within what 32-bit coordinates hold, and
// painting, hit testing and selection stay inside the page. The first two
// bytes pick the window width and are not part of the page.
#include "html/HtmlDocument.h"

#include "platform/winui/Gdi.h"

#include "HtmlFuzzApplication.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartHtmlFuzzApplication();
    if (size < 2)
        return 0;
    const int width = (data[0] | (data[1] << 8)) % 2000;
    std::string page(reinterpret_cast<const char*>(data + 2), size - 2);
    CHtmlDocument document(nullptr, 0);
    document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "http://host/dir/page.htm");
    RECT rect{0, 0, width, 300};
    document.Layout(&rect);
    if (rect.right < 0 || rect.bottom < 0)
        abort();

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 320, 240);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT client{0, 0, 320, 240};
    document.Paint(dc, &client, 0, 0);
    // Somewhere further down the page too.
    document.Paint(dc, &client, rect.right / 2, rect.bottom / 2);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    document.TrackLink(5, 5);
    document.ClickLink(rect.right / 2, rect.bottom / 2);
    RECT drag{0, 0, rect.right, rect.bottom};
    document.MarkRect(&drag);
    std::string text;
    document.CollectSelectedText(document.GetElements(), document.GetElementCount(), text);
    return 0;
}
