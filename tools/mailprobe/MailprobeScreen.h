// The e-mail screen as the mailprobe commands run it: the host file opened
// as a disk-image source whose whole data is the current record (as the
// document pages open single files), the screen in a hidden host window.
#pragma once

#include "mail/recovery/EmailRecoverUI.h"
#include "platform/afx/ui/Dialog.h"

#include <functional>
#include <string>

class CCorvessaDoc;
class CFileRecord;
class CMailResultModel;

class ProbeHost : public CDialog, public CEmailRecoverUI {
public:
    ProbeHost(CCorvessaDoc* document, CFileRecord* record) : m_record(record) { m_document = document; }
    CCorvessaDoc* GetDocument() override { return m_document; }
    void* GetMailFile() override { return m_record; }
    void OnScanProgress(DWORD, ULONGLONG, ULONGLONG) override {}
    void OnScanPosition(ULONGLONG) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnStatusText(UINT, int) override {}
    CWnd* GetOwnerWindow() override { return this; }
    void SetProgress(ULONGLONG, ULONGLONG) override {}
    BOOL OnInitDialog() override;
    // What a host's Start runs after the screen opened the file.
    void Scan();
    // The tree's folder items from the document's folders.
    void RefreshTree();
    INT_PTR Result() const { return m_nModalResult; }
    int opened = 0;

private:
    CFileRecord* m_record;
};

// Runs body on the screen opened on the host file (scanned first when scan
// is set); body's exit status, or 1 when the file is no mail store or
// cannot be opened (the reason on standard error). Message boxes go to
// standard error unless body registers a prompt of its own.
int RunOnMailScreen(const char* host, bool scan,
                    const std::function<int(ProbeHost&, CCorvessaDoc&, CMailResultModel&)>& body);

// A host path (relative to the working folder or absolute; it need not
// exist) as the Windows path of the drive table.
bool HostToWindowsPath(const char* host, std::string& windows);

// A record's text up to the end of its field, as UTF-8.
std::string RecordFieldText(const char* field, size_t size);
void PrintMessageLines(const CMailResultModel& model);
void PrintTree(CTreeCtrl& tree, HTREEITEM parent, int depth);
