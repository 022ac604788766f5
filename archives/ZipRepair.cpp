#include "archives/ZipRepair.h"

#include "archives/ArchiveFolderNode.h"
#include "archives/ArchivePath.h"
#include "archives/ArchiveWindowMessage.h"
#include "archives/ZipRecords.h"
#include "core/CancelPump.h"
#include "core/NumberedFileName.h"
#include "core/SafeName.h"
#include "doctext/RecoveredFileSize.h"
#include "engine/StreamIO.h"
#include "platform/win32/Prompt.h"
#include "ui/ReaderPosition.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>

namespace {
void Put(std::string& s, unsigned long long v, int n)
{
    for (int i = 0; i < n; ++i)
        s += (char)((v >> (8 * i)) & 0xFF);
}

bool WriteAll(HANDLE out, const void* data, size_t length)
{
    DWORD put = 0;
    return WriteFile(out, data, (DWORD)length, &put, nullptr) && put == (DWORD)length;
}
}

LONGLONG CZipRepair::FindNextZipLocalHeader(ULONGLONG from)
{
    return FindZipLocalHeader(m_source, from, m_sourceSize);
}

bool CZipRepair::ScanEntries(CStreamIO* source)
{
    m_ownedSource.reset();
    return Scan(source, 0, source ? (ULONGLONG)source->GetLength() : 0);
}

bool CZipRepair::ScanEntries(CRecoveredFile* source)
{
    m_ownedSource.reset();
    if (!source)
        return Scan(nullptr, 0, 0);
    auto stream = std::make_unique<CStreamIO>();
    stream->OverHolderItem(source);
    if (!stream->GetBackEnd())
        return Scan(nullptr, 0, 0);
    ULONGLONG size = GetRecoveredFileSize(source);
    LONGLONG length = stream->GetLength();
    if (length >= 0 && (ULONGLONG)length < size)
        size = (ULONGLONG)length;
    m_ownedSource = std::move(stream);
    return Scan(m_ownedSource.get(), GetReaderPosition(source), size);
}

bool CZipRepair::Scan(CStreamIO* source, ULONGLONG start, ULONGLONG size)
{
    m_found.clear();
    m_cursor = 0;
    m_source = source;
    if (!source)
        return false;
    m_sourceSize = size;
    m_reader.AttachStream(source);
    ULONGLONG position = start;
    std::vector<BYTE> scratch(65536);
    for (;;) {
        LONGLONG at = FindNextZipLocalHeader(position);
        if (at < 0)
            break;
        m_source->Seek(at, 0);
        std::unique_ptr<CArchiveEntry> entry(m_reader.ReadNextEntry());
        ULONGLONG end = (ULONGLONG)m_source->Tell();
        if (!entry) {
            // A member cut by the end of the file is listed (damaged) for
            // what it still holds; the search goes on after its header.
            m_source->Seek(at, 0);
            entry.reset(m_reader.ReadNextFileEntry());
            if (!entry || entry->m_name.IsEmpty() || (entry->m_method != 0 && entry->m_method != 8) ||
                entry->m_dataOffset >= m_sourceSize) {
                position = (ULONGLONG)at + 1;
                continue;
            }
            end = m_sourceSize;
        }
        auto found = std::make_unique<CZipFoundEntry>();
        found->m_offset = (ULONGLONG)at;
        found->m_length = end - (ULONGLONG)at;
        found->m_entry = *entry;
        found->m_entry.m_reader = nullptr;
        found->m_name = entry->m_name;
        m_source->Seek(at, 0);
        m_source->Read(found->m_header, 30);
        USHORT nameLength = (USHORT)(found->m_header[26] | found->m_header[27] << 8);
        USHORT extraLength = (USHORT)(found->m_header[28] | found->m_header[29] << 8);
        found->m_rawName.resize(nameLength);
        found->m_extra.resize(extraLength);
        if (nameLength)
            m_source->Read(found->m_rawName.data(), nameLength);
        if (extraLength)
            m_source->Read(found->m_extra.data(), extraLength);
        // Members whose data fails its check stay listed but are left out.
        bool intact = m_reader.OpenEntry(entry.get());
        ULONGLONG read = 0;
        while (intact && read < entry->m_size) {
            int got = m_reader.ReadEntry(scratch.data(), (int)scratch.size());
            if (got <= 0)
                intact = false;
            else
                read += (ULONGLONG)got;
        }
        m_reader.CloseEntry();
        if (!intact || !entry->m_crcKnown)
            found->m_state = 1;
        m_found.push_back(std::move(found));
        position = end == m_sourceSize ? (ULONGLONG)at + 1 : std::max(end, (ULONGLONG)at + 1);
    }
    m_reader.AttachStream(nullptr);
    return true;
}

CZipFoundEntry* CZipRepair::GetFirstEntry()
{
    m_cursor = 0;
    return GetNextEntry();
}

CZipFoundEntry* CZipRepair::GetNextEntry() { return m_cursor < m_found.size() ? m_found[m_cursor++].get() : nullptr; }

