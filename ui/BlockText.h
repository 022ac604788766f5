// Text of data made of 512-byte header blocks and block-aligned records.
// All words are 32-bit big-endian.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

// 1 when the second word of the first 512 bytes is 512 and every byte after
// the first two words is zero.
int IsBlockTextFile(const BYTE* header);
// The first word times the second (32-bit product).
UINT GetBlockFileSize(const BYTE* header);
// The text of the type-1 records from block 1 on, each between line breaks;
// a record type above 1, or a record reaching past length, ends it.
CString ExtractBlockText(const BYTE* data, size_t length);
