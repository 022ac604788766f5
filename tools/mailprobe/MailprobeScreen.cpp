#include "tools/mailprobe/MailprobeScreen.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"
#include "mail/stores/MailStoreTestsService.h"
#include "mail/stores/PstReaderService.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/winui/UiLayer.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

BOOL ProbeHost::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_tree.Create(WS_CHILD, RECT{0, 0, 200, 400}, this, IDC_MAIL_FOLDER_TREE);
    m_list.Create(WS_CHILD | LVS_REPORT | LVS_OWNERDATA, RECT{200, 0, 800, 400}, this, IDC_MAIL_LIST);
    opened = OpenMailFile();
    return TRUE;
}

void ProbeHost::Scan()
{
    SetScanContext(&m_mailReader, this, &m_stopFlag);
    // A file that is one message is scanned by the screen itself.
    ScanMailFile(nullptr);
    RefreshTree();
}

void ProbeHost::RefreshTree()
{
    m_list.SetView(kMailViewAll);
    UpdateFolderCounts();
    CMailResultModel* model = MailModelOf(m_document);
    if (model && (model->liveFolders.GetCount() || model->deletedFolders.GetCount())) {
        AddFolders(0);
        AddFolders(1);
        ExpandAllFolders(m_allItem);
    }
}

int RunOnMailScreen(const char* host, bool scan,
                    const std::function<int(ProbeHost&, CCorvessaDoc&, CMailResultModel&)>& body)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int uiArgc = 1;
    char program[] = "mailprobe";
    char* uiArgv[] = {program, nullptr};
    winui::StartUi(uiArgc, uiArgv);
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
        if (OpenAsDocument(doc, host)) {
            ProbeHost screen(&doc, &doc.m_currentRecord);
            if (screen.Create(IDD_WIZARD_FRAME, nullptr) && screen.opened == 1 && screen.Result() != 0) {
                if (scan)
                    screen.Scan();
                status = body(screen, doc, model);
            }
            screen.CloseMailStore();
            screen.m_list.SetMailDocument(nullptr);
            if (screen.m_viewer.m_hWnd)
                screen.m_viewer.DestroyWindow();
            if (screen.m_hWnd)
                screen.DestroyWindow();
        }
        doc.SetMailModel(nullptr);
    }
    winui::StopUi();
    return status;
}

bool HostToWindowsPath(const char* host, std::string& windows)
{
    std::string path = host ? host : "";
    if (path.empty())
        return false;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        path = std::string(cwd) + "/" + path;
    }
    return HostPathToWindowsPath(path, windows);
}

std::string RecordFieldText(const char* field, size_t size)
{
    return Field(std::string(field, strnlen(field, size)).c_str());
}

void PrintMessageLines(const CMailResultModel& model)
{
    for (int i = 0; i < model.messages.GetCount(); ++i) {
        const CMailMessageRecord* m = model.messages.GetAt(i);
        const int attachments = std::clamp<int>(m->attachmentCount, 0, kMimeAttachmentSlots);
        printf("%d\t%s\t%u\t%u\t%d\t%s\t%s\t%s\n", i, m->IsDeleted() ? "deleted" : "live", m->size, m->offset,
               attachments, RecordFieldText(m->date, sizeof m->date).c_str(),
               RecordFieldText(m->from, sizeof m->from).c_str(),
               RecordFieldText(m->subject, sizeof m->subject).c_str());
    }
}

void PrintTree(CTreeCtrl& tree, HTREEITEM parent, int depth)
{
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item)) {
        printf("%s%s\n", std::string((size_t)depth * 2, ' ').c_str(), Field(tree.GetItemText(item)).c_str());
        PrintTree(tree, item, depth + 1);
    }
}