int CZipRepair::BuildFolderTree(CArchiveFolderNode* root)
{
    for (auto& found : m_found)
        AddPathToFolderTree(root, found->m_name, found.get());
    return 1;
}

bool CZipRepair::ExtractFoundEntry(CZipFoundEntry& found, const CString& path)
{
    CArchiveEntry& entry = found.m_entry;
    if (entry.m_encrypted) {
        m_log.push_back("failed\t" + found.m_name + "\tthe member is encrypted");
        return true;
    }
    if (entry.m_method != 0 && entry.m_method != 8) {
        m_error = REPAIR_BAD_METHOD;
        m_log.push_back("failed\t" + found.m_name + "\tcompression method not supported");
        return true;
    }
    const int kBuffer = 32768;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kBuffer]);
    if (!buffer) {
        m_error = REPAIR_NO_MEMORY;
        m_log.push_back("failed\t" + found.m_name + "\tout of memory");
        return true;
    }
    HANDLE out = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        m_log.push_back("skipped\t" + found.m_name + "\tthe file exists or cannot be created");
        return true;
    }
    m_reader.AttachStream(m_source);
    CArchiveEntry reading = entry;
    reading.m_reader = &m_reader;
    bool ok = m_reader.OpenEntry(&reading);
    ULONGLONG written = 0;
    while (ok && written < reading.m_size) {
        int got = m_reader.ReadEntry(buffer.get(), kBuffer);
        if (got <= 0) {
            // A failed check of the last bytes leaves them in the buffer:
            // they belong to the damaged copy.
            ULONGLONG pending = m_reader.GetDelivered() - written;
            if (pending && pending <= (ULONGLONG)kBuffer && WriteAll(out, buffer.get(), (size_t)pending))
                written += pending;
            ok = false;
        } else if (!WriteAll(out, buffer.get(), (size_t)got)) {
            ok = false;
        } else {
            written += (ULONGLONG)got;
        }
    }
    CString reason = m_reader.GetLastReason();
    m_reader.CloseEntry();
    m_reader.AttachStream(nullptr);
    CloseHandle(out);
    if (ok) {
        m_log.push_back("ok\t" + found.m_name + "\t" + path);
        return true;
    }
    ++m_damaged;
    if (reason.IsEmpty())
        reason = "the member's data is damaged";
    // What could be read is kept, under a name that says it is damaged.
    CString kept = written ? MakeDamagedMemberPath(path) : CString();
    if (kept.IsEmpty() || !MoveFile(path, kept)) {
        DeleteFile(path);
        m_log.push_back("failed\t" + found.m_name + "\t" + reason);
        return true;
    }
    m_log.push_back("damaged\t" + found.m_name + "\t" + reason + "\t" + kept);
    return true;
}

