// The compressed RTF body of a message (property 0x1009): its "LZFu"
// (compressed) and "MELA" (stored) forms, and the plain text of the RTF
// document it holds.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <string>
#include <string_view>

// Output bytes a compressed RTF body may announce.
constexpr size_t kMaxRtfBytes = 64u << 20;

// The RTF bytes of a compressed body; false when its header is no such
// body's or its size is past kMaxRtfBytes. A body cut short gives what it
// holds.
bool DecompressRtf(const BYTE* data, size_t size, std::string& out);

// The text of an RTF document in code page 932 (characters it lacks as the
// run-local codes): paragraphs and line breaks as CR LF, tabs kept, groups
// that are no text (font and colour tables, style sheets, pictures, fields'
// instructions, "\*" destinations, encapsulated HTML's RTF-only parts)
// left out. \'hh bytes are read in the document's \ansicpg code page
// (1252 without one), \u characters as themselves.
std::string RtfToPlainText(std::string_view rtf);
