#include "sectortools/ui/HexViewCtrl.h"

#include "platform/afx/ui/Dialog.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/WindowTests.h"
#include "ui/NotifyEdit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum { kHex = 1377 };

class CSignatureOwner : public CWnd, public CSignatureEditOwner {
public:
    BOOL SyncTextAndHex(BOOL textToPattern) override
    {
        m_calls.push_back(textToPattern);
        return TRUE;
    }
    std::vector<BOOL> m_calls;
};

class CHexDialog : public CDialog {
public:
    std::vector<BYTE> m_template = [] {
        DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 60, "Hex");
        b.Item("Edit", "", kHex, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 5, 190, 14);
        return b.Bytes();
    }();
    CHexViewCtrl m_hex;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_hex.SubclassDlgItem(kHex, this);
        return TRUE;
    }
};

class HexViewCtrl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.CreateIndirect(m_dlg.m_template.data(), m_dlg.m_template.size()));
        winui::test::PumpAll();
    }
    void TearDown() override
    {
        if (m_dlg.GetSafeHwnd())
            m_dlg.DestroyWindow();
        FinishWindowTest();
    }
    std::string Text()
    {
        char text[2048] = {};
        ::GetWindowText(m_dlg.m_hex.m_hWnd, text, sizeof text);
        return text;
    }
    CHexDialog m_dlg;
};

} // namespace

TEST_F(HexViewCtrl, BytesInAndOut)
{
    const BYTE bytes[] = {0x01, 0xAB, 0xFF};
    m_dlg.m_hex.SetData(bytes, 3);
    EXPECT_EQ(Text(), "01 AB FF ");
    BYTE out[8];
    std::memset(out, 0x55, sizeof out);
    // n bytes report n + 1.
    EXPECT_EQ(m_dlg.m_hex.GetData(out, sizeof out), 4);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0x00);
    // A small buffer takes what fits.
    BYTE two[2] = {};
    EXPECT_EQ(m_dlg.m_hex.GetData(two, 2), 4);
    EXPECT_EQ(two[1], 0xAB);

    // Typed text: pairs of digits, in either case, with or without spaces.
    struct {
        const char* text;
        std::vector<BYTE> bytes;
    } const typed[] = {
        {"4142", {0x41, 0x42}}, {"de ad be ef", {0xDE, 0xAD, 0xBE, 0xEF}}, {"", {}}, {"4 1", {}}, {"12 3", {0x12}},
    };
    for (const auto& t : typed) {
        ::SetWindowText(m_dlg.m_hex.m_hWnd, t.text);
        BYTE got[16] = {};
        EXPECT_EQ(m_dlg.m_hex.GetData(got, sizeof got), int(t.bytes.size()) + 1) << t.text;
        EXPECT_EQ(std::vector<BYTE>(got, got + t.bytes.size()), t.bytes) << t.text;
    }

    // At most 512 bytes are held.
    std::vector<BYTE> many(600, 0x7E);
    m_dlg.m_hex.SetData(many.data(), 600);
    std::vector<BYTE> back(600);
    EXPECT_EQ(m_dlg.m_hex.GetData(back.data(), 600), 513);
    m_dlg.m_hex.SetData(nullptr, 0);
    EXPECT_EQ(Text(), "");
}

TEST_F(HexViewCtrl, EditsAreReportedToTheSignatureEditor)
{
    CSignatureOwner owner;
    m_dlg.m_hex.SetNotify(&owner, CNotifyEdit::kSignatureEditor);
    const BYTE bytes[] = {0x41};
    m_dlg.m_hex.SetData(bytes, 1); // the owner's own change is not reported
    EXPECT_TRUE(owner.m_calls.empty());
    m_dlg.m_hex.SetFocus();
    winui::test::Type(m_dlg.m_hex.m_hWnd, "42");
    winui::test::PumpAll();
    ASSERT_FALSE(owner.m_calls.empty());
    EXPECT_EQ(owner.m_calls.back(), FALSE); // the bytes into the text field

    // Another kind is not told.
    CSignatureOwner other;
    m_dlg.m_hex.SetNotify(&other, CNotifyEdit::kFindData);
    ::SetWindowText(m_dlg.m_hex.m_hWnd, "43");
    winui::test::PumpAll();
    EXPECT_TRUE(other.m_calls.empty());
}
