// The state of one call of the tag parser.
#pragma once

#include "html/HtmlDocument.h"

#include <cstddef>

struct CHtmlDocument::ParseState {
    char* text;
    size_t length;
    CHtmlElement*** list;
    int* count;
    char face[kHtmlFaceNameSize];
    const char* faceArg;
    int a; // size argument
    int b; // colour argument
    int size;
    int color;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int linkOn = 0;
    int link = -1;
    int centred = 0;
    int subscript = 0;
    int superscript = 0;
    int strike = 0;
    int afterWord = 0;
    const char* url;
    int depth;
    int d; // alignment argument
    int e; // keep-together argument

    int EffectiveAlign() const { return centred ? 2 : d; }
};
