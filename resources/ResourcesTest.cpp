#include "platform/win32/Resources.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

TEST(Resources, Placeholder)
{
    RegisterProgramResources();
}
