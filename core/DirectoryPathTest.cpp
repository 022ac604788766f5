/*
 * Checks that CreateDirectoryPath refuses a leading backslash, an empty path and null.
 */
#include "core/FileNames.h"


#include <gtest/gtest.h>

TEST(DirectoryPath, PathStartingWithBackslashFailsAtItsEmptyFirstLevel)
{
    EXPECT_FALSE(CreateDirectoryPath("\\dir\\sub"));
    EXPECT_FALSE(CreateDirectoryPath(""));
    EXPECT_FALSE(CreateDirectoryPath(nullptr));
}

