// Shell file information over the drive table and the layer's own icons.
#include "platform/winui/ShellInfo.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/ShellTypeName.h"
#include "platform/win32/SystemInfo.h"
#include "platform/winui/FolderBrowser.h"
#include "platform/winui/GdiObjects.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

const size_t kMaxExtensionImages = 4096;

struct SystemLists {
    HIMAGELIST large = nullptr;
    HIMAGELIST small = nullptr;
    std::map<std::string, int> byExtension;
};

std::mutex g_mutex;

QColor ExtensionColor(const std::string& ext)
{
    unsigned h = 2166136261u;
    for (char c : ext)
        h = (h ^ (BYTE)c) * 16777619u;
    return QColor::fromHsv((int)(h % 360), 150, 200);
}

// kind: 0 a page (band and text for an extension), 2 an application, 3 a folder.
QImage DrawImage(int size, int kind, const std::string& ext)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    double s = size / 16.0;
    if (kind == 3) {
        p.setPen(QColor(0x80, 0x60, 0x00));
        p.setBrush(QColor(0xF0, 0xD0, 0x60));
        p.drawRect(QRectF(1 * s, 4 * s, 13 * s, 10 * s));
        p.drawRect(QRectF(1 * s, 2 * s, 5 * s, 2 * s));
        return img;
    }
    if (kind == 2) {
        p.setPen(QColor(0x20, 0x20, 0x60));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1 * s, 2 * s, 13 * s, 11 * s));
        p.fillRect(QRectF(1.5 * s, 2.5 * s, 12.5 * s, 2.5 * s), QColor(0x20, 0x40, 0xA0));
        return img;
    }
    QPainterPath page;
    page.moveTo(3 * s, 1 * s);
    page.lineTo(10 * s, 1 * s);
    page.lineTo(13 * s, 4 * s);
    page.lineTo(13 * s, 15 * s);
    page.lineTo(3 * s, 15 * s);
    page.closeSubpath();
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(10 * s, 1 * s), QPointF(10 * s, 4 * s));
    p.drawLine(QPointF(10 * s, 4 * s), QPointF(13 * s, 4 * s));
    if (!ext.empty()) {
        QRectF band(3.5 * s, 9 * s, 9.5 * s, 4 * s);
        p.fillRect(band, ExtensionColor(ext));
        if (size >= 32 && QGuiApplication::instance()) {
            QFont font("IPAGothic");
            font.setPixelSize(std::max(6, size / 4));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(band, Qt::AlignCenter, QString::fromLatin1(ext.substr(0, 4).c_str()));
        }
    }
    return img;
}

struct ThemeRow {
    const char* extensions[10];
    const char* icon;
};

// The desktop's icon for a file type, by extension.
const ThemeRow kThemeIcons[] = {
    {{"TXT", "LOG", "INI", "CSV", "XML", "CFG"}, "text-x-generic"},
    {{"HTM", "HTML", "MHT"}, "text-html"},
    {{"JPG", "JPEG", "PNG", "BMP", "GIF", "TIF", "TIFF", "PSD", "WMF", "PCX"}, "image-x-generic"},
    {{"CRW", "NEF", "ORF", "MRW", "RAF"}, "image-x-generic"},
    {{"MP3", "WAV", "MID", "MIDI", "WMA", "AIF"}, "audio-x-generic"},
    {{"AVI", "MOV", "MPG", "MPEG", "WMV", "MP4"}, "video-x-generic"},
    {{"DOC", "DOCX", "RTF", "WPS", "PDF"}, "x-office-document"},
    {{"XLS", "XLSX", "XLT", "XLW", "ET"}, "x-office-spreadsheet"},
    {{"PPT", "PPTX", "PPS", "POT", "DPS"}, "x-office-presentation"},
    {{"ZIP", "LZH", "RAR", "7Z", "CAB", "GZ", "TAR"}, "package-x-generic"},
    {{"WAB"}, "x-office-address-book"},
};

const char* ThemeIconName(const std::string& ext)
{
    for (const ThemeRow& row : kThemeIcons)
        for (const char* e : row.extensions)
            if (e && ext == e)
                return row.icon;
    return nullptr;
}

