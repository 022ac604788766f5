// The sector editor's context menu: saving the selection as dump text or
// raw bytes, copying it to the clipboard as a dump, as text or as text
// runs, writing its text runs to a file, going to a record or inode, the
// shown file's size, loading a file at the caret and writing back.
#include "sectortools/ui/SectorEditWnd.h"

#include "core/CheckedFile.h"
#include "core/CodePageText.h"
#include "core/DiskVolume.h"
#include "core/ui/NumberEntryDlg.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FileDialog.h"
#include "platform/afx/ui/Menu.h"
#include "platform/win32/Files.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/Clipboard.h"
#include "sectortools/ByteRuns.h"
#include "sectortools/SectorRowText.h"
#include "sectortools/ui/SectorSourceStream.h"
#include "sectortools/ui/SpinValueDlg.h"
#include "sectortools/ui/ValueEntryDlg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

const UINT IDS_CLIPBOARD_OPEN = 51400;
const UINT IDS_CLIPBOARD_EMPTY = 51401;
const UINT IDS_CLIPBOARD_SET = 51402;
const UINT IDS_SELECT_INODE = 51404;
const UINT IDS_SAVE_CANCELLED = 51784;
const UINT IDS_SAVE_SHORT = 51785;
const UINT IDS_COPY_SHORT = 51782;
// Display name and pattern alternate between the bars, and the double bar ends the list.
const char kTextFilter[] = "Text Files(*.txt)|*.txt|All Files (*.*)|*.*||";
const char kBinaryFilter[] = "Binary Files(*.bin)|*.bin|All Files (*.*)|*.*||";
// These flags serve opening and saving alike. The overwrite prompt matters for saving: the callers
// open the chosen path with modeCreate, which empties an existing file without asking again.
const DWORD kDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
// Dump lines between two pumps of the progress window.
const ULONGLONG kLinesPerPump = 64;
// Dump text collected before it is written.
const size_t kFileChunk = 1 << 16;

// True for codes 6 through 16, both ends included. The menu passes 0 when the pane has no volume,
// which gives false and keeps the standard wording.
bool IsUnixFamily(int fsCode)
{
    return fsCode >= 6 && fsCode <= 16;
}

// Replaces the first "%s" of the text by the value.
std::string WithValue(std::string text, const std::string& value)
{
    // A text without "%s" gets the value appended, so the path still reaches the message.
    const size_t at = text.find("%s");
    return at == std::string::npos ? text + value : text.replace(at, 2, value);
}

// Closes the file and removes what it wrote, then tells why.
void DiscardPartialFile(CCheckedFile& file, const char* path, UINT messageId)
{
    // The handle has to be closed first, because Windows normally refuses to delete a file that is
    // still open.
    file.Close();
    DeleteFile(path);
    PromptMessage(messageId, WithValue(LoadStringText(messageId), path ? path : ""), MB_OK | MB_ICONEXCLAMATION);
}

// True only when the dialog ended with OK and gave a path. On cancel the caller's path stays as it
// was.
bool ChoosePath(CWnd* owner, BOOL open, const char* extension, const char* filter, CString& path)
{
    CFileDialog dialog(open, extension, nullptr, kDialogFlags, filter, owner);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return !path.IsEmpty();
}

