// The advanced window: the result folder tree and the recovered-file list
// view side by side under a splitter, with the menu bar, the hot toolbar and
// the status bar, over the run's document. Sources come from the source
// drive dialog.
#pragma once

#include "platform/afx/ui/FrameWnd.h"
#include "ui/HotToolBar.h"
#include "ui/PaneStatusBar.h"
#include "ui/ResultFolderTree.h"
#include "ui/SplitterBars.h"
#include "wizard/CorvessaView.h"
#include "wizard/SourceDriveDlg.h"

#include <vector>

class CCorvessaDoc;

enum : UINT {
    ID_SOURCE_OPEN = 57601,
    ID_APP_EXIT = 57665,
    IDC_RESULT_TREE = 59648,
    IDC_RESULT_SPLITTER = 59649,
};

class CResultFrame : public CFrameWnd, public IActiveViewDocument {
public:
    explicit CResultFrame(CCorvessaDoc& doc);
    ~CResultFrame() override;

    // The window with its menu, bars, tree and view; FALSE when any failed.
    BOOL CreateFrame();
    CCorvessaView* GetView() const;
    CResultFolderTree& GetTree() { return m_tree; }
    CPaneStatusBar& GetStatusBar() { return m_status; }
    CHotToolBar& GetToolBar() { return m_toolBar; }
    int GetTreeWidth() const { return m_treeWidth; }

    // The source drive dialog; the logical drive or hard disk chosen there
    // is opened, read through the backup file the dialog names when it
    // names one.
    void ChooseSource();
    CCorvessaDoc* GetActiveViewDocument() override;
    // Opens the drive as the source, lists its root in the tree and the view;
    // FALSE when it cannot be opened (the volume has said why).
    BOOL OpenDriveSource(char letter, const char* backupPath = "");
    // The same for hard disk `number` (from 0): its partition is chosen (or
    // searched for) through the partition dialogs first, unless a backup
    // file gives it.
    BOOL OpenDiskSource(int number, const char* backupPath = "");

    void RecalcLayout() override;

protected:
    afx_msg void OnSourceOpen();
    afx_msg void OnAppExit();
    afx_msg void OnClose();
    afx_msg LRESULT OnTreeListChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSplitterMoved(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ShowListCount();
    BOOL ReplaceSource(BOOL (*open)(CCorvessaDoc& doc, int which, const char* backupPath), int which,
                       const char* backupPath);

    CCorvessaDoc& m_doc;
    CResultDocument m_document;
    CResultFolderTree m_tree;
    CXSplitterBar m_splitter;
    CPaneStatusBar m_status;
    CHotToolBar m_toolBar;
    int m_treeWidth = 220;
};

// The program's advanced window over the run's document: shows it and runs
// until it is closed or the program is asked to end. Returns 0, or 1 when the
// window could not be made.
int RunResultFrame();
