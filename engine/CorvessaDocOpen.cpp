// Opening the engine's source from the document: a plain open, or an open
// that first settles which partition of a physical drive or disk image is
// meant.
#include "engine/CorvessaDoc.h"

#include "core/DiskVolume.h"
#include "core/HpuxLvm.h"
#include "core/UnixVolumeServices.h"
#include "platform/win32/Prompt.h"

#include <cstring>

namespace {
const char kPhysicalPrefix[] = "\\\\.\\PHYSICALDRIVE";
const size_t kPhysicalPrefixLength = 17;
// HP-UX volume groups come from big-endian machines: their values are
// exchanged on this one.
const DWORD kHpuxByteOrder = 1;

// A spanned or striped set of member disks (a single physical drive is one
// member with no set type).
bool HasMemberSet(const CDiskVolume& volume)
{
    return volume.m_setType != 0 || volume.m_memberNames.size() > 1;
}
}

void CCorvessaDoc::PrepareOpen(bool plain)
{
    m_volume = m_engine.GetVolume();
    if (!m_volume)
        return;
    m_volume->ResetSourceState(m_partitionChosen != 0);
    if (plain) {
        m_volume->m_partitionFixed = 0;
        m_volume->m_wholeDrive = 0;
        m_volume->m_baseSector = 0;
    }
    m_volume->m_firstFatOnly = m_fatCopyMode;
    m_engine.GetFolderPathCache().Clear();
    m_lvMap.Release();
}

BOOL CCorvessaDoc::OpenVolume()
{
    return m_volume && m_volume->OpenSource(m_engine.GetSourcePathText(), (DWORD)m_engine.GetSourceKind());
}

void CCorvessaDoc::CloseVolume()
{
    if (m_volume)
        m_volume->Close();
}

int CCorvessaDoc::OpenSource()
{
    PrepareOpen(true);
    if (OpenVolume())
        return 1;
    ResetSource();
    return 0;
}

int CCorvessaDoc::OpenSourceWithPartitions()
{
    PrepareOpen(false);
    if (!m_volume) {
        ResetSource();
        return 0;
    }
    const char* path = m_engine.GetSourcePathText();
    if (m_partitionChosen == 0) {
        if (m_engine.GetSourceKind() != SOURCE_DISK_IMAGE && strncmp(path, kPhysicalPrefix, kPhysicalPrefixLength) != 0 &&
            strncmp(path, "$P", 2) != 0) {
            m_volume->m_partitionFixed = 1;
        } else if (!ChoosePartition()) {
            ResetSource();
            return 0;
        }
    }
    if (m_volume->m_partitionFixed == 0 || m_partitionChosen != 0) {
        if (!OpenVolume()) {
            ResetSource();
            return 0;
        }
        if (!m_engine.RunLostFolderSearch()) {
            CloseVolume();
            ResetSource();
            m_flowFinished = 1;
            return 0;
        }
        CloseVolume();
    }
    // No volume operation reports a status that would count a failed open
    // as opened: every failure resets the source.
    if (OpenVolume())
        return 1;
    ResetSource();
    return 0;
}

int CCorvessaDoc::ReadLogicalVolumeMap(const CPartitionEntry& entry)
{
    if (entry.m_groupKind == 8) {
        IUnixVolumeServices* unix = GetUnixVolumeServices();
        if (!unix || !unix->ReadAixLvm(*m_volume, entry.m_lvNumber, m_lvMap))
            return 0;
        m_volume->SetLogicalVolumeMap(m_lvMap);
        return 1;
    }
    if (entry.m_groupKind == 9) {
        if (!ReadHpuxLvmRecord(*m_volume, entry.m_lvNumber, kHpuxByteOrder, m_lvMap))
            return 0;
        // The volume reads the logical volume through the map from now on.
        m_volume->SetLogicalVolumeMap(m_lvMap);
        return 1;
    }
    return 1;
}

int CCorvessaDoc::ChoosePartition()
{
    if (!m_volume)
        return 0;
    if (HasMemberSet(*m_volume)) {
        m_volume->m_partition.m_startSector = 0;
        m_volume->m_baseSector = 0;
        m_volume->m_partitionFixed = 1;
        m_volume->m_wholeDrive = 1;
        return 1;
    }
    m_volume->m_partitionFixed = 0;
    m_volume->m_wholeDrive = 0;
    m_volume->m_baseSector = 0;
    if (!OpenVolume())
        return 0;
    if (HasMemberSet(*m_volume)) {
        m_volume->m_partitionFixed = 1;
        m_volume->m_wholeDrive = 1;
    }
    CPartitionList partitions;
    DialogRequest scan;
    scan.document = this;
    scan.engine = &m_engine;
    scan.volume = m_volume;
    scan.list = &partitions;
    RunModalDialog(IDD_UNIX_LABEL_SCAN, scan);
    if (partitions.GetCount() == 0) {
        // Nothing to choose: the disk is read as sectors from its start.
        CloseVolume();
        m_volume->m_partitionFixed = 0;
        return 1;
    }
    DialogRequest choice;
    choice.document = this;
    choice.volume = m_volume;
    choice.list = &partitions;
    if (RunModalDialog(IDD_PARTITION_CHOICE, choice) != IDOK || choice.selected < 0 ||
        choice.selected >= partitions.GetCount()) {
        CloseVolume();
        return 0;
    }
    m_partitionChosen = (DWORD)choice.choice;
    m_volume->m_chosenIndex = choice.selected;
    const CPartitionEntry& entry = partitions.GetAt(choice.selected);
    m_volume->m_partition.CopyFrom(entry);
    m_volume->m_baseSector = entry.m_startSector;
    if (entry.m_groupKind == 8 || entry.m_groupKind == 9) {
        // A logical volume is read through its map from its own sector 0.
        m_volume->m_partition.m_startSector = 0;
        m_volume->m_baseSector = 0;
        if (!ReadLogicalVolumeMap(entry)) {
            CloseVolume();
            return 0;
        }
    }
    CloseVolume();
    if (m_partitionChosen == 0) {
        m_volume->m_partitionFixed = 1;
        m_volume->m_wholeDrive = 1;
    }
    return 1;
}

int CCorvessaDoc::ChooseForeignLabel()
{
    m_volume = m_engine.GetVolume();
    if (!m_volume)
        return 0;
    m_volume->m_partitionFixed = 0;
    m_volume->m_wholeDrive = 0;
    m_volume->m_baseSector = 0;
    m_volume->m_partition.m_startSector = 0;
    if (!OpenVolume())
        return 0;
    // The label search's first-sector examination, without a window.
    CPartitionList labels;
    IUnixVolumeServices* unix = GetUnixVolumeServices();
    if (unix)
        unix->ScanFirstSectors(*m_volume, labels);
    if (labels.GetCount() == 0) {
        CloseVolume();
        m_volume->m_partitionFixed = 0;
        return 0;
    }
    DialogRequest choice;
    choice.document = this;
    choice.volume = m_volume;
    choice.list = &labels;
    if (RunModalDialog(IDD_PARTITION_LIST, choice) != IDOK || choice.selected < 0 ||
        choice.selected >= labels.GetCount()) {
        CloseVolume();
        return 0;
    }
    m_partitionChosen = 0;
    m_volume->m_chosenIndex = choice.selected;
    m_volume->m_partition.CopyFrom(labels.GetAt(choice.selected));
    m_volume->m_baseSector = labels.GetAt(choice.selected).m_startSector;
    CloseVolume();
    m_volume->m_partitionFixed = 1;
    m_volume->m_wholeDrive = 1;
    return 1;
}
