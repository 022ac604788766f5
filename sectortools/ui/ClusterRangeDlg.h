// CClusterRangeDlg (template 241): rebuilds the cluster chain of one found
// file from the file FAT window's list. From the file's own clusters it
// walks the volume's clusters in order (wrapping at the last one), free
// ones only when asked, passes over clusters where a file of a known type
// begins and lets the file type's recogniser judge where the chain ends
// (mode 2: the following clusters are taken without asking; mode 4: the
// recogniser's accepted clusters are tried as candidates until the file
// verifies). Every run is bounded by its rounds over the volume's clusters;
// the lists never grow past the file's cluster count.
#pragma once

#include "engine/EntryReader.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"

#include <vector>

class CCorvessaDoc;
class CFileFatDlg;
class CFileRecord;
class CFileTypeBase;

enum : UINT {
    IDC_CHAIN_EXTENSION = 1222,
    IDC_CHAIN_FREE_ONLY = 1224,
    IDC_CHAIN_OTHER = 1225,
    IDC_CHAIN_PROGRESS = 1226,
    IDC_CHAIN_LIST = 1227,
    IDC_CHAIN_VOLUME_CLUSTERS = 1228,
    IDC_CHAIN_CURRENT = 1230,
    IDC_CHAIN_ELAPSED = 1231,
    IDC_CHAIN_START = 1232,
    IDC_CHAIN_REMAINING = 1233,
    IDC_CHAIN_FIRST_SPIN = 1234,
    IDC_CHAIN_FIRST = 1235,
    IDC_CHAIN_LAST = 1236,
    IDC_CHAIN_LAST_SPIN = 1237,
    IDC_CHAIN_FILE_CLUSTERS = 1238,
    IDC_CHAIN_POSITION = 1239,
    IDC_CHAIN_FILE_FIRST = 1240,
    IDC_CHAIN_ROUNDS_SPIN = 1241,
    IDC_CHAIN_STOP = 1242,
    IDC_CHAIN_APPLY = 1243,
    IDC_CHAIN_ROUNDS = 1158,
    IDC_CHAIN_ARROW = 1623,
};

class CClusterRangeDlg : public CDialog {
public:
    explicit CClusterRangeDlg(CWnd* parent = nullptr);
    ~CClusterRangeDlg() override;

    // Set by the opener.
    CCorvessaDoc* m_document = nullptr;
    CFileFatDlg* m_fatDialog = nullptr;
    CFileRecord* m_record = nullptr;
    DWORD m_clusterCount = 0;
    DWORD m_position = 0;
    CFileTypeBase* m_recogniser = nullptr;
    // The search mode (2 or 4; others take the path of 2 but ask the
    // recogniser where the chain ends). File types carry no mode of their
    // own, so the opener gives it.
    int m_mode = 2;

    int m_running = 0;
    int m_done = 0;
    int m_freeOnly = 1;
    LONG m_rememberedPosition = -1;
    DWORD m_rounds = 5;
    DWORD m_listed = 0;
    DWORD m_bestLength = 0;
    std::vector<DWORD> m_list;
    std::vector<DWORD> m_bestList;
    std::vector<DWORD> m_candidates;

    void Start();
    void Apply();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnStart() { Start(); }
    afx_msg void OnStop() { m_running = 0; }
    afx_msg void OnApply() { Apply(); }
    DECLARE_MESSAGE_MAP()

private:
    // The FAT dialog's list as it stands.
    std::vector<DWORD> FatDialogList() const;
    void Run(ULONGLONG span, DWORD rounds);
    DWORD NextCluster(DWORD cluster) const;
    // Reads the whole cluster (first sector only with firstOnly).
    bool ReadCluster(DWORD cluster, bool firstOnly, bool restOnly);
    bool BeginsKnownType() const;
    bool Accepts() const;
    // The recogniser's count through the list; the best length is kept.
    bool VerifyChainNow();
    int CountThroughList(int& n);
    int TryCandidates(DWORD c);
    DWORD FindChainEnd(DWORD first);
    void ShowList(DWORD last);
    void EnableForRun(bool running);
    void ShowProgress(DWORD c, DWORD base, DWORD round, ULONGLONG span, ULONGLONG total);

    CEntryReader m_reader;
    std::vector<BYTE> m_cluster;
    time_t m_startTime = 0;
    time_t m_shownTime = 0;
    CListBox m_listBox;
    CProgressCtrl m_progress;
};
