// The built-in recognisers and the four lists in which they are asked. Order
// is behaviour: the registry takes the first recogniser that accepts a
// header, so an earlier entry wins every tie, and a probe stands before the
// members that read its result.
#pragma once

#include "filetypes/FileTypeBase.h"

const int MAIN_FILETYPE_COUNT = 127;
const int EMAIL_FILETYPE_COUNT = 9;
const int BASIC_FILETYPE_COUNT = 37;
const int MEDIA_FILETYPE_COUNT = 14;
// Static recogniser objects: the main list's 126 distinct ones, two that
// stand only in the basic list, one only in the media list, 26 in no list.
const int BUILTIN_OBJECT_COUNT = 155;
// Main index of ".HTM".
const int HTML_FILETYPE_INDEX = 18;

// Each list ends with a null pointer. The main list is the lost-data scan's
// (its index is the type index); the e-mail list serves the mail-store scan;
// the basic list tells a cluster walk where another file begins; no
// operation reads the media list.
extern CFileTypeBase* const g_mainFileTypes[MAIN_FILETYPE_COUNT + 1];
extern CFileTypeBase* const g_emailFileTypes[EMAIL_FILETYPE_COUNT + 1];
extern CFileTypeBase* const g_basicFileTypes[BASIC_FILETYPE_COUNT + 1];
extern CFileTypeBase* const g_mediaFileTypes[MEDIA_FILETYPE_COUNT + 1];
// Every static recogniser once, in the order of construction.
extern CFileTypeBase* const g_allFileTypes[BUILTIN_OBJECT_COUNT + 1];

// The recogniser of the INDEX.DAT search (main index 76).
CFileTypeBase& GetIndexDatFileType();
