// Names read from a medium written in an 8-bit code page that may not be
// 932 (GNU tar names in UTF-8, compound-file names narrowed from Latin-1),
// turned into the program's code page.
#pragma once

#include <string>
#include <string_view>

// The bytes as they are when they are valid code page 932 text; else decoded
// from UTF-8 when they are valid in it, then, with windows1252, from
// Windows-1252; else as they are.
std::string DecodeMediumName(std::string_view bytes, bool windows1252);
