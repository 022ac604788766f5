// The sector editor window: a byte source shown as sector blocks (a header
// line, then rows of offset, hexadecimal digits and text), with a caret, a
// selection, typing with undo and redo, and write-back of the changes to the
// volume through its write gate. The byte source is reached only through the
// data-source operations that the file and disk panes implement.
//
// Files by concern: SectorEditWnd.cpp (model, arithmetic, sector cache,
// settings and moves), SectorEditPaint.cpp, SectorEditInput.cpp,
// SectorEditEdits.cpp (editing, undo, write-back).
#pragma once

#include "core/TextRuns.h"
#include "core/ui/WindowHelpers.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/Win32Types.h"
#include "sectortools/ui/KeptBackBuffer.h"

#include <vector>

class CCheckedFile;
class CCorvessaDoc;
class CDiskVolume;
class CEntryReader;
class CFileRecord;
class CMenu;

constexpr ULONGLONG SECTOR_EDIT_NONE = ~0ULL;
// Sector slots of the cache at least; more when more sectors are visible.
constexpr int SECTOR_CACHE_MIN_SLOTS = 20;
// Sectors read and written per batch of a write-back.
constexpr int SECTOR_WRITE_BATCH = 20;
// The auto-scroll timer of a drag.
constexpr UINT_PTR SECTOR_DRAG_TIMER = 1;
constexpr UINT SECTOR_DRAG_INTERVAL = 10;

// The panes' context menus (menu 189) and their commands.
constexpr UINT IDR_SECTOR_PANE_MENU = 189;
enum : UINT {
    ID_SECTOR_SAVE_DUMP = 32830,
    ID_SECTOR_SAVE_BINARY = 32831,
    ID_SECTOR_SET_SIZE = 32841,
    ID_SECTOR_RESTORE_SIZE = 32842,
    ID_SECTOR_SAVE_TEXT_RUNS = 32856,
    ID_SECTOR_COPY_DUMP = 32858,
    ID_SECTOR_COPY_RUNS = 32859,
    ID_SECTOR_COPY_TEXT = 32861,
    ID_SECTOR_COPY_ASCII = 32863,
    ID_SECTOR_SELECT_RECORD = 32926,
    ID_SECTOR_WRITE_BACK = 32948,
    ID_SECTOR_LOAD_FILE = 32950,
};

// Text modes: string ids of their names.
enum : int {
    SECTOR_TEXT_ASCII = 51315,
    SECTOR_TEXT_CODE_PAGE = 51316,
    SECTOR_TEXT_WIDE = 51317,
};

// The hosts' table of text modes in the order of their boxes; six entries
// of which the first three are filled.
extern int g_sectorTextModes[6];

// The pane's locale table: the code page a locale starts with.
UINT SectorPaneCodePageOfLocale(LCID locale);
// Index of the user's default locale in that table, 0 when it is not there.
int SectorPaneLocaleIndex(LCID locale);

// A coloured byte range: first and last byte (inclusive), a COLORREF.
struct SectorMarkRange {
    ULONGLONG first;
    ULONGLONG last;
    COLORREF color;
};

// One change of the bytes at offset: state 2 while the volume does not hold
// its current effect, bit 0 set when it does.
struct SectorEditRecord {
    ULONGLONG offset = 0;
    ULONGLONG sector = 0;
    int length = 0;
    BYTE state = 2;
    BYTE oldByte = 0;
    BYTE newByte = 0;
    // Length above 1: the old bytes, then the new bytes.
    std::vector<BYTE> copies;

    BYTE OldAt(int i) const { return length == 1 ? oldByte : copies[(size_t)i]; }
    BYTE NewAt(int i) const { return length == 1 ? newByte : copies[(size_t)length + (size_t)i]; }
    ULONGLONG LastByte() const { return offset + (ULONGLONG)length - 1; }
};

