// Any bytes as a .CFL file: loading appends what it can read and keeps every
// format within the record's bounds (a terminated name, lengths of 0..512,
// known connectives and encodings); a list that loaded saves and loads back
// the same.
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

void RemoveFolder();

// A private folder presented as drive Q: for the whole run.
const std::string& Folder()
{
    static std::string folder = [] {
        char path[] = "/tmp/cflload-XXXXXX";
        Check(mkdtemp(path) != nullptr);
        std::string table = std::string(path) + "/drives.txt";
        FILE* f = fopen(table.c_str(), "w");
        Check(f != nullptr);
        fprintf(f, "drive Q type=3 folder=\"%s\"\n", path);
        fclose(f);
        setenv("CORVESSA_DRIVES", table.c_str(), 1);
        ReloadDriveTablesForTest();
        atexit(RemoveFolder);
        return std::string(path);
    }();
    return folder;
}

void RemoveFolder()
{
    const std::string& folder = Folder();
    for (const char* name : {"/input.cfl", "/again.cfl", "/again.cfl.new", "/drives.txt"})
        unlink((folder + name).c_str());
    rmdir(folder.c_str());
}

void CheckFormats(const CCustomFormatList& list)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CCustomFileFormat* f = list.GetAt(i);
        Check(memchr(f->m_name, 0, sizeof f->m_name) != nullptr);
        for (int k = 0; k < f->GetSignatureCount(); ++k) {
            const CCustomSignature* s = f->GetSignaturePtr(k);
            Check(s->m_length >= 0 && s->m_length <= CUSTOM_PATTERN_BYTES);
            Check(s->m_connective == CUSTOM_FIRST || s->m_connective == CUSTOM_AND || s->m_connective == CUSTOM_OR);
            Check(s->m_encoding >= 1 && s->m_encoding <= 3);
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    FILE* f = fopen((folder + "/input.cfl").c_str(), "wb");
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
