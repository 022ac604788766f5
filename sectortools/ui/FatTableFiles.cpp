// The FAT maps' table files and the write-back: the volume map saves and
// loads its whole table as ".fat" and writes the in-memory FAT copies back
// to the volume; the file map saves and loads its cluster list as ".fft".
// Saving refuses the scanned source (the image itself included) and
// delete-protected folders; both directions show the path progress window,
// whose Cancel stops after the chunk in hand.
#include "sectortools/ui/DiskFatMapCtrl.h"
#include "sectortools/ui/FileFatMapCtrl.h"

#include "core/CancelPump.h"
#include "core/CheckedFile.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/FatTableFile.h"
#include "sectortools/ui/FatWriteBack.h"
#include "wizard/saving/PathProgressDlg.h"

#include <string>

namespace {

const UINT IDS_PROTECTED_DESTINATION = 51830;
const char* const kFatFilter = "Fat Files(*.fat)|*.fat||";
const char* const kFftFilter = "TEMP Files(*.fft)|*.fft||";

// The save-as dialog and the destination checks; an existing file there is
// deleted. False when the save does not go on.
bool ChooseSavePath(CWnd* owner, CCorvessaDoc* doc, const char* extension, const char* filter, CString& path)
{
    CFileDialog dialog(FALSE, extension, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, owner);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    // The source check comes before the first change at the destination, so a refused path keeps
    // its file.
    if (path.IsEmpty() || (doc && doc->RefuseSameDriveDestination(path)))
        return false;
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
        if (doc && doc->IsDeleteProtectedDestination(path)) {
            std::string text = LoadStringText(IDS_PROTECTED_DESTINATION);
            const size_t at = text.find("%s");
            if (at != std::string::npos)
                text.replace(at, 2, (const char*)path);
            PromptMessage(IDS_PROTECTED_DESTINATION, text, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // DeleteFile refuses a read-only file, so the attributes are reset first.
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFile(path);
    }
    return true;
}

// Sets path only after OK. The scanned source is not ruled out here, since the chosen file is only
// read.
bool ChooseOpenPath(CWnd* owner, const char* extension, const char* filter, CString& path)
{
    CFileDialog dialog(TRUE, extension, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, owner);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return !path.IsEmpty();
}

// The transfer in chunks of the sector size, the progress window's bar
// moved and its Cancel looked at after each.
FatTableTransfer ProgressTransfer(CDiskVolume* volume, CPathProgressDlg& progress)
{
    FatTableTransfer transfer;
    // Falls back to 512 when there is no volume or its sector size is 0, so the chunk size is
    // never 0.
    transfer.chunkBytes = volume && volume->m_sectorSize ? volume->m_sectorSize : 512;
    // Holds progress by reference, so the transfer must not outlive the window object. The work
    // runs on the calling thread, and a Cancel click gets handled because a message is pumped on
    // each call. With 512 of 2048 bytes done the bar stands at 25; a total of 0 counts as 100 and
    // avoids a division by zero.
    transfer.progress = [&progress](ULONGLONG done, ULONGLONG total) {
        if (progress.m_hWnd && progress.m_progress.m_hWnd)
            progress.m_progress.SetPos(total ? (int)(done * 100 / total) : 100);
        PumpOneMessage(progress.m_hWnd ? &progress : nullptr);
        return progress.m_cancelled == 0;
    };
    return transfer;
}

void CloseProgress(CPathProgressDlg& progress)
{
    if (progress.m_hWnd)
        progress.DestroyWindow();
}

// Writes a table file through the checked file: a failed write deletes it,
// a cancel leaves what was written.
template <typename WriteTable>
FatTableResult SaveTableFile(const CString& path, CDiskVolume* volume, ULONGLONG size, WriteTable writeTable)
{
    CCheckedFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return FAT_TABLE_WRITE_FAILED;
    CPathProgressDlg progress;
    progress.SetPath(path, size);
    // writeTable gets a byte sink and the transfer settings, so the table format stays out of this
    // function. The sink turns the result of Write into true or false.
    const FatTableResult result =
        writeTable([&file](const BYTE* data, size_t n) { return file.Write(data, (UINT)n) != 0; },
                   ProgressTransfer(volume, progress));
    CloseProgress(progress);
    // Closed after a full table or a cancel; with any other result the object goes out of scope
    // without this call.
    if (result == FAT_TABLE_OK || result == FAT_TABLE_CANCELLED)
        file.Close();
    return result;
}

// The counterpart of SaveTableFile: readTable pulls the bytes through a callback and is also told
// the file length. A file that cannot be opened is reported as a short read.
template <typename ReadTable>
FatTableResult LoadTableFile(const CString& path, CDiskVolume* volume, ReadTable readTable)
{
    CCheckedFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return FAT_TABLE_SHORT_READ;
    const ULONGLONG length = file.GetLength();
    CPathProgressDlg progress;
    progress.SetPath(path, length);
    const FatTableResult result =
        readTable([&file](BYTE* data, size_t n) -> size_t { return file.Read(data, (UINT)n); }, length,
                  ProgressTransfer(volume, progress));
    CloseProgress(progress);
    file.Close();
    return result;
}

} // namespace

// Drops the result; SaveFatTable is the call for code that has to tell a cancel from a failure.
void CDiskFatMapCtrl::SaveTable()
{
    SaveFatTable();
}

void CDiskFatMapCtrl::LoadTable()
{
    LoadFatTable();
}

// A missing volume and a dismissed dialog both return FAT_TABLE_CANCELLED. All entries are copied
// out before the file is opened, so messages handled during the transfer cannot change what is
// written.
int CDiskFatMapCtrl::SaveFatTable()
{
    CDiskVolume* volume = GetVolume();
    CString path;
    if (!volume || !ChooseSavePath(m_owner ? m_owner->GetOwnerWindow() : this, m_doc, "FAT", kFatFilter, path))
        return FAT_TABLE_CANCELLED;
    const ULONGLONG count = volume->m_clusterCount;
    // Checked as a 64-bit count, before the vector is sized from it.
    if (count > FAT_TABLE_MAX_CLUSTERS)
        return FAT_TABLE_TOO_LONG;
    const DWORD first = volume->GetFirstClusterNumber();
    std::vector<DWORD> entries((size_t)count);
    // Position k stands for cluster first + k: with first 2, entries[0] is cluster 2. LoadFatTable
    // maps back the same way.
    for (ULONGLONG k = 0; k < count; ++k)
        entries[(size_t)k] = GetValue(first + k);
    return SaveTableFile(path, volume, FatTableFileSize(count), [&](const FatTableWrite& write, const FatTableTransfer& t) {
        return WriteFatTable(write, count, entries, t);
    });
}

int CDiskFatMapCtrl::LoadFatTable()
{
    CDiskVolume* volume = GetVolume();
    CString path;
    if (!volume || !ChooseOpenPath(m_owner ? m_owner->GetOwnerWindow() : this, "FAT", kFatFilter, path))
        return FAT_TABLE_CANCELLED;
    std::vector<DWORD> entries;
    const ULONGLONG count = volume->m_clusterCount;
    const FatTableResult result =
        LoadTableFile(path, volume, [&](const FatTableRead& read, ULONGLONG length, const FatTableTransfer& t) {
            return ReadFatTable(read, length, count, t, entries);
        });
    // Only a whole table reaches the FAT copies.
    if (result == FAT_TABLE_OK && volume->HasAllocationTables()) {
        // Reverses the numbering of SaveFatTable. This alters the copies in memory; WriteBackFat
        // is the step that carries them to the volume.
        const DWORD first = volume->GetFirstClusterNumber();
        for (size_t k = 0; k < entries.size(); ++k)
            SetValue(first + k, entries[k]);
    }
    Invalidate();
    return result;
}

// The result is dropped, as WriteBackFatTables shows its own messages for refusal, failure and
// success.
void CDiskFatMapCtrl::WriteBackFat()
{
    WriteBackFatTables(m_doc);
}

void CFileFatMapCtrl::SaveTable()
{
    SaveFftTable();
}

void CFileFatMapCtrl::LoadTable()
{
    LoadFftTable();
}

int CFileFatMapCtrl::SaveFftTable()
{
    CDiskVolume* volume = GetVolume();
    CString path;
    if (!volume || !ChooseSavePath(m_owner ? m_owner->GetOwnerWindow() : this, m_doc, "FFT", kFftFilter, path))
        return FAT_TABLE_CANCELLED;
    const ULONGLONG count = volume->m_clusterCount;
    // A copy, because PumpOneMessage lets other messages run between chunks and m_list could
    // change meanwhile; the file size and the entries written come from the same list.
    const std::vector<DWORD> list = m_list;
    return SaveTableFile(path, volume, FftTableFileSize(list.size()),
                         [&](const FatTableWrite& write, const FatTableTransfer& t) {
                             return WriteFftTable(write, count, list, t);
                         });
}

// Unlike LoadFatTable this sets no FAT entry: a complete read replaces the map's cluster list, and
// the old one goes away with the local vector. After a cancel or an error m_list is unchanged.
int CFileFatMapCtrl::LoadFftTable()
{
    CDiskVolume* volume = GetVolume();
    CString path;
    if (!volume || !ChooseOpenPath(m_owner ? m_owner->GetOwnerWindow() : this, "FFT", kFftFilter, path))
        return FAT_TABLE_CANCELLED;
    std::vector<DWORD> list;
    const ULONGLONG count = volume->m_clusterCount;
    const FatTableResult result =
        LoadTableFile(path, volume, [&](const FatTableRead& read, ULONGLONG length, const FatTableTransfer& t) {
            return ReadFftTable(read, length, count, t, list);
        });
    if (result == FAT_TABLE_OK)
        m_list.swap(list);
    Invalidate();
    return result;
}