class ISectorEditInput {
public:
    virtual ~ISectorEditInput() = default;
    virtual void OnEditKey(UINT key, UINT repeat, UINT flags) = 0;
    // 0 line up, 1 line down, 2 page up, 3 page down, 4 the thumb's final
    // position, 5 its tracking position, 6 top, 7 bottom; others nothing.
    virtual void Scroll(int code) = 0;
};

// Coupling of two panes that scroll together.
class ISectorScrollSink {
public:
    virtual ~ISectorScrollSink() = default;
    virtual int OnPaneScrolled(int paneId, ULONGLONG topByte);
    virtual int OnPaneClicked(int paneId);
    int m_activePane = 0;
};

// What a dialog that shows a pane offers it and the sector search.
class ISectorPaneHost {
public:
    virtual ~ISectorPaneHost() = default;
    virtual void OnPaneActivated() = 0;
    virtual void OnPaneReset() = 0;
    virtual ULONGLONG GetCaretByte() = 0;
    virtual void GoToByte(ULONGLONG byte, int keepSelection) = 0;
    virtual ULONGLONG GetCaretSector() = 0;
    virtual ULONGLONG GetCaretCluster() = 0;
    virtual void GoToSector(ULONGLONG sector) = 0;
    virtual void OnSectorChanged(ULONGLONG sector) = 0;
    virtual int GetSelection(ULONGLONG& first, ULONGLONG& last) = 0;
    virtual void SetSelection(ULONGLONG first, ULONGLONG last, int noMove) = 0;
    virtual int OpenReader(CEntryReader& reader) = 0;
    virtual void CloseReader(CEntryReader& reader) = 0;
    virtual int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) = 0;
    virtual ULONGLONG GetSectorCount() = 0;
    virtual ULONGLONG MapToDiskSector(CEntryReader& reader, ULONGLONG index) = 0;
    // The bytes of the pane's data (a file's may end inside its last
    // sector); all ones: every sector is data.
    virtual ULONGLONG GetDataSize() { return ~0ULL; }
};

// What the panes use of the list view that opened their host.
class ISectorOwnerView {
public:
    virtual ~ISectorOwnerView() = default;
    // The view's own sector window (when shown) forgets its loaded sectors.
    virtual void ReloadSectorPane() = 0;
    // While the view's file FAT map dialog is open on record: true with the
    // count and the clusters of its list (the dialog's array, not copied).
    virtual bool GetFileFatClusterList(const CFileRecord* record, int& count, const DWORD*& clusters) = 0;
    // A pane changed the shown record's size: whatever of the view shows the
    // record (its file FAT map, its preview, its history viewer) is redone.
    virtual void OnShownRecordChanged(const CFileRecord*) {}
    // Whether one of the view's FAT map windows (its file map, its volume
    // map) is open: the cluster hex window offers its drag only then.
    virtual bool IsFatMapWindowOpen() { return false; }
};

class CSectorEditWnd : public CWnd, public ISectorEditInput, public IKeyForwardTarget {
public:
    CSectorEditWnd();
    ~CSectorEditWnd() override;

    // ---- data source ----
    // The pane's menu loaded into menu; the pop-up to show or null.
    virtual CMenu* CreateContextMenu(CMenu& menu, ULONGLONG clickedByte) = 0;
    virtual int SaveWholeData() { return 1; }
    virtual int NeedsFileRecord() = 0;
    virtual ULONGLONG GetDataSize() = 0;
    virtual ULONGLONG GetDisplaySize() = 0;
    virtual int OpenReader(CEntryReader& reader) = 0;
    virtual void CloseReader(CEntryReader& reader) = 0;
    // The volume sector of a sector index; ok 0 when it has none (a failed
    // mapping, a hole, beyond the file's chain).
    virtual ULONGLONG MapToDiskSector(CEntryReader& reader, ULONGLONG index, BOOL* ok = nullptr) = 0;
    virtual int ReadSectors(CEntryReader& reader, BYTE* buffer, ULONGLONG index, int count) = 0;

