/*
 * Checks the process token and heap calls from the caller's side. One test goes from the process
 * handle to a token, then to its user SID and the SID's parts, and afterwards tries handles that
 * must be refused. The other takes a zeroed block from the heap and frees it.
 */
#include "platform/win32/Security.h"

#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

TEST(Security, TokenUserIsTheUnixUserSid)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    // With no buffer the call fails but reports the size to allocate for the second call.
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, sizeof(TOKEN_USER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed));
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    ASSERT_TRUE(IsValidSid(sid));
    // The fixed part is 1 + 1 + 6 = 8 bytes and two sub-authorities add 2 * 4, giving 16.
    EXPECT_EQ(GetLengthSid(sid), 16u);
    EXPECT_EQ(GetSidIdentifierAuthority(sid)->Value[5], 22);
    ASSERT_EQ(*GetSidSubAuthorityCount(sid), 2);
    EXPECT_EQ(*GetSidSubAuthority(sid, 0), 1u);
    EXPECT_EQ(*GetSidSubAuthority(sid, 1), static_cast<DWORD>(getuid()));

    // Eight bytes hold only the fixed part of the 16-byte SID, so the copy must fail.
    BYTE small[8];
    EXPECT_FALSE(CopySid(sizeof small, small, sid));
    EXPECT_TRUE(CloseHandle(token));

    HANDLE other = nullptr;
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(static_cast<intptr_t>(1234)), TOKEN_QUERY, &other));
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(GetTokenInformation(nullptr, TokenUser, buffer.data(), needed, &needed));
}

TEST(Security, ProcessHeap)
{
    HANDLE heap = GetProcessHeap();
    auto* bytes = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 32));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0);
    EXPECT_TRUE(HeapFree(heap, 0, bytes));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
}

} // namespace
