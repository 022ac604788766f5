#include "archives/ArchiveReader.h"

#include "archives/ArchiveEntry.h"
#include "archives/ArchivePath.h"
#include "archives/ArchiveEntryList.h"
#include "archives/ArchiveEntryStream.h"
#include "archives/ArchiveFolderNode.h"
#include "archives/ArchiveTreeNode.h"
#include "archives/ArchiveWindowMessage.h"
#include "core/CancelPump.h"
#include "core/FileNames.h"
#include "core/NumberedFileName.h"
#include "core/SafeName.h"
#include "engine/StreamIO.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

CArchiveReader::~CArchiveReader()
{
    if (m_stream) {
        if (m_ownsStream)
            m_stream->Delete(1);
        else
            m_stream->Close();
    }
    m_stream = nullptr;
    delete m_entries;
}

bool CArchiveReader::OpenEntry(CArchiveEntry* entry)
{
    if (!entry || !m_stream)
        return false;
    Seek((LONGLONG)entry->m_dataOffset, 0);
    m_entryOpen = 1;
    m_currentEntry = entry;
    m_delivered = 0;
    return true;
}

int CArchiveReader::ReadEntry(BYTE*, int) { return 0; }

ULONGLONG CArchiveReader::GetEntrySize(CArchiveEntry* entry) { return entry ? entry->m_size : 0; }

void CArchiveReader::CloseEntry() { m_entryOpen = 0; }

int CArchiveReader::Rewind() { return (int)Seek(0, 0); }

ULONGLONG CArchiveReader::GetEntryEnd(CArchiveEntry* entry)
{
    return entry ? entry->m_dataOffset + entry->m_packedSize : 0;
}

ULONGLONG CArchiveReader::Seek(LONGLONG offset, int origin)
{
    ++m_moveSerial;
    return m_stream ? m_stream->Seek(offset, origin) : 0;
}

LONGLONG CArchiveReader::Tell() { return m_stream ? m_stream->Tell() : 0; }

bool CArchiveReader::OpenArchive(const char* path)
{
    if (!m_stream) {
        m_stream = new (std::nothrow) CStreamIO();
        if (!m_stream)
            return false;
        m_ownsStream = 1;
    }
    return m_stream->OpenFile(path, "rb") != 0;
}

void CArchiveReader::CloseArchive()
{
    if (m_stream)
        m_stream->Close();
}

void CArchiveReader::AttachStream(CStreamIO* stream) { m_stream = stream; }

bool CArchiveReader::EnsureEntryList()
{
    if (!m_entries)
        m_entries = new (std::nothrow) CArchiveEntryList(&CArchiveEntryList::DeleteEntry);
    return m_entries != nullptr;
}

ULONGLONG CArchiveReader::BuildEntryList()
{
    if (!EnsureEntryList())
        return 0;
    ULONGLONG total = 0;
    if (!m_stream)
        return 0;
    Rewind();
    while (CArchiveEntry* entry = ReadNextEntry()) {
        if (!m_entries->Append(entry)) {
            delete entry;
            break;
        }
        total += entry->m_size;
    }
    Seek(0, 0);
    return total;
}

