// docprobe zip FILE: the entries of a zip-based package as the package
// reader lists them, one a line:
//   name<TAB>method<TAB>compressed<TAB>uncompressed<TAB>local|central<TAB>consistent
#include "office/OoxmlPackage.h"
#include "platform/win32/DriveTable.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int ZipCommand(int argc, char** argv)
{
    if (argc != 3)
        return -1;
    char resolved[PATH_MAX];
    std::string windows;
    if (!realpath(argv[2], resolved) || !HostPathToWindowsPath(resolved, windows)) {
        fprintf(stderr, "docprobe: %s: no such file\n", argv[2]);
        return 1;
    }
    COoxmlPackage package;
    if (!package.OpenFile(windows.c_str())) {
        fprintf(stderr, "docprobe: %s: not a zip-based package\n", argv[2]);
        return 1;
    }
    for (int i = 0; i < package.GetEntryCount(); ++i) {
        const CPackageEntry* e = package.GetEntry(i);
        printf("%s\t%u\t%u\t%u\t%s\t%d\n", e->m_name.c_str(), e->m_method, e->m_compressedSize, e->m_uncompressedSize,
               e->m_foundLocally ? "local" : "central", e->m_consistent ? 1 : 0);
    }
    return 0;
}
