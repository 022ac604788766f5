/*
 * Hands the positions of a range that the shared walks do not pass over to the document's
 * ExamineCluster and counts them. Run resets the count and lets RunRangeWalk choose between
 * RunClusters and RunSectors by file system; their callbacks end the walk by returning false.
 */
#include "scans/core/ClusterFileScan.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "scans/core/ClusterRangeWalk.h"

// The engine may have no volume; RunRangeWalk tests for that before either callback uses m_volume.
CClusterFileScan::CClusterFileScan(CCorvessaDoc& doc, IClusterScanHost& host, ULONGLONG first, ULONGLONG last)
    : m_doc(doc), m_host(host), m_volume(doc.m_engine.GetVolume()), m_first(first), m_last(last)
{
}

int CClusterFileScan::Run()
{
    m_examined = 0;
    return RunRangeWalk(
        m_doc, m_volume, m_first, m_last, [this] { return RunClusters(); }, [this] { return RunSectors(); });
}

int CClusterFileScan::RunClusters()
{
    return WalkRangeClusters(m_doc, m_host, *m_volume, m_first, m_last, [this](ULONGLONG current, const BYTE*) {
        ++m_examined;
        // The position goes in as low and high halves, 0x100000005 as 5 and 1. A failed
        // examination ends the walk only if the host declines to go on.
        if (!m_doc.ExamineCluster((DWORD)current, (DWORD)(current >> 32)) && !m_host.AskGoOn(current))
            return false;
        m_host.ShowCounters(0, 0);
        return true;
    });
}

int CClusterFileScan::RunSectors()
{
    return WalkRangeSectors(m_doc, m_host, *m_volume, m_first, m_last,
                            [this](ULONGLONG s, ULONGLONG cluster, CSectorWindow&) {
                                // Examined once, a file record as any other sector.
                                ++m_examined;
                                // The sector is examined, but the question names its cluster.
                                if (!m_doc.ExamineCluster((DWORD)s, (DWORD)(s >> 32)) && !m_host.AskGoOn(cluster))
                                    return false;
                                m_host.ShowCounters(0, 0);
                                return true;
                            });
}
