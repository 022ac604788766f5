// The application object: the shared page font, the framework services the
// pages need, and the wizard frame run as the one modal window.
#pragma once

#include "platform/afx/ui/GdiObject.h"
#include "platform/afx/ui/WinApp.h"

class CWizardApp : public CWinApp {
public:
    CWizardApp();

    // Always FALSE: the program ends when the frame has ended.
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Opens the help file; both arguments are ignored.
    void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;

    // Set from the command line ("/s"): the advanced window runs instead of
    // the wizard.
    bool m_advancedWindow = false;

protected:
    DECLARE_MESSAGE_MAP()
};

// TRUE when the command line asks for the advanced window ("/s", any case).
BOOL IsAdvancedWindowCommandLine(int argc, char** argv);

// The font the pages share (the scan pages set it on their message texts);
// it holds a font once InitInstance has run.
CFont& GetApplicationFont();
// Creates the application font (height 15, "MS UI Gothic", Shift-JIS); FALSE when it failed.
BOOL CreateApplicationFont();
// Opens "Velmorant.chm" of the program's folder; 0 when the file is not there.
BOOL OpenHelpFile();

// The help file beside the program.
inline constexpr const char* kHelpFileName = "Velmorant.chm";

// What the core and the document ask of the wizard: the bad-sector question,
// the partition dialogs, the delete-protection test.
void InstallWizardServices();
