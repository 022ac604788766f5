#include "tools/rc/Compiler.h"

#include <gtest/gtest.h>

TEST(RcCompiler, Placeholder)
{
    rc::Compiler c;
    EXPECT_TRUE(c.CompileText("STRINGTABLE BEGIN 1, \"a\" END\n", "t.rc"));
}