// The offset and digits of a dump row, as the pane shows them, except that
// bytes outside [first, last] are blanks and the digits are lower case.
// Returns the end of what was written.
char* WriteDumpDigits(char* w, const SectorRowPlace& place, const BYTE* bytes, int shown, ULONGLONG first,
                      ULONGLONG last)
{
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    char offset[24];
    int n = 0;
    // Digits come out lowest first and are padded with zeros up to offsetDigits, then written in
    // reverse. Row offset 0x1A0 with 8 digits is collected as 0, A, 1, 0, 0, 0, 0, 0 and printed
    // as 000001A0.
    for (ULONGLONG v = place.rowOffset; (v || n < place.offsetDigits) && n < 24; v >>= 4)
        offset[n++] = kUpper[v & 15];
    while (n > 0)
        *w++ = offset[--n];
    *w++ = ' ';
    *w++ = ' ';
    // A byte takes three characters whether it is printed or blanked, so the text column starts at
    // the same place in rows that are only partly selected.
    for (int i = 0; i < place.bytesPerRow; ++i) {
        // Groups of 16 bytes are parted by two characters, with a dash only while the next group
        // still lies in the sector. With 48 bytes per row and 512-byte sectors, the row at 480 has
        // a dash before offset 496 but a blank before 512.
        if (i > 0 && i % 16 == 0) {
            *w++ = place.offsetInSector + i < place.sectorSize ? '-' : ' ';
            *w++ = ' ';
        }
        const ULONGLONG b = place.rowOffset + (ULONGLONG)i;
        if (i < shown && b >= first && b <= last) {
            *w++ = kLower[bytes[i] >> 4];
            *w++ = kLower[bytes[i] & 15];
        } else {
            *w++ = ' ';
            *w++ = ' ';
        }
        *w++ = ' ';
    }
    return w;
}

// A movable block of exactly size bytes, locked; null (nothing left
// behind) when it cannot be had.
char* AllocateClipboardBlock(ULONGLONG size, HGLOBAL& block)
{
    // The size is compared before the cast, since a 64-bit count would be cut short where SIZE_T
    // has 32 bits, and the block would be too small for its text.
    block = size < (ULONGLONG)~(SIZE_T)0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (SIZE_T)size) : nullptr;
    char* memory = block ? (char*)GlobalLock(block) : nullptr;
    if (!memory && block) {
        GlobalUnlock(block);
        GlobalFree(block);
        block = nullptr;
    }
    return memory;
}

// For a block that is still locked and was never handed to the clipboard. Once SetClipboardData
// has accepted a block the system owns it, and it must not come here.
void FreeClipboardBlock(HGLOBAL block)
{
    GlobalUnlock(block);
    GlobalFree(block);
}

} // namespace

// ---- the menu ----

void CSectorEditWnd::OnRButtonDown(UINT, CPoint point)
{
    // Refreshed each time the menu opens, because AskRunOptions picks its dialog by this code page
    // and the run commands start from a copy of these options.
    m_runOptions.codePage = m_codePage;
    if (!m_document || !m_document->IsSourceSet())
        return;
    ULONGLONG nibble = SECTOR_EDIT_NONE;
    const ULONGLONG clicked = HitTestByte(point, &nibble);
    ULONGLONG first, last;
    const BOOL selected = GetSelectionBytes(first, last);
    // A click moves the caret only when nothing is selected, so a right click leaves an existing
    // selection ready for the save and copy commands.
    if (clicked != SECTOR_EDIT_NONE && !selected) {
        m_caretColumn = m_hitColumn;
        m_caret = nibble;
        Redraw();
    }
    m_fullRepaintRequested = 1;
    CMenu menu;
    CMenu* popup = CreateContextMenu(menu, clicked);
    if (!popup)
        return;
    const UINT grey = MF_BYCOMMAND | MF_GRAYED;
    // These commands work on the selection alone. RunContextCommand tests for it again, so greying
    // is not the only guard.
    if (!selected)
        for (UINT id : {ID_SECTOR_SAVE_DUMP, ID_SECTOR_SAVE_BINARY, ID_SECTOR_SAVE_TEXT_RUNS, ID_SECTOR_COPY_DUMP,
                        ID_SECTOR_COPY_TEXT, ID_SECTOR_COPY_RUNS})
            popup->EnableMenuItem(id, grey);
    const CDiskVolume* volume = GetVolume();
    const int fsCode = volume ? volume->m_fsCode : 0;
    // The same command id serves both cases: unix family volumes only get another label for it,
    // while on FAT volumes it is greyed.
    if (IsUnixFamily(fsCode))
        popup->ModifyMenu(ID_SECTOR_SELECT_RECORD, MF_BYCOMMAND | MF_STRING, ID_SECTOR_SELECT_RECORD,
                          LoadStringText(IDS_SELECT_INODE).c_str());
    else if (fsCode == FS_FAT || fsCode == FS_FAT32)
        popup->EnableMenuItem(ID_SECTOR_SELECT_RECORD, grey);
    if (!m_editable) {
        popup->EnableMenuItem(ID_SECTOR_LOAD_FILE, grey);
        popup->EnableMenuItem(ID_SECTOR_WRITE_BACK, grey);
    }
    CPoint screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. A dismissed
    // menu returns 0, which RunContextCommand ignores.
    const UINT command =
        (UINT)popup->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, this);
    menu.DestroyMenu();
    RunContextCommand(command, clicked);
}