    // ---- environment ----
    int AllocBuffer();
    // The window as hosts make it: a visible child with a vertical bar and
    // a sunken edge.
    BOOL CreatePane(CWnd* parent, const RECT& rect, UINT id, LPCSTR text = "HexView");
    CDiskVolume* GetVolume() const;

    // ---- accessors ----
    int GetSectorSize() const;
    int GetSectorsPerCluster() const;
    int GetClusterBytes() const;
    ULONGLONG GetCaretNibble() const { return m_caret; }
    ULONGLONG GetCaretByte() const { return m_caret / 2; }
    ULONGLONG GetCaretSector() const { return SectorOfNibble(m_caret); }
    ULONGLONG GetCaretCluster() const { return ClusterOfNibble(m_caret); }
    ULONGLONG GetSectorCount();
    ULONGLONG GetDiskSectorCount() const;
    int GetNumberRadix() const { return m_hexNumbers ? 16 : 10; }
    ULONGLONG ClusterToSector(DWORD cluster) const;
    DWORD SectorToCluster(ULONGLONG sector) const;

    // ---- position arithmetic (S sector size, R bytes per row) ----
    int RowsPerSector() const;
    ULONGLONG LineOfNibble(ULONGLONG nibble) const;
    ULONGLONG ByteOfLine(ULONGLONG line) const;
    ULONGLONG NibbleOfLine(ULONGLONG line) const { return 2 * ByteOfLine(line); }
    ULONGLONG SectorOfLine(ULONGLONG line) const;
    ULONGLONG LineInBlock(ULONGLONG line) const;
    ULONGLONG HeaderLineOfSector(ULONGLONG sector) const;
    ULONGLONG ByteOfSector(ULONGLONG sector) const { return ByteOfLine(HeaderLineOfSector(sector)); }
    ULONGLONG NibbleOfSector(ULONGLONG sector) const { return 2 * ByteOfSector(sector); }
    ULONGLONG SectorOfNibble(ULONGLONG nibble) const;
    ULONGLONG SectorOfByte(ULONGLONG byte) const { return SectorOfNibble(2 * byte); }
    ULONGLONG LineOfByte(ULONGLONG byte) const { return LineOfNibble(2 * byte); }
    ULONGLONG CaretLineOfNibble(ULONGLONG nibble) const;
    ULONGLONG ClusterOfNibble(ULONGLONG nibble) const;
    ULONGLONG GetTotalLines();
    ULONGLONG GetVisibleBytes() const { return (ULONGLONG)(m_visibleLines > 0 ? m_visibleLines : 0) * m_bytesPerRow; }

    // ---- settings ----
    int SetMarkRanges(const SectorMarkRange* ranges, int count);
    int SetScrollSink(int paneId, int coupled, ISectorScrollSink* sink);
    int SetTextModeByIndex(unsigned index);
    void SetCodePage(int codePage);
    void SetHexNumbers(int on) { m_hexNumbers = on; }
    void SetEditable(int on) { m_editable = on; }
    void Redraw();
    void RedrawAll();
    void ReloadAndRedraw();

    // ---- moving ----
    int SetCaret(ULONGLONG nibble, int keepSelection);
    void GoToByte(ULONGLONG byte) { SetCaret(2 * byte, 0); }
    void GoToByteEx(ULONGLONG byte, int keepSelection) { SetCaret(2 * byte, keepSelection); }
    void RestoreCaret() { SetCaret(m_caret, 0); }
    int GoToSector(ULONGLONG sector);
    int GoToCluster(DWORD cluster);
    int GoToClusterIndex(int n);
    void SetTopLineAndRedraw(ULONGLONG line);

    // ---- selection ----
    int GetSelection(ULONGLONG& anchor, ULONGLONG& end) const;
    void SetSelection(ULONGLONG anchor, ULONGLONG end, int noMove);

    // ---- reset ----
    // TRUE when unwritten edits were dropped (hosts ask AskToWriteBack first).
    BOOL ResetView();

    // ---- scrolling ----
    void SetTopLine(ULONGLONG line);
    void UpdateScrollRange();