// kind 0 a file (by extension), 1 the computer, 2 an application, 3 a folder, 4 + drive
// type a drive root: the theme's icon, else the layer's own drawing.
QImage ShellImage(int size, int kind, const std::string& ext)
{
    QImage themed;
    if (kind == 3)
        themed = winui::ThemeIconImage({"folder"}, size, QStyle::SP_DirIcon);
    else if (kind == 2)
        themed = winui::ThemeIconImage({"application-x-executable"}, size, QStyle::SP_FileIcon);
    else if (kind == 4 + DRIVE_REMOVABLE)
        themed = winui::ThemeIconImage({"drive-removable-media", "media-floppy"}, size, QStyle::SP_DriveFDIcon);
    else if (kind == 4 + DRIVE_CDROM)
        themed = winui::ThemeIconImage({"media-optical", "drive-optical"}, size, QStyle::SP_DriveCDIcon);
    else if (kind == 4 + DRIVE_REMOTE)
        themed = winui::ThemeIconImage({"folder-remote", "network-server"}, size, QStyle::SP_DriveNetIcon);
    else if (kind == 1)
        themed = winui::ThemeIconImage({"computer"}, size, QStyle::SP_ComputerIcon);
    else if (kind >= 4)
        themed = winui::ThemeIconImage({"drive-harddisk"}, size, QStyle::SP_DriveHDIcon);
    else if (const char* name = ThemeIconName(ext))
        themed = winui::ThemeIconImage({name, "text-x-generic"}, size, QStyle::SP_FileIcon);
    else
        themed = winui::ThemeIconImage({"application-x-generic", "text-x-generic"}, size, QStyle::SP_FileIcon);
    if (!themed.isNull())
        return themed;
    return DrawImage(size, kind >= 4 ? 0 : kind, ext);
}

void AddImage(HIMAGELIST list, int size, int kind, const std::string& ext)
{
    HICON icon = winui::NewIcon(ShellImage(size, kind, ext), QImage(), true, 0, 0);
    ImageList_AddIcon(list, icon);
    DestroyIcon(icon);
}

SystemLists& Lists()
{
    static SystemLists* lists = [] {
        auto* l = new SystemLists();
        l->large = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 8, 8);
        l->small = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
        for (int kind : {0, 0, 2, 3}) {
            AddImage(l->large, 32, kind, {});
            AddImage(l->small, 16, kind, {});
        }
        return l;
    }();
    return *lists;
}

bool IsApplication(const std::string& ext)
{
    return ext == "EXE" || ext == "COM" || ext == "SCR";
}

// The image of "My Computer", added when first asked for.
int ComputerIndex()
{
    SystemLists& l = Lists();
    auto it = l.byExtension.find("<computer>");
    if (it != l.byExtension.end())
        return it->second;
    AddImage(l.large, 32, 1, {});
    AddImage(l.small, 16, 1, {});
    int index = ImageList_GetImageCount(l.large) - 1;
    l.byExtension["<computer>"] = index;
    return index;
}

bool IsDriveRoot(const std::string& path)
{
    return (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && path[1] == ':' &&
           std::isalpha((unsigned char)path[0]);
}

// The index of the image for a file name (the lists grow by one per new
// extension and per drive type asked for).
int ImageIndex(const std::string& name, bool folder)
{
    if (IsDriveRoot(name)) {
        char root[4] = {name[0], ':', '\\', 0};
        UINT type = GetDriveType(root);
        if (type >= DRIVE_REMOVABLE && type <= DRIVE_RAMDISK) {
            SystemLists& l = Lists();
            std::string key = "<drive " + std::to_string(type) + ">";
            auto it = l.byExtension.find(key);
            if (it != l.byExtension.end())
                return it->second;
            AddImage(l.large, 32, 4 + (int)type, {});
            AddImage(l.small, 16, 4 + (int)type, {});
            int index = ImageList_GetImageCount(l.large) - 1;
            l.byExtension[key] = index;
            return index;
        }
    }
    if (folder)
        return SHELL_IMAGE_FOLDER;
    std::string ext = ShellFileExtension(name.c_str());
    if (ext.empty())
        return SHELL_IMAGE_FILE;
    if (IsApplication(ext))
        return SHELL_IMAGE_APPLICATION;
    SystemLists& l = Lists();
    auto it = l.byExtension.find(ext);
    if (it != l.byExtension.end())
        return it->second;
    if (l.byExtension.size() >= kMaxExtensionImages || ext.size() > 16)
        return SHELL_IMAGE_FILE;
    AddImage(l.large, 32, 0, ext);
    AddImage(l.small, 16, 0, ext);
    int index = ImageList_GetImageCount(l.large) - 1;
    l.byExtension[ext] = index;
    return index;
}

std::string BaseName(const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte((BYTE)path[i]) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/')
            start = i + 1;
    }
    std::string base = path.substr(start);
    return base.empty() ? path : base;
}

