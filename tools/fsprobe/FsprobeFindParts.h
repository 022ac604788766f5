// fsprobe findparts SOURCE: the lost-partition search of the partition scan
// page over a physical drive or a disk image.
#pragma once

#include <string>
#include <vector>

class CDiskVolume;
class CRecoveryEngine;

// The engine's volume opened on the whole drive or disk image that SOURCE
// (or its partition form) names; null, with a message, when it cannot be.
CDiskVolume* OpenWholeDrive(CRecoveryEngine& engine, const std::string& source);

// One line per volume found: start<TAB>sectors<TAB>fs code<TAB>name; the exit code.
int RunFindParts(const std::string& source);

// fsprobe labels DISK [-w]: the disk-label search's list, one line per entry:
// start<TAB>sectors<TAB>fs code<TAB>type<TAB>label<TAB>fs name<TAB>logical volume.
int RunLabels(const std::vector<std::string>& args);
