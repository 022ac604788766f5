// TGA pictures drawn row by row into a bitmap.
#pragma once

class CBitmap;
class CDC;
class CEntryReader;

// 1 when the rows were drawn (as far as the data go), 0 for a refused
// header or size (sides of 1 to 3,000 pixels, 8 to 32 bits a pixel).
int DrawTgaToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height);
