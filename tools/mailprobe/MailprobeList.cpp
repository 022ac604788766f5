// mailprobe list FILE: the host file opened as the e-mail screen's mail
// source (a disk-image source whose whole data is the current record, as
// the document pages open single files), the screen's open and the store
// scan run as a host runs them. Prints, in UTF-8, one line per message
// record:
//   index<TAB>live|deleted<TAB>size<TAB>position<TAB>attachments<TAB>date
//        <TAB>sender<TAB>subject
// then the folder tree, one item a line, indented two spaces a level.
// Exit 1 when the file is no mail store (the screen's message goes to
// standard error).
#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"
#include "mail/recovery/EmailRecoverUI.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstReaderService.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/winui/UiLayer.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <algorithm>
#include <functional>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "MailprobeScreen.h"
#include "MailprobeSources.h"

namespace {

// Message boxes go to standard error.
class ErrorPrompt : public IUserPrompt {
public:
    ErrorPrompt() : m_previous(GetUserPrompt()) { SetUserPrompt(this); }
    ~ErrorPrompt() override { SetUserPrompt(m_previous); }
    int ShowMessageBox(UINT, const std::string& text, const std::string&, UINT) override
    {
        fprintf(stderr, "mailprobe: %s\n", AnsiToUtf8(text.c_str()).c_str());
        return IDOK;
    }

private:
    IUserPrompt* m_previous;
};

// The screen in a hidden window with its tree and list; progress unshown.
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
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_tree.Create(WS_CHILD, RECT{0, 0, 200, 400}, this, IDC_MAIL_FOLDER_TREE);
        m_list.Create(WS_CHILD | LVS_REPORT | LVS_OWNERDATA, RECT{200, 0, 800, 400}, this, IDC_MAIL_LIST);
        opened = OpenMailFile();
        return TRUE;
    }
    // What a host's Start runs after the screen opened the file.
    void Scan()
    {
        SetScanContext(&m_mailReader, this, &m_stopFlag);
        ScanMailFile(nullptr);
        m_list.SetView(kMailViewAll);
        UpdateFolderCounts();
        CMailResultModel* model = MailModelOf(m_document);
        if (model && (model->liveFolders.GetCount() || model->deletedFolders.GetCount())) {
            AddFolders(0);
            AddFolders(1);
            ExpandAllFolders(m_allItem);
        }
    }
    INT_PTR Result() const { return m_nModalResult; }
    int opened = 0;

private:
    CFileRecord* m_record;
};

// A record's text up to the end of its field.
template <size_t N> std::string RecordText(const char (&field)[N])
{
    return Field(std::string(field, strnlen(field, N)).c_str());
}

void PrintTree(CTreeCtrl& tree, HTREEITEM parent, int depth)
{
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item)) {
        printf("%s%s\n", std::string((size_t)depth * 2, ' ').c_str(), Field(tree.GetItemText(item)).c_str());
        PrintTree(tree, item, depth + 1);
    }
}

// The file as a disk-image source and its whole data as the current record.
bool OpenAsDocument(CCorvessaDoc& doc, const char* host)
{
    char resolved[PATH_MAX];
    std::string windows;
    struct stat st {};
    if (!realpath(host, resolved) || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode) ||
        !HostPathToWindowsPath(resolved, windows)) {
        fprintf(stderr, "mailprobe: %s: no such file\n", host);
        return false;
    }
    CRecoveryEngine& engine = doc.m_engine;
    if (!engine.Initialize())
        return false;
    CDiskVolume* volume = engine.GetVolume();
    engine.ResetSource();
    volume->ResetSourceState(FALSE);
    volume->m_wholeDrive = 0;
    engine.SetSource((int)SOURCE_DISK_IMAGE, engine.GetDriveNumber(), windows.c_str());
    volume->m_partition.m_startSector = 0;
    doc.m_volume = volume;
    if (volume->OpenSource(windows.c_str(), SOURCE_DISK_IMAGE) != 1) {
        fprintf(stderr, "mailprobe: %s: cannot open the source\n", host);
        return false;
    }
    CFileRecord& record = doc.m_currentRecord;
    record.m_attributes = FILE_ATTRIBUTE_ARCHIVE;
    record.m_kind = RECORD_KIND_FILE;
    record.m_location = 0;
    record.m_parentLocation = 0;
    record.m_size = (ULONGLONG)st.st_size;
    char name[1025];
    GetFileNamePart(windows.c_str(), name, (int)sizeof name);
    record.SetName(name);
    return true;
}

} // namespace

int WithScannedScreen(const char* file, const std::function<int(CEmailRecoverUI&, CMailResultModel&)>& work,
                      int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int uiArgc = 1;
    winui::StartUi(uiArgc, argv);
    (void)argc;
    RegisterProgramResources();
    AfxInstallWindowHooks();
    AfxInitRichEdit2();
    RegisterMailStoreTests();
    RegisterPstReader();
    int status = 1;
    {
        CCorvessaDoc doc;
        CMailResultModel model;
        doc.SetMailModel(&model);
        ErrorPrompt prompt;
        if (OpenAsDocument(doc, file)) {
            ProbeHost host(&doc, &doc.m_currentRecord);
            if (host.Create(IDD_WIZARD_FRAME, nullptr) && host.opened == 1 && host.Result() != 0) {
                host.Scan();
                status = work(host, model);
            }
            host.CloseMailStore();
            host.m_list.SetMailDocument(nullptr);
            if (host.m_viewer.m_hWnd)
                host.m_viewer.DestroyWindow();
            if (host.m_hWnd)
                host.DestroyWindow();
        }
        doc.SetMailModel(nullptr);
    }
    winui::StopUi();
    return status;
}

int ListCommand(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    return WithScannedScreen(
        argv[2],
        [](CEmailRecoverUI& screen, CMailResultModel& model) {
            for (int i = 0; i < model.messages.GetCount(); ++i) {
                const CMailMessageRecord* m = model.messages.GetAt(i);
                const int attachments = std::clamp<int>(m->attachmentCount, 0, kMimeAttachmentSlots);
                printf("%d\t%s\t%u\t%u\t%d\t%s\t%s\t%s\n", i, m->IsDeleted() ? "deleted" : "live", m->size,
                       m->offset, attachments, RecordText(m->date).c_str(), RecordText(m->from).c_str(),
                       RecordText(m->subject).c_str());
            }
            PrintTree(screen.m_tree, TVI_ROOT, 0);
            return 0;
        },
        argc, argv);
}