// A drive root ("X:\\" or "X:") answers the shell's drive name.
std::string DisplayName(const std::string& path)
{
    if (IsDriveRoot(path)) {
        std::string drive = ShellDriveDisplayName(path[0]);
        if (!drive.empty())
            return drive;
    }
    return BaseName(path);
}

void CopyText(char* out, size_t size, const std::string& text)
{
    size_t n = std::min(text.size(), size - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// The Windows directory, in any case.
bool IsSystemFolderName(const std::string& name)
{
    char windows[MAX_PATH] = {};
    UINT length = GetWindowsDirectory(windows, sizeof windows);
    std::string trimmed = name;
    while (trimmed.size() > 3 && trimmed.back() == '\\')
        trimmed.pop_back();
    return length > 0 && length < sizeof windows && strcasecmp(trimmed.c_str(), windows) == 0;
}

} // namespace

DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFO* info, UINT infoSize, UINT flags)
{
    if (!path)
        return 0;
    if (info && infoSize < sizeof(SHFILEINFO))
        return 0;
    std::string name;
    bool computer = false;
    if (flags & SHGFI_PIDL) {
        char folder[MAX_PATH];
        if (!SHGetPathFromIDList((LPCITEMIDLIST)path, folder))
            computer = true;
        name = folder;
        attributes = FILE_ATTRIBUTE_DIRECTORY;
        flags &= ~(UINT)SHGFI_USEFILEATTRIBUTES;
    } else {
        name = path;
    }
    if (!(flags & SHGFI_USEFILEATTRIBUTES) && !computer) {
        MappedPath mapped;
        struct stat st {};
        if (IsSystemFolderName(name)) {
            // The Windows directory is a folder whether or not the host
            // has it.
            attributes = FILE_ATTRIBUTE_DIRECTORY;
        } else {
            if (!MapWindowsPath(name.c_str(), mapped) || mapped.kind != PathKind::File ||
                ::stat(mapped.hostPath.c_str(), &st) != 0)
                return 0;
            attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        }
    }
    bool folder = computer || (attributes & FILE_ATTRIBUTE_DIRECTORY);

    std::lock_guard<std::mutex> lock(g_mutex);
    int index = computer ? ComputerIndex() : ImageIndex(name, folder);
    SystemLists& lists = Lists();
    HIMAGELIST list = (flags & SHGFI_SMALLICON) ? lists.small : lists.large;
    if (info) {
        if (flags & (SHGFI_SYSICONINDEX | SHGFI_ICON))
            info->iIcon = index;
        if (flags & SHGFI_ICON)
            info->hIcon = ImageList_GetIcon(list, index, ILD_NORMAL);
        if (flags & SHGFI_TYPENAME) {
            std::string type;
            if (computer)
                type = Utf8ToAnsi("システム フォルダー");
            else if (!GetShellFileTypeName(name.c_str(), attributes, type))
                type = ShellPlainFileTypeName();
            CopyText(info->szTypeName, sizeof info->szTypeName, type);
        }
        if (flags & SHGFI_DISPLAYNAME)
            CopyText(info->szDisplayName, sizeof info->szDisplayName,
                     computer ? Utf8ToAnsi("マイ コンピュータ") : DisplayName(name));
        if (flags & SHGFI_ATTRIBUTES)
            info->dwAttributes = (folder ? SFGAO_FOLDER : 0) | (computer ? 0 : SFGAO_FILESYSTEM);
    }
    if (flags & SHGFI_SYSICONINDEX)
        return (DWORD_PTR)list;
    return 1;
}
