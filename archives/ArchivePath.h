// Stored member paths cut into their folder and file parts.
#pragma once

#include "platform/afx/AfxString.h"

#include <vector>

// Splits on "/" and "\" outside the double-byte characters of code page 932
// (whose second byte may be 0x5C); a lead byte without its second byte is
// one byte. Empty, "." and ".." parts are dropped.
std::vector<CString> SplitArchivePath(const char* name);

// Whether a member name as listed names a folder (it ends with "/").
bool IsArchiveFolderName(const char* name);

// The free path beside `path` (a Windows path) that a member's partial data
// is written to: "name (damaged).ext", numbered and fitted to the host's
// name limit as every second name is. Empty when none is free.
CString MakeDamagedMemberPath(const char* path);
