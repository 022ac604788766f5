// Character references and Japanese character sets of HTML texts: every
// text of a page becomes code page 932 in place.
#pragma once

struct HtmlEntityRow {
    const char* reference; // "&amp;" with its ";"
    unsigned char byte;
};

// The 125 rows in lookup order, then a row whose byte is 0.
const HtmlEntityRow* HtmlEntityTable();

char* DecodeHtmlText(char* text);
char* DecodeHtmlEntities(char* text);
// New buffers the caller frees with free().
char* EncodeHtmlEntities(const char* text);
char* DecodeUtf8ToLatin1(char* text);
char* EncodeLatin1ToUtf8(const char* text);
