// The options of the Word text conversion. The program always converts to
// plain text in UTF-8 (GetWordOptions); the other output kinds and encodings
// are carried by the reader and taken only when a caller sets them.
#pragma once

#include <climits>

// Output kinds.
const int WORD_OUTPUT_PLAIN = 1;
const int WORD_OUTPUT_PROPORTIONAL = 2;
const int WORD_OUTPUT_POSTSCRIPT = 3;
const int WORD_OUTPUT_FLAT = 4;

// Output encodings.
const int WORD_ENCODING_NEUTRAL = 100;
const int WORD_ENCODING_LATIN1 = 801;
const int WORD_ENCODING_LATIN2 = 802;
const int WORD_ENCODING_UTF8 = 1601;

struct WordOptions {
    int lineWidth = 76;
    int outputKind = WORD_OUTPUT_PLAIN;
    int hideHiddenText = 1;
    int removeDeletedText = 0;
    int encoding = WORD_ENCODING_UTF8;
    int pageHeight = INT_MAX;
    int pageWidth = INT_MAX;
    int pictureLevel = 2;
};

// The program's options: plain text, 76 columns, UTF-8, pictures kept.
inline WordOptions GetWordOptions()
{
    return WordOptions();
}
