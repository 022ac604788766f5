// Any bytes as a .CFL file: loading appends what it can read, every name
// terminated, and the recogniser matches each loaded format against a header
// without reading past its pattern; a list that loaded saves and loads back
// the same.
#include "filetypes/CustomFileType.h"
#include "filetypes/CustomFormatList.h"
#include "platform/win32/DriveTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

char g_folder[32];

void RemoveFolder()
{
    for (const char* name : {"/input.cfl", "/again.cfl", "/again.cfl.new", "/drives.txt"})
        unlink((std::string(g_folder) + name).c_str());
    rmdir(g_folder);
}

// A private folder presented as drive Q: for the whole run, removed at exit.
const char* Folder()
{
    if (!g_folder[0]) {
        strcpy(g_folder, "/tmp/cflload-XXXXXX");
        Check(mkdtemp(g_folder) != nullptr);
        std::string table = std::string(g_folder) + "/drives.txt";
        FILE* f = fopen(table.c_str(), "w");
        Check(f != nullptr);
        fprintf(f, "drive Q type=3 folder=\"%s\"\n", g_folder);
        fclose(f);
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
        atexit(RemoveFolder);
    }
    return g_folder;
}

void CheckFormats(const CCustomFormatList& list)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CCustomFileFormat* f = list.GetAt(i);
        Check(memchr(f->m_name, 0, sizeof f->m_name) != nullptr);
        CCustomFileType type(f);
        BYTE header[FILETYPE_HEADER_BYTES] = {};
        DWORD size = 0;
        type.Match(nullptr, nullptr, 0, 0, header, &size, 0, nullptr);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen((std::string(Folder()) + "/input.cfl").c_str(), "wb");
    Check(f != nullptr);
    Check(size == 0 || fwrite(data, 1, size, f) == size);
    fclose(f);
    CCustomFormatList list;
    int loaded = LoadCflFile(list, "Q:\\input.cfl");
    CheckFormats(list);
    if (loaded) {
        Check(SaveCflFile(list, "Q:\\again.cfl") == 1);
        CCustomFormatList again;
        Check(LoadCflFile(again, "Q:\\again.cfl") == 1 && again.GetCount() == list.GetCount());
    }
    return 0;
}
