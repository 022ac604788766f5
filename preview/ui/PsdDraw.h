// Drawing of a Photoshop document's merged image into a bitmap.
#pragma once

class CBitmap;
class CDC;
class CEntryReader;

// 1 when drawn, 0 on failure (the bitmap keeps what it held), -1 for a CMYK
// document of other than 4 or 5 channels. 8 bits a channel only; grey,
// indexed, RGB and CMYK (its first three channels taken as RGB).
int DrawPsdToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height);
