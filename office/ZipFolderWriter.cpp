/*
 * Packs the files below a folder into one zip that stays open for the length of a WriteFolder
 * call. Walk goes down the tree, and AddFile loads, deflates and appends one file at a time,
 * noting its checksum, sizes and position in m_entries. Finish then writes the directory at the
 * end of the zip from those notes. The bytes go out through Put, which keeps m_written equal to
 * the position in the zip and m_failed as a lasting error. A file that is merely skipped does not
 * set m_failed, so the walk goes on.
 */
#include "office/ZipFolderWriter.h"

#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"

#include <zlib.h>

#include <cstring>

namespace {
// Largest file taken in, so that every offset fits the zip's 32 bits.
constexpr ULONGLONG kMaxZipBytes = 0xFFFFFFFFull - (1 << 20);

void Le16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back((BYTE)v);
    out.push_back((BYTE)(v >> 8));
}

void Le32(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((BYTE)(v >> (8 * i)));
}
}

CZipFolderWriter::~CZipFolderWriter()
{
    if (m_file)
        win_fclose(m_file);
}

bool CZipFolderWriter::WriteFolder(const char* folder, const char* zipPath)
{
    // An open m_file means another call is still running, and its zip must not be replaced.
    if (!folder || !*folder || !zipPath || m_file)
        return false;
    m_file = win_fopen(zipPath, "wb");
    if (!m_file)
        return false;
    m_root = folder;
    m_zipPath = zipPath;
    // AddFile builds its prefix as the root plus one backslash, so trailing ones are cut here.
    while (m_root.GetLength() > 0 && m_root[m_root.GetLength() - 1] == '\\')
        m_root = m_root.Left(m_root.GetLength() - 1);
    m_entries.clear();
    m_written = 0;
    m_failed = false;
    Walk(m_root);
    bool ok = Finish();
    // Buffered bytes may reach the disk only at this point, so a failing close counts as a failed
    // zip.
    if (win_fclose(m_file) != 0)
        ok = false;
    m_file = nullptr;
    if (!ok)
        win_remove(zipPath);
    return ok;
}

void CZipFolderWriter::Walk(const CString& folder)
{
    WIN32_FIND_DATA found;
    HANDLE search = FindFirstFile((folder + "\\*.*").GetString(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0)
            continue;
        CString path = folder + "\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Walk(path);
        else if (found.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL))
            AddFile(path);
    } while (!m_failed && FindNextFile(search, &found));
    FindClose(search);
}

bool CZipFolderWriter::Put(const void* data, size_t size)
{
    // After one failed write all later ones are refused, since offsets taken from m_written would
    // no longer match the file.
    if (m_failed || win_fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
        return false;
    }
    m_written += size;
    return true;
}

bool CZipFolderWriter::AddFile(const CString& path)
{
    CString prefix = m_root + "\\";
    if (path.GetLength() <= prefix.GetLength() || strncmp(path.GetString(), prefix.GetString(), (size_t)prefix.GetLength()) != 0)
        return false;
    // With the root "D:\out" the prefix has 7 characters, and "D:\out\a\b.txt" becomes "a\b.txt",
    // then "a/b.txt".
    std::string name(path.GetString() + prefix.GetLength());
    // Zip names separate with "/"; a double-byte character's trail byte
    // is no separator.
    for (size_t i = 0; i < name.size(); ++i) {
        BYTE c = (BYTE)name[i];
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            ++i;
        else if (c == '\\')
            name[i] = '/';
    }
    // The zip may itself lie inside the folder and must not be packed into itself.
    if (path.CompareNoCase(m_zipPath.GetString()) == 0)
        return false;
    if (name.size() > 0xFFFF)
        return false;
    FILE* in = win_fopen(path.GetString(), "rb");
    if (!in)
        return false;
    std::vector<BYTE> data;
    LONGLONG size = win_fseek(in, 0, SEEK_END) == 0 ? win_ftell(in) : -1;
    // Empty files and a failed seek (-1) drop out here, and the size is tested before any memory
    // is taken for it.
    bool read = size > 0 && (ULONGLONG)size + m_written < kMaxZipBytes && win_fseek(in, 0, SEEK_SET) == 0;
    if (read) {
        data.resize((size_t)size);
        read = win_fread(data.data(), 1, data.size(), in) == data.size();
    }
    win_fclose(in);
    if (!read)
        return false;
    z_stream z{};
    // Negative window bits give raw deflate data without the zlib header, which is the form a zip
    // entry holds.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The buffer has zlib's worst-case size, so a single deflate call with Z_FINISH can take the
    // whole file.
    std::vector<BYTE> packed(deflateBound(&z, (uLong)data.size()));
    z.next_in = data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = packed.data();
    z.avail_out = (uInt)packed.size();
    int rc = deflate(&z, Z_FINISH);
    size_t packedSize = packed.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END || m_written + packedSize + 30 + name.size() >= kMaxZipBytes)
        return false;
    // m_written is read before the header goes out, so it is the offset of this file's local
    // header.
    Entry e{name, (DWORD)crc32(0, data.data(), (uInt)data.size()), (DWORD)packedSize, (DWORD)data.size(),
            (DWORD)m_written};
    std::vector<BYTE> header;
    Le32(header, 0x04034B50);
    Le16(header, 20);
    Le16(header, 4);
    Le16(header, 8);
    Le16(header, 0);
    Le16(header, 33);
    Le32(header, e.crc);
    Le32(header, e.compressed);
    Le32(header, e.uncompressed);
    Le16(header, (unsigned)name.size());
    Le16(header, 0);
    if (!Put(header.data(), header.size()) || !Put(name.data(), name.size()) || !Put(packed.data(), packedSize))
        return false;
    // Listed only after header, name and data are written, so the directory never names a
    // half-written file.
    m_entries.push_back(std::move(e));
    return true;
}

bool CZipFolderWriter::Finish()
{
    if (m_failed || m_entries.size() > 0xFFFF)
        return false;
    ULONGLONG start = m_written;
    for (const Entry& e : m_entries) {
        std::vector<BYTE> h;
        Le32(h, 0x02014B50);
        Le16(h, 45);
        Le16(h, 20);
        Le16(h, 4);
        Le16(h, 8);
        Le16(h, 0);
        Le16(h, 33);
        Le32(h, e.crc);
        Le32(h, e.compressed);
        Le32(h, e.uncompressed);
        Le16(h, (unsigned)e.name.size());
        Le16(h, 0);
        Le16(h, 0);
        Le16(h, 0);
        Le16(h, 0);
        Le32(h, 0);
        Le32(h, e.offset);
        if (!Put(h.data(), h.size()) || !Put(e.name.data(), e.name.size()))
            return false;
    }
    std::vector<BYTE> end;
    Le32(end, 0x06054B50);
    Le16(end, 0);
    Le16(end, 0);
    Le16(end, (unsigned)m_entries.size());
    Le16(end, (unsigned)m_entries.size());
    // For one file "a.txt" packed to 100 bytes, start is 30 + 5 + 100 = 135 and the directory
    // takes 46 + 5 = 51 bytes.
    Le32(end, (DWORD)(m_written - start));
    Le32(end, (DWORD)start);
    Le16(end, 0);
    return Put(end.data(), end.size());
}
