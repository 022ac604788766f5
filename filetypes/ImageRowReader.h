// Row source of the picture decoders: rows of one image, top row first when
// the orientation is 0.
#pragma once

#include "platform/win32/Win32Types.h"

class CImageRowReader {
public:
    explicit CImageRowReader(int orientation) : m_orientation(orientation) {}
    virtual ~CImageRowReader() = default;
    CImageRowReader(const CImageRowReader&) = delete;
    CImageRowReader& operator=(const CImageRowReader&) = delete;

    // Reads the next row of length pixels (or bytes) into buffer.
    virtual int ReadRow(BYTE* buffer, int length) = 0;
    virtual int BeginImage() = 0;
    virtual int EndImage() = 0;
    virtual int IsOk() = 0;

    int GetOrientation() const { return m_orientation; }

protected:
    int m_orientation;
};
