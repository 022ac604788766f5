// Test support of the walk cores: a scripted host that records what a core
// shows, answers the long-path question as told and cancels at a chosen
// pump; images made with real tools. Only the tests include it.
#pragma once

#include "scans/core/FolderTreeWalk.h"
#include "scans/core/MftRecordScan.h"
#include "scans/core/ScanListingSupport.h"

#include "platform/win32/TestDrives.h"
#include "unixfs/UnixVolume.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace scantest {

class CScriptedScanHost : public IFolderWalkHost, public IRecordScanHost {
public:
    void ShowPosition(ULONGLONG position) override { positions.push_back(position); }
    void Pump() override
    {
        ++pumps;
        if (cancelAtPump && pumps >= cancelAtPump)
            cancelled = true;
    }
    bool IsCancelRequested() override { return cancelled; }
    void ShowMessage(UINT stringId) override { messages.push_back(stringId); }
    void ShowCounts(const CFolderWalkCounts& c) override { counts = c; }
    void ShowFolder(const std::string& path) override { folders.push_back(path); }
    bool AskPassOverLongPath(const std::string& path) override
    {
        longPaths.push_back(path);
        return passOverLongPaths;
    }
    void ShowCounts(int folders, int files) override
    {
        shownFolders = folders;
        shownFiles = files;
    }

    std::vector<ULONGLONG> positions;
    std::vector<UINT> messages;
    std::vector<std::string> folders;
    std::vector<std::string> longPaths;
    CFolderWalkCounts counts;
    int shownFolders = 0, shownFiles = 0;
    long pumps = 0, cancelAtPump = 0;
    bool cancelled = false;
    bool passOverLongPaths = true;
};

inline bool HaveTools(const std::string& names)
{
    return RunTool("for t in " + names + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

// The shared fixture copied into dir (the copies are what tests may patch).
inline std::string CopyFixture(const TempDir& dir, const std::string& name)
{
    std::string from = SharedFixturePath(name);
    if (from.empty())
        return std::string();
    std::string to = dir.File(name);
    return RunTool("cp '" + from + "' '" + to + "'") == 0 ? to : std::string();
}

inline std::string Sha1Of(const std::string& path)
{
    std::string out = Capture("sha1sum '" + path + "'");
    return out.substr(0, out.find(' '));
}

// A document with an image presented as drive E and opened, its root listed
// as the flows list it.
class CImageDocument {
public:
    bool Open(const TempDir& dir, const std::string& image, const char* fs)
    {
        RegisterUnixVolumes();
        m_table = std::make_unique<ScopedDriveTable>(dir.File("drives.txt"),
                                                     "drive E type=3 image=" + image + " fs=" + fs);
        if (!doc.OnNewDocument() || !OpenDriveE(doc))
            return false;
        doc.m_rootEntries.RemoveAll();
        doc.ListRootForFlow();
        return true;
    }
    CCorvessaDoc doc;

private:
    std::unique_ptr<ScopedDriveTable> m_table;
};

} // namespace scantest
