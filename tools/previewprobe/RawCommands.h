// previewprobe's camera raw and photo metadata commands.
#pragma once

#include <string>

class CEntryReader;

// raw info|thumb|sensor|decode|kodak over reader; out is the file to write.
int RunRawCommand(const std::string& command, CEntryReader* reader, const std::string& out);
// measure photo: the metadata parser's length, names, size and flags.
int MeasurePhoto(CEntryReader* reader);
