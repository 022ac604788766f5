// Camera metadata of TIFF-based raw files: the first image directory's
// maker, model, size and raw markers, and the end of its furthest strip.
#pragma once

#include "filetypes/PictureMeasures.h"

class CEntryReader;

class CPhotoMetaParser {
public:
    // 1 when a TIFF header and its first directory were read.
    int Parse(CEntryReader* reader);
    // The length found plus 1 %; 0 (a failure) when none was found.
    ULONGLONG MeasureLength(CEntryReader* reader);

    const CPhotoMetaInfo& GetInfo() const { return m_info; }

private:
    CPhotoMetaInfo m_info;
};
