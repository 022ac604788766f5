// The compound-file library over any bytes: the input is written to a
// temporary file, mounted, walked, and every stream is opened and read to
// its end. Nothing may crash, hang or leave a temporary file open.
#include "office/Ole2Fs.h"
#include "platform/win32/DriveTable.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int ReadAll(Ole2FsDir* dir, void* user)
{
    if (!Ole2FsEntryIsFile(dir))
        return 0;
    Ole2Fs* fs = static_cast<Ole2Fs*>(user);
    int error = 0;
    Ole2FsFile* f = Ole2FsOpenEntryFile(fs, &fs->entries[dir->current], &error);
    if (!f)
        return 0;
    char piece[4096];
    DWORD total = 0;
    while (size_t n = Ole2FsRead(f, piece, sizeof piece, &error))
        total += (DWORD)n;
    if (total > Ole2FsSize(f))
        abort();
    Ole2FsSeek(f, Ole2FsSize(f), 3, &error);
    Ole2FsCloseFile(f, nullptr);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    char host[] = "/tmp/ole2fs-fuzz-XXXXXX";
    int fd = mkstemp(host);
    if (fd < 0)
        return 0;
    bool written = write(fd, data, size) == (ssize_t)size;
    close(fd);
    std::string windows;
    if (written && HostPathToWindowsPath(host, windows)) {
        int error = 0;
        if (Ole2Fs* fs = Ole2FsMount(windows.c_str(), &error)) {
            Ole2FsWalk(fs, fs, nullptr, ReadAll, nullptr, nullptr, nullptr, &error);
            Ole2FsOpenFile(fs, "/Workbook/x", &error);
            Ole2FsUnmount(fs, nullptr);
        }
    }
    unlink(host);
    return 0;
}