bool CZipRepair::ExtractAll(const char* folder)
{
    m_log.clear();
    m_damaged = 0;
    if (!m_source || !folder)
        return false;
    std::string dest = folder;
    while (dest.size() > 3 && (dest.back() == '\\' || dest.back() == '/'))
        dest.pop_back();
    CreateDirectory(dest.c_str(), nullptr);
    DWORD attributes = GetFileAttributes(dest.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    m_error = REPAIR_OK;
    std::set<std::string> written;
    for (auto& found : m_found) {
        std::vector<CString> parts = SplitArchivePath(found->m_name);
        bool folderMember = found->m_name.GetLength() && (found->m_name[found->m_name.GetLength() - 1] == '/' ||
                                                           found->m_name[found->m_name.GetLength() - 1] == '\\');
        if (parts.empty())
            continue;
        // Every folder on the way is made safe and checked, parents first.
        bool inside = true;
        size_t folders = folderMember ? parts.size() : parts.size() - 1;
        for (size_t i = 1; i <= folders && inside; ++i) {
            CString sub = JoinSafePath(dest.c_str(), std::vector<CString>(parts.begin(), parts.begin() + (long)i));
            inside = !sub.IsEmpty() && IsPathInsideFolder(dest.c_str(), sub);
            if (inside)
                CreateDirectory(sub, nullptr);
        }
        if (folderMember || !inside)
            continue;
        CString path = JoinSafePath(dest.c_str(), parts);
        if (path.IsEmpty() || !IsPathInsideFolder(dest.c_str(), path) || path.GetLength() > kMaxArchiveOutputPath) {
            m_log.push_back("failed\t" + found->m_name + "\tthe path would leave the destination");
            continue;
        }
        // A second member of one name (or of one once cut to the host's
        // limit) goes beside the first.
        if (written.count((const char*)path))
            path = MakeNumberedFileName(path);
        if (path.IsEmpty()) {
            m_log.push_back("failed\t" + found->m_name + "\tno free name for the member");
            continue;
        }
        written.insert((const char*)path);
        ExtractFoundEntry(*found, path);
        if (m_error == REPAIR_NO_MEMORY)
            break;
    }
    if (m_error == REPAIR_NO_MEMORY)
        PromptMessageId(51303, MB_OK);
    else if (m_error == REPAIR_BAD_METHOD)
        PromptMessageId(51637, MB_OK);
    return true;
}

bool CZipRepair::WriteRepairedArchive(const char* outputPath, CWnd* progress)
{
    if (!m_source || !outputPath ||
        std::none_of(m_found.begin(), m_found.end(), [](const auto& f) { return f->m_state == 0; }))
        return false;
    HANDLE out = CreateFile(outputPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    ULONGLONG position = 0, written = 0;
    std::vector<BYTE> buffer(65536);
    for (size_t index = 0; index < m_found.size() && ok; ++index) {
        CZipFoundEntry* found = m_found[index].get();
        if (found->m_state == 1)
            continue;
        PumpOneMessage(progress);
        found->m_newOffset = position;
        ULONGLONG left = found->m_length;
        m_source->Seek((LONGLONG)found->m_offset, 0);
        while (ok && left) {
            DWORD want = (DWORD)std::min<ULONGLONG>(buffer.size(), left);
            ok = m_source->Read(buffer.data(), want) == want && WriteAll(out, buffer.data(), want);
            left -= want;
        }
        position += found->m_length;
        ++written;
        SendArchiveWindowMessage(progress, ARCHIVE_PBM_SETPOS, (WPARAM)(index * 100 / m_found.size()), 0);
    }
    ULONGLONG centralOffset = position, centralSize = 0;
    for (auto& found : m_found) {
        if (!ok)
            break;
        if (found->m_state == 1)
            continue;
        const CArchiveEntry& e = found->m_entry;
        const BYTE* h = found->m_header;
        // The copied extra without its ZIP64 record; a new one when needed.
        std::string extra;
        for (size_t at = 0; at + 4 <= found->m_extra.size();) {
            size_t id = found->m_extra[at] | found->m_extra[at + 1] << 8;
            size_t len = found->m_extra[at + 2] | found->m_extra[at + 3] << 8;
            if (at + 4 + len > found->m_extra.size())
                break;
            if (id != 1)
                extra.append((const char*)&found->m_extra[at], 4 + len);
            at += 4 + len;
        }
        bool wide = e.m_size >= 0xFFFFFFFFu || e.m_packedSize >= 0xFFFFFFFFu || found->m_newOffset >= 0xFFFFFFFFu;
        if (wide) {
            Put(extra, 1, 2);
            Put(extra, 24, 2);
            Put(extra, e.m_size, 8);
            Put(extra, e.m_packedSize, 8);
            Put(extra, found->m_newOffset, 8);
        }
        std::string c;
        Put(c, 0x02014B50, 4);
        Put(c, wide ? 45 : (h[4] | h[5] << 8), 2);
        Put(c, wide ? 45 : (h[4] | h[5] << 8), 2);
        c.append((const char*)h + 6, 8); // flags, method, time, date
        Put(c, e.m_crc32, 4);
        Put(c, wide ? 0xFFFFFFFFu : e.m_packedSize, 4);
        Put(c, wide ? 0xFFFFFFFFu : e.m_size, 4);
        Put(c, found->m_rawName.size(), 2);
        Put(c, extra.size(), 2);
        Put(c, 0, 2);
        Put(c, 0, 2);
        Put(c, 0, 2);
        Put(c, 0x20, 4);
        Put(c, wide ? 0xFFFFFFFFu : found->m_newOffset, 4);
        c.append((const char*)found->m_rawName.data(), found->m_rawName.size());
        c += extra;
        ok = WriteAll(out, c.data(), c.size());
        centralSize += c.size();
    }
    if (ok) {
        std::string end;
        bool wide = written >= 0xFFFF || centralOffset >= 0xFFFFFFFFu || centralSize >= 0xFFFFFFFFu;
        if (wide) {
            ULONGLONG record = centralOffset + centralSize;
            Put(end, 0x06064B50, 4);
            Put(end, 44, 8);
            Put(end, 45, 2);
            Put(end, 45, 2);
            Put(end, 0, 4);
            Put(end, 0, 4);
            Put(end, written, 8);
            Put(end, written, 8);
            Put(end, centralSize, 8);
            Put(end, centralOffset, 8);
            Put(end, 0x07064B50, 4);
            Put(end, 0, 4);
            Put(end, record, 8);
            Put(end, 1, 4);
        }
        Put(end, 0x06054B50, 4);
        Put(end, 0, 2);
        Put(end, 0, 2);
        Put(end, std::min<ULONGLONG>(written, 0xFFFF), 2);
        Put(end, std::min<ULONGLONG>(written, 0xFFFF), 2);
        Put(end, std::min<ULONGLONG>(centralSize, 0xFFFFFFFFu), 4);
        Put(end, std::min<ULONGLONG>(centralOffset, 0xFFFFFFFFu), 4);
        Put(end, 0, 2);
        ok = WriteAll(out, end.data(), end.size());
    }
    CloseHandle(out);
    if (!ok)
        DeleteFile(outputPath);
    return ok;
}
