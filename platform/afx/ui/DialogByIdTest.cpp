#include "platform/afx/ui/Dialog.h"

#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/LastError.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AfxDialogById : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

// The rename dialog of the resources: its edit is exchanged and OK ends it.
class CRenameDialog : public CDialog {
public:
    CRenameDialog() : CDialog(IDD_RENAME_FILE) {}
    CString m_name = "old.txt";
    bool m_editFound = false;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1016, m_name); }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_editFound = GetDlgItem(1016) != nullptr && GetDlgItem(IDOK) != nullptr;
        ::SetDlgItemText(m_hWnd, 1016, "new.txt");
        PostMessage(WM_COMMAND, IDOK, 0);
        return TRUE;
    }
};

TEST_F(AfxDialogById, TemplateByIdRunsModalWithItsControls)
{
    CRenameDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.m_editFound);
    EXPECT_EQ(std::string(dialog.m_name), "new.txt");
}

TEST_F(AfxDialogById, MissingTemplateFails)
{
    CDialog modal(4242);
    EXPECT_EQ(modal.DoModal(), -1);
    CDialog modeless;
    EXPECT_FALSE(modeless.Create(4242));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
}

} // namespace
