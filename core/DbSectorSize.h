// The database page geometry learns the device's sector size after every
// successful open. The database recovery registers the receiver; until then
// the call does nothing.
#pragma once

#include "platform/win32/Win32Types.h"

typedef void (*DbSectorSizeReceiver)(WORD sectorSize);

void RegisterDbSectorSizeReceiver(DbSectorSizeReceiver receiver);
// Nothing for 0; otherwise hands the size to the registered receiver.
void SetDbSectorSize(WORD sectorSize);
