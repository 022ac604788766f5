// What the Internet history viewer hides and which columns it shows. Flags
// are 0 or 1; the patterns are ";"-separated wildcard patterns.
#pragma once

#include "platform/afx/AfxString.h"

struct HistoryViewOptions {
    // Hidden extensions.
    int m_hideGif = 1;
    int m_hideJpg = 1;
    int m_hideClass = 1;
    int m_hideCss = 1;
    int m_hideCab = 1;
    int m_hideJs = 1;
    int m_hideHtc = 1;
    int m_hideSwf = 1;
    // Hidden schemes.
    int m_hideHost = 1;
    int m_hideFile = 1;
    int m_hideHcp = 1;
    // Shown: most pages are https now.
    int m_hideHttps = 0;
    int m_hideJavascript = 1;
    int m_hideAbout = 1;
    // Hidden kind prefix.
    int m_hideCookie = 1;
    // Shown columns (kinds 2 to 10).
    int m_showLastModified = 0;
    int m_showLastAccessed = 1;
    int m_showLocalFile = 1;
    int m_showExtension = 0;
    int m_showHost = 0;
    int m_showUser = 0;
    int m_showScheme = 0;
    int m_showPrefix = 0;
    int m_showFolder = 0;
    // When not empty, only entries matching one of these are shown.
    CString m_includePatterns;
    // Entries matching one of these are hidden.
    CString m_excludePatterns;
};
