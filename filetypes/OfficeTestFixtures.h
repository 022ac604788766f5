// The LibreOffice documents of the compound-file tests (made once per build
// tree by a fixture script) and the patches the tests make to copies of them.
#pragma once

#include "filetypes/FileTypeTestSupport.h"
#include "testsupport/Fixtures.h"

#include <map>
#include <sstream>
#include <string>

namespace filetypetest {

// The folder of the documents, or "" when they cannot be made here.
inline std::string OfficeFixtureDir()
{
    static std::string dir;
    if (dir.empty()) {
        std::string out = std::string(CORVESSA_BINARY_DIR) + "/test-fixtures/office";
        if (RunTool("sh '" + std::string(CORVESSA_SOURCE_DIR) + "/testsupport/scripts/make_office_fixtures.sh' '" +
                    out + "'") == 0)
            dir = out;
    }
    return dir;
}

// name -> (F, D) as olefile read them.
inline std::map<std::string, std::pair<DWORD, DWORD>> OfficeFacts(const std::string& dir)
{
    std::map<std::string, std::pair<DWORD, DWORD>> facts;
    std::istringstream in(ReadHostFile(dir + "/facts.txt"));
    std::string name;
    DWORD f = 0, d = 0;
    while (in >> name >> f >> d)
        facts[name] = {f, d};
    return facts;
}

inline void PutLe32(std::string& bytes, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = (char)(v >> (8 * i));
}

inline DWORD GetLe32(const std::string& bytes, size_t at)
{
    DWORD v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | (BYTE)bytes[at + i];
    return v;
}

inline std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Replaces every UTF-16 occurrence of from by to (of the same length).
inline std::string RenameStream(std::string bytes, const std::string& from, const std::string& to)
{
    std::string a = Utf16(from), b = Utf16(to);
    for (size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + 1))
        bytes.replace(at, b.size(), b);
    return bytes;
}

// Gives directory entry index (counted along the directory chain, four to a
// sector) the name (ASCII, at most 31 characters; a leading control
// character is kept as it stands) with its byte count.
inline bool RenameEntry(std::string& bytes, int index, const std::string& name)
{
    if (name.size() > 31 || bytes.size() < 512)
        return false;
    DWORD sector = GetLe32(bytes, 0x30);
    for (int s = 0; s < index / 4; ++s) {
        // The FAT entry of sector, through the header's first FAT sectors.
        size_t fatSector = GetLe32(bytes, 0x4C + 4 * (sector / 128));
        size_t at = (fatSector + 1) * 512 + 4 * (sector % 128);
        if (sector / 128 >= 109 || at + 4 > bytes.size())
            return false;
        sector = GetLe32(bytes, at);
    }
    size_t entry = ((size_t)sector + 1) * 512 + 128 * (index % 4);
    if (entry + 128 > bytes.size())
        return false;
    std::string field = Utf16(name);
    field.resize(64, '\0');
    bytes.replace(entry, 64, field);
    DWORD count = (DWORD)(name.size() + 1) * 2;
    bytes[entry + 64] = (char)(count & 0xFF);
    bytes[entry + 65] = (char)(count >> 8);
    return true;
}

}
