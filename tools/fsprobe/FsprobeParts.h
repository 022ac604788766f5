// fsprobe parts SOURCE and the SOURCE@N partition choice.
#pragma once

#include <string>

// Lists the partitions of a physical drive or a disk image file; the exit code.
int RunParts(const std::string& source);

// SOURCE@N (N from 1): the N-th partition of RunParts' list, or on a disk
// whose labels hold UNIX slices the N-th entry of the label search (the
// list of fsprobe labels); SOURCE@sSTART:
// the partition at sector START. On a physical drive, an N past the list
// (or a drive the walk cannot read) stays the start sector N, as before. Rewrites source to the physical drive's
// "\\.\PHYSICALDRIVEn@START" form (an image file is presented as a physical
// drive first); other sources stay as they are. False (after a message) when
// the disk or the partition is not found.
bool ResolvePartitionSource(std::string& source);
