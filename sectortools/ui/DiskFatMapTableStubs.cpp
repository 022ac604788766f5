// Stand-ins for the volume map's ".fat" table files and FAT write-back until
// they are built (they then replace this file).
#include "sectortools/ui/DiskFatMapCtrl.h"

void CDiskFatMapCtrl::LoadTable() {}

void CDiskFatMapCtrl::SaveTable() {}

void CDiskFatMapCtrl::WriteBackFat() {}
