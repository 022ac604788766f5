// The Office repair dialog (688): repairs the chosen files one after another
// on the window thread, one timer step to take a file and one to repair
// it, and adds one result entry per file. Compound documents are graded
// and handed to the repair entries; zip-based ones go to the package road.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Win32Types.h"
#include "ui/ImageButton.h"

class CCorvessaDoc;
class CEntryReader;
class CFileRecord;
class CRawArray;

// What the opening page does for the dialog: the page lives above office/.
class IOfficeRepairHost {
public:
    virtual ~IOfficeRepairHost() = default;
    // Makes path the document's current source, record and entry reader;
    // 1 on success.
    virtual int OpenFileAsSource(const char* path) = 0;
    // Closes the source open on the document's current volume.
    virtual void CloseCurrentSource() = 0;
    virtual CCorvessaDoc* GetRepairDocument() = 0;
};

class COfficeRepairDlg : public CDialog {
public:
    static constexpr UINT IDD = 688;
    static constexpr UINT_PTR kNextFileTimer = 1439;
    static constexpr UINT_PTR kRepairTimer = 3438;
    enum : UINT {
        IDC_REPAIR_PROGRESS = 1889,
        IDC_REPAIR_FILE = 1890,
        IDC_REPAIR_TEXT = 1891,
        IDC_NEXT_FILE = 2013,
    };

    // results and inputs are arrays of CRepairEntry; the caller owns both
    // and their texts. The mode is the wizard's Office kind (1023 Word,
    // 1024 Excel, 1025 PowerPoint).
    COfficeRepairDlg(const char* destination, DWORD mode, CWnd* parent, IOfficeRepairHost* host, CRawArray* results,
                     CRawArray* inputs);

    int GetTaskKind() const { return m_taskKind; }
    const char* GetDestination() const { return m_destination; }
    // 1 when a new file can be made in the destination, else 0 after
    // message 63640.
    int ProbeDestination();
    void StartFile(const char* fileName, CEntryReader* reader, CFileRecord* record);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg void OnRepairFile();
    afx_msg void OnNextFile();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OnRepairPackage();
    void AddResult(int code, const CString& text);
    CString RecordName() const;
    CString FormatWithName(UINT id) const;
    void Finish();

    CProgressCtrl m_progress;
    CEntryReader* m_reader = nullptr;
    CFileRecord* m_record = nullptr;
    char m_destination[1024] = {};
    int m_taskKind = -1;
    int m_nextIndex = 0;
    volatile LONG m_cancel = 0;
    CImageButton m_cancelButton;
    CRawArray* m_results;
    CRawArray* m_inputs;
    CString m_fileName;
    IOfficeRepairHost* m_host;
};

// The ANSI code page of the screen font's character set.
UINT GetRepairCodePage();
// The code page of a font character set.
UINT RepairCodePageOfCharset(BYTE charset);
