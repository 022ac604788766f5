// htmlprobe: "dump FILE [--url URL]" prints one line per element of the
// page's tree; "decode FILE" prints the file in the charset the page is read in; "text
// FILE --width N" prints the laid-out text, one line per laid-out line;
// "render FILE OUT.png --width N [--height H]" paints the page; "fetch URL"
// fetches under the loopback policy; "scroll FILE --client WxH ..." prints
// the scroll state of a render window step by step. Output is UTF-8; the page is read as
// it is stored.
#include "html/HtmlDocument.h"
#include "html/HtmlDump.h"
#include "html/HtmlPageCharset.h"
#include "html/HtmlText.h"
#include "tools/htmlprobe/ProbeScroll.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Internet.h"
#include "platform/win32/LastError.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/test/TestHooks.h"
#include "platform/winui/UiLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Most bytes a page may have, as the previews read.
constexpr size_t kMaxPageBytes = 64u << 20;

int Usage()
{
    fprintf(stderr, "usage: htmlprobe dump FILE [--url URL]\n       htmlprobe decode FILE\n"
                    "       htmlprobe text FILE --width N\n"
                    "       htmlprobe render FILE OUT.png --width N [--height H]\n"
                    "       htmlprobe fetch URL\n"
                    "       htmlprobe scroll FILE --client WxH [--wheel N] [--resize WxH] [--drag DX DY]\n");
    return 2;
}

bool ReadPage(const char* path, std::string& out)
{
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Read whole in one piece, no more than a page may have.
    const size_t want = std::min<size_t>((size_t)st.st_size, kMaxPageBytes);
    out.resize(want);
    in.read(out.data(), (std::streamsize)want);
    out.resize((size_t)in.gcount());
    // The text ends at its first NUL, as the document reads it.
    out.resize(strnlen(out.c_str(), out.size()));
    return true;
}

// Whether the code page's ASCII bytes are their own UTF-8.
bool AsciiIsItself()
{
    static const bool same = [] {
        std::string ascii;
        for (int c = 1; c < 0x80; ++c)
            ascii.push_back((char)c);
        return AnsiToUtf8(ascii) == ascii;
    }();
    return same;
}

// Writes code-page text as UTF-8 a few lines at a time, so that no more than
// a piece of it is held twice; a piece of ASCII only is written as it is.
void WriteUtf8(std::string_view text)
{
    constexpr size_t kPieceBytes = 64u << 10;
    while (!text.empty()) {
        size_t end = text.find('\n', std::min(kPieceBytes, text.size()) - 1);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view piece = text.substr(0, end);
        if (AsciiIsItself() && std::all_of(piece.begin(), piece.end(), [](char c) { return c != 0 && (unsigned char)c < 0x80; }))
            fwrite(piece.data(), 1, piece.size(), stdout);
        else
            fputs(AnsiToUtf8(piece).c_str(), stdout);
        text.remove_prefix(end);
    }
}

// Paints the page from its top into a white picture of width x height.
bool RenderPage(CHtmlDocument& document, int width, int height, const std::string& path)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap)
        return false;
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT rect{0, 0, width, height};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &rect, white);
    DeleteObject(white);
    document.Paint(dc, &rect, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    const bool saved = winui::test::SaveBitmap(bitmap, path);
    DeleteObject(bitmap);
    if (!saved)
        fprintf(stderr, "htmlprobe: cannot write %s\n", path.c_str());
    return saved;
}

int FetchCommand(const char* url)
{
    SetFetchPolicy(FETCH_POLICY_LOOPBACK);
    HINTERNET session = InternetOpen("Corvessa htmlprobe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET request = session ? InternetOpenUrl(session, url, nullptr, 0,
                                                  INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                                                      INTERNET_FLAG_NO_COOKIES,
                                                  0)
                                : nullptr;
    if (!request) {
        fprintf(stderr, "htmlprobe: fetch failed (%lu)\n", (unsigned long)GetLastError());
        if (session)
            InternetCloseHandle(session);
        return 1;
    }
    auto header = [&](DWORD which) {
        std::string value(4096, 0);
        DWORD n = (DWORD)value.size();
        if (!HttpQueryInfo(request, which, value.data(), &n, nullptr))
            return std::string();
        value.resize(n);
        return value;
    };
    size_t length = 0;
    char buffer[65536];
    DWORD got = 0;
    while (InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0)
        length += got;
    printf("status %s\nlength %zu\nlocation %s\n", header(HTTP_QUERY_STATUS_CODE).c_str(), length,
           header(HTTP_QUERY_LOCATION).c_str());
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "fetch")
        return argc == 3 ? FetchCommand(argv[2]) : Usage();
    if (command == "scroll") {
        std::string page;
        if (!ReadPage(argv[2], page)) {
            fprintf(stderr, "htmlprobe: cannot read %s\n", argv[2]);
            return 1;
        }
        const int rc = ScrollCommand(page, argc, argv, 3);
        return rc < 0 ? Usage() : rc;
    }
    std::string url, out;
    int width = 0, height = 0;
    int first = 3;
    if (command == "render") {
        if (argc < 4)
            return Usage();
        out = argv[3];
        first = 4;
    }
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--url" && i + 1 < argc && command == "dump")
            url = argv[++i];
        else if (a == "--width" && i + 1 < argc && (command == "text" || command == "render"))
            width = atoi(argv[++i]);
        else if (a == "--height" && i + 1 < argc && command == "render")
            height = atoi(argv[++i]);
        else
            return Usage();
    }
    if ((command == "text" || command == "render") && (width <= 0 || width > 32767 || height < 0 || height > 32767))
        return Usage();
    std::string page;
    if (!ReadPage(argv[2], page)) {
        fprintf(stderr, "htmlprobe: cannot read %s\n", argv[2]);
        return 1;
    }
    if (command == "decode") {
        page = DecodeHtmlPage(page);
        page.push_back(0);
        DecodeHtmlEntities(page.data());
        WriteUtf8(page.c_str());
        return 0;
    }
    if (command != "dump" && command != "text" && command != "render")
        return Usage();
    winui::StartUi(argc, argv);
    if (command != "dump") {
        int rc = 0;
        std::string text;
        {
            CHtmlDocument document(nullptr, 0);
            document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, "");
            // The document keeps what it needs of the page.
            std::string().swap(page);
            RECT rect{0, 0, width, height ? height : 600};
            document.Layout(&rect);
            if (command == "text")
                text = LaidOutText(document);
            else
                rc = RenderPage(document, width, height ? height : std::min<int>(rect.bottom + 4, 32767), out) ? 0 : 1;
            fprintf(stderr, "content %ld x %ld\n", (long)rect.right, (long)rect.bottom);
        }
        // Written once the document is gone.
        WriteUtf8(text);
        winui::StopUi();
        return rc;
    }
    {
        CHtmlDocument document(nullptr, 0);
        document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, url.c_str());
        std::string().swap(page);
        DumpElements(document, [](const std::string& lines) { WriteUtf8(lines); });
        int items = 0, images = 0, links = 0, level = 0;
        document.GetStatistics(&items, &images, &links, &level);
        fprintf(stderr, "items:%d, images:%d, links:%d, level:%d\n", items, images, links, level);
    }
    winui::StopUi();
    return 0;
}
