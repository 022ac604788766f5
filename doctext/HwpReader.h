// HwpReader: walks a document of the Korean word processor in its 2.x/3.x
// binary format from the signature to the last trailing block, without
// keeping its text: whether it is such a document and intact, where it ends,
// where its summary and trailing extended blocks lie, and how many clusters
// of an explicit cluster list it occupies. The caller opens the source
// (OpenEntry, OpenEntryReader, OpenMemory, ...) and sets the document whose
// volume gives the cluster size.
#pragma once

#include "engine/InflateReader.h"
#include "platform/win32/Win32Types.h"

#include <vector>

// Walk results.
enum : int {
    HWP_COMPLETE = 0,
    HWP_DAMAGED = 1,       // damaged, cut short or out of memory
    HWP_OUT_OF_RANGE = 2,  // a count out of range, or short of the explicit cluster list
    HWP_NOT_HWP = 3,
};

// Sizes of the fixed blocks.
const int HWP_SIGNATURE_SIZE = 30;
const int HWP_DOC_INFO_SIZE = 128;
const int HWP_SUMMARY_SIZE = 1008;
// A name buffer holds 56 double-byte codes, ".HWP" and the terminator.
const int HWP_NAME_SIZE = 117;
// Nested paragraph lists deeper than this count as damage.
const int HWP_MAX_NESTING = 64;

// 0 not such a document, 1 "V2.00", 2 "V2.10", 3 any other (3.x).
int HwpVersionFromSignature(const BYTE* signature);

class HwpReader : public InflateReader {
public:
    HwpReader();
    ~HwpReader();

    // HWP_COMPLETE ... HWP_NOT_HWP. name (HWP_NAME_SIZE bytes) receives the
    // title as "%s.HWP", or stays empty.
    int LoadWithName(int resume, char* name);
    int Load(int resume) { return LoadWithName(resume, nullptr); }
    // False when it is no such document; otherwise true, with length the
    // end offset after a complete walk and 0 otherwise.
    BOOL GetDocumentLength(ULONGLONG* length, char* name);

    bool ReadU8(BYTE& out);
    bool ReadU16(WORD& out)
    {
        // From the read-ahead block when it holds the two bytes.
        if (m_aheadFill - m_aheadPosition >= 2) {
            const BYTE* p = m_ahead.data() + m_aheadPosition;
            out = (WORD)(p[0] | (p[1] << 8));
            m_aheadPosition += 2;
            return true;
        }
        return ReadU16Slow(out);
    }
    bool ReadU32(DWORD& out);
    bool ReadDocInfo(BYTE* out) { return ReadBytes(out, HWP_DOC_INFO_SIZE); }
    bool ReadSummary(BYTE* out) { return ReadBytes(out, HWP_SUMMARY_SIZE); }
    // Read from the source directly, never inflated.
    bool ReadSignature(BYTE* out);

    // Results of the last walk.
    int m_version = 0;
    int m_damaged = 0;
    int m_stage = 0;
    LONGLONG m_paragraphListStart = 0;
    ULONGLONG m_ext1Offset = 0;
    ULONGLONG m_summaryOffset = 0;
    DWORD m_ext1Length = 0;
    ULONGLONG m_ext2Offset = 0;
    DWORD m_ext2Length = 0;
    DWORD m_clustersUsed = 0;
    ULONGLONG m_endOffset = 0;

private:
    int Walk(int resume, char* name);
    bool ReadBytes(void* out, DWORD n);
    bool FillAhead();
    bool ReadU16Slow(WORD& out);
    // Compressed: reads inflate, through the read-ahead block.
    void SetBodyReading(bool compressed);
    bool SkipBytes(ULONGLONG n);
    int ReadParagraph(int depth);
    int ReadParagraphList(int depth);
    int ReadControlChar(WORD code);
    bool ReadControlBody(WORD code, int depth);
    bool ReadCellInfo(DWORD count);
    bool ReadSubBlocks(ULONGLONG& left, int depth, DWORD& blocks);
    bool ReadCharShape(bool check);
    bool ReadParaShape();
    bool FinishBody();
    void AdvancePositions();
    void MarkCurrent();
    void MarkDamaged();
    LONGLONG InflatedOffset() const;
    DWORD ClusterOf(LONGLONG inflated, LONGLONG source) const;
    DWORD ClusterSize() const;

    bool m_compressedBody = false;
    bool m_reading = false;
    std::vector<BYTE> m_work;
    std::vector<BYTE> m_codes;
    std::vector<BYTE> m_ahead;
    bool m_buffered = false;
    DWORD m_aheadPosition = 0, m_aheadFill = 0;
    LONGLONG m_currentInflated = 0, m_previousInflated = 0, m_goodInflated = 0;
    LONGLONG m_currentSource = 0, m_previousSource = 0, m_goodSource = 0;
    std::vector<LONGLONG> m_clusterMap;
};
