// Free names for saved files: "name~1.ext", "name~2.ext", ... next to an
// existing file. Texts are code page 932; the walks step over whole
// characters, so a trail byte of 0x5C is no separator.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>

// Names tried before giving up: a destination that answers "exists" for
// every name (no rights, a broken share) must not keep the search going.
constexpr int kMaxUniqueNameTries = 10000;

// Splits at the last dot of the name part (after the last '\'): base is
// everything before it, extension the rest with the dot. A dot as the first
// character of the name does not count; no dot gives an empty extension.
void SplitFileExtension(const char* name, CString& base, CString& extension);

// The first of base~1ext, base~2ext, ... that does not exist (a file or a
// folder of that name exists); empty when none was free within
// kMaxUniqueNameTries tries.
CString MakeUniqueFileName(const char* path);
// The same; with writeBack the new name replaces the text of path (a buffer
// of size bytes). A name that does not fit is not written back and the
// result is empty, so a cut name is never taken for a free one.
CString MakeUniqueFileName(char* path, BOOL writeBack, size_t size);
