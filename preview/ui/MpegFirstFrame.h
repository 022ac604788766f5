// The first frame of an MPEG video through the MPEG module.
#pragma once

class CBitmap;
class CDC;
class CEntryReader;

// Frames larger than this are not drawn.
const int MPEG_MAX_WIDTH = 5000;
const int MPEG_MAX_HEIGHT = 3000;

// 1 when the frame was put into the bitmap, else 0; mode is not used.
int DrawMpegFirstFrame(CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height, int mode);