CArchiveEntry* CArchiveReader::FindEntry(const char* name, int* index)
{
    int count = GetEntryCount();
    for (int i = 0; name && i < count; ++i) {
        CArchiveEntry* entry = m_entries->GetAt(i);
        if (entry && strcasecmp(entry->m_name, name) == 0) {
            if (index)
                *index = i;
            return entry;
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

bool CArchiveReader::CheckExtractable(CArchiveEntry* entry) { return entry != nullptr; }

CString CArchiveReader::MakeOutputPath(std::string& folder, std::vector<CString>& parts)
{
    folder = (const char*)m_outputFolder;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    parts = SplitArchivePath(m_outputName);
    if (parts.empty()) {
        m_reason = "the member has no usable name";
        return CString();
    }
    CString path = JoinInLastFolders(folder, parts);
    if (path.IsEmpty())
        path = JoinSafePath(folder.c_str(), parts); // checked to lie inside
    if (path.IsEmpty()) {
        m_reason = "the path would leave the destination";
        return CString();
    }
    if (path.GetLength() > kMaxArchiveOutputPath) {
        m_reason = "the path is too long";
        return CString();
    }
    return path;
}

CString CArchiveReader::JoinInLastFolders(const std::string& folder, const std::vector<CString>& parts)
{
    size_t depth = parts.size() - 1;
    if (!depth || m_folderBase != folder.c_str() || m_folderPaths.size() < depth)
        return CString();
    for (size_t i = 0; i < depth; ++i)
        if (!(m_folderParts[i] == parts[i]))
            return CString();
    // A safe name is no "." or ".." and holds no separator (a byte that
    // looks like one, even as a trail byte, takes the long way).
    CString name = MakeSafeFileName(parts.back().GetString());
    if (name.IsEmpty() || name == "." || name == ".." || strpbrk(name.GetString(), "\\/"))
        return CString();
    return JoinPathString(m_folderPaths[depth - 1], name.GetString());
}

CString CArchiveReader::DistinctOutputPath(const CString& path)
{
    if (!m_writtenPaths.count((const char*)path))
        return path;
    CString numbered = MakeNumberedFileName(path);
    if (numbered.IsEmpty())
        m_reason = "no free name for the member";
    return numbered;
}

const char* CArchiveReader::MakeFolderOutput(const CString& path)
{
    CreateDirectory(path, nullptr);
    DWORD attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_reason = "the folder cannot be created";
        return nullptr;
    }
    m_extractPath = path;
    return m_extractPath;
}

const char* CArchiveReader::ExtractEntry(CArchiveEntry* entry, CWnd* progress)
{
    m_reason = "";
    if (!entry) {
        m_reason = "no member";
        return nullptr;
    }
    if (!CheckExtractable(entry))
        return nullptr;
    std::string folder;
    std::vector<CString> parts;
    CString path = MakeOutputPath(folder, parts);
    if (path.IsEmpty())
        return nullptr;
    // Folders below the destination, each made safe and checked inside it
    // (JoinSafePath); those the previous member shares are neither joined
    // nor made again.
    if (m_folderBase != folder.c_str()) {
        m_folderBase = folder.c_str();
        m_folderParts.clear();
        m_folderPaths.clear();
    }
    size_t shared = 0;
    while (shared + 1 < parts.size() && shared < m_folderParts.size() && m_folderParts[shared] == parts[shared])
        ++shared;
    m_folderParts.resize(shared);
    m_folderPaths.resize(shared);
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i > shared) {
            std::vector<CString> prefix(parts.begin(), parts.begin() + (long)i);
            CString sub = JoinSafePath(folder.c_str(), prefix);
            if (sub.IsEmpty()) {
                m_reason = "the path would leave the destination";
                return nullptr;
            }
            m_folderParts.push_back(parts[i - 1]);
            m_folderPaths.push_back(sub);
            CreateDirectory(sub, nullptr);
        }
    }
    if (IsArchiveFolderName(entry->m_name))
        return MakeFolderOutput(path);
    path = DistinctOutputPath(path);
    if (path.IsEmpty())
        return nullptr;
    // A progress bar needs the size before the data.
    if (progress && entry->m_size == kEntrySizeUnknown)
        GetEntrySize(entry);
    if (!OpenEntry(entry)) {
        if (m_reason.IsEmpty())
            m_reason = "the member cannot be opened";
        return nullptr;
    }
    HANDLE out = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE && shared) {
        // A shared folder that is gone since the previous member: all again.
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            CreateDirectory(m_folderPaths[i], nullptr);
        out = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (out == INVALID_HANDLE_VALUE) {
        CloseEntry();
        m_reason = "the output file cannot be created";
        return nullptr;
    }
    // Large writes for a large member, a small one takes no more than it
    // needs; with a progress bar the bar moves every 32,768 bytes.
    const size_t bufferSize = progress ? 32768 : (size_t)std::clamp<ULONGLONG>(entry->m_size, 4096, 262144);
    std::unique_ptr<BYTE[]> buffer(new BYTE[bufferSize]);
    bool ok = true;
    ULONGLONG written = 0;
    SendArchiveWindowMessage(progress, ARCHIVE_PBM_SETRANGE32, 0, (LPARAM)(DWORD)entry->m_size);
    while (written < entry->m_size) {
        if (progress && written) {
            SendArchiveWindowMessage(progress, ARCHIVE_PBM_SETPOS, (WPARAM)(DWORD)written, 0);
            PumpOneMessage(m_pumpDialog);
        }
        int got = ReadEntry(buffer.get(), (int)bufferSize);
        if (got <= 0) {
            // A size learnt on this read is reached at the reader's end.
            ok = got == 0 && written == entry->m_size;
            break;
        }
        DWORD put = 0;
        if (!WriteFile(out, buffer.get(), (DWORD)got, &put, nullptr) || put != (DWORD)got) {
            m_reason = "the output file cannot be written";
            ok = false;
            break;
        }
        written += (ULONGLONG)got;
        if (!progress && m_pumpDialog)
            PumpOneMessage(m_pumpDialog);
    }
    if (ok && entry->m_size == 0 && ReadEntry(buffer.get(), 1) < 0)
        ok = false;
    CloseEntry();
    CloseHandle(out);
    if (!ok) {
        if (m_reason.IsEmpty())
            m_reason = "the member's data is damaged";
        DeleteFile(path);
        return nullptr;
    }
    m_writtenPaths.insert((const char*)path);
    m_extractPath = path;
    return m_extractPath;
}

