/*
 * Checks the clipboard calls against QClipboard and against their own sequence of open, empty, set
 * and close. The first test sends text out and takes foreign text in; the second covers registered
 * formats, ownership, refusals and the order of formats. Both use the process-wide clipboard
 * state, so each empties it before setting blocks.
 */
#include "platform/winui/Clipboard.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/winui/test/TestHooks.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// On success SetClipboardData takes over the block, so the tests do not free it.
HGLOBAL Block(const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

std::string Read(HANDLE h)
{
    if (!h)
        return "<none>";
    const char* p = (const char*)GlobalLock(h);
    std::string s(p, GlobalSize(h));
    GlobalUnlock(h);
    return s;
}

TEST(Clipboard, TextInCodePage932IsTheDesktopsText)
{
    winui::test::EnsureApplication();
    std::string text = Utf8ToAnsi("復元 ファイル一覧");
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(CF_TEXT, Block(text.c_str(), text.size() + 1)), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "復元 ファイル一覧");

    // Another program's text comes back in code page 932, and as UTF-16.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("外部テキスト"));
    // The desktop now holds data that this program did not publish, so no window is the owner.
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::string got = Read(GetClipboardData(CF_TEXT));
    // c_str() drops the terminator that Read returns with the text.
    EXPECT_EQ(std::string(got.c_str()), Utf8ToAnsi("外部テキスト"));
    std::string wide = Read(GetClipboardData(CF_UNICODETEXT));
    // Six characters and a terminator, two bytes each.
    EXPECT_EQ(wide.size(), 14u);
    // The same handle twice: a read does not make a new block.
    EXPECT_EQ(GetClipboardData(CF_TEXT), GetClipboardData(CF_TEXT));
    ASSERT_TRUE(CloseClipboard());
}

TEST(Clipboard, RegisteredFormatsAndOwnership)
{
    winui::test::EnsureApplication();
    UINT binary = RegisterClipboardFormat("BinaryData");
    UINT cluster = RegisterClipboardFormat("Cluster Value");
    EXPECT_GE(binary, 0xC000u);
    EXPECT_NE(binary, cluster);
    EXPECT_EQ(RegisterClipboardFormat("binarydata"), binary);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(std::string(300, 'x').c_str()), 0u);
    // Room for seven characters and the terminator, so the name is cut before the space.
    char name[8];
    EXPECT_EQ(GetClipboardFormatName(cluster, name, sizeof name), 7);
    EXPECT_STREQ(name, "Cluster");

    HWND window = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const BYTE sector[] = {0xEB, 0x3C, 0x90, 0x00, 0x4D, 0x53};
    DWORD clusterNumber = 0x12345;
    ASSERT_TRUE(OpenClipboard(window));
    // The handle is just compared with the opener, so it need not be a real window.
    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(1)));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(binary, Block(sector, sizeof sector)), nullptr);
    EXPECT_NE(SetClipboardData(cluster, Block(&clusterNumber, sizeof clusterNumber)), nullptr);
    int stack = 0;
    EXPECT_EQ(SetClipboardData(CF_TEXT, &stack), nullptr); // not a global block
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), window);
    // The two refused CF_TEXT calls left nothing behind.
    EXPECT_EQ(CountClipboardFormats(), 2);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Read(GetClipboardData(binary)), std::string((const char*)sector, sizeof sector));
    std::string number = Read(GetClipboardData(cluster));
    ASSERT_EQ(number.size(), 4u);
    EXPECT_EQ(memcmp(number.data(), &clusterNumber, 4), 0);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    UINT first = EnumClipboardFormats(0);
    // Formats come in number order, and binary was registered first.
    EXPECT_EQ(first, binary);
    EXPECT_EQ(EnumClipboardFormats(first), cluster);
    EXPECT_EQ(EnumClipboardFormats(cluster), 0u);
    ASSERT_TRUE(CloseClipboard());

    // Closed: nothing is read or written.
    EXPECT_EQ(GetClipboardData(binary), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    DestroyWindow(window);
}

} // namespace
