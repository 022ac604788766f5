#include "platform/afx/MemFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(CMemFileTest, GrowsReadsSeeksAndHandsItsBytesOver)
{
    CMemFile file(4);
    file.Write("hello", 5);
    file.Write(" world", 6);
    EXPECT_EQ(file.GetLength(), 11u);
    file.SeekToBegin();
    char buf[32] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 11u);
    EXPECT_STREQ(buf, "hello world");
    EXPECT_EQ(file.Read(buf, 4), 0u) << "reads stop at the end";

    // A write after a seek past the end fills the gap with zeros.
    file.Seek(14, CFile::begin);
    file.Write("!", 1);
    ASSERT_EQ(file.GetLength(), 15u);
    file.Seek(-4, CFile::end);
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), std::string("\0\0\0!", 4));

    file.SetLength(5);
    EXPECT_EQ(file.GetPosition(), 5u);
    EXPECT_THROW(
        try { file.Seek(-6, CFile::current); } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::badSeek);
            e->Delete();
            throw 1;
        },
        int);

    BYTE* bytes = file.Detach();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
    EXPECT_EQ(file.GetLength(), 0u);
    std::free(bytes);
}

TEST(CMemFileTest, CallersBytesAreReadInPlaceAndCopiedBeforeTheyGrow)
{
    BYTE own[4] = {'a', 'b', 'c', 'd'};
    {
        CMemFile fixed(own, 4);
        fixed.Seek(0, CFile::end);
        EXPECT_THROW(
            try { fixed.Write("e", 1); } catch (CMemoryException* e) {
                e->Delete();
                throw 1;
            },
            int)
            << "a file over the caller's bytes without growth cannot grow";
        fixed.SeekToBegin();
        fixed.Write("A", 1);
    }
    EXPECT_EQ(own[0], 'A');
    {
        CMemFile growing(own, 4, 16);
        growing.Seek(0, CFile::end);
        growing.Write("ef", 2);
        EXPECT_EQ(growing.GetLength(), 6u);
        growing.SeekToBegin();
        char buf[8] = {};
        growing.Read(buf, 6);
        EXPECT_STREQ(buf, "Abcdef");
    }
    EXPECT_EQ(std::memcmp(own, "Abcd", 4), 0) << "the caller's bytes are never freed or moved";
}
