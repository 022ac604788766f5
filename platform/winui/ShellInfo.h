// SHGetFileInfo: type names, display names and icons of files and folders.
// Icons come from the shared system image lists (one image per extension,
// drawn by the layer; the folder is image 3). The lists belong to the layer:
// never destroy them.
#pragma once

#include "platform/win32/Files.h"
#include "platform/winui/ImageList.h"

#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_SHELLICONSIZE 0x000000004
#define SHGFI_PIDL 0x000000008
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_TYPENAME 0x000000400
#define SHGFI_ATTRIBUTES 0x000000800
#define SHGFI_ICONLOCATION 0x000001000
#define SHGFI_EXETYPE 0x000002000
#define SHGFI_SYSICONINDEX 0x000004000
#define SHGFI_LINKOVERLAY 0x000008000
#define SHGFI_SELECTED 0x000010000

#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u

struct SHFILEINFOA {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    CHAR szDisplayName[MAX_PATH];
    CHAR szTypeName[80];
};
typedef SHFILEINFOA SHFILEINFO;

// Without SHGFI_USEFILEATTRIBUTES the Windows path is looked up through the
// drive table (0 when it does not exist); with it only the name and
// attributes count. With SHGFI_PIDL path is an item list of the folder
// browser. SHGFI_SYSICONINDEX answers the system image list (small with
// SHGFI_SMALLICON), else non-zero on success. SHGFI_ICON gives a new icon
// (DestroyIcon frees it).
DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD attributes, SHFILEINFO* info, UINT infoSize, UINT flags);

// Image indexes of the system lists that always exist.
#define SHELL_IMAGE_FILE 0
#define SHELL_IMAGE_APPLICATION 2
#define SHELL_IMAGE_FOLDER 3
