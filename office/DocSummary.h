// CDocSummary: what the summary stream of a compound document says: title,
// author, application name and the created and last-saved times (local).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CDocSummary {
public:
    CDocSummary() = default;
    ~CDocSummary() = default;

    CString m_title;
    CString m_subject;
    CString m_author;
    CString m_keywords;
    CString m_application;
    SYSTEMTIME m_created{};
    SYSTEMTIME m_lastSaved{};
};
