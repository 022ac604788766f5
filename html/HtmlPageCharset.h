// The character set of a whole page and its conversion to code page 932
// before any markup is read: a byte-order mark, then the charset the page
// declares (a meta tag or the XML declaration), then what the bytes are
// valid in. Characters code page 932 lacks come out as the run's own codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class HtmlPageCharset {
    Ascii,    // 7-bit text: nothing to convert
    ShiftJis, // code page 932 already
    EucJp,
    Iso2022Jp,
    Utf8,
    Western,  // ISO-8859-1 and windows-1252, read as windows-1252
};

// The charset named by a label ("utf-8", "Shift_JIS", "x-euc-jp" ...);
// false for a label this reader does not know.
bool HtmlCharsetFromLabel(std::string_view label, HtmlPageCharset& charset);

// The label the page declares in its head (<meta charset=...>,
// <meta http-equiv=... content="...; charset=...">, <?xml ... encoding=...?>);
// empty when it declares none.
std::string DeclaredHtmlCharset(std::string_view page);

// The charset the page is read in.
HtmlPageCharset FindHtmlPageCharset(std::string_view page);

// The page in code page 932 (a leading byte-order mark dropped).
std::string DecodeHtmlPage(std::string_view page);
