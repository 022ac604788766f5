// Row sink of the picture encoders, the counterpart of CImageRowReader.
#pragma once

#include "platform/win32/Win32Types.h"

class CImageRowWriter {
public:
    explicit CImageRowWriter(int orientation) : m_orientation(orientation) {}
    virtual ~CImageRowWriter() = default;
    CImageRowWriter(const CImageRowWriter&) = delete;
    CImageRowWriter& operator=(const CImageRowWriter&) = delete;

    // Writes one row of width pixels from buffer.
    virtual int WriteRow(BYTE* buffer, int width) = 0;
    virtual int BeginImage() = 0;
    virtual int EndImage() = 0;
    virtual int IsOk() = 0;

    int GetOrientation() const { return m_orientation; }

protected:
    int m_orientation;
};
