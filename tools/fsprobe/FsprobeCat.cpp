// fsprobe cat. Filled in when the entry reader is built.
#include "tools/fsprobe/Fsprobe.h"

#include <cstdio>

int RunCat(CRecoveryEngine&, const char*)
{
    fprintf(stderr, "fsprobe: cat is not built\n");
    return 2;
}
