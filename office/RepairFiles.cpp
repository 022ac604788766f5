// The files a repair writes: plain files and new compound files, each after
// the overwrite question, counted when they exist afterwards.
#include "office/Ole2Reader.h"
#include "platform/win32/Files.h"
#include "platform/win32/StdioFiles.h"
#include "platform/win32/StructuredStorage.h"

#include <vector>

BOOL COle2Reader::WriteOutputFile(const CString& path, const void* data, size_t length, bool ask)
{
    if (path.IsEmpty() || (ask && !ConfirmOverwrite(path.GetString())))
        return FALSE;
    FILE* file = win_fopen(path.GetString(), "wb");
    if (!file)
        return FALSE;
    bool ok = length == 0 || win_fwrite(data, 1, length, file) == length;
    ok = win_fclose(file) == 0 && ok;
    ++m_written;
    return ok;
}

BOOL COle2Reader::WriteCompoundOutput(const CString& path, const StreamOut* streams, int count, bool ask)
{
    if (path.IsEmpty() || (ask && !ConfirmOverwrite(path.GetString())))
        return FALSE;
    std::vector<WCHAR> wide((size_t)path.GetLength() + 2);
    ToWide(path.GetString(), path.GetLength(), wide.data(), (int)wide.size());
    IStorage* storage = nullptr;
    if (!CreateDocfile(wide.data(), 1, &storage))
        return FALSE;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        ok = WriteStream(storage, streams[i].name, streams[i].data, streams[i].length);
    ReleaseInterface(storage);
    if (GetFileAttributes(path.GetString()) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    ++m_written;
    return ok;
}
