// The System V and HTFS mount, inodes and folders over the fuzz input.
#include "fuzz/UnixVolumeWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return WalkUnixVolume(data, size, UNIX_FS_SYSV);
}
