// Windows metafiles played into a DC: the bits of a 16-bit metafile are
// kept as an enhanced-metafile handle and played into a rectangle. Every
// record is bounded by the metafile; the records pictures and thumbnails
// use are drawn, the others skipped.
#pragma once

#include "platform/winui/Gdi.h"

struct HENHMETAFILE__;
typedef HENHMETAFILE__* HENHMETAFILE;

struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    void* hMF;
};

// A copy of the bits (a metafile header of 9 words, or a placeable header
// before it); null when they are no metafile.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* bits, HDC reference, const METAFILEPICT* picture);
// Plays the records with the metafile's window mapped onto rect; the DC's
// state is restored afterwards.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
