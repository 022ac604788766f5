// fsprobe's remote sources: "remote:HOST:PORT:PATH" opens PATH on the
// remote disk agent at HOST:PORT (TCP) as a remote source. PATH is a drive
// root ("E:\") or a physical drive ("\\.\PHYSICALDRIVE0"), which takes
// "@N" (the N-th partition the partition walk finds on it, from 1) or
// "@sSTART" (the partition at sector START).
#include "tools/fsprobe/FsprobeRemote.h"

#include "core/VolumeCollector.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Prompt.h"
#include "resources/ProgramResources.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char REMOTE_PREFIX[] = "remote:";
const char PHYSICAL_PREFIX[] = "\\\\.\\PHYSICALDRIVE";

// The link's messages (a lost link, a disk geometry refused) go to stderr,
// naming the source; every message answers as without a prompt.
class CRemotePrompt : public IUserPrompt {
public:
    int ShowMessageBox(UINT stringId, const std::string& text, const std::string&, UINT) override
    {
        if (stringId == IDS_REMOTE_LINK_LOST || stringId == IDS_REMOTE_BAD_GEOMETRY) {
            std::string line = AnsiToUtf8(text);
            for (char& c : line)
                if (c == '\n' || c == '\r')
                    c = ' ';
            fprintf(stderr, "fsprobe: %s: %s\n", m_source.c_str(), line.c_str());
            m_failed = true;
        }
        return IDCANCEL;
    }

    std::string m_source;
    bool m_failed = false;
};

CRemotePrompt g_remotePrompt;

bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!isdigit((unsigned char)c))
            return false;
    return true;
}

// The opened remote disk, read raw, as the partition walk's sector reader.
class CRemoteDiskReader : public CDiskSectorReader {
public:
    explicit CRemoteDiskReader(CDiskVolume& volume) : m_volume(volume) {}
    DWORD Read(void* buffer, ULONGLONG sector, DWORD count) override
    {
        int done = m_volume.ReadSectors((BYTE*)buffer, sector, (int)count);
        return done > 0 ? (DWORD)done : 0;
    }
    WORD GetSectorSize() const override { return m_volume.m_sectorSize; }
    ULONGLONG GetTotalSectors() const override { return m_volume.GetDiskSectorCount(); }

private:
    CDiskVolume& m_volume;
};

// The start sector of the wanted-th partition of the remote disk.
bool FindRemotePartition(CRecoveryEngine& engine, const std::string& disk, unsigned long long wanted,
                         ULONGLONG& start)
{
    CDiskVolume* volume = engine.GetVolume();
    volume->ResetSourceState(FALSE);
    volume->m_wholeDrive = 0;
    if (!volume->OpenSource(disk.c_str(), SOURCE_REMOTE))
        return false;
    CRemoteDiskReader reader(*volume);
    VolumeCollector collector;
    bool walked = collector.WalkDisk(atoi(disk.c_str() + sizeof PHYSICAL_PREFIX - 1), &reader);
    volume->Close();
    if (!walked)
        return false;
    unsigned long long number = 0;
    for (int i = 0; i < collector.GetEntryCount(); ++i) {
        const CVolumeEntry& e = collector.GetEntry(i);
        if (e.m_found && ++number == wanted) {
            start = e.m_startSector;
            return true;
        }
    }
    return false;
}

} // namespace

bool IsRemoteSource(const std::string& source)
{
    return source.compare(0, sizeof REMOTE_PREFIX - 1, REMOTE_PREFIX) == 0;
}

bool ConnectRemoteSource(CRecoveryEngine& engine, const std::string& source, std::string& path,
                         ULONGLONG& partitionStart)
{
    std::string rest = source.substr(sizeof REMOTE_PREFIX - 1);
    size_t colon = rest.find(':');
    size_t colon2 = colon == std::string::npos ? colon : rest.find(':', colon + 1);
    if (colon2 == std::string::npos || !AllDigits(rest.substr(colon + 1, colon2 - colon - 1))) {
        fprintf(stderr, "fsprobe: %s: not remote:HOST:PORT:PATH\n", source.c_str());
        return false;
    }
    std::string host = rest.substr(0, colon);
    int port = atoi(rest.substr(colon + 1, colon2 - colon - 1).c_str());
    path = rest.substr(colon2 + 1);
    partitionStart = 0;
    std::string tail;
    bool physical = path.compare(0, sizeof PHYSICAL_PREFIX - 1, PHYSICAL_PREFIX) == 0;
    size_t at = path.rfind('@');
    if (physical && at != std::string::npos) {
        tail = path.substr(at + 1);
        path = path.substr(0, at);
        if (!AllDigits(tail) && !(tail.size() > 1 && tail[0] == 's' && AllDigits(tail.substr(1)))) {
            fprintf(stderr, "fsprobe: %s: not a partition choice\n", source.c_str());
            return false;
        }
    }
    if (path.empty() || port <= 0 || port > 65535) {
        fprintf(stderr, "fsprobe: %s: not remote:HOST:PORT:PATH\n", source.c_str());
        return false;
    }
    // The messages are printed with their texts.
    RegisterProgramResources();
    g_remotePrompt.m_source = source;
    SetUserPrompt(&g_remotePrompt);
    if (!engine.ConnectRemote(host.c_str(), port)) {
        fprintf(stderr, "fsprobe: %s: cannot connect to the agent\n", source.c_str());
        return false;
    }
    if (tail.empty())
        return true;
    if (tail[0] == 's') {
        partitionStart = strtoull(tail.c_str() + 1, nullptr, 10);
        return true;
    }
    if (!FindRemotePartition(engine, path, strtoull(tail.c_str(), nullptr, 10), partitionStart)) {
        fprintf(stderr, "fsprobe: %s: no partition %s\n", source.c_str(), tail.c_str());
        return false;
    }
    return true;
}

bool RemoteLinkFailed()
{
    return g_remotePrompt.m_failed;
}
