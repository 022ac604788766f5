#include "wizard/saving/LastDestination.h"

CString& LastDestinationFolder()
{
    static CString* folder = new CString();
    return *folder;
}