// Puts anchor and end in ascending order, whichever way the selection was dragged. Both bounds are
// inclusive, so equal values mean one byte. On FALSE the outputs are not written and must not be
// used.
BOOL CSectorEditWnd::GetSelectionBytes(ULONGLONG& first, ULONGLONG& last) const
{
    if (m_anchor == SECTOR_EDIT_NONE || m_end == SECTOR_EDIT_NONE)
        return FALSE;
    first = std::min(m_anchor, m_end);
    last = std::max(m_anchor, m_end);
    return TRUE;
}

// Turns the byte selection into pane lines, where each sector takes one header line plus its rows,
// and stores the sector and offset of both ends in members. Without a selection both lines are 0
// and the members keep their old values.
void CSectorEditWnd::ComputeSelectionGeometry(ULONGLONG& startLine, ULONGLONG& endLine)
{
    startLine = endLine = 0;
    ULONGLONG first, last;
    if (!GetSelectionBytes(first, last))
        return;
    // With 16 bytes per row and 32 rows, a 512-byte sector takes 33 lines. Byte 532 is sector 1,
    // offset 20, so the start line is 33 + 1 + 1 = 35; byte 512 gives 33, the header itself. An
    // end at byte 1023 gives 33 + 31 + 1 = 65.
    const ULONGLONG s = (ULONGLONG)GetSectorSize();
    const ULONGLONG r = (ULONGLONG)m_bytesPerRow;
    const ULONGLONG lines = (ULONGLONG)RowsPerSector() + 1;
    m_selectionFirstSector = first / s;
    m_selectionLastSector = last / s;
    m_selectionFirstOffset = (int)(first % s);
    m_selectionLastOffset = (int)(last % s);
    // A selection from a sector's first byte starts at its header line.
    startLine = m_selectionFirstSector * lines + (ULONGLONG)m_selectionFirstOffset / r +
                (m_selectionFirstOffset != 0 ? 1 : 0);
    endLine = m_selectionLastSector * lines + (ULONGLONG)m_selectionLastOffset / r + 1;
}

