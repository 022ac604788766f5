// fsprobe lostpart DISK [FIRST LAST]: the lost-partition search over a
// physical drive or disk image, every candidate refused.
#pragma once

#include <string>
#include <vector>

// One line per candidate: kind<TAB>start<TAB>sectors per cluster<TAB>record
// size<TAB>sector found at (kind: "boot:" and the file-system name, "fat" or
// "ntfs"); then "end<TAB>result<TAB>refused". The exit code.
int RunLostPart(const std::vector<std::string>& args);
