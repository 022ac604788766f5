// Open and save dialogs over the drive table.
#include "platform/winui/FileDialog.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"
#include "platform/winui/Gdi.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

thread_local DWORD t_lastError = 0;
IFileDialogScript* g_script = nullptr;
int g_calls = 0;
std::string g_lastFolder; // where the last dialog's file was chosen

const size_t kMaxFilters = 64;
const int kMaxRounds = 32;

std::vector<std::string> SplitPatterns(const std::string& patterns)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : patterns) {
        if (c == ';' || c == ' ') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string BaseName(const std::string& path, size_t* offset = nullptr)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte((BYTE)path[i]) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            start = i + 1;
    }
    if (offset)
        *offset = start;
    return path.substr(start);
}

bool HostStat(const std::string& windowsPath, struct stat& st, std::string* hostPath = nullptr)
{
    MappedPath mapped;
    if (!MapWindowsPath(windowsPath.c_str(), mapped) || mapped.kind != PathKind::File)
        return false;
    if (hostPath)
        *hostPath = mapped.hostPath;
    return ::stat(mapped.hostPath.c_str(), &st) == 0;
}

std::string Ja(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

bool IsAbsoluteWindowsPath(const std::string& p)
{
    return (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) || p.rfind("\\\\", 0) == 0;
}

std::string JoinWindows(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    std::string out = folder;
    if (out.back() != '\\')
        out += '\\';
    return out + name;
}

struct Setup {
    bool save = false;
    std::string caption;
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 1;
    std::string initialFolder;
    std::string fileName;
    DWORD flags = 0;
};

QString QtFilter(const std::pair<std::string, std::string>& f)
{
    QString patterns;
    for (const std::string& p : SplitPatterns(f.second)) {
        if (!patterns.isEmpty())
            patterns += ' ';
        // "*.*" stands for every name, with or without a dot.
        patterns += p == "*.*" ? QString("*") : winui::FromAnsi(p);
    }
    return winui::FromAnsi(f.first) + " (" + patterns + ")";
}

// Sets up the Qt dialog; its file list filters letters in any case and
// hides (rather than greys) what the filter leaves out.
void PrepareDialog(QFileDialog& dialog, const Setup& s)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(s.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(s.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setWindowTitle(winui::FromAnsi(s.caption));
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("ファイルの場所(&I):"));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("ファイル名(&N):"));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("ファイルの種類(&T):"));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(s.save ? "保存(&S)" : "開く(&O)"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("キャンセル"));
    dialog.setFilter((dialog.filter() | QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot) & ~QDir::CaseSensitive);
    QStringList filters;
    for (const auto& f : s.filters)
        filters << QtFilter(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (s.filterIndex >= 1 && s.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[s.filterIndex - 1]);
    }
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        model->setNameFilterDisables(false);
    // The drives' folders stand in the side bar.
    QList<QUrl> places;
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        std::optional<DriveEntry> drive = (drives & (1u << i)) ? LookupDrive((char)('A' + i)) : std::nullopt;
        if (drive && !drive->folder.empty())
            places << QUrl::fromLocalFile(QString::fromStdString(drive->folder));
    }
    dialog.setSidebarUrls(places);
    MappedPath mapped;
    if (!s.initialFolder.empty() && MapWindowsPath(s.initialFolder.c_str(), mapped) && mapped.kind == PathKind::File)
        dialog.setDirectory(QString::fromStdString(mapped.hostPath));
    else if (!places.isEmpty())
        dialog.setDirectory(places.first().toLocalFile()); // a drive's folder, not the host's working one
    if (!s.fileName.empty() && s.fileName.find_first_of("*?") == std::string::npos)
        dialog.selectFile(winui::FromAnsi(BaseName(s.fileName)));
}

const char kHostClass[] = "CorvessaFileDialogHost";

// The child template's dialog and the window that holds it in the Qt dialog.
struct Child {
    OPENFILENAME* ofn = nullptr;
    QFileDialog* dialog = nullptr;
    HWND host = nullptr;
    HWND child = nullptr;
    std::string current; // the selected file's Windows path
};
Child* g_child = nullptr;

INT_PTR CALLBACK PlainChildProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

