#include "wizard/BackupFileDialog.h"

#include "core/BackupFile.h"
#include "core/DiskVolumeFields.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Files.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Time.h"
#include "resources/resource.h"
#include "wizard/RecordDisplay.h"

#include <cinttypes>
#include <cstdio>

namespace {
const UINT IDS_LOGICAL_DRIVES = 51255;
const UINT IDS_HARD_DISKS = 51256;
// Sections read at most: the chain only grows, so it ends well before.
const int MAX_BACKUPS = 100000;

bool ReadExact(HANDLE file, BYTE* buffer, DWORD size)
{
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

CString SizeText(ULONGLONG sectors, WORD bytesPerSector)
{
    char text[64];
    snprintf(text, sizeof text, "%" PRIu64 " (%ldM)", (uint64_t)sectors,
             (long)(DWORD)(sectors * bytesPerSector / 1048576));
    return CString(text);
}
}

int ListBackupFileVolumes(const char* path, CString& description1, CString& description2, CString& kind,
                          CString& driveSize, CString& backupSize, CComboBox* combo)
{
    description1.Empty();
    description2.Empty();
    kind.Empty();
    driveSize.Empty();
    backupSize.Empty();
    if (combo && combo->m_hWnd) {
        combo->ResetContent();
        combo->EnableWindow(FALSE);
    }
    if (!path || !*path)
        return 0;
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD section = 0, time = 0, next = 0;
    BYTE fields[20];
    BYTE drive[152];
    if (!ReadBackupHeader(file, section, time, next, nullptr) || !ReadExact(file, fields, sizeof fields) ||
        !ReadExact(file, drive, sizeof drive)) {
        CloseHandle(file);
        return 0;
    }
    const DWORD driveKind = GetLe32(fields);
    const DWORD backedUp = GetLe32(fields + 4);
    char text[51];
    memcpy(text, drive, 50);
    text[50] = 0;
    description1 = text;
    memcpy(text, drive + 50, 10);
    text[10] = 0;
    description2 = text;
    kind = driveKind == 1 ? LoadStringText(IDS_LOGICAL_DRIVES).c_str()
                          : driveKind == 2 ? LoadStringText(IDS_HARD_DISKS).c_str() : "";
    const WORD bytesPerSector = GetLe16(drive + 62);
    driveSize = SizeText(GetLe64(drive + 72), bytesPerSector);
    backupSize = SizeText(backedUp, bytesPerSector);

    int count = 0;
    DWORD offset = 0;
    for (int i = 0; i < MAX_BACKUPS; ++i) {
        LARGE_INTEGER at;
        at.QuadPart = offset;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadBackupHeader(file, section, time, next, nullptr))
            break;
        FILETIME utc = UnixTimeToFileTime(time), local;
        char line[160] = {};
        if (FileTimeToLocalFileTime(&utc, &local))
            FormatRecordTime(local, line, sizeof line);
        if (combo && combo->m_hWnd)
            combo->AddString(line);
        ++count;
        if (next <= offset)
            break;
        offset = next;
    }
    if (combo && combo->m_hWnd && count > 0) {
        if (count > 1)
            combo->EnableWindow(TRUE);
        combo->SetCurSel(count - 1);
    }
    CloseHandle(file);
    return 1;
}

BEGIN_MESSAGE_MAP(CBackupFileDialog, CFileDialog)
    ON_CBN_SELCHANGE(IDC_BACKUP_LIST, OnBackupChange)
END_MESSAGE_MAP()

CBackupFileDialog::CBackupFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                                     LPCSTR filter, CWnd* parent)
    : CFileDialog(openFileDialog, defaultExtension, fileName, flags, filter, parent)
{
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_BACKUP_CHILD);
}

void CBackupFileDialog::DoDataExchange(CDataExchange* dx)
{
    CFileDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BACKUP_LIST, m_backups);
    DDX_Text(dx, IDC_BACKUP_DESCRIPTION_1, m_description1);
    DDX_Text(dx, IDC_BACKUP_DESCRIPTION_2, m_description2);
    DDX_Text(dx, IDC_BACKUP_KIND, m_kind);
    DDX_Text(dx, IDC_BACKUP_DRIVE_SIZE, m_driveSize);
    DDX_Text(dx, IDC_BACKUP_SIZE, m_backupSize);
}

void CBackupFileDialog::OnFileNameChange()
{
    // The selection as the dialog has it now (the result is set only at OK).
    char selected[MAX_PATH] = {};
    HWND host = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!host || ::SendMessage(host, CDM_GETFILEPATH, sizeof selected, (LPARAM)selected) <= 0)
        selected[0] = 0;
    CString path = selected;
    ListBackupFileVolumes(path, m_description1, m_description2, m_kind, m_driveSize, m_backupSize, &m_backups);
    m_backupIndex = m_backups.m_hWnd ? m_backups.GetCurSel() : -1;
    UpdateData(FALSE);
}

void CBackupFileDialog::OnBackupChange()
{
    m_backupIndex = m_backups.GetCurSel();
}
