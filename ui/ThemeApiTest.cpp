/*
 * Checks the theme wrapper in two situations: with no library to load, where its calls must give
 * the unthemed answers and leave the drawing surface alone, and with a registered module that
 * exports two functions, where those two get the caller's arguments and the other four fall back.
 * Registered modules outlast a test, so the second test takes its entry out again.
 */
#include "ui/ThemeApi.h"

#include "platform/afx/ui/Dc.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

namespace {

// A bitmap to draw on and read back.
class Canvas {
public:
    // Fills the bitmap with one known colour, so a pixel of another colour betrays drawing.
    Canvas()
    {
        m_screen.Attach(::GetDC(nullptr));
        m_dc.CreateCompatibleDC(&m_screen);
        m_bitmap.CreateCompatibleBitmap(&m_screen, 20, 20);
        m_old = m_dc.SelectObject(&m_bitmap);
        m_dc.FillSolidRect(0, 0, 20, 20, RGB(10, 20, 30));
    }
    ~Canvas()
    {
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first. The screen context came from GetDC, so it is detached and released instead
        // of being deleted by its wrapper.
        m_dc.SelectObject(m_old);
        ::ReleaseDC(nullptr, m_screen.Detach());
    }
    bool Untouched() const
    {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (m_dc.GetPixel(x, y) != RGB(10, 20, 30))
                    return false;
        return true;
    }
    HDC Dc() const { return m_dc.GetSafeHdc(); }

private:
    CDC m_screen;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

TEST(ThemeApi, WithoutTheLibraryEveryCallAnswersUnthemed)
{
    winui::test::EnsureApplication();
    // The test means something only while the library is not loaded.
    ASSERT_EQ(GetModuleHandle(CThemeApi::kLibraryName), nullptr);
    Canvas canvas;
    {
        CThemeApi api;
        EXPECT_EQ(api.GetModule(), nullptr);
        EXPECT_FALSE(api.IsAppThemed());
        EXPECT_FALSE(api.IsThemeActive());
        EXPECT_EQ(api.OpenThemeData(nullptr, u"BUTTON"), nullptr);
        // The handle is made up; the stubs ignore their arguments.
        EXPECT_EQ(api.CloseThemeData((HTHEME)0x10), E_FAIL);
        RECT r{0, 0, 20, 20};
        EXPECT_EQ(api.DrawThemeBackground((HTHEME)0x10, canvas.Dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, nullptr), E_FAIL);
        EXPECT_EQ(api.DrawThemeText((HTHEME)0x10, canvas.Dc(), BP_PUSHBUTTON, PBS_NORMAL, u"OK", 2, DT_CENTER, 0, &r),
                  E_FAIL);
        EXPECT_TRUE(canvas.Untouched());
    } // destroying it frees nothing
    EXPECT_EQ(GetModuleHandle(CThemeApi::kLibraryName), nullptr);
}

// Counts the calls that reach DrawText9.
int g_drawn = 0;
BOOL WINAPI ThemedTrue()
{
    return TRUE;
}
HRESULT WINAPI DrawText9(HTHEME theme, HDC, int part, int state, LPCWSTR text, int length, DWORD flags, DWORD flags2,
                         const RECT* rect)
{
    ++g_drawn;
    EXPECT_EQ(theme, (HTHEME)0x77);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(state, 2);
    // The length is passed apart from the text, so just that many characters are read.
    EXPECT_EQ(std::u16string(text, (size_t)length), u"OK");
    EXPECT_EQ(flags, DT_CENTER);
    EXPECT_EQ(flags2, 5u);
    EXPECT_EQ(rect->right, 20);
    return S_OK;
}

TEST(ThemeApi, PassesCallsToTheLibraryAndStubsWhatItLacks)
{
    // A library exporting two of the six functions.
    RegisterModule("uxtheme.DLL", {{"IsAppThemed", ModuleProc(&ThemedTrue)}, {"DrawThemeText", ModuleProc(&DrawText9)}});
    {
        CThemeApi api;
        // The module was registered in other letter case, so loading it by kLibraryName also shows
        // that case does not matter; the next lookup drops the extension too.
        ASSERT_NE(api.GetModule(), nullptr);
        EXPECT_EQ(GetModuleHandle("UxTheme"), api.GetModule());
        EXPECT_TRUE(api.IsAppThemed());
        EXPECT_FALSE(api.IsThemeActive());
        EXPECT_EQ(api.OpenThemeData(nullptr, u"BUTTON"), nullptr);
        RECT r{0, 0, 20, 20};
        // DrawText9 compares these values, which shows that the arguments arrive unchanged and in
        // order.
        EXPECT_EQ(api.DrawThemeText((HTHEME)0x77, nullptr, 1, 2, u"OK", 2, DT_CENTER, 5, &r), S_OK);
        EXPECT_EQ(g_drawn, 1);
        EXPECT_EQ(api.DrawThemeBackground((HTHEME)0x77, nullptr, 1, 1, &r, nullptr), E_FAIL);
        EXPECT_EQ(api.CloseThemeData((HTHEME)0x77), E_FAIL);
    }
    // The destructor freed the library it loaded.
    EXPECT_EQ(GetModuleHandle(CThemeApi::kLibraryName), nullptr);
    // Keeps the module from being found by a test that expects it to be absent.
    UnregisterModule("UxTheme.dll");
}

} // namespace
