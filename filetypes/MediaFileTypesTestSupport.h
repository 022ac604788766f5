// Shared pieces of the sound, video and picture recogniser tests: files made
// by real tools in a temporary folder, and a file matched at sector 0 of a
// medium in memory, by one recogniser or by the whole registry.
#pragma once

#include "filetypes/FileTypeTestSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace mediatest {

inline bool HaveTools(const char* tools)
{
    return RunTool(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Answer {
    int match = 0;
    DWORD size = 0;
    std::string extension; // the registry's answer: the type that took it
    std::string name;
};

// The medium's geometry and what lies behind the file.
struct Layout {
    int sectorsPerCluster = 1;
    BYTE junk = 0x5A;
    size_t tail = 65536;
    int measure = 1;
};

inline void PrepareMedium(filetypetest::MemoryMedium& m, const std::string& bytes, const Layout& layout)
{
    std::fill(m.volume.m_data.begin(), m.volume.m_data.end(), layout.junk);
    m.Put(0, bytes);
    m.volume.m_sectorsPerCluster = (WORD)layout.sectorsPerCluster;
    m.volume.m_clusterSize = 512u * (DWORD)layout.sectorsPerCluster;
}

inline void HeaderOf(const std::string& bytes, BYTE* header)
{
    memset(header, 0, FILETYPE_HEADER_BYTES);
    memcpy(header, bytes.data(), std::min<size_t>(bytes.size(), FILETYPE_HEADER_BYTES));
}

inline ULONGLONG SectorsFor(const std::string& bytes, const Layout& layout)
{
    return (bytes.size() + layout.tail) / 512 + 16;
}

// One recogniser asked directly, as the sector tools do.
inline Answer MatchOnMedium(CFileTypeBase& type, const std::string& bytes, const Layout& layout = {})
{
    filetypetest::MemoryMedium m(SectorsFor(bytes, layout));
    PrepareMedium(m, bytes, layout);
    BYTE header[FILETYPE_HEADER_BYTES];
    HeaderOf(bytes, header);
    Answer a;
    char name[FILETYPE_NAME_BYTES] = {};
    a.match = type.Match(&m.doc, nullptr, 0, 0, header, &a.size, layout.measure, name);
    a.name = name;
    return a;
}

// The whole registry, as the lost-data scan asks it.
inline Answer DetectOnMedium(const std::string& bytes, const Layout& layout = {})
{
    filetypetest::MemoryMedium m(SectorsFor(bytes, layout));
    PrepareMedium(m, bytes, layout);
    BYTE header[FILETYPE_HEADER_BYTES];
    HeaderOf(bytes, header);
    Answer a;
    char name[FILETYPE_NAME_BYTES] = {};
    int type = m.registry.DetectFileType(&m.doc, nullptr, 0, 0, header, &a.size, layout.measure, name);
    a.match = type >= 0;
    if (type >= 0)
        a.extension = m.registry.GetType(&m.doc, type)->GetExtension();
    a.name = name;
    return a;
}

} // namespace mediatest