void CSectorEditWnd::RunContextCommand(UINT command, ULONGLONG clickedByte)
{
    if (command == 0)
        return;
    ULONGLONG startLine, endLine;
    ComputeSelectionGeometry(startLine, endLine);
    // The pane's text mode, not the chosen menu entry, decides which collector runs, so both
    // entries do the same in these three modes. In another mode the command stays as chosen.
    if (command == ID_SECTOR_COPY_TEXT || command == ID_SECTOR_COPY_RUNS) {
        if (m_textMode == SECTOR_TEXT_ASCII)
            command = ID_SECTOR_COPY_ASCII;
        else if (m_textMode == SECTOR_TEXT_CODE_PAGE)
            command = ID_SECTOR_COPY_TEXT;
        else if (m_textMode == SECTOR_TEXT_WIDE)
            command = ID_SECTOR_COPY_RUNS;
    }
    ULONGLONG first = 0, last = 0;
    const bool selected = GetSelectionBytes(first, last) != FALSE;
    // Asked after a path is chosen and before a file is created there, so a refused destination is
    // left untouched. Without a document nothing is refused.
    auto refused = [this](const CString& path) {
        return m_document && m_document->RefuseSameDriveDestination(path) != 0;
    };
    CString path;
    switch (command) {
    case ID_SECTOR_SAVE_DUMP:
        if (selected && ChoosePath(this, FALSE, "txt", kTextFilter, path) && !refused(path))
            FormatSelectionText(nullptr, path, startLine, endLine, 0);
        break;
    case ID_SECTOR_SAVE_BINARY:
        if (selected && ChoosePath(this, FALSE, "bin", kBinaryFilter, path) && !refused(path))
            SaveSelectionBinary(path, startLine);
        break;
    case ID_SECTOR_SET_SIZE:
    case ID_SECTOR_RESTORE_SIZE: {
        if (!m_record || m_record->IsDirectory())
            break;
        if (command == ID_SECTOR_SET_SIZE && clickedByte == SECTOR_EDIT_NONE)
            break;
        // The record belongs to the document's list: its size is what the
        // recovery and every view use.
        CFileRecord* record = const_cast<CFileRecord*>(m_record);
        // Offsets count from 0, so the clicked byte becomes the last one of the file: a click on
        // byte 99 sets a size of 100. Restoring takes the size the pane holds in m_dataSize.
        record->m_size = command == ID_SECTOR_RESTORE_SIZE ? m_dataSize : clickedByte + 1;
        if (m_ownerView)
            m_ownerView->OnShownRecordChanged(m_record);
        RedrawAll();
        break;
    }
    case ID_SECTOR_SAVE_TEXT_RUNS: {
        if (!selected || !ChoosePath(this, FALSE, "txt", kTextFilter, path) || refused(path))
            break;
        CCheckedFile file;
        // The file is opened before the options are asked for, so a path that cannot be created
        // ends the command without a further dialog.
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
            break;
        // Working on a copy keeps the dialog's choices out of m_runOptions.
        TextRunOptions options = m_runOptions;
        const int number = AskRunOptions(options);
        if (number < 0) {
            // Nothing was asked for: no empty file is left behind.
            file.Close();
            DeleteFile(path);
            break;
        }
        // A failed write is reported by the file, which then removes itself;
        // a cancelled one removes what was written.
        CollectCodePageRuns(nullptr, &file, 0, number - 1, options);
        file.Close();
        break;
    }
    case ID_SECTOR_COPY_DUMP: {
        // From here the clipboard is open and already emptied. Each way out must close it, either
        // directly or through SetClipboardText.
        if (!selected || !OpenClipboardForText())
            break;
        // The dump is formatted twice: this pass only measures, the second fills a block of that
        // size. The extra byte holds the terminating null that CF_TEXT requires.
        const ULONGLONG size = FormatSelectionText(nullptr, nullptr, startLine, endLine, 1);
        HGLOBAL block = nullptr;
        char* memory = size ? AllocateClipboardBlock(size + 1, block) : nullptr;
        if (!memory) {
            CloseClipboard();
            break;
        }
        // The measured size is passed as the capacity, so a second pass that came out longer stops
        // and returns 0 instead of writing past the block.
        const ULONGLONG filled = FormatSelectionText(memory, nullptr, startLine, endLine, 0, size);
        if (filled == 0) {
            FreeClipboardBlock(block);
            CloseClipboard();
            break;
        }
        memory[filled] = 0;
        SetClipboardText(block);
        break;
    }
    case ID_SECTOR_COPY_RUNS:
    case ID_SECTOR_COPY_TEXT:
    case ID_SECTOR_COPY_ASCII: {
        if (!selected || !OpenClipboardForText())
            break;
        TextRunOptions options = m_runOptions;
        int number = -1;
        if (command == ID_SECTOR_COPY_RUNS) {
            number = AskRunOptions(options);
        } else {
            CSpinValueDlg dialog(this);
            if (dialog.DoModal() == IDOK)
                number = dialog.GetValue();
        }
        if (number < 0) {
            CloseClipboard();
            break;
        }
        // One function serves both passes, so counting and filling use the same collector, limit
        // and options.
        auto collect = [&](char* buffer, int countOnly) {
            if (command == ID_SECTOR_COPY_RUNS)
                return CollectCodePageRuns(buffer, nullptr, countOnly, number - 1, options);
            if (command == ID_SECTOR_COPY_TEXT)
                return CollectPrintableRuns(buffer, countOnly, number - 1);
            return CollectAsciiRuns(buffer, countOnly, number - 1);
        };
        const int size = collect(nullptr, 1);
        HGLOBAL block = nullptr;
        char* memory = size > 0 ? AllocateClipboardBlock((ULONGLONG)size + 1, block) : nullptr;
        if (!memory) {
            CloseClipboard();
            break;
        }
        const int filled = collect(memory, 0);
        if (filled <= 0 || filled > size) {
            FreeClipboardBlock(block);
            CloseClipboard();
            break;
        }
        memory[filled] = 0;
        SetClipboardText(block);
        break;
    }
    case ID_SECTOR_SELECT_RECORD: {
        CDiskVolume* volume = GetVolume();
        if (!volume || volume->m_fsCode == FS_FAT || volume->m_fsCode == FS_FAT32)
            break;
        CValueEntryDlg dialog(CValueEntryDlg::TemplateForFileSystem(volume->m_fsCode), this);
        if (dialog.DoModal() != IDOK)
            break;
        ULONGLONG position = 0;
        DWORD length = 0;
        // A zero length must be turned away, because the inclusive end would fall before the
        // start. Position 1024 with length 128 selects bytes 1024 to 1151, provided the pane shows
        // at least 1152 bytes.
        if (volume->GetInodeLocation(dialog.m_value, position, length) && length > 0 &&
            position + length <= GetDisplaySize())
            SetSelection(position, position + length - 1, 0);
        break;
    }
    case ID_SECTOR_WRITE_BACK:
        // WriteBack asks its question (51725) first; No writes nothing.
        if (m_editable)
            WriteBack();
        break;
    case ID_SECTOR_LOAD_FILE:
        // The chosen file is the source here, so the destination check of the save commands is not
        // applied.
        if (m_editable && ChoosePath(this, TRUE, "bin", kBinaryFilter, path))
            LoadFileAtCaret(path);
        break;
    default:
        break;
    }
}