int CArchiveReader::AddEntryToNodeTree(CArchiveTreeNode* root, const char* name, CArchiveEntry* entry)
{
    if (root)
        root->AddPath(name, entry);
    return 1;
}

int CArchiveReader::AddEntryToFolderTree(CArchiveFolderNode* folder, const char* name, CArchiveEntry* entry)
{
    return AddPathToFolderTree(folder, name, entry);
}

int CArchiveReader::ListStreamIntoNodeTree(CStreamIO* stream, CArchiveTreeNode* root)
{
    if (!stream)
        return 0;
    AttachStream(stream);
    int before = GetEntryCount();
    BuildEntryList();
    for (int i = before; i < GetEntryCount(); ++i) {
        CArchiveEntry* entry = m_entries->GetAt(i);
        AddEntryToNodeTree(root, entry->m_name, entry);
    }
    return 1;
}

int CArchiveReader::ListRecordIntoNodeTree(CRecoveredFile* item, CArchiveTreeNode* root)
{
    if (m_stream && m_ownsStream)
        m_stream->Delete(1);
    m_stream = nullptr;
    CStreamIO* stream = new (std::nothrow) CStreamIO();
    if (!stream)
        return 0;
    stream->OverHolderItem(item);
    int result = ListStreamIntoNodeTree(stream, root);
    stream->Delete(1);
    m_stream = nullptr;
    return result;
}

int CArchiveReader::ListRecordIntoFolderTree(CRecoveredFile* item, CArchiveFolderNode* folder)
{
    if (m_stream && m_ownsStream)
        m_stream->Delete(1);
    m_stream = nullptr;
    CStreamIO* stream = new (std::nothrow) CStreamIO();
    if (!stream)
        return 0;
    stream->OverHolderItem(item);
    AttachStream(stream);
    int before = GetEntryCount();
    BuildEntryList();
    for (int i = before; i < GetEntryCount(); ++i) {
        CArchiveEntry* entry = m_entries->GetAt(i);
        AddEntryToFolderTree(folder, entry->m_name, entry);
    }
    stream->Delete(1);
    m_stream = nullptr;
    return 1;
}

CArchiveEntry* CArchiveReader::GetEntry(int index) { return m_entries ? m_entries->GetAt(index) : nullptr; }

int CArchiveReader::GetEntryCount() { return m_entries ? m_entries->GetCount() : 0; }

int CArchiveReader::IndexOfEntry(CArchiveEntry*) { return -1; }

CStreamIO* CArchiveReader::OpenEntryStream(CArchiveEntry* entry)
{
    if (GetKind() == 72)
        return nullptr;
    CStreamIO* io = new (std::nothrow) CStreamIO();
    CArchiveEntryStream* source = new (std::nothrow) CArchiveEntryStream();
    if (!io || !source) {
        delete io;
        delete source;
        return nullptr;
    }
    if (!source->Open(entry, this)) {
        source->Close();
        delete source;
        delete io;
        return nullptr;
    }
    io->AttachInput(source);
    io->SetOwner(1);
    return io;
}
