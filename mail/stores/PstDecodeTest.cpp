/*
 * Checks the store substitution in two ways: the decoder called directly on a full table, a known
 * sample and an in-place buffer, and the same decoder reached through the text conversion once it
 * is registered.
 */
#include "mail/stores/PstDecode.h"

#include "core/CodePageText.h"

#include <gtest/gtest.h>

#include <set>

TEST(PstDecode, SubstitutionTable)
{
    // Holds each byte value at its own index, so decoded[i] is the table entry for i.
    BYTE all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = BYTE(i);
    BYTE decoded[256];
    EXPECT_EQ(PstDecodeBuffer(all, decoded, 256), 256);
    // A permutation, with the published first and last entries.
    EXPECT_EQ(std::set<BYTE>(decoded, decoded + 256).size(), 256u);
    EXPECT_EQ(decoded[0x00], 0x47);
    EXPECT_EQ(decoded[0x01], 0xF1);
    EXPECT_EQ(decoded[0xFF], 0xEC);
    // The encoding of "\0\1\2\3" in such a store.
    const BYTE encoded[] = {0x41, 0x36, 0x13, 0x62};
    // The filler differs from the expected bytes, so even the 0 must have been written by the
    // decoder.
    BYTE plain[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(PstDecodeBuffer(encoded, plain, 4), 4);
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[1], 1);
    EXPECT_EQ(plain[2], 2);
    EXPECT_EQ(plain[3], 3);
    // In place, and nothing written for no bytes.
    BYTE inPlace[2] = {0x41, 0x36};
    PstDecodeBuffer(inPlace, inPlace, 2);
    EXPECT_EQ(inPlace[0], 0);
    EXPECT_EQ(inPlace[1], 1);
    EXPECT_EQ(PstDecodeBuffer(encoded, plain, 0), 0);
}

TEST(PstDecode, IsTheStoreChoiceOfTheTextViews)
{
    CString text;
    const BYTE encoded[] = {0x41, 0x36, 0x13, 0x62};
    // The registration is shared state; without a decoder the conversion has to return null.
    RegisterStoreDecodeFunction(nullptr);
    EXPECT_EQ(ConvertTextByCodePage(TEXT_CHOICE_STORE_PERMUTATION, encoded, 4, text, 932), nullptr);
    RegisterPstTextDecoder();
    const char* shown = ConvertTextByCodePage(TEXT_CHOICE_STORE_PERMUTATION, encoded, 4, text, 932);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(text.GetLength(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[i], char(i));
    // Leaves no decoder registered for the tests that follow.
    RegisterStoreDecodeFunction(nullptr);
}
