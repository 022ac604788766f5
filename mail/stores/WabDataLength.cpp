#include "mail/stores/WabDataLength.h"

DWORD GetWabDataLength(CEntryReader*, int* complete)
{
    if (complete)
        *complete = 0;
    return 0;
}
