// fsprobe findparts SOURCE: the lost-partition search of the partition scan
// page over a physical drive or a disk image.
#pragma once

#include <string>
#include <vector>

// One line per volume found: start<TAB>sectors<TAB>fs code<TAB>name; the exit code.
int RunFindParts(const std::string& source);

// fsprobe labels DISK [-w]: the disk-label search's list, one line per entry:
// start<TAB>sectors<TAB>fs code<TAB>type<TAB>label<TAB>fs name<TAB>logical volume.
int RunLabels(const std::vector<std::string>& args);
