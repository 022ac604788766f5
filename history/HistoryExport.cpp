#include "history/HistoryExport.h"

#include "core/CheckedFile.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"

#include <algorithm>
#include <cstring>

namespace {

const char kTextHeader[] = "Url Text Format 1.0";
const char kBinaryHeader[] = "Url Binary Format 1.0";
// A field's data length is 16-bit, and so is the record's (its header and
// the other fields' heads within it): texts are cut so that each stated
// length equals the bytes written.
const size_t kMostText = 0xFFFF - 4 - 4 - 20 - 12 - 3 * 4;

struct Field {
    WORD tag;
    std::string data;
};

std::vector<Field> BinaryFields(const UrlCacheEntry& e, const std::string& folder)
{
    std::vector<Field> fields;
    // Three texts share what a record holds: the file name and the folder
    // come first, the location is cut to the rest.
    const std::string name = e.m_hasFileName ? e.m_fileName.substr(0, kMostText / 4) : std::string();
    const std::string where = e.m_record ? folder.substr(0, kMostText / 4) : std::string();
    size_t room = kMostText - name.size() - where.size();
    auto text = [&](WORD tag, const std::string& value) {
        std::string cut = value.substr(0, std::min(value.size(), room));
        room -= cut.size();
        fields.push_back({tag, cut});
    };
    if (!e.m_url.empty())
        text(0xE101, e.m_url);
    std::string times(16, '\0');
    DWORD words[4] = {e.m_lastModified.dwLowDateTime, e.m_lastModified.dwHighDateTime,
                      e.m_lastAccessed.dwLowDateTime, e.m_lastAccessed.dwHighDateTime};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            times[(size_t)(4 * i + b)] = (char)(words[i] >> (8 * b));
    fields.push_back({0xE102, times});
    if (!name.empty())
        fields.push_back({0xE104, name});
    if (!where.empty())
        fields.push_back({0xE103, where});
    if (e.m_cacheDir[0] != 0)
        fields.push_back({0xE105, std::string(e.m_cacheDir, 8)});
    return fields;
}
}

std::string EntryTimeText(const FILETIME& t)
{
    if (t.dwLowDateTime == 0 && t.dwHighDateTime == 0)
        return std::string();
    char text[kFileTimeDisplayTextSize] = {};
    FileTimeToDisplayText(&t, text);
    return text;
}

bool GetIndexFolderPath(CCorvessaDoc& document, const CFileRecord* record, std::string& out)
{
    out.clear();
    if (!record)
        return false;
    const char* source = document.m_engine.GetSourcePathText();
    char drive[3] = {source && source[0] ? source[0] : '?', ':', 0};
    CString path;
    if (!document.m_engine.GetEntryPath(*record, path))
        return false;
    out = std::string(drive) + path.GetString();
    return true;
}

int WriteTextLine(UrlCacheEntry& e, CCheckedFile& file, const std::string& folder)
{
    std::string extension, user, prefix;
    e.GetExtension(extension, false, URL_EXTENSION_LIMIT);
    e.GetEntryUser(user, false);
    e.GetEntryPrefix(prefix, false);
    const std::string fields[] = {e.GetDisplayUrl(), extension, EntryTimeText(e.m_lastModified),
                                  EntryTimeText(e.m_lastAccessed), user, prefix};
    for (const std::string& f : fields) {
        if (!file.WriteText(f.c_str()) || !file.WriteTab())
            return 0;
    }
    return file.WriteText(folder.c_str()) && file.WriteNewLine() ? 1 : 0;
}

int WriteBinaryRecord(const UrlCacheEntry& e, CCheckedFile& file, const std::string& folder)
{
    std::vector<Field> fields = BinaryFields(e, folder);
    // First pass: the length; second: the record.
    size_t length = 4;
    for (const Field& f : fields)
        length += 4 + f.data.size();
    if (!file.WriteWord(0xE100) || !file.WriteWord((WORD)length))
        return 0;
    for (const Field& f : fields) {
        if (!file.WriteWord(f.tag) || !file.WriteWord((WORD)f.data.size()))
            return 0;
        if (!f.data.empty() && !file.Write(f.data.data(), (UINT)f.data.size()))
            return 0;
    }
    return 1;
}

bool WriteHistoryText(CCheckedFile& file, std::vector<UrlCacheEntry>& entries,
                      std::string (*folderOf)(const UrlCacheEntry&, void*), void* context)
{
    if (!file.WriteText(kTextHeader) || !file.WriteNewLine())
        return false;
    for (UrlCacheEntry& e : entries) {
        if (!WriteTextLine(e, file, folderOf ? folderOf(e, context) : std::string()))
            return false;
    }
    return true;
}

bool WriteHistoryBinary(CCheckedFile& file, const std::vector<UrlCacheEntry>& entries,
                        std::string (*folderOf)(const UrlCacheEntry&, void*), void* context)
{
    if (!file.Write(kBinaryHeader, (UINT)strlen(kBinaryHeader)) || !file.WriteDword((DWORD)entries.size()))
        return false;
    for (const UrlCacheEntry& e : entries) {
        if (!WriteBinaryRecord(e, file, folderOf ? folderOf(e, context) : std::string()))
            return false;
    }
    return true;
}
