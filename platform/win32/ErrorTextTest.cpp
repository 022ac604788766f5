#include "platform/win32/ErrorText.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/LocalMemory.h"
#include "platform/win32/Locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string SystemText(DWORD code)
{
    char buffer[512];
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, LANG_USER_DEFAULT,
                            buffer, sizeof buffer, nullptr);
    return std::string(buffer, n);
}

DWORD FormatWithArgs(const char* format, char* buffer, DWORD size, ...)
{
    va_list args;
    va_start(args, size);
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buffer, size, &args);
    va_end(args);
    return n;
}

TEST(ErrorText, JapaneseSystemTexts)
{
    struct {
        DWORD code;
        const char* utf8;
    } known[] = {
        {2, "指定されたファイルが見つかりません。"},
        {5, "アクセスが拒否されました。"},
        {21, "デバイスの準備ができていません。"},
        {112, "ディスクに十分な空き領域がありません。"},
    };
    for (const auto& k : known)
        EXPECT_EQ(SystemText(k.code), Utf8ToAnsi(k.utf8) + "\r\n") << k.code;

    std::string unknown = SystemText(99999);
    EXPECT_EQ(unknown, Utf8ToAnsi("不明なエラー (99999)") + "\r\n");
    for (DWORD code : {0, 2, 3, 5, 6, 8, 13, 15, 19, 21, 23, 25, 27, 29, 30, 31, 32, 38, 50, 80, 87, 112, 122, 123, 145,
                       183, 206}) {
        std::string text = SystemText(code);
        ASSERT_GE(text.size(), 4u) << code;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << code;
        EXPECT_NE(text.find('\x81'), std::string::npos) << code; // ends in "。" (0x81 0x42)
        EXPECT_EQ(text.find('?'), std::string::npos) << code;   // every character converted
        EXPECT_NE(text.substr(0, 6), unknown.substr(0, 6)) << code;
    }
    EXPECT_EQ(GetSystemErrorText(112), SystemText(112));
}

TEST(ErrorText, BuffersLanguagesAndAllocation)
{
    char small[8];
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0x409, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_LANG_NOT_FOUND);
    char big[256];
    EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0x411, big, sizeof big, nullptr), 0u);

    char* allocated = nullptr;
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                            nullptr, 5, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::string(allocated, n), SystemText(5));
    EXPECT_EQ(LocalFree(allocated), nullptr);
}

TEST(ErrorText, InsertsFromStrings)
{
    char buffer[128];
    DWORD n = FormatWithArgs("%1 has %2!d! files%n%3!04x!%%", buffer, sizeof buffer, "E:", 12, 255);
    EXPECT_EQ(std::string(buffer, n), "E: has 12 files\r\n00ff%");

    // Inserts in another order; the arguments are still taken by number.
    n = FormatWithArgs("%2-%1%0 ignored", buffer, sizeof buffer, "a", "b");
    EXPECT_EQ(std::string(buffer, n), "b-a");

    DWORD_PTR array[] = {(DWORD_PTR) "x", 42};
    n = FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1=%2!u!", 0, 0, buffer,
                      sizeof buffer, reinterpret_cast<va_list*>(array));
    EXPECT_EQ(std::string(buffer, n), "x=42");

    n = FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 and %n", 0, 0, buffer,
                      sizeof buffer, nullptr);
    EXPECT_EQ(std::string(buffer, n), "keep %1 and %n");

    // Unsafe conversions are refused, not passed to printf.
    EXPECT_EQ(FormatWithArgs("%1!n!", buffer, sizeof buffer, 1), 0u);
    EXPECT_EQ(FormatWithArgs("%1!*d!", buffer, sizeof buffer, 1, 2), 0u);
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "%1", 0, 0, buffer, sizeof buffer, nullptr), 0u);
}

} // namespace
