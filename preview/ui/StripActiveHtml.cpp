#include "preview/ui/StripActiveHtml.h"

#include "html/HtmlPageCharset.h"
#include "platform/afx/ui/Controls.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

struct ElementRow {
    const char* upperStart;
    const char* lowerStart;
    const char* upperEnd;
    const char* lowerEnd;
    bool endRemoved;
};

const ElementRow kElements[] = {
    {"HREF=", "href=", ">", ">", false},
    {"DATASRC=", "datasrc=", ">", ">", false},
    {"DATAFLD=", "datafld=", ">", ">", false},
    {"HREF =", "href =", ">", ">", false},
    {"<!--", "<!--", "-->", "-->", true},
    {"<SCRIPT", "<script", "</SCRIPT>", "</script>", true},
    {"<!", "<!", ">", ">", true},
    {"<IMG", "<img", ">", ">", true},
    {"<XML", "<xml", "</XML>", "</xml>", true},
    {"<NOSCRIPT", "<noscript", "</NOSCRIPT>", "</noscript>", true},
    {"<OBJECT", "<object", "</OBJECT>", "</object>", true},
    {"<TEXTAREA", "<textarea", "</TEXTAREA>", "</textarea>", true},
    {"<LINK", "<link", ">", ">", true},
    {"<FORM", "<form", "</FORM>", "</form>", true},
    {"<SELECT", "<select", "</SELECT>", "</select>", true},
    {"<IFRAME", "<iframe", ">", ">", true},
    {"<INPUT", "<input", ">", ">", true},
    {"<BUTTON", "<button", ">", ">", true},
    {"<FRAMESET", "<frameset", "</FRAMESET>", "</frameset>", true},
};

const char* const kBlankedAttributes[][2] = {
    {"BACKGROUND", "background"},   {"ONUNLOAD=", "onunload="},       {"ONCLICK=", "onclick="},
    {"ONLOAD=", "onload="},         {"ONMOUSEOVER=", "onmouseover="}, {"ONMOUSEOUT=", "onmouseout="},
    {"SRC=", "src="},               {"ONMOUSEDOWN=", "onmousedown="},
};

// Every pattern starts with one of these bytes.
bool MayStartPattern(char c)
{
    switch (c) {
    case '<': case 'h': case 'H': case 'd': case 'D': case 'b': case 'B': case 'o': case 'O': case 's': case 'S':
        return true;
    default:
        return false;
    }
}

void LowerTagNames(std::string& text)
{
    bool inName = false;
    for (char& c : text) {
        if (c == '<')
            inName = true;
        else if (inName && (c == ' ' || c == '>'))
            inName = false;
        if (inName && (unsigned char)c < 0x80 && c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
}

} // namespace

void StripActiveHtml(CString& text, CProgressCtrl* progress)
{
    if (text.IsEmpty())
        return;
    std::string in(text.GetString(), (size_t)text.GetLength());
    LowerTagNames(in);

    // The scan removes text only at the current position and looks only
    // forward, so the kept text is written out as the scan passes it.
    std::string out;
    out.reserve(in.size());
    const std::string_view view(in);
    const size_t step = in.size() / 10;
    size_t count = 0;
    size_t at = 0;
    auto startsWith = [&](const char* pattern) { return view.compare(at, strlen(pattern), pattern) == 0; };
    while (at < in.size()) {
        if (++count == step) {
            count = 0;
            if (progress) {
                unsigned long long length = out.size() + (in.size() - at);
                progress->SetPos((int)((unsigned long long)out.size() * 85 / length + 15));
            }
        }
        if (!MayStartPattern(in[at])) {
            out += in[at++];
            continue;
        }
        const ElementRow* matched = nullptr;
        const char* end = nullptr;
        for (const ElementRow& row : kElements) {
            if (startsWith(row.lowerStart))
                end = row.lowerEnd;
            else if (startsWith(row.upperStart))
                end = row.upperEnd;
            if (end) {
                matched = &row;
                break;
            }
        }
        if (matched) {
            size_t found = view.find(end, at);
            if (found == std::string_view::npos) {
                at = in.size();
                break;
            }
            at = found + (matched->endRemoved ? strlen(end) : 0);
            continue;
        }
        bool blanked = false;
        for (const auto& attribute : kBlankedAttributes) {
            const char* name = startsWith(attribute[0]) ? attribute[0] : startsWith(attribute[1]) ? attribute[1] : nullptr;
            if (name) {
                size_t length = strlen(name);
                out.append(length, ' ');
                at += length;
                blanked = true;
                break;
            }
        }
        if (blanked)
            continue;
        if (startsWith("<applet")) {
            out += '<';
            out.append(6, ' ');
            at += 7;
            continue;
        }
        out += in[at++];
    }
    text = CString(out.data(), (int)out.size());
    ConvertHtmlToShiftJis(text);
    if (progress)
        progress->SetPos(100);
}

void ConvertHtmlToShiftJis(CString& text)
{
    const std::string page = DecodeHtmlPage(std::string_view(text.GetString(), (size_t)text.GetLength()));
    text = CString(page.data(), (int)page.size());
}
