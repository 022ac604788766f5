// Names on the destination for a second find or message of one name:
// "name (2).ext", "name (3).ext", ... and names cut to the host's 255-byte
// limit with their extension kept. Texts are code page 932 paths; the byte
// limit is counted on the host's UTF-8 form of the name.
#pragma once

#include "platform/afx/AfxString.h"

#include <cstddef>

// Bytes a file name may take on the host file system (UTF-8).
constexpr size_t kHostNameByteLimit = 255;

// The name part of path (after the last '\') cut at whole characters so that
// its UTF-8 form fits kHostNameByteLimit; the extension stays unless it alone
// is too long. Paths that fit come back unchanged.
CString FitHostFileName(const char* path);

// path itself when nothing of that name exists, else the first free of
// "base (2)ext", "base (3)ext", ...; every candidate is fitted to the host's
// limit first, so cut names stay distinct. Empty when none was free within
// kMaxUniqueNameTries tries.
CString MakeNumberedFileName(const char* path);
