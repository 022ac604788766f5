/*
 * Reads one folder into a vector of rows and lets the control fetch what it draws from there. Fill
 * searches m_folder followed by m_pattern, keeps what Listed accepts, sorts it and tells the
 * control only the row count; OnGetdispinfo then supplies text and icons on request. A column
 * click sorts the same rows again without reading the folder. Sorting keeps folders in front, so
 * an index below m_folderRows is a folder, which OnDblclk relies on. Init must find both system
 * image lists first, since Fill lists nothing without them.
 */
#include "ui/FolderFileList.h"

#include "core/TextFormat.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/Files.h"
#include "platform/win32/Mbcs.h"
#include "platform/win32/Time.h"
#include "platform/winui/ShellInfo.h"
#include "ui/FolderBrowseTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct ColumnInfo {
    UINT header;
    int width;
    int format;
};

// The position in this table is the column number that SortRows and CellText switch on, so a moved
// or added entry needs the same change there and in kColumnCount.
const ColumnInfo kColumns[] = {
    {IDS_FILE_LIST_NAME, 150, LVCFMT_LEFT},
    {IDS_FILE_LIST_SIZE, 80, LVCFMT_RIGHT},
    {IDS_FILE_LIST_TYPE, 80, LVCFMT_LEFT},
    {IDS_FILE_LIST_DATE, 140, LVCFMT_LEFT},
};
constexpr int kColumnCount = 4;

