// Test support of the cluster scans: a scripted host that records what a
// scan shows and answers its questions as told. Only the tests include it.
#pragma once

#include "scans/core/ClusterScan.h"
#include "scans/core/FolderTreeWalk.h"
#include "scans/core/ScanCoreTestSupport.h"

#include <string>
#include <vector>

namespace scantest {

class CScriptedClusterHost : public IClusterScanHost, public IFolderWalkHost {
public:
    void ShowPosition(ULONGLONG) override {}
    void Pump() override
    {
        ++pumps;
        if (cancelAtPump && pumps >= cancelAtPump)
            cancelled = true;
    }
    bool IsCancelRequested() override { return cancelled; }
    void ShowMessage(UINT stringId) override { messages.push_back(stringId); }
    void ShowStep(const CClusterScanStep& step) override { steps.push_back(step); }
    void ShowCounters(ULONGLONG first, ULONGLONG second) override
    {
        counters.first = first;
        counters.second = second;
        ++counterCalls;
    }
    void AddListLine(const std::string& line) override { lines.push_back(line); }
    bool AskGoOn(ULONGLONG cluster) override
    {
        questions.push_back(cluster);
        return goOn;
    }
    void ShowReadFailure(ULONGLONG cluster) override { readFailures.push_back(cluster); }
    void ShowCounts(const CFolderWalkCounts&) override {}
    void ShowFolder(const std::string&) override {}
    bool AskPassOverLongPath(const std::string&) override { return true; }

    std::vector<CClusterScanStep> steps;
    std::vector<std::string> lines;
    std::vector<ULONGLONG> questions;
    std::vector<ULONGLONG> readFailures;
    std::vector<UINT> messages;
    std::pair<ULONGLONG, ULONGLONG> counters{0, 0};
    long counterCalls = 0;
    long pumps = 0, cancelAtPump = 0;
    bool cancelled = false;
    bool goOn = true;
};

// The folder scan the flows run before a cluster scan (the known lists).
inline int RunFolderScan(CCorvessaDoc& doc)
{
    CScriptedClusterHost host;
    CFolderTreeWalk walk(doc, host, FolderWalkKind::Scan);
    return walk.Run("E:\\");
}

} // namespace scantest
