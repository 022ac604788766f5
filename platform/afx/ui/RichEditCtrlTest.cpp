#include "platform/afx/ui/RichEditCtrl.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kText = 1011;

// The callback of the page texts: the whole remaining text when it is
// shorter than asked, else the first cb bytes; the string keeps the rest.
DWORD CALLBACK FromString(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* read)
{
    CString& text = *reinterpret_cast<CString*>(cookie);
    LONG n = std::min<LONG>(cb, text.GetLength());
    memcpy(buffer, (LPCSTR)text, (size_t)n);
    text = text.Mid(n);
    *read = n;
    return 0;
}

class AfxRichEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
    }
    void TearDown() override
    {
        FinishWindowTest();
    }
};

TEST_F(AfxRichEditTest, DialogTemplateControlTakesStreamedPageText)
{
    ASSERT_TRUE(winui::RegisterRichEditClass()); // what AfxInitRichEdit2 is to do
    DialogTemplateBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 0, 300, 200, "Page");
    b.Item(RICHEDIT_CLASS, "", kText, WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 10, 10, 180, 180);
    std::vector<BYTE> templ = b.Bytes();
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(templ.data(), templ.size()));
    CRichEditCtrl text;
    ASSERT_TRUE(text.SubclassDlgItem(kText, &dialog));

    // Longer than one transfer: handed over in pieces, in order, string emptied.
    std::string rtf = "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}}\\f0\\fs20 ";
    std::string expected;
    for (int i = 0; i < 600; ++i) {
        rtf += "{\\b \\'83\\'74\\'83\\'40\\'83\\'43\\'83\\'8b}" + std::to_string(i) + "\\par\n";
        expected += WideToAnsiString(u"ファイル") + std::to_string(i) + (i < 599 ? "\r\n" : "");
    }
    rtf += "}";
    ASSERT_GT(rtf.size(), 4u * 4096u);
    CString source(rtf.c_str());
    EDITSTREAM es{(DWORD_PTR)&source, 0, FromString};
    long read = text.StreamIn(SF_RTF, es);
    text.HideSelection(TRUE, TRUE);
    EXPECT_EQ(es.dwError, 0u);
    EXPECT_TRUE(source.IsEmpty());
    CString shown;
    text.GetWindowText(shown);
    EXPECT_EQ(std::string((LPCSTR)shown), expected);
    EXPECT_EQ(read, text.GetTextLengthEx(GTL_DEFAULT));
    EXPECT_EQ(text.GetTextLengthEx(GTL_USECRLF | GTL_NUMBYTES, CP_ACP), (long)expected.size());

    EXPECT_TRUE(text.SetTargetDevice(nullptr, 0));
    text.LimitText(20);
    EXPECT_EQ(text.GetLimitText(), 20);
    text.SetReadOnly(FALSE);
    EXPECT_EQ(text.GetStyle() & ES_READONLY, 0u);
    text.SetSel(2, 5);
    long a = 0, z = 0;
    text.GetSel(a, z);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(z, 5);
    EXPECT_TRUE(winui::test::Grab(dialog.m_hWnd, winui::test::GrabPath("AfxRichEdit_Page")));
    text.UnsubclassWindow();
    dialog.DestroyWindow();
}

TEST_F(AfxRichEditTest, CreateMakesAChildControl)
{
    CDialog dialog;
    DialogTemplateBuilder b(WS_POPUP, 0, 0, 0, 200, 100, "Host");
    std::vector<BYTE> templ = b.Bytes();
    ASSERT_TRUE(dialog.CreateIndirect(templ.data(), templ.size()));
    CRichEditCtrl text;
    ASSERT_TRUE(text.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 100, 50), &dialog, 77));
    char name[32] = {};
    GetClassName(text.m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, "RichEdit20A");
    EXPECT_EQ(::GetParent(text.m_hWnd), dialog.m_hWnd);
    text.SetWindowText("{\\rtf1 abc}");
    EXPECT_EQ(text.GetTextLength(), 3);
    EXPECT_EQ(text.SetBackgroundColor(FALSE, 0xD2D2D2), 0xFFFFFFu);
    text.DestroyWindow();
    dialog.DestroyWindow();
}

} // namespace
