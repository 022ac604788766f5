// Stand-in for the recover dialog until its own module lands: takes the
// caller's inputs and recovers nothing (ends with Cancel).
#pragma once

#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "platform/afx/ui/Wnd.h"

class CRecoverFilesDlg {
public:
    explicit CRecoverFilesDlg(CWnd* parent) : m_parent(parent) {}
    INT_PTR DoModal() { return IDCANCEL; }

    CWnd* m_parent;
    CCorvessaDoc* m_document = nullptr;
    CFileRecordList* m_recordList = nullptr;
    CListCtrl* m_listView = nullptr;
    char m_destFolderBuffer[1152] = {0};
    char* m_currentDestFolder = nullptr;
};
