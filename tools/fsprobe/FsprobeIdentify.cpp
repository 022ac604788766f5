// fsprobe identify [-f FORMATS.CFL] FILE...: the type of each host file as the
// lost-data scan would tell it from the file's first sector, one line per
// file: FILE, type index, extension, measured size, file size, found name.
#include "tools/common/ProbeDrives.h"
#include "Fsprobe.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeRegistry.h"
#include "platform/win32/CodePage.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The host's root folder as one drive letter for the run, so that every
// file has a Windows path without a drive table per file.
class CRootDrive {
public:
    bool Present()
    {
        m_letter = FreeDriveLetter();
        return m_letter && m_table.Install(std::string("drive ") + m_letter + " type=3 folder=\"/\"\n", true);
    }

    // The Windows path of a host file, empty when it has none.
    std::string WindowsPath(const std::string& file) const
    {
        char resolved[PATH_MAX];
        if (!realpath(file.c_str(), resolved))
            return "";
        std::string path = std::string(1, m_letter) + ":" + resolved;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return Utf8ToAnsi(path);
    }

private:
    char m_letter = 0;
    CProbeDriveTable m_table;
};

// One file: its line on stdout; false when it could not be read.
bool IdentifyFile(CCorvessaDoc& document, CFileTypeRegistry& registry, const CRootDrive& drive,
                  const std::string& file)
{
    struct stat st;
    std::string path = drive.WindowsPath(file);
    if (path.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "fsprobe: %s: %s\n", file.c_str(), path.empty() ? strerror(errno) : "not a file");
        return false;
    }
    CRecoveryEngine& engine = document.m_engine;
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    engine.SetSource(SOURCE_FLAT_FILE, -1, path.c_str());
    volume->ResetSourceState(FALSE);
    if (!volume->OpenSource(path.c_str(), SOURCE_FLAT_FILE)) {
        fprintf(stderr, "fsprobe: %s: cannot open the source\n", file.c_str());
        return false;
    }
    document.m_volume = volume;
    // The first sector as the scan reads it. The volume holds whole sectors
    // only: a file shorter than one is read from the host, zeros behind it.
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    if (st.st_size >= (off_t)sizeof header) {
        if (volume->ReadSectors(header, 0, 1) != 1) {
            fprintf(stderr, "fsprobe: %s: cannot read the first sector\n", file.c_str());
            volume->Close();
            return false;
        }
    } else if (FILE* in = fopen(file.c_str(), "rb")) {
        size_t got = fread(header, 1, sizeof header, in);
        (void)got;
        fclose(in);
    }
    DWORD size = 0;
    char name[FILETYPE_NAME_BYTES] = {};
    int type = registry.DetectFileType(&document, nullptr, 0, 0, header, &size, 1, name);
    volume->Close();
    document.m_volume = nullptr;
    std::string shown = EscapeProbeField(file);
    if (type < 0)
        printf("%s\t-\t-\t0\t%lld\t-\n", shown.c_str(), (long long)st.st_size);
    else
        printf("%s\t%d\t%s\t%lu\t%lld\t%s\n", shown.c_str(), type,
               EscapeProbeField(AnsiToUtf8(registry.GetTypeName(document, type))).c_str(), (unsigned long)size,
               (long long)st.st_size, name[0] ? EscapeProbeField(AnsiToUtf8(name)).c_str() : "-");
    return true;
}

} // namespace

int RunIdentify(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::string formats;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-f" && i + 1 < args.size())
            formats = args[++i];
        else
            files.push_back(args[i]);
    }
    if (files.empty()) {
        fprintf(stderr, "usage: fsprobe identify [-f FORMATS.CFL] FILE...\n");
        return 2;
    }
    CRootDrive drive;
    if (!drive.Present())
        return 1;
    CCorvessaDoc document;
    CCustomFormatList customFormats;
    CFileTypeRegistry registry;
    document.SetCustomFormats(&customFormats);
    document.SetFileTypeRegistry(&registry);
    int status = 0;
    if (!document.OnNewDocument()) {
        fprintf(stderr, "fsprobe: the engine did not start\n");
        status = 1;
    } else {
        // A damaged list: the formats before the damage are used.
        int loaded = formats.empty() ? 1 : LoadProbeFormats(customFormats, drive.WindowsPath(formats), formats);
        if (loaded < 0) {
            status = 1;
        } else {
            if (loaded == 0)
                status = 1;
            for (const std::string& file : files)
                if (!IdentifyFile(document, registry, drive, file))
                    status = 1;
        }
    }
    document.SetFileTypeRegistry(nullptr);
    document.SetCustomFormats(nullptr);
    fflush(stdout);
    return status;
}
