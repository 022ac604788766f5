// arcprobe repair ARCHIVE list|extract DEST|rebuild OUT: the damaged-ZIP
// repair's scan, extraction and rebuilt archive.
#include "tools/arcprobe/Arcprobe.h"

#include "archives/ZipRepair.h"
#include "engine/StreamIO.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Prompt.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Message boxes become lines: "message ID: text".
class CRepairPrompt : public IUserPrompt {
public:
    CRepairPrompt() { SetUserPrompt(this); }
    ~CRepairPrompt() override { SetUserPrompt(nullptr); }
    int ShowMessageBox(UINT stringId, const std::string& text, const std::string&, UINT) override
    {
        printf("message %u: %s\n", stringId, AnsiToUtf8(text).c_str());
        return IDOK;
    }
};
}

int RunRepair(CStreamIO* stream, CRecoveredFile* file, int argc, char** argv)
{
    if (argc < 4)
        return 2;
    std::string action = argv[3];
    CZipRepair repair;
    if (file)
        repair.ScanEntries(file);
    else
        repair.ScanEntries(stream);
    if (!repair.GetEntryCount()) {
        fprintf(stderr, "arcprobe: no ZIP local header found; the repair reads ZIP archives only\n");
        return 1;
    }
    if (action == "list") {
        for (CZipFoundEntry* f = repair.GetFirstEntry(); f; f = repair.GetNextEntry())
            printf("%s\t%llu\t%llu\t%llu\t%u\t%s\n", AnsiToUtf8((const char*)f->m_name).c_str(),
                   (unsigned long long)f->m_offset, (unsigned long long)f->m_length,
                   (unsigned long long)f->m_entry.m_size, (unsigned)f->m_entry.m_method,
                   f->m_state ? "damaged" : "intact");
        return 0;
    }
    if (action == "extract" && argc == 5) {
        std::string dest = ArcprobeDrivePath(argv[4]);
        CRepairPrompt prompt;
        if (dest.empty() || !repair.ExtractAll(dest.c_str())) {
            fprintf(stderr, "arcprobe: %s: cannot extract there\n", argv[4]);
            return 1;
        }
        int failures = 0;
        for (const CString& line : repair.GetExtractLog()) {
            printf("%s\n", AnsiToUtf8((const char*)line).c_str());
            if (strncmp(line, "failed\t", 7) == 0 || strncmp(line, "damaged\t", 8) == 0)
                ++failures;
        }
        return failures ? 1 : 0;
    }
    if (action == "rebuild" && argc == 5) {
        // The output file need not exist yet: its folder is resolved.
        std::string out = argv[4];
        size_t slash = out.rfind('/');
        std::string folder = slash == std::string::npos ? "." : out.substr(0, slash ? slash : 1);
        std::string dest = ArcprobeDrivePath(folder);
        if (dest.empty())
            return 1;
        if (dest.back() != '\\')
            dest += '\\';
        dest += Utf8ToAnsi(slash == std::string::npos ? out : out.substr(slash + 1));
        if (!repair.WriteRepairedArchive(dest.c_str())) {
            fprintf(stderr, "arcprobe: %s: nothing to write or cannot write\n", argv[4]);
            return 1;
        }
        return 0;
    }
    return 2;
}
