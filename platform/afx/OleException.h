// The framework's OLE and resource exceptions: heap objects thrown as
// pointers; the catcher calls Delete().
#pragma once

#include "platform/afx/AfxException.h"

class COleException : public CException {
public:
    explicit COleException(LONG status = 0) : m_sc(status) {}
    LONG m_sc;
};

class CResourceException : public CException {
public:
    CResourceException() = default;
};

[[noreturn]] void AfxThrowOleException(LONG status);
[[noreturn]] void AfxThrowResourceException();
