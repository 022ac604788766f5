// htmlprobe: "dump FILE [--url URL]" prints one line per element of the
// page's tree; "decode FILE" prints the file through DecodeHtmlText. Output
// is UTF-8; the page is read as it is stored.
#include "html/HtmlDocument.h"
#include "html/HtmlDump.h"
#include "html/HtmlText.h"

#include "platform/win32/CodePage.h"
#include "platform/winui/UiLayer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Most bytes a page may have, as the previews read.
constexpr size_t kMaxPageBytes = 64u << 20;

int Usage()
{
    fprintf(stderr, "usage: htmlprobe dump FILE [--url URL]\n       htmlprobe decode FILE\n");
    return 2;
}

bool ReadPage(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (out.size() > kMaxPageBytes)
        out.resize(kMaxPageBytes);
    // The text ends at its first NUL, as the document reads it.
    out.resize(strnlen(out.c_str(), out.size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    std::string url;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--url" && i + 1 < argc && command == "dump")
            url = argv[++i];
        else
            return Usage();
    }
    std::string page;
    if (!ReadPage(argv[2], page)) {
        fprintf(stderr, "htmlprobe: cannot read %s\n", argv[2]);
        return 1;
    }
    if (command == "decode") {
        page.push_back(0);
        DecodeHtmlText(page.data());
        fputs(AnsiToUtf8(page.c_str()).c_str(), stdout);
        return 0;
    }
    if (command != "dump")
        return Usage();
    winui::StartUi(argc, argv);
    {
        CHtmlDocument document(nullptr, 0);
        document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, url.c_str());
        std::string dump = DumpElements(document);
        fputs(AnsiToUtf8(dump).c_str(), stdout);
        int items = 0, images = 0, links = 0, level = 0;
        document.GetStatistics(&items, &images, &links, &level);
        fprintf(stderr, "items:%d, images:%d, links:%d, level:%d\n", items, images, links, level);
    }
    winui::StopUi();
    return 0;
}
