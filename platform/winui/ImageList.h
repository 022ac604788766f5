// Image lists: rows of equal-sized images with optional masks, drawn
// through a DC. Lists are plain memory and may be used on any thread (one
// thread at a time per list).
#pragma once

#include "platform/winui/Gdi.h"

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_BLEND25 0x00000002u
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004u
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u

// At most this many images in one list.
#define IMAGELIST_MAX_IMAGES 65536

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the images of a bitmap (its width split in cx-wide images); the
// mask bitmap (white: the background shows) counts with ILC_MASK. Answers
// the index of the first image added, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Adds the images with a mask made from the pixels of colour mask (they
// are blacked out in the image, as the masked draw expects).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Replaces image index with the first image of a bitmap (and its mask);
// FALSE for an index outside the list.
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// Replaces image index (-1: appends) with the icon, scaled to the list's size.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon)
{
    return ImageList_ReplaceIcon(list, -1, icon);
}
// Removes image index (-1: all images).
BOOL ImageList_Remove(HIMAGELIST list, int index);
#define ILCF_MOVE 0x00000000u
#define ILCF_SWAP 0x00000001u
// Image src of srcList to dst of dstList (the same list, or two of one
// size): ILCF_SWAP exchanges the two, ILCF_MOVE copies src over dst.
BOOL ImageList_Copy(HIMAGELIST dstList, int dst, HIMAGELIST srcList, int src, UINT flags);
inline BOOL ImageList_RemoveAll(HIMAGELIST list)
{
    return ImageList_Remove(list, -1);
}
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Changes the size and removes every image.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// A new icon of image index (DestroyIcon frees it).
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
// Draws image index at (x, y): masked lists draw through their mask
// (ILD_TRANSPARENT, or a CLR_NONE background), else over the background
// colour; ILD_BLEND25/50 blend the drawn pixels with the highlight colour;
// ILD_MASK draws the mask alone.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style);
