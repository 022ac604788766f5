// Any bytes as an HTML page, loaded by a document without a host: the text
// pass and the tag parser end on every input, recursion stays within the
// nesting bound and nothing is read outside the page. The first byte picks
// the document URL (a plain-text page or not) and is not part of the page.
#include "html/HtmlDocument.h"

#include "platform/winui/Gdi.h"

#include "HtmlFuzzApplication.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartHtmlFuzzApplication();
    if (size == 0)
        return 0;
    const char* url = (data[0] & 1) ? "http://host/dir/readme.txt" : "http://host/dir/page.htm";
    std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    CHtmlDocument document(nullptr, 0);
    document.LoadHtml(page.c_str(), "MS UI Gothic", 15, 0, url);
    int level = 0;
    document.GetStatistics(nullptr, nullptr, nullptr, &level);
    if (level > kHtmlMaxDepth)
        abort();
    return 0;
}
