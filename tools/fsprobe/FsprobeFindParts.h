// fsprobe findparts SOURCE: the lost-partition search of the partition scan
// page over a physical drive or a disk image.
#pragma once

#include <string>

// One line per volume found: start<TAB>sectors<TAB>fs code<TAB>name; the exit code.
int RunFindParts(const std::string& source);