// Joins the halves so that times compare as one number: high 1 and low 5 give 4294967301.
ULONGLONG TimeValue(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool IsFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Folds only a to z, so 'd' (100) becomes 100 - 97 + 65 = 68, 'D'. Bytes from 128 up stay as they
// are.
int AsciiFold(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Compares the last tailLength bytes. For "c.doc.txt" and ".TXT" the start is 9 - 4 = 5, where
// ".txt" begins. An empty tail matches every name.
bool EndsWithIgnoringCase(const char* name, size_t nameLength, const char* tail, size_t tailLength)
{
    if (nameLength < tailLength)
        return false;
    const char* start = name + nameLength - tailLength;
    for (size_t i = 0; i < tailLength; ++i)
        if (AsciiFold(static_cast<unsigned char>(start[i])) != AsciiFold(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

// The operands are unsigned 64-bit values here, so a difference would wrap around instead of
// turning negative.
template <typename T> int CompareValues(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

int CFolderFileList::s_sortColumn = 0;
int CFolderFileList::s_lastSortedColumn = -1;
int CFolderFileList::s_sortDirection = kSortAscending;

// The double click uses the EX form, whose handler returns whether the message is done; FALSE lets
// the parent see it too.
BEGIN_MESSAGE_MAP(CFolderFileList, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetdispinfo)
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnclick)
    ON_NOTIFY_REFLECT_EX(NM_DBLCLK, OnDblclk)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFolderFileList::CFolderFileList() : m_folder("c:\\"), m_pattern("*.*")
{
    // -1 equals no column, so until a fill or a click sets it, no click counts as a second one on
    // the same column.
    s_lastSortedColumn = -1;
}

CFolderFileList::~CFolderFileList() = default;

int CFolderFileList::Init()
{
    for (int i = 0; i < kColumnCount; ++i) {
        CString header;
        header.LoadString(kColumns[i].header);
        if (InsertColumn(i, header, kColumns[i].format, kColumns[i].width, i) >= 0)
            ++m_columns;
    }
    m_folderType.clear();
    CString folderType;
    if (folderType.LoadString(IDS_FILE_LIST_FOLDER_TYPE))
        m_folderType = (const char*)folderType;

    SHFILEINFO info{};
    // With SHGFI_SYSICONINDEX the return value is the handle of the system image list. The system
    // owns that list, so it must not be destroyed here.
    m_largeImages = reinterpret_cast<HIMAGELIST>(SHGetFileInfo("c:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX));
    m_smallImages = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo("c:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (!m_largeImages || !m_smallImages) {
        m_largeImages = m_smallImages = nullptr;
        return 0;
    }
    m_previousSmall = SetImageList(m_smallImages, LVSIL_SMALL);
    m_previousLarge = SetImageList(m_largeImages, LVSIL_NORMAL);
    m_imagesSet = true;
    // A folder set before Init is replaced by the start folder.
    m_folder = "c:\\";
    m_pattern = "*.*";
    Fill();
    return 1;
}

void CFolderFileList::ShowFolder(const char* path)
{
    // The path must end in a backslash, because Fill appends the pattern directly: "E:\Docs\"
    // gives "E:\Docs\*.*".
    m_folder = path ? path : "";
    Fill();
}

int CFolderFileList::SetExtensionList(const char* const* extensions)
{
    // Only the pointer is kept while the lengths are measured now, so a changed array must be
    // passed in again. The rows change with the next Fill.
    m_extensions = extensions;
    m_extensionLengths.clear();
    if (extensions)
        for (const char* const* e = extensions; *e; ++e)
            m_extensionLengths.push_back(std::strlen(*e));
    return 1;
}

bool CFolderFileList::Listed(const char* name, DWORD attributes) const
{
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // Null lets all files through, but an array with no entries before its null hides every file.
    if (IsFolder(attributes) || !m_extensions)
        return true;
    size_t length = std::strlen(name);
    for (size_t i = 0; i < m_extensionLengths.size(); ++i)
        if (EndsWithIgnoringCase(name, length, m_extensions[i], m_extensionLengths[i]))
            return true;
    return false;
}

int CFolderFileList::Fill()
{
    // The control's count drops to zero before the rows go, so it has no reason to ask for a row
    // that is no longer there.
    DeleteAllItems();
    SetItemCountEx(0);
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_folderRows = 0;
    if (!m_smallImages || !m_largeImages)
        return -1;
    try {
        m_rows.reserve(kFileListRowsStep);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(IDS_FILE_LIST_NO_MEMORY, MB_OK | MB_ICONSTOP);
        return 0;
    }

    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(m_folder + m_pattern, &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue goes to the condition, so the search still moves on to
            // the next entry.
            if (!Listed(data.cFileName, data.dwFileAttributes))
                continue;
            try {
                Row row;
                row.attributes = data.dwFileAttributes;
                row.name = data.cFileName;
                row.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
                if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &row.lastWrite))
                    row.lastWrite = data.ftLastWriteTime;
                m_rows.push_back(std::move(row));
            } catch (const std::bad_alloc&) {
                // The rows read so far are kept, and are sorted and shown below.
                AfxMessageBox(IDS_FILE_LIST_NO_MEMORY, MB_OK | MB_ICONSTOP);
                break;
            }
            // Counted only after the row is stored, so m_folderRows agrees with m_rows even when
            // memory runs out.
            if (IsFolder(data.dwFileAttributes))
                ++m_folderRows;
        } while (FindNextFile(find, &data));
        FindClose(find);
    }

    SortRows();
    // Makes the next click on this column reverse the direction instead of sorting the same way
    // again.
    s_lastSortedColumn = s_sortColumn;
    SetItemCountEx(GetRowCount());
    if (!m_rows.empty())
        EnsureVisible(0, FALSE);
    Invalidate(TRUE);
    return GetRowCount();
}

const std::string& CFolderFileList::TypeText(const Row& row) const
{
    if (IsFolder(row.attributes))
        return m_folderType;
    // The type is looked up once per row and kept, since sorting by type asks for it in many
    // comparisons. typeRead is set even when the lookup fails, so a failure is not repeated
    // either.
    if (!row.typeRead) {
        SHFILEINFO info{};
        if (SHGetFileInfo(row.name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                          SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
            row.type = info.szTypeName;
        row.typeRead = true;
    }
    return row.type;
}

void CFolderFileList::SortRows()
{
    const int column = s_sortColumn;
    const bool descending = s_sortDirection == kSortDescending;
    auto compare = [&](const Row& a, const Row& b) {
        bool folderA = IsFolder(a.attributes), folderB = IsFolder(b.attributes);
        // Decided before the direction is looked at, so folders lead in descending order too.
        if (folderA != folderB)
            return folderA;
        int order = 0;
        switch (column) {
        case 0:
            order = _mbsicmp(a.name.c_str(), b.name.c_str());
            break;
        case 1:
            order = CompareValues(a.size, b.size);
            break;
        case 2:
            order = _mbsicmp(TypeText(a).c_str(), TypeText(b).c_str());
            break;
        case 3:
            order = CompareValues(TimeValue(a.lastWrite), TimeValue(b.lastWrite));
            break;
        default:
            break;
        }
        // Equal rows give false in both directions, as the sort requires. Being stable, it leaves
        // them in their earlier order, for example by name after a click on the size column.
        return descending ? order > 0 : order < 0;
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), compare);
}

const CFolderFileList::Row* CFolderFileList::GetRow(int index) const
{
    return index >= 0 && index < GetRowCount() ? &m_rows[static_cast<size_t>(index)] : nullptr;
}

void CFolderFileList::CellText(const Row& row, int column, char* text, size_t size) const
{
    if (!text || size == 0)
        return;
    text[0] = 0;
    switch (column) {
    case 0:
        std::snprintf(text, size, "%s", row.name.c_str());
        break;
    case 1:
        FormatSizeText(IsFolder(row.attributes) ? 0 : row.size, text, size);
        break;
    case 2:
        std::snprintf(text, size, "%s", TypeText(row).c_str());
        break;
    case 3:
        FormatRecordTime(row.lastWrite, text, size);
        break;
    default:
        break;
    }
}

CString CFolderFileList::GetCellText(int index, int column) const
{
    const Row* row = GetRow(index);
    if (!row)
        return CString();
    char text[MAX_PATH + 1];
    CellText(*row, column, text, sizeof text);
    return CString(text);
}

int CFolderFileList::IconOf(const Row& row) const
{
    CString path = m_folder + row.name.c_str();
    SHFILEINFO info{};
    // A folder is looked up by its real path and can show an icon of its own. For a file the
    // attribute flag makes the name enough, without touching the file.
    if (IsFolder(row.attributes)) {
        if (!SHGetFileInfo(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX))
            return SHELL_IMAGE_FOLDER;
    } else if (!SHGetFileInfo(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                              SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES)) {
        return SHELL_IMAGE_FILE;
    }
    return info.iIcon;
}

void CFolderFileList::OnGetdispinfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
    const Row* row = GetRow(item.iItem);
    if (!row)
        return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
        CellText(*row, item.iSubItem, item.pszText, static_cast<size_t>(item.cchTextMax));
    if (item.mask & LVIF_IMAGE)
        item.iImage = IconOf(*row);
}

void CFolderFileList::OnColumnclick(NMHDR* header, LRESULT* result)
{
    *result = 0;
    int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
    s_sortColumn = column;
    // Only a repeated click turns the direction. Going from size descending to date therefore
    // sorts the dates descending as well.
    if (column == s_lastSortedColumn)
        s_sortDirection = s_sortDirection == kSortAscending ? kSortDescending : kSortAscending;
    SetItemCountEx(0);
    SortRows();
    s_lastSortedColumn = s_sortColumn;
    SetItemCountEx(GetRowCount());
    Invalidate(TRUE);
}

BOOL CFolderFileList::OnDblclk(NMHDR* header, LRESULT* result)
{
    *result = 0;
    int under = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
    int selected = GetNextItem(-1, LVNI_SELECTED);
    // A double click on empty space has no item under it, and rows from m_folderRows on are files;
    // neither opens anything.
    if (selected < 0 || selected >= m_folderRows || selected != under)
        return FALSE;
    // A copy, because filling the list again, directly or through the tree, destroys the row that
    // holds the name.
    std::string name = m_rows[static_cast<size_t>(selected)].name;
    m_folder += name.c_str();
    m_folder += "\\";
    if (m_tree)
        m_tree->SelectPath(name.c_str());
    else
        Fill();
    return TRUE;
}

void CFolderFileList::OnDestroy()
{
    // A list control without the share style destroys its image lists along with itself, so the
    // system's lists are taken out first.
    if (m_imagesSet) {
        SetImageList(m_previousSmall, LVSIL_SMALL);
        SetImageList(m_previousLarge, LVSIL_NORMAL);
        m_imagesSet = false;
    }
    m_rows.clear();
    m_folderRows = 0;
    CListCtrl::OnDestroy();
}