// ---- saving and copying ----

ULONGLONG CSectorEditWnd::FormatSelectionText(char* buffer, const char* path, ULONGLONG startLine, ULONGLONG endLine,
                                              int countOnly, ULONGLONG capacity)
{
    // Has three modes: counting, filling a buffer of the given capacity, or writing to the path
    // when there is neither buffer nor count. Returns the bytes produced. 0 means no usable
    // selection, a failure or a cancel, and partial output is never reported as a success.
    ULONGLONG first, last;
    if (!GetSelectionBytes(first, last) || endLine < startLine)
        return 0;
    CSectorSourceStream stream(this);
    if (!stream.Open())
        return 0;
    // Counting still reads and formats each row, because the length of a text column can depend on
    // its bytes; only the copying is left out.
    if (countOnly)
        buffer = nullptr;
    const bool toFile = !buffer && !countOnly;
    CCheckedFile file;
    if (toFile && (!path || !file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)))
        return 0;
    const int s = GetSectorSize();
    const int r = m_bytesPerRow;
    const ULONGLONG display = GetDisplaySize();
    stream.SetStartSector(SectorOfLine(startLine));
    stream.BeginProgress(path ? path : "", (endLine - startLine + 1) * (ULONGLONG)r, 0);
    const ULONGLONG inBlock = LineInBlock(startLine);
    bool readable = inBlock <= 1 || stream.Skip((LONGLONG)((inBlock - 1) * (ULONGLONG)r));
    ClearCodePageTextCarry();
    bool split = false;
    CFixedCellMeasure measure;
    SectorRowPlace place;
    place.bytesPerRow = r;
    place.sectorSize = s;
    place.displaySize = display;
    place.offsetDigits = SectorOffsetDigits(display);
    std::vector<BYTE> row((size_t)r);
    std::string text;
    // The slack beyond the chunk lets a line that crosses the threshold be appended without
    // growing the string, as long as it is no longer than that.
    text.reserve(kFileChunk + 1024);
    ULONGLONG count = 0;
    bool cancelled = false, writeFailed = false;
    // Lines are walked sector by sector and row by row, without dividing.
    const ULONGLONG rowsPerSector = (ULONGLONG)RowsPerSector();
    ULONGLONG sector = SectorOfLine(startLine);
    ULONGLONG inLine = inBlock;
    // Digits take 3 characters per byte and text 1, hence 4 * r, with two more for each group
    // separator. The spare 24 covers the blanks around the digits and the line end.
    std::vector<char> lineBuffer((size_t)place.offsetDigits + 24 + 4 * (size_t)r + 2 * (size_t)(r / 16 + 1));
    std::string header;
    for (ULONGLONG line = startLine; readable && line <= endLine; ++line) {
        const char* lineText = lineBuffer.data();
        size_t lineLength = 0;
        if (inLine == 0) {
            header = (const char*)HeaderTextOfDiskSector(stream.MapToDiskSector(sector));
            header += "\r\n";
            lineText = header.data();
            lineLength = header.size();
        } else {
            place.offsetInSector = (int)((inLine - 1) * (ULONGLONG)r);
            place.rowOffset = sector * (ULONGLONG)s + (ULONGLONG)place.offsetInSector;
            // A sector's short last row is read as its own bytes, so the next
            // sector's rows start at their sector.
            const int rowBytes = std::min(r, s - place.offsetInSector);
            if (rowBytes <= 0 || stream.Read(row.data(), (ULONGLONG)rowBytes) != (ULONGLONG)rowBytes) {
                readable = false;
                break;
            }
            const int shown = SectorRowByteCount(place);
            char* w = WriteDumpDigits(lineBuffer.data(), place, row.data(), shown, first, last);
            *w++ = ' ';
            *w++ = ' ';
            // One cell per byte: blanks before the selection, nothing after it.
            const ULONGLONG rowLast = place.rowOffset + (ULONGLONG)shown - 1;
            // Counts the cells up to the selection's end. A row at 512 showing 16 bytes, with the
            // selection ending at 519, gives min(527, 519) - 512 + 1 = 8. The test for shown == 0
            // comes first because rowLast would then lie before the row.
            const int cells =
                shown == 0 || last < place.rowOffset ? 0 : (int)(std::min(rowLast, last) - place.rowOffset + 1);
            if (m_textMode == SECTOR_TEXT_ASCII) {
                split = false;
                for (int i = 0; i < cells; ++i) {
                    const BYTE b = row[(size_t)i];
                    *w++ = place.rowOffset + (ULONGLONG)i < first ? ' ' : (b >= 32 && b <= 127 ? (char)b : '.');
                }
            } else {
                const std::string text =
                    BuildSectorRowText(row.data(), shown, m_textMode, (UINT)m_codePage, split, measure);
                // The built text may have fewer characters than the row has bytes, so its own
                // length bounds the loop as well.
                for (int i = 0; i < cells && i < (int)text.size(); ++i)
                    *w++ = place.rowOffset + (ULONGLONG)i < first ? ' ' : text[(size_t)i];
            }
            *w++ = '\r';
            *w++ = '\n';
            lineLength = (size_t)(w - lineBuffer.data());
        }
        // After a sector's last row the walk goes on at the header line of the next sector.
        if (++inLine > rowsPerSector) {
            inLine = 0;
            ++sector;
        }
        if (buffer) {
            // A line that does not fit ends the pass as unreadable, so the caller gets 0 and not a
            // cut dump.
            if (count + lineLength > capacity) {
                readable = false;
                break;
            }
            memcpy(buffer + count, lineText, lineLength);
        } else if (toFile) {
            text.append(lineText, lineLength);
            if (text.size() >= kFileChunk) {
                writeFailed = !file.Write(text.data(), (UINT)text.size());
                text.clear();
                if (writeFailed)
                    break;
            }
        }
        count += lineLength;
        if (((line - startLine) % kLinesPerPump == kLinesPerPump - 1 && stream.PumpProgress()) ||
            stream.IsCancelled()) {
            cancelled = true;
            break;
        }
    }
    // Writes the remainder that never reached a full chunk. It is skipped after a failure or a
    // cancel, when the file is given up anyway.
    if (toFile && readable && !cancelled && !writeFailed && !text.empty())
        writeFailed = !file.Write(text.data(), (UINT)text.size());
    if (writeFailed) {
        // The file reported the failure and removes itself as it closes.
        file.Close();
        return 0;
    }
    // A file is removed with a message in both cases. Without a file, a cancel stays silent and
    // only a short read is reported.
    if (cancelled || !readable) {
        if (toFile)
            DiscardPartialFile(file, path, cancelled ? IDS_SAVE_CANCELLED : IDS_SAVE_SHORT);
        else if (!cancelled)
            PromptMessageId(IDS_COPY_SHORT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (toFile)
        file.Close();
    return count;
}

// Writes the selected bytes unchanged. startLine only supplies the first sector, so it has to come
// from the same selection; the offset within that sector is worked out here.
BOOL CSectorEditWnd::SaveSelectionBinary(const char* path, ULONGLONG startLine)
{
    ULONGLONG first, last;
    if (!path || !GetSelectionBytes(first, last))
        return FALSE;
    CSectorSourceStream stream(this);
    if (!stream.Open())
        return FALSE;
    CCheckedFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return FALSE;
    // Both ends are included: bytes 512 to 1023 make 512.
    ULONGLONG count = last - first + 1;
    const ULONGLONG startOffset = first % (ULONGLONG)GetSectorSize();
    stream.SetStartSector(SectorOfLine(startLine));
    stream.BeginProgress(path, count, startOffset);
    bool readable = stream.Skip((LONGLONG)startOffset) != FALSE;
    while (readable && count > 0) {
        // Writes straight from the stream's own buffer, taking no more than it holds and no more
        // than is still wanted. An empty buffer while bytes are still due means the source ended
        // early.
        const ULONGLONG n = std::min<ULONGLONG>(stream.GetUnreadInBuffer(), count);
        if (n == 0) {
            readable = false;
            break;
        }
        if (!file.Write(stream.GetReadPointer(), (UINT)n)) {
            // Reported by the file, which removes itself as it closes.
            file.Close();
            return FALSE;
        }
        count -= n;
        // A failed step forward counts only while bytes are still due, since the selection may end
        // where the data does.
        if (!stream.Skip((LONGLONG)n) && count > 0)
            readable = false;
        if (stream.PumpProgress())
            break;
    }
    // A cancel that arrives after the last byte was written is ignored, and the complete file is
    // kept.
    if (stream.IsCancelled() && count > 0) {
        DiscardPartialFile(file, path, IDS_SAVE_CANCELLED);
        return FALSE;
    }
    if (!readable) {
        DiscardPartialFile(file, path, IDS_SAVE_SHORT);
        return FALSE;
    }
    file.Close();
    return TRUE;
}

namespace {

// Opens a stream over the pane at the selection's first byte, limited to
// the selection; false when it cannot be read.
bool OpenSelectionStream(CSectorEditWnd& pane, CSectorSourceStream& stream, const char* path)
{
    ULONGLONG first, last;
    if (!pane.GetSelectionBytes(first, last) || !stream.Open())
        return false;
    const ULONGLONG startOffset = first % (ULONGLONG)pane.GetSectorSize();
    stream.SetStartSector(pane.SectorOfLine(pane.LineOfByte(first)));
    stream.BeginProgress(path ? path : "", last - first + 1, startOffset);
    return stream.Skip((LONGLONG)startOffset) != FALSE;
}

// Opens a new stream on each call, so the counting pass and the filling pass both begin at the
// selection's first byte. A cancelled pass returns 0, which makes the caller leave the clipboard
// without text.
int CollectRuns(CSectorEditWnd& pane, char* buffer, int countOnly, int minRun, ByteRunKind kind)
{
    CSectorSourceStream stream(&pane);
    if (!OpenSelectionStream(pane, stream, nullptr))
        return 0;
    ULONGLONG step = 0;
    const int count = CollectByteRuns(stream, buffer, countOnly, minRun, kind, [&] {
        // Pumping on every step would be slow, so it happens once in 4096 steps; the cancel flag
        // is looked at on the others.
        return ((++step & 4095) == 0 && stream.PumpProgress()) || stream.IsCancelled();
    });
    return stream.IsCancelled() ? 0 : count;
}

} // namespace

int CSectorEditWnd::CollectPrintableRuns(char* buffer, int countOnly, int minRun)
{
    return CollectRuns(*this, buffer, countOnly, minRun, BYTE_RUNS_PRINTABLE);
}

int CSectorEditWnd::CollectAsciiRuns(char* buffer, int countOnly, int minRun)
{
    return CollectRuns(*this, buffer, countOnly, minRun, BYTE_RUNS_ASCII);
}

int CSectorEditWnd::CollectCodePageRuns(char* buffer, CCheckedFile* file, int countOnly, int minRun,
                                        const TextRunOptions& options)
{
    CSectorSourceStream stream(this);
    // The path is copied out of the file object because DiscardPartialFile needs it after closing
    // the file.
    const CString path = file ? file->GetFilePath() : CString();
    if (!OpenSelectionStream(*this, stream, path))
        return 0;
    const int count = ExtractTextRuns(&stream, buffer, file, countOnly, minRun, options);
    // A cancelled run to a file removes that file here, so the caller has nothing left to delete.
    // With a buffer or a count, returning 0 is enough.
    if (stream.IsCancelled()) {
        if (file)
            DiscardPartialFile(*file, path, IDS_SAVE_CANCELLED);
        return 0;
    }
    return count;
}

int CSectorEditWnd::AskRunOptions(TextRunOptions& options)
{
    // Code page 949 is Korean, so its dialog also asks which kinds of characters count as text:
    // Hangul and Hanja start switched on, Jamo off. The options are changed only after OK, and -1
    // reports a cancel in both dialogs.
    if (options.codePage == 949) {
        CNumberEntryDlg dialog(this);
        dialog.m_option1 = 1;
        dialog.m_option2 = 1;
        dialog.m_option3 = 0;
        if (dialog.DoModal() != IDOK)
            return -1;
        options.acceptHangul = dialog.m_option1;
        options.acceptHanja = dialog.m_option2;
        options.acceptJamo = dialog.m_option3;
        return dialog.m_number;
    }
    CSpinValueDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return -1;
    return dialog.GetValue();
}

// ---- the clipboard ----

int CSectorEditWnd::OpenClipboardForText()
{
    // Opening with this window's handle makes it the clipboard's owner once EmptyClipboard
    // succeeds. On success the clipboard stays open and its old contents are gone; on failure it
    // is left closed.
    if (!::OpenClipboard(m_hWnd)) {
        PromptMessageId(IDS_CLIPBOARD_OPEN, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!::EmptyClipboard()) {
        ::CloseClipboard();
        PromptMessageId(IDS_CLIPBOARD_EMPTY, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// Takes over the locked, null-terminated block and closes the clipboard whatever happens. After
// success the system owns the memory; only when it is refused is it freed here, so the caller must
// not touch it again.
void CSectorEditWnd::SetClipboardText(HGLOBAL memory)
{
    GlobalUnlock(memory);
    if (!::SetClipboardData(CF_TEXT, memory)) {
        PromptMessageId(IDS_CLIPBOARD_SET, MB_OK | MB_ICONEXCLAMATION);
        GlobalFree(memory);
    }
    ::CloseClipboard();
}
