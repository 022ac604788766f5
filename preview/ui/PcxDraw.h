// PCX pictures drawn row by row into a bitmap.
#pragma once

class CBitmap;
class CDC;
class CEntryReader;

// 1 when every row was drawn, 0 for a refused header, a picture without
// colours (neither three planes nor a colour table) or a row that cannot be
// read (the rows before it stay drawn).
int DrawPcxToBitmap(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height);
