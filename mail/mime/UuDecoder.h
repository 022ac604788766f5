// uuencoded text ("begin MODE NAME" block) to its bytes.
#pragma once

#include "platform/afx/AfxString.h"

class CUuDecoder {
public:
    CUuDecoder();
    virtual ~CUuDecoder();

    // The number of decoded bytes, in m_output with a NUL after them; 0
    // without a "begin " line. Sets the mode and the name.
    int UuDecodeBlock();

    char m_name[256];
    int m_mode;
    CString m_output;
    CString m_input;
};
