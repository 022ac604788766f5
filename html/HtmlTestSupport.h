// Helpers of the html tests: command output and the offscreen application.
#pragma once

#include "platform/win32/CodePage.h"
#include "platform/win32/GlobalMemory.h"
#include "platform/winui/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <glob.h>

namespace htmltest {

// The clipboard's CF_TEXT.
inline std::string ClipboardText()
{
    std::string out;
    if (!OpenClipboard(nullptr))
        return "(not open)";
    HANDLE h = GetClipboardData(CF_TEXT);
    if (const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
        out = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// The standard output of a shell command (empty when it cannot run).
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

inline std::vector<std::string> Glob(const std::string& pattern)
{
    std::vector<std::string> out;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            out.push_back(g.gl_pathv[i]);
    globfree(&g);
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> PythonPages()
{
    std::vector<std::string> pages;
    std::string list = htmltest::CommandOutput("find /usr/share/doc/python3.11/html -name '*.html' | sort");
    size_t start = 0;
    for (size_t nl; (nl = list.find('\n', start)) != std::string::npos; start = nl + 1)
        pages.push_back(list.substr(start, nl - start));
    return pages;
}

// ASCII letter and digit runs; with cjk, also every character from U+3040
// on. With strict, a run that touches another non-ASCII character is left
// out (the charset detection reads such words byte by byte).
inline std::vector<std::string> Tokens(const std::string& utf8, bool cjk, bool strict = false)
{
    std::vector<std::string> out;
    std::string word;
    bool touched = false;
    auto flush = [&] {
        if (!word.empty() && !(strict && touched))
            out.push_back(word);
        word.clear();
        touched = false;
    };
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        if (c < 0x80) {
            if (isalnum(c))
                word.push_back((char)c);
            else
                flush();
            ++i;
            continue;
        }
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (i + n > utf8.size())
            n = utf8.size() - i;
        std::u16string wide = AnsiToWide(utf8.substr(i, n), CP_UTF8);
        const bool kana = !wide.empty() && wide[0] >= 0x3040 && wide[0] < 0xFF00;
        const bool space = !wide.empty() && (wide[0] == 0xA0 || (wide[0] >= 0x2000 && wide[0] <= 0x200B));
        if (!kana && !space)
            touched = true;
        flush();
        if (!kana && !space) {
            // The run after this character touches it too.
            touched = true;
        }
        if (cjk && kana)
            out.push_back(utf8.substr(i, n));
        i += n;
    }
    flush();
    return out;
}

// Program text in UTF-8 with the characters JIS and code page 932 map
// apart written as one of each pair: iconv's CP932 takes WAVE DASH for
// FULLWIDTH TILDE and the like, the program keeps each character as it is.
inline std::string FoldedLookAlikes(const std::string& ansi)
{
    std::string text = AnsiToUtf8(ansi);
    static const char* const kPairs[][2] = {
        {"\u301C", "\uFF5E"}, {"\u2016", "\u2225"}, {"\u2212", "\uFF0D"}, {"\u00A2", "\uFFE0"},
        {"\u00A3", "\uFFE1"}, {"\u00AC", "\uFFE2"}, {"\u2014", "\u2015"},
    };
    for (const auto& pair : kPairs) {
        const std::string from = pair[0], to = pair[1];
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace htmltest
