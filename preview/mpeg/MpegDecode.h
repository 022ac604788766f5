// The program's MPEG module "MpegDecode.dll": SetmpegvFile takes the five
// stream callbacks, GetMPEGInfo reads an MPEG-1 or MPEG-2 video (program or
// elementary stream) through them, fills the frame's BITMAPINFOHEADER (24
// bits, bottom-up BGR rows) and, given a frame buffer, decodes the first
// frame into it, never past the buffer's capacity.
#pragma once

#include "platform/win32/Win32Types.h"
#include "preview/MpegDecodeInterface.h"

int SetmpegvFile(MpegResetProc reset, MpegReadProc read, MpegSeekProc seek, MpegSizeProc size, MpegCloseProc close);
int GetMPEGInfo(void* stream, BYTE* info, BYTE* second);

// Puts the module into the module table under its name.
void RegisterMpegDecodeModule();
void UnregisterMpegDecodeModule();
