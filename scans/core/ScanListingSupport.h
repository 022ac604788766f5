// Test support of the scans: what The Sleuth Kit lists as deleted and
// unallocated, record names as it shows them, list checks, and a source
// opened as drive E. Only the
// tests and the benchmarks include it.
#pragma once

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/LocationList.h"
#include "testsupport/CommandOutput.h"

#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace scantest {

inline std::string Capture(const std::string& command)
{
    return CommandOutput(command);
}

inline std::string Cp932ToUtf8(const std::string& in)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1)
        return in;
    std::string source = in;
    std::string out(in.size() * 3 + 4, '\0');
    char* src = source.data();
    size_t srcLeft = source.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == (size_t)-1)
        return in;
    out.resize(out.size() - dstLeft);
    return out;
}

// A record's name as fls shows it: a deleted 8.3 name's mark (0xE5, kept by
// the FAT reader) becomes '_'; UTF-8.
inline std::string FlsStyleName(const CFileRecord& record)
{
    std::string name = record.GetName() ? record.GetName() : "";
    if (!name.empty() && (BYTE)name[0] == 0xE5 && strcasecmp(name.c_str(), record.m_shortName) == 0)
        name[0] = '_';
    return Cp932ToUtf8(name);
}

// Names with sizes ("name|size"; folders without a size).
typedef std::multiset<std::string> NameSet;

inline NameSet RecordNames(CFileRecordList& list, bool withSize)
{
    NameSet out;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CFileRecord* r = list.GetAt(i);
        out.insert(FlsStyleName(*r) + (withSize ? "|" + std::to_string(r->m_size) : ""));
    }
    return out;
}

struct FlsDeleted {
    NameSet files;   // "name|size"
    NameSet folders; // deleted folders that still hold entries
    std::set<unsigned long> fileInodes;
};

// MFT records The Sleuth Kit reads as not allocated (ils -A).
inline std::set<unsigned long> ReadUnallocatedInodes(const std::string& image)
{
    std::set<unsigned long> out;
    std::stringstream in(Capture("ils -A '" + image + "'"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            out.insert(std::stoul(line));
    return out;
}

// What fls lists as deleted: fls -r -p -l lines "r/r * 7:<TAB>path<TAB>four
// times<TAB>size<TAB>uid<TAB>gid", the star marking a deleted name. With
// byRecord (NTFS) a file counts as deleted when its MFT record is not in use,
// as ils -A says: a name an index still holds for a freed record shows
// without the star.
inline FlsDeleted ReadFlsDeleted(const std::string& image, bool byRecord = false)
{
    FlsDeleted out;
    std::set<unsigned long> freed;
    if (byRecord)
        freed = ReadUnallocatedInodes(image);
    std::stringstream in(Capture(std::string("fls -r -p -l ") + (byRecord ? "" : "-d ") + "'" + image + "'"));
    std::string line;
    struct Item {
        char type;
        std::string path;
        std::string size;
        unsigned long inode;
    };
    std::vector<Item> items;
    std::set<unsigned long> seen;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 5)
            continue;
        std::vector<std::string> f;
        std::stringstream fields(line.substr(tab + 1));
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() < 6 || f[0].rfind("$OrphanFiles/", 0) == 0 || f[0].find(':') != std::string::npos)
            continue;
        size_t number = line.find_first_of("0123456789", 4);
        if (number == std::string::npos || number > tab)
            continue;
        unsigned long inode = std::stoul(line.substr(number));
        bool starred = line.find('*') < tab;
        if (byRecord ? !freed.count(inode) || !seen.insert(inode).second : !starred)
            continue;
        char type = line[2] == '-' ? line[0] : line[2];
        items.push_back({type, f[0], f[f.size() - 3], inode});
    }
    for (const Item& item : items) {
        std::string name = item.path.substr(item.path.rfind('/') == std::string::npos ? 0 : item.path.rfind('/') + 1);
        if (item.type == 'r') {
            out.files.insert(name + "|" + item.size);
            out.fileInodes.insert(item.inode);
        } else if (item.type == 'd') {
            bool hasEntries = false;
            for (const Item& other : items)
                hasEntries |= other.path.rfind(item.path + "/", 0) == 0;
            if (hasEntries || byRecord)
                out.folders.insert(name);
        }
    }
    return out;
}

// Differences of two name sets, a few of each side.
inline std::string Diff(const NameSet& ours, const NameSet& theirs)
{
    std::string text;
    int shown = 0;
    for (const std::string& n : ours)
        if (ours.count(n) != theirs.count(n) && shown++ < 8)
            text += "  ours " + std::to_string(ours.count(n)) + " fls " + std::to_string(theirs.count(n)) + ": " + n + "\n";
    for (const std::string& n : theirs)
        if (!ours.count(n) && shown++ < 16)
            text += "  only fls: " + n + "\n";
    return text;
}

inline bool IsAscending(const CLocationList& list)
{
    for (int i = 1; i < list.GetCount(); ++i)
        if (list.GetAt(i - 1) > list.GetAt(i))
            return false;
    return true;
}

// Opens drive E as the drive page does: new source, the volume opened as a
// logical drive, its allocation tables, its root listed into the document.
inline bool OpenDriveE(CCorvessaDoc& doc)
{
    CDiskVolume* volume = doc.m_engine.GetVolume();
    doc.m_volume = volume;
    if (!volume)
        return false;
    doc.ClearResults();
    doc.m_engine.ResetSource();
    volume->ResetSourceState(0);
    doc.m_engine.SetSource(SOURCE_LOGICAL, 'E', "E:\\");
    if (volume->OpenSource("E:\\", SOURCE_LOGICAL) != 1)
        return false;
    volume->LoadAllocationTables();
    doc.m_engine.ListFolderInto(volume->m_rootLocation, doc.m_rootEntries);
    return true;
}

} // namespace scantest