int CopyOut(const std::string& text, WPARAM size, LPARAM buffer)
{
    if (!buffer || size == 0)
        return (int)text.size() + 1;
    size_t n = std::min<size_t>(text.size(), (size_t)size - 1);
    memcpy((char*)buffer, text.data(), n);
    ((char*)buffer)[n] = 0;
    return (int)text.size() + 1;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_child && g_child->host == hwnd) {
        if (message == CDM_GETFILEPATH)
            return g_child->current.empty() ? -1 : CopyOut(g_child->current, wParam, lParam);
        if (message == CDM_GETFOLDERPATH) {
            std::string folder;
            if (!HostPathToWindowsPath(g_child->dialog->directory().absolutePath().toStdString(), folder))
                return -1;
            return CopyOut(folder, wParam, lParam);
        }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Sends a CDN_ notification to the child; its DWLP_MSGRESULT is the answer.
LONG_PTR Notify(Child& c, UINT code)
{
    if (!c.child)
        return 0;
    OFNOTIFY n{};
    n.hdr.hwndFrom = c.host;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = c.ofn;
    n.pszFile = c.current.empty() ? nullptr : c.current.data();
    SetWindowLongPtr(c.child, DWLP_MSGRESULT, 0);
    SendMessage(c.child, WM_NOTIFY, 0, (LPARAM)&n);
    return GetWindowLongPtr(c.child, DWLP_MSGRESULT);
}

void CreateChild(Child& c)
{
    OPENFILENAME* ofn = c.ofn;
    if (!(ofn->Flags & OFN_ENABLETEMPLATE) || !ofn->lpTemplateName)
        return;
    const void* data = nullptr;
    size_t size = 0;
    if (!winui::FindDialogTemplate(ofn->hInstance, ofn->lpTemplateName, &data, &size))
        return;
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = kHostClass;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        registered = RegisterClass(&wc) != 0;
    }
    c.host = CreateWindowEx(0, kHostClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!c.host)
        return;
    DLGPROC proc = (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook ? (DLGPROC)ofn->lpfnHook : PlainChildProc;
    c.child = CreateDialogIndirectParam(ofn->hInstance, data, size, c.host, proc, (LPARAM)ofn);
    QWidget* widget = winui::WidgetOf(c.host);
    auto* grid = qobject_cast<QGridLayout*>(c.dialog->layout());
    if (!c.child || !widget || !grid) {
        DestroyWindow(c.host);
        c.host = c.child = nullptr;
        return;
    }
    RECT rc{0, 0, 0, 0};
    GetWindowRect(c.child, &rc);
    int cx = (int)(rc.right - rc.left), cy = (int)(rc.bottom - rc.top);
    SetWindowPos(c.child, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(c.host, nullptr, 0, 0, cx, cy, SWP_NOZORDER);
    widget->setParent(c.dialog, Qt::Widget);
    widget->setMinimumSize(cx, cy);
    grid->addWidget(widget, grid->rowCount(), 0, 1, grid->columnCount());
    ShowWindow(c.host, SW_SHOW);
    ShowWindow(c.child, SW_SHOW);
    QObject::connect(c.dialog, &QFileDialog::currentChanged, c.dialog, [&c](const QString& host) {
        std::string path;
        c.current = HostPathToWindowsPath(host.toStdString(), path) ? path : std::string();
        Notify(c, CDN_SELCHANGE);
    });
    Notify(c, CDN_INITDONE);
}

void DestroyChild(Child& c)
{
    if (QWidget* widget = c.host ? winui::WidgetOf(c.host) : nullptr)
        widget->setParent(nullptr);
    if (c.host)
        DestroyWindow(c.host);
    c.host = c.child = nullptr;
}

// One answer from the script or the user: false for cancel.
bool AskOnce(QFileDialog& dialog, const Setup& s, int call, int round, std::string& path, int& filterIndex)
{
    if (g_script) {
        FileDialogRequest r;
        r.save = s.save;
        r.caption = s.caption;
        r.call = call;
        r.round = round;
        r.filters = s.filters;
        r.filterIndex = filterIndex;
        r.initialFolder = s.initialFolder;
        r.fileName = s.fileName;
        r.flags = s.flags;
        r.dialog = &dialog;
        r.child = g_child ? g_child->child : nullptr;
        dialog.show();
        bool ok = g_script->Answer(r, path, filterIndex);
        dialog.hide();
        if (ok && !IsAbsoluteWindowsPath(path))
            path = JoinWindows(s.initialFolder, path);
        return ok;
    }
    if (QGuiApplication::platformName() == "offscreen") {
        // Nobody can answer a dialog nobody sees: cancel rather than wait.
        fprintf(stderr, "file dialog \"%s\" shown offscreen without a script: cancelled\n",
                AnsiToUtf8(s.caption).c_str());
        return false;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    int index = (int)dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        filterIndex = index + 1;
    std::string host = dialog.selectedFiles().first().toStdString();
    if (!HostPathToWindowsPath(host, path)) {
        PromptMessage(0, Ja("このフォルダーはドライブにありません。"), MB_OK | MB_ICONWARNING, s.caption.c_str());
        path.clear();
    }
    return true;
}

// Checks an answer against the flags; false (with the user told) to ask again.
bool Accept(const Setup& s, const std::string& path)
{
    if (path.empty())
        return false;
    if (BaseName(path).empty())
        return false;
    struct stat st {};
    bool exists = HostStat(path, st);
    if (exists && S_ISDIR(st.st_mode))
        return false;
    std::string folder = path.substr(0, path.size() - BaseName(path).size());
    struct stat fst {};
    bool folderOk = !folder.empty() && HostStat(folder, fst) && S_ISDIR(fst.st_mode);
    if ((s.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folderOk) {
        PromptMessage(0, path + "\n" + Ja("パスが存在しません。\nパスが正しいかどうかを確認してください。"),
                      MB_OK | MB_ICONWARNING, s.caption.c_str());
        return false;
    }
    if ((s.flags & OFN_FILEMUSTEXIST) && !exists) {
        PromptMessage(0, path + "\n" + Ja("ファイルが見つかりません。\nファイル名を確認して再実行してください。"),
                      MB_OK | MB_ICONWARNING, s.caption.c_str());
        return false;
    }
    if (s.save && exists && (s.flags & OFN_OVERWRITEPROMPT)) {
        int answer = PromptMessage(0, path + Ja(" は既に存在します。\n上書きしますか?"),
                                   MB_YESNO | MB_ICONWARNING, s.caption.c_str());
        if (answer != IDYES)
            return false;
    }
    return true;
}

BOOL RunFileDialog(OPENFILENAME* ofn, bool save)
{
    t_lastError = 0;
    if (!ofn || ofn->lStructSize < offsetof(OPENFILENAME, pvReserved)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (!qApp) {
        t_lastError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    Setup s;
    s.save = save;
    s.flags = ofn->Flags;
    s.caption = ofn->lpstrTitle ? ofn->lpstrTitle : Ja(save ? "名前を付けて保存" : "開く");
    s.filters = ParseFileDialogFilter(ofn->lpstrFilter);
    s.filterIndex = ofn->nFilterIndex ? (int)ofn->nFilterIndex : 1;
    size_t given = strnlen(ofn->lpstrFile, ofn->nMaxFile);
    s.fileName.assign(ofn->lpstrFile, given);
    s.initialFolder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    if (IsAbsoluteWindowsPath(s.fileName)) {
        size_t offset = 0;
        BaseName(s.fileName, &offset);
        s.initialFolder = s.fileName.substr(0, offset);
        s.fileName = s.fileName.substr(offset);
    }
    if (s.initialFolder.empty())
        s.initialFolder = g_lastFolder;
    std::string defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";

    QFileDialog dialog(winui::WidgetOf(ofn->hwndOwner));
    PrepareDialog(dialog, s);
    Child child;
    child.ofn = ofn;
    child.dialog = &dialog;
    Child* outer = g_child;
    g_child = &child;
    CreateChild(child);
    struct Cleanup {
        Child& c;
        Child* outer;
        ~Cleanup()
        {
            DestroyChild(c);
            g_child = outer;
        }
    } cleanup{child, outer};
    int call = ++g_calls;
    int filterIndex = s.filterIndex;
    std::string path;
    bool accepted = false;
    for (int round = 0; round < kMaxRounds && !accepted; ++round) {
        path.clear();
        if (!AskOnce(dialog, s, call, round, path, filterIndex))
            return FALSE;
        if (path.empty())
            continue;
        std::string name = BaseName(path);
        // A pattern typed as the name is a filter, not a file: ask again.
        if (name.find_first_of("*?") != std::string::npos)
            continue;
        if (!name.empty() && name.find('.') == std::string::npos && !defExt.empty())
            path += "." + defExt;
        accepted = Accept(s, path);
        if (accepted && child.child) {
            child.current = path;
            if (g_script)
                Notify(child, CDN_SELCHANGE);
            accepted = Notify(child, CDN_FILEOK) == 0;
        }
    }
    if (!accepted)
        return FALSE;

    size_t offset = 0;
    std::string name = BaseName(path, &offset);
    if (path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) {
        if (ofn->nMaxFile >= 2) {
            size_t need = std::min<size_t>(path.size() + 1, 0xFFFF);
            ofn->lpstrFile[0] = (char)(need & 0xFF);
            ofn->lpstrFile[1] = (char)(need >> 8);
        }
        t_lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    ofn->nFileOffset = (WORD)offset;
    g_lastFolder = path.substr(0, offset);
    size_t dot = name.rfind('.');
    ofn->nFileExtension = (WORD)(dot == std::string::npos ? path.size() : offset + dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        size_t n = std::min<size_t>(name.size(), ofn->nMaxFileTitle - 1);
        memcpy(ofn->lpstrFileTitle, name.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    ofn->nFilterIndex = (DWORD)filterIndex;
    return TRUE;
}

} // namespace

std::vector<std::pair<std::string, std::string>> ParseFileDialogFilter(LPCSTR filter)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter)
        return out;
    const char* p = filter;
    while (*p && out.size() < kMaxFilters) {
        std::string name = p;
        p += name.size() + 1;
        if (!*p)
            break;
        std::string patterns = p;
        p += patterns.size() + 1;
        out.emplace_back(name, patterns);
    }
    return out;
}

bool FileNameMatchesFilter(const std::string& patterns, const std::string& fileName)
{
    for (const std::string& p : SplitPatterns(patterns)) {
        // "*.*" stands for every name, with or without a dot.
        if (MatchFileWildcard(p.c_str(), fileName.c_str()))
            return true;
    }
    return false;
}

BOOL GetOpenFileName(OPENFILENAME* ofn)
{
    return RunFileDialog(ofn, false);
}

BOOL GetSaveFileName(OPENFILENAME* ofn)
{
    return RunFileDialog(ofn, true);
}

DWORD CommDlgExtendedError()
{
    return t_lastError;
}

void SetFileDialogScriptForTest(IFileDialogScript* script)
{
    g_script = script;
}
