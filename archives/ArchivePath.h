// Stored member paths cut into their folder and file parts.
#pragma once

#include "platform/afx/AfxString.h"

#include <vector>

// Splits on "/" and "\" outside the double-byte characters of code page 932
// (whose second byte may be 0x5C); a lead byte without its second byte is
// one byte. Empty, "." and ".." parts are dropped.
std::vector<CString> SplitArchivePath(const char* name);