    // ---- input (SectorEditInput.cpp) ----
    void OnEditKey(UINT key, UINT repeat, UINT flags) override;
    void Scroll(int code) override;
    void OnForwardedKey(DWORD, UINT key, UINT repeat, UINT flags) override { OnEditKey(key, repeat, flags); }
    void OnForwardedScroll(int direction) override { Scroll(direction); }
    ULONGLONG HitTest(CPoint point);
    ULONGLONG HitTestByte(CPoint point, ULONGLONG* nibble = nullptr);

    // ---- editing (SectorEditEdits.cpp) ----
    BYTE GetByte(ULONGLONG offset) const;
    void SetByte(ULONGLONG offset, BYTE value, int record);
    void WriteLoadedBytes(ULONGLONG offset, const BYTE* bytes, int count);
    void WriteBytes(ULONGLONG offset, const BYTE* bytes, int count, int record);
    void RecordSingleEdit(ULONGLONG offset, BYTE oldByte, BYTE newByte);
    void RecordEdit(ULONGLONG offset, const BYTE* oldBytes, const BYTE* newBytes, int count);
    void Undo();
    void Redo();
    ULONGLONG ApplyEditsToBuffer(BYTE* buffer, ULONGLONG firstSector, ULONGLONG lastSector) const;
    int HasUnwrittenEdits() const;
    // The question 51599 naming the source and the sectors; Yes writes.
    int AskToWriteBack();
    // The question 51725, then the write through the volume's gate. The
    // sectors written whole (the others are reported); -1 when nothing was
    // written (refused, answered No, nothing to write).
    int WriteBack();
    // FALSE when the file could not be taken (reported).
    BOOL LoadFileAtCaret(const char* path);
    static int RangeTouchesSectors(ULONGLONG firstSector, ULONGLONG lastSector, ULONGLONG offset, int count,
                                   ULONGLONG sectorSize);

    // ---- context menu (SectorEditCommands.cpp) ----
    // Runs a command of the context menu as the right button does after the
    // menu closed; clickedByte is the byte under the click (or none).
    void RunContextCommand(UINT command, ULONGLONG clickedByte);
    // The dump text of the selection's lines: stored from buffer[0] (at most
    // capacity bytes), or written to a new file at path, or only counted.
    // The count of text bytes; 0 when cancelled, unreadable or failed (a
    // file is then removed and the user told).
    ULONGLONG FormatSelectionText(char* buffer, const char* path, ULONGLONG startLine, ULONGLONG endLine, int countOnly,
                                  ULONGLONG capacity = ~0ULL);
    // The selection's bytes into a new file; TRUE when all were written (a
    // cancelled, short or failed copy removes the file and says so).
    BOOL SaveSelectionBinary(const char* path, ULONGLONG startLine);
    int CollectPrintableRuns(char* buffer, int countOnly, int minRun);
    int CollectAsciiRuns(char* buffer, int countOnly, int minRun);
    int CollectCodePageRuns(char* buffer, CCheckedFile* file, int countOnly, int minRun, const TextRunOptions& options);
    // The minimum run (1 to 10) and, for code page 949, the character
    // classes; -1 on Cancel.
    int AskRunOptions(TextRunOptions& options);
    int OpenClipboardForText();
    // Hands the block to the clipboard as CF_TEXT (freed when refused) and
    // closes the clipboard.
    void SetClipboardText(HGLOBAL memory);
    // The selection's first and last byte; FALSE without a selection.
    BOOL GetSelectionBytes(ULONGLONG& first, ULONGLONG& last) const;
    // The first and last dump line of the selection (and the geometry fields).
    void ComputeSelectionGeometry(ULONGLONG& startLine, ULONGLONG& endLine);
    // The header text of a volume sector (without the size part).
    CString HeaderTextOfDiskSector(ULONGLONG sector) const;

    TextRunOptions m_runOptions;

