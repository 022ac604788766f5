// The lost-data scan: the first sector of every free cluster of a logical
// drive, or every sector of any other source's current partition, handed to
// the file-type recognisers through the document, which files each find by
// type; then one folder per found type. Window-free: the scan page passes
// its animation, progress bar, message pump and cancel flag as the steps,
// fsprobe passes none.
#pragma once

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"

#include <functional>

// What a walk reports while it runs.
class ILostDataSteps {
public:
    virtual ~ILostDataSteps() = default;
    // The whole second now.
    virtual LONGLONG CurrentSecond() = 0;
    // At most once a second: the next animation frame; percent is set on
    // the bar when changed is true.
    virtual void ShowSecond(int percent, bool changed) = 0;
    // One message passed on; true once cancelled.
    virtual bool Pump() = 0;
};

// One handed-over unit: a cluster number (cluster walk) or a sector number
// (sector walk), and its first sector's bytes.
using LostDataSink = std::function<void(ULONGLONG unit, const BYTE* data)>;

enum class LostDataWalkEnd { Done, ReadError, Cancelled, NoBuffer };

// The sector walk's unit of reading: 128 sectors handed and the one after
// them, in a buffer of 138 sectors; read up to LOST_DATA_READ_BYTES of whole
// units at once.
const int LOST_DATA_READ_SECTORS = 129;
const int LOST_DATA_BUFFER_SECTORS = 138;
const size_t LOST_DATA_READ_BYTES = 1 << 20;

// The volume's free clusters, run by run, through the read-ahead window.
LostDataWalkEnd WalkFreeClusters(CDiskVolume& volume, const LostDataSink& sink, ILostDataSteps* steps);
// count sectors from start, handed one by one, each with the sectors after
// it; a read that falls short ends the walk after the last unit it read whole.
LostDataWalkEnd WalkSectors(CDiskVolume& volume, ULONGLONG start, ULONGLONG count, const LostDataSink& sink,
                            ILostDataSteps* steps);
// One stream, one file: the units inside a find its recogniser measured are
// not asked again, a find of the default size ends where the next find
// starts, and the last find ends where the walk's range ends. Positions are
// unit numbers, or with countHanded the count of units handed so far (finds
// read over the free clusters only).
class CLostFindClaims {
public:
    CLostFindClaims(CCorvessaDoc& document, ULONGLONG unitBytes, bool countHanded);
    // The unit to the document unless it lies inside the last measured find.
    void Hand(ULONGLONG unit, const BYTE* data);
    // The walk covered its range up to endUnit (exclusive).
    void EndAt(ULONGLONG endUnit);

private:
    CFileRecord* OpenRecord();
    void CutOpenFind(ULONGLONG position);

    CCorvessaDoc& m_document;
    ULONGLONG m_unitBytes;
    bool m_countHanded;
    ULONGLONG m_handed = 0;
    FoundFilePlace m_open;
    ULONGLONG m_openStart = 0;
    ULONGLONG m_claimEnd = 0;
};

// The whole scan into the document's found lists and type folders (also
// built after a cancel or a read error).
LostDataWalkEnd ScanLostData(CCorvessaDoc& document, ILostDataSteps* steps);
