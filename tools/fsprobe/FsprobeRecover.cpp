// fsprobe recover SOURCE DEST ID...: the recovery loop of the recover dialog
// on the records the ids name, into DEST (a host folder, presented as a
// drive of its own, or a "X:\..." path of the drive table), with scripted
// answers: existing files are not overwritten, unreadable parts are skipped
// (zero-filled), no other destination is chosen. One line per record:
//   id<TAB>ok<TAB>host path written[<TAB>zero-filled N bytes]
//   id<TAB>failed<TAB>reason
// Records inside recovered folders print "+" as their id.
// FSPROBE_DEST_FS names the file system the destination drive reports
// (for example FAT32); without it the destination's kind is unknown.
#include "tools/common/ProbeDrives.h"
#include "tools/fsprobe/Fsprobe.h"
#include "tools/fsprobe/FsprobePrompt.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "resources/ProgramResources.h"
#include "wizard/RecoveryLoop.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class CProbeHost : public CScriptedRecoveryHost {
public:
    explicit CProbeHost(const std::vector<std::string>& ids) : m_ids(ids) {}

    void OnRecordDone(const CFileRecord&, int depth, int index, RecoveryOutcome outcome, const char* text) override
    {
        std::string id = depth == 0 && index >= 0 && index < (int)m_map.size() ? m_ids[m_map[index]] : "+";
        bool ok = outcome == RecoveryOutcome::Written || outcome == RecoveryOutcome::ZeroFilled;
        if (!ok)
            m_allOk = false;
        std::string shown = text;
        std::string extra;
        if (ok) {
            size_t paren = shown.find(" (zero-filled ");
            if (paren != std::string::npos) {
                extra = shown.substr(paren + 2, shown.size() - paren - 3);
                shown.resize(paren);
            }
            MappedPath mapped;
            if (MapWindowsPath(shown.c_str(), mapped))
                shown = mapped.hostPath;
            else
                shown = AnsiToUtf8(shown);
        } else {
            shown = AnsiToUtf8(shown);
        }
        printf("%s\t%s\t%s%s%s\n", id.c_str(), ok ? "ok" : "failed", OneLine(shown).c_str(), extra.empty() ? "" : "\t",
               extra.c_str());
    }

    std::vector<std::string> m_ids;
    std::vector<int> m_map; // list index -> id index
    bool m_allOk = true;
};

// One more drive for folder in the drive table; its letter, 0 on failure.
char PresentFolder(const std::string& folder, CProbeDriveTable& table)
{
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved)) {
        fprintf(stderr, "fsprobe: %s: %s\n", folder.c_str(), strerror(errno));
        return 0;
    }
    const char letter = FreeDriveLetter('Y');
    if (!letter)
        return 0;
    std::string line = std::string("drive ") + letter + " type=3 folder=\"" + resolved + "\"";
    if (const char* fs = getenv("FSPROBE_DEST_FS"))
        line += std::string(" fs=") + fs;
    return table.Install(line + "\n") ? letter : 0;
}

} // namespace

int RunRecover(CCorvessaDoc& document, const std::string& dest, const std::vector<std::string>& ids)
{
    CRecoveryEngine& engine = document.m_engine;
    CFileRecordList list;
    std::vector<std::string> labels;
    bool allFound = true;
    for (size_t i = 0; i < ids.size(); ++i) {
        CFileRecord record;
        if (!FindListedRecordById(engine, ids[i].c_str(), record)) {
            printf("%s\tfailed\tno such record\n", ids[i].c_str());
            allFound = false;
            continue;
        }
        list.Add(record);
        labels.push_back(ids[i]);
    }
    int result = RecoverRecordList(document, dest, list, labels);
    return result == 0 && allFound ? 0 : 1;
}

int RecoverRecordList(CCorvessaDoc& document, const std::string& dest, CFileRecordList& list,
                      const std::vector<std::string>& labels)
{
    RegisterProgramResources();
    CRecoveryEngine& engine = document.m_engine;
    document.m_volume = engine.GetVolume();
    std::string destination;
    CProbeDriveTable table;
    if (dest.size() >= 3 && dest[1] == ':' && dest[2] == '\\') {
        destination = dest;
    } else {
        char letter = PresentFolder(dest, table);
        if (!letter) {
            fprintf(stderr, "fsprobe: %s: cannot present the destination\n", dest.c_str());
            return 1;
        }
        destination = std::string(1, letter) + ":\\";
    }
    CProbeHost host(labels);
    for (size_t i = 0; i < labels.size(); ++i)
        host.m_map.push_back((int)i);
    int result = 1;
    {
        // Yes to going on past an over-long folder path.
        CProbePrompt prompt(51249);
        CRecoveryLoop loop(document, host);
        if (!loop.Begin()) {
            fprintf(stderr, "fsprobe: the recovery cannot start\n");
            result = 0;
        } else {
            result = loop.Run(list, destination.c_str());
        }
    }
    fflush(stdout);
    return result && host.m_allOk ? 0 : 1;
}