    // ---- paint (SectorEditPaint.cpp) ----
    int LoadVisibleSectors();
    int LoadSectors(CEntryReader& reader, ULONGLONG first, int count);
    void ForgetLoadedSectors();
    // The header line of a loaded slot.
    CString HeaderLineText(int slot) const;

    // ---- fields, in the order of the model ----
    std::vector<SectorEditRecord> m_undo;
    std::vector<SectorEditRecord> m_redo;
    ISectorScrollSink* m_scrollSink = nullptr;
    std::vector<SectorMarkRange> m_marks;
    int m_paneId = 0;
    int m_coupled = 0;
    ISectorPaneHost* m_host = nullptr;
    int m_hitColumn = 1;
    int m_caretColumn = 1;
    int m_paintedCaretColumn = 1;
    std::vector<BYTE> m_sectorBuffer;
    std::vector<ULONGLONG> m_loadedDiskSectors;
    std::vector<int> m_loadedSizes;
    ULONGLONG m_topLine = 0;
    ULONGLONG m_totalLines = 0;
    ULONGLONG m_firstLoadedSector = SECTOR_EDIT_NONE;
    int m_loadedCount = 0;
    int m_visibleLines = 0;
    int m_lineHeight = 0;
    int m_charWidth = 0;
    int m_charHeight = 0;
    int m_textMode = SECTOR_TEXT_ASCII;
    int m_localeIndex = 0;
    int m_codePage = 932;
    int m_hexNumbers = 0;
    int m_editable = 0;
    int m_fullRepaintRequested = 0;
    int m_fullPaint = 1;
    CKeptBackBuffer m_buffer;
    int m_hexAreaColumn = 0;
    int m_textAreaColumn = 0;
    ULONGLONG m_paintedCaret = SECTOR_EDIT_NONE;
    ULONGLONG m_caret = 0;
    ULONGLONG m_anchor = SECTOR_EDIT_NONE;
    ULONGLONG m_end = SECTOR_EDIT_NONE;
    ULONGLONG m_paintedAnchor = SECTOR_EDIT_NONE;
    ULONGLONG m_paintedEnd = SECTOR_EDIT_NONE;
    ULONGLONG m_selectionFirst = SECTOR_EDIT_NONE;
    ULONGLONG m_selectionLast = SECTOR_EDIT_NONE;
    int m_dragging = 0;
    UINT m_lastMouseFlags = 0;
    int m_lastMouseX = 0;
    int m_lastMouseY = 0;
    int m_bytesPerRow = 16;
    UINT_PTR m_dragTimer = 0;
    ULONGLONG m_dataSize = 0;
    int m_selectionFirstOffset = 0;
    int m_selectionLastOffset = 0;
    ULONGLONG m_selectionFirstSector = 0;
    ULONGLONG m_selectionLastSector = 0;
    CCorvessaDoc* m_document = nullptr;
    ISectorOwnerView* m_ownerView = nullptr;
    const CFileRecord* m_record = nullptr;

    // Whether each loaded slot was read whole (write-back uses only those).
    std::vector<BYTE> m_loadedWhole;
    // Slots the cache holds (visible sectors plus one, at least 20).
    int m_cacheSlots = 0;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    afx_msg void OnVScroll(UINT code, UINT position, CWnd* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // Paints the lines on dc: the full form draws everything, the
    // incremental one only toggles the cells whose selection changed.
    void PaintLines(CDC& dc, const CRect& client, bool full);
    // Sizes the cache for the visible sectors (R and the lines known).
    bool EnsureCacheFor(int slots);
    // Offset of a byte in the sector buffer; -1 when its sector is not loaded.
    long long BufferOffsetOfByte(ULONGLONG offset) const;

public:
    // The volume sectors that hold unwritten edits, as ranges with their count.
    CString DescribeUnwrittenSectors();
    // Batches of the last write-back.
    int m_lastWriteBatches = 0;
};

// The write-back behind WriteBack and AskToWriteBack: the question, then
// the writes through the gate and the reports.
int SectorEditWriteBack(CSectorEditWnd& pane, UINT questionId);
