// The application object, message boxes, the wait cursor and the document base.
#pragma once

#include "platform/afx/ui/Wnd.h"
#include "platform/winui/WinResources.h"

#include <string>
#include <vector>

#define AFX_IDS_APP_TITLE 0xE000

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Reached by the Help command (F1) through the message map.
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
    HICON LoadIcon(UINT id) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(id)); }
    HICON LoadIcon(LPCSTR name) const { return ::LoadIcon(m_hInstance, name); }
    HCURSOR LoadCursor(UINT id) const { return ::LoadCursor(m_hInstance, MAKEINTRESOURCE(id)); }
    HCURSOR LoadCursor(LPCSTR name) const { return ::LoadCursor(m_hInstance, name); }
    HICON LoadStandardIcon(LPCSTR name) const { return ::LoadIcon(nullptr, name); }
    HCURSOR LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(nullptr, name); }

    // Start-up: the layer and its hooks, the message box as the prompt,
    // InitInstance (the program's modal frame runs inside it), ExitInstance,
    // and the layer stopped. Returns the exit code.
    int Run(int& argc, char** argv);

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    int m_exitCode = 0;

protected:
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The main window: the application's m_pMainWnd, else the outermost running modal dialog.
CWnd* AfxGetMainWnd();
// String AFX_IDS_APP_TITLE when the resources have it, else the executable's name.
std::string AfxGetAppTitle();
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = (UINT)-1);
// Registers the layer's message box as the prompt of the core (IUserPrompt).
void AfxRegisterMessageBoxPrompt();
BOOL AfxInitRichEdit2();
void AfxEnableControlContainer();
// Entry point for main(): runs the one application object.
int AfxWinMain(int argc, char** argv);

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();

private:
    bool m_set = false;
};

// The document base: no window and no Qt, so a static document may exist
// before and after the QApplication.
class CView;
class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    virtual BOOL OnNewDocument() { m_modified = FALSE; return TRUE; }
    virtual void DeleteContents() {}
    void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }
    BOOL IsModified() const { return m_modified; }

    // The views showing the document (not owned).
    void AddView(CView* view);
    void RemoveView(CView* view);
    int GetViewCount() const { return (int)m_views.size(); }
    CView* GetView(int index) const { return m_views[(size_t)index]; }
    // OnUpdate of every view but sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

private:
    BOOL m_modified = FALSE;
    std::vector<CView*> m_views;
};
