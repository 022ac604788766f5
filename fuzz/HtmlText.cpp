// Any bytes through the attribute and text conversions of the HTML
// document: DecodeHtmlText over the whole input, then JoinUrl of its first
// line against its second and ParseColor of every line. Each works on an
// exact-size copy, so a read past the text is seen.
#include "html/HtmlDocument.h"
#include "html/HtmlText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const size_t before = strlen(text.data());
    DecodeHtmlText(text.data());
    if (strlen(text.data()) > before)
        abort();
    free(EncodeHtmlEntities(text.data()));
    free(EncodeLatin1ToUtf8(text.data()));

    std::vector<std::string> lines;
    std::string input(reinterpret_cast<const char*>(data), size);
    input.resize(strnlen(input.c_str(), input.size()));
    for (size_t start = 0;;) {
        size_t nl = input.find('\n', start);
        lines.push_back(input.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::string joined = CHtmlDocument::JoinUrl(lines[0].c_str(), lines.size() > 1 ? lines[1].c_str() : "");
    if (joined.size() > kHtmlMaxUrlLength)
        abort();
    for (const std::string& line : lines) {
        std::vector<char> value(line.begin(), line.end());
        value.push_back(0);
        CHtmlDocument::ParseColor(value.data());
    }
    return 0;
}
