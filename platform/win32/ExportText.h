// Program text for files that other programs read. Characters code page 932
// lacks live inside the process as run-local codes of its user-defined area
// (UserDefinedCodes.h); they never leave it: text that holds one goes out as
// UTF-8 with the real characters, text that holds none stays as it is.
// AnsiToUtf8 and AnsiToWide give the real characters of any program text.
#pragma once

#include <string>
#include <string_view>

// True when the text holds a run-local code, so that only UTF-8 (or UTF-16)
// can carry it out. A user-defined code that stands for its own private-use
// character, or none, is code page 932 text like any other.
bool HasRunLocalCodes(std::string_view text);

// The text as another program reads it: unchanged when it holds no run-local
// code, else in UTF-8; *utf8 (when given) says which.
std::string ExportText(std::string_view text, bool* utf8 = nullptr);

// The length of the text's whole characters: a lead byte at the very end is
// left out, so that a text cut into pieces converts piece by piece.
size_t WholeCharacterLength(std::string_view text);

// The UTF-8 byte-order mark that CSV files and scripts in UTF-8 begin with.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
