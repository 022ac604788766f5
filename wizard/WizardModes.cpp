/*
 * Places a wizard mode in its family by testing it against fixed command ids.
 */
#include "wizard/WizardModes.h"

BOOL IsMailClientMode(DWORD mode)
{
    return mode == 1019 || mode == 1020 || mode == 1021 || mode == 1022 || mode == 1064;
}

BOOL IsOfficeKindMode(DWORD mode)
{
    return mode == 1023 || mode == 1024 || mode == 1025;
}
