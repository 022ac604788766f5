/*
 * Looks through a range of a volume for mail stores recognised by their content. Run hands
 * RunRangeWalk two walkers, one by cluster and one by sector, and both pass a position and its
 * data to Recognise. That asks the document to file the store, then counts and lists it unless its
 * name marks it as AL-Mail. AddFoundFolderTree takes no part in the walk: a caller gives it a
 * record whose folder tree should join the lost items.
 */
#include "scans/core/MailStoreClusterScan.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "scans/core/ClusterRangeWalk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

CMailStoreClusterScan::CMailStoreClusterScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first,
                                             ULONGLONG last)
    : m_doc(doc), m_host(host), m_volume(doc.m_engine.GetVolume()), m_first(first), m_last(last)
{
}

int CMailStoreClusterScan::Run()
{
    m_finds = m_trees = 0;
    return RunRangeWalk(
        m_doc, m_volume, m_first, m_last, [this] { return RunClusters(); }, [this] { return RunSectors(); });
}

int CMailStoreClusterScan::AddFoundFolderTree(const CFileRecord& record)
{
    CFileRecord outermost;
    // The engine takes a DWORD, so a larger location is turned away before the cast could cut it:
    // 0x100000005 would become 5.
    if (record.m_location > 0xFFFFFFFFull ||
        !m_doc.m_engine.GetOutermostFolder((DWORD)record.m_location, outermost))
        return 1;
    for (int i = 0; i < m_doc.m_lostItems.GetCount(); ++i)
        if (m_doc.m_lostItems.GetAt(i)->m_location == outermost.m_location)
            return 1;
    ++m_trees;
    m_doc.m_lostItems.Add(outermost);
    m_doc.m_scanClusters.Sort();
    return 1;
}

int CMailStoreClusterScan::Recognise(ULONGLONG position, const BYTE* data)
{
    char name[kNameSize] = {0};
    if (m_doc.AddFoundMailStore((DWORD)position, (DWORD)(position >> 32), data, name, sizeof name) != 1)
        return 0;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)tolower(c); });
    if (lower.find(".alm") != std::string::npos)
        return 2;
    ++m_finds;
    m_host.AddListLine(name);
    return 1;
}

int CMailStoreClusterScan::RunClusters()
{
    return WalkRangeClusters(m_doc, m_host, *m_volume, m_first, m_last, [this](ULONGLONG current, const BYTE* data) {
        Recognise(current, data);
        m_host.ShowCounters(m_finds, 0);
        return true;
    });
}

int CMailStoreClusterScan::RunSectors()
{
    const size_t sectorSize = m_volume->m_sectorSize;
    return WalkRangeSectors(
        m_doc, m_host, *m_volume, m_first, m_last, [this, sectorSize](ULONGLONG s, ULONGLONG cluster, CSectorWindow& window) {
            const BYTE* data = window.At(window.m_index);
            // The record test looks at the sector before a find clears the window.
            const bool fileRecord = !m_doc.m_skipLostFolders && IsFileRecordOfFile(data, sectorSize);
            // Clearing the window keeps its later sectors from giving a second counted find; an
            // AL-Mail result of 2 leaves it untouched.
            if (Recognise(s, data) == 1)
                window.ZeroRead();
            m_host.ShowCounters(m_finds, 0);
            // The user is asked only when a file record's examination returns zero.
            return !fileRecord || m_doc.ExamineCluster((DWORD)s, (DWORD)(s >> 32)) || m_host.AskGoOn(cluster);
        });
}
