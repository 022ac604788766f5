// CSectorSearchDlg (template 226): a modeless tool window of a dialog that
// shows a sector pane; searches the pane's data for a list of byte
// patterns, forward or backward from the caret, round the end.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/ImageList.h"
#include "platform/afx/ui/ListCtrl.h"
#include "sectortools/SearchEntries.h"
#include "sectortools/ui/DumpViewWnd.h"
#include "ui/NotifyEdit.h"

#include <memory>

class CCorvessaDoc;
class CFileRecord;
class CSectorWindowReader;
class ISectorPaneHost;

#define IDD_SECTOR_SEARCH 226
// The message a tool window posts its host when it closed itself (wParam 2).
#define WM_SECTOR_TOOL_CLOSED 1149

class CSectorSearchDlg : public CDialog, public CEditChangeSink {
public:
    enum {
        kText = 1161,
        kHex = 1170,
        kAnsi = 1218,
        kUtf16 = 1219,
        kJohab = 1220,
        kIgnoreCase = 1162,
        kNegate = 1252,
        kOffset = 1166,
        kAdd = 1163,
        kReplace = 1177,
        kDelete = 1167,
        kList = 1015,
        kBackward = 1164,
        kForward = 1165,
        kFind = 1010,
        kStop = 2053,
        kProgress = 1148,
        kPosition = 1146,
        kUnused1 = 1168,
        kUnused2 = 1169,
    };

    explicit CSectorSearchDlg(CWnd* parent);
    ~CSectorSearchDlg() override;

    // Creates the window from the template over the parent.
    BOOL CreateModeless();
    // How hosts close and delete the dialog (their 1149 notice, their own
    // closing): destroyed now, deleted now or, while its search runs, by
    // the search when it has returned.
    static void DestroyTool(CSectorSearchDlg* dialog);
    // A host's one search: the open one shown and activated, else a new one
    // over host made modeless into slot (left null when it cannot be made).
    static void OpenForHost(CSectorSearchDlg*& slot, CWnd* parent, ISectorPaneHost* host, CCorvessaDoc* document,
                            const CFileRecord* record, int hostKind);
    // Empties slot, then closes what it held as DestroyTool does.
    static void CloseForHost(CSectorSearchDlg*& slot);
    void ResetProgress();

    BOOL OnInitDialog() override;
    void OnOK() override { OnFind(); }
    void OnCancel() override;
    BOOL OnEditChange(BOOL textToHex) override { return OnPatternChanged(textToHex); }
    BOOL OnPatternChanged(int flag);
    int SetInputs(const char* text, const BYTE* bytes, int length, int ignoreCase, const char* offsetText);

    void OnAdd();
    void OnReplace();
    void OnDelete();
    void OnKindAnsi() { ChangeKind(kAnsi); }
    void OnKindUtf16() { ChangeKind(kUtf16); }
    void OnKindJohab() { ChangeKind(kJohab); }
    void OnBackward() { m_direction = kBackward; }
    void OnForward() { m_direction = kForward; }
    void OnFind();
    void OnStop();

    // ---- the search ----
    // 1 when a match was found (the pane moved to it and selects it).
    int SearchForward(int* cancel);
    int SearchBackward(int* cancel);
    // The index of the first entry matching at pos (length := its length), -1 none.
    int TryEntriesAt(CSectorWindowReader& reader, ULONGLONG pos, int& length, int backward);
    // Moves the pane to the match at p and selects it; 1.
    int Found(CSectorWindowReader& reader, ULONGLONG p, int length);
    // The search has passed the byte at p: when p is in another sector than
    // the one shown, pumps and shows the progress; false when it is to stop.
    bool PassByte(CSectorWindowReader& reader, ULONGLONG p, ULONGLONG& shown, ULONGLONG counter, ULONGLONG total,
                  int* cancel);
    // The search went round without a match: the position back at the
    // sector it started in, the bar full; 0.
    int NotFound(CSectorWindowReader& reader, ULONGLONG startSector);
    int MatchEntry(const BYTE* bytes, const CSearchEntry& entry) const { return m_entries.MatchEntry(bytes, entry); }
    // Over the work buffer holding count whole sectors.
    const BYTE* ScanBufferForward(const BYTE* buffer, int count, int& length) const;
    const BYTE* ScanBufferBackward(const BYTE* buffer, int count, int& length) const;
    size_t ScanBufferSize(const BYTE* buffer, int count) const;
    void EnableSearchControls(int running);

    // ---- rows ----
    void AddEntryRow(const CSearchEntry& entry);
    // The hexadecimal, offset, case and kind columns of a row.
    void SetEntryColumns(int row, const CSearchEntry& entry);
    void SetEntryRow(int row, const CSearchEntry& entry);
    void RebuildRows();

    ISectorPaneHost* m_host = nullptr;
    CCorvessaDoc* m_document = nullptr;
    CWnd* m_parent;
    const CFileRecord* m_record = nullptr;
    int m_hostKind = 0;

    CSearchEntries m_entries;
    int m_rowCounter = 0;
    int m_kind = kAnsi;
    int m_direction = kForward;
    int m_writingText = 0;
    std::unique_ptr<BYTE[]> m_work;
    size_t m_workBytes = 0;
    ULONGLONG m_lastSearched = ~0ULL;
    ULONGLONG m_foundSector = 0;
    int m_running = 0;
    int m_stopRequested = 0;
    int* m_cancelCell = nullptr;
    CSectorWindowReader* m_windowReader = nullptr;
    bool m_deleteWhenSearchEnds = false;
    CImageList m_images;
    HIMAGELIST m_oldImages = nullptr;

    // ---- controls and their values ----
    CNotifyEdit m_text;
    CDumpViewWnd m_hex;
    CListCtrl m_list;
    CProgressCtrl m_progress;
    int m_negate = 0;
    int m_ignoreCase = 0;
    CString m_offsetText;
    CString m_position;

    // The work buffer may be at most this large.
    static constexpr size_t kWorkBufferCap = 64u << 20;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg void OnEntryChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnEntryClicked(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void ChangeKind(int kind);
    // The entry of the inputs; false (told) when the offset is not 0 to 511.
    bool BuildEntry(CSearchEntry& entry);
    void ClearInputs();
    void LoadEntryIntoInputs(int index);
    bool AllocWorkBuffer();
    // The position field and the progress bar while the search runs.
    void ShowProgress(CSectorWindowReader& reader, ULONGLONG sector, ULONGLONG counter, ULONGLONG total);
    int m_shownPercent = 0;
    ULONGLONG m_positionShownAt = 0;
    int m_clockCheckIn = 0;          // sector changes until the clock is read again
    ULONGLONG m_nextPercentAt = 0;   // the counter at which the percentage changes next
    int SectorSize() const;
    ULONGLONG m_searchBytes = 0;
};
