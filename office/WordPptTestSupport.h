// Shared pieces of the Word and presentation repair tests: the documents
// LibreOffice makes once per build folder, docprobe's repair run and its
// list of outputs, LibreOffice conversions and text lines.
#pragma once

#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "fuzz/InputVolume.h"
#include "office/OfficeTestSupport.h"
#include "platform/win32/TestDrives.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace wordppttest {

using namespace officetest;

inline std::string Docprobe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/docprobe/docprobe";
}

inline std::string FixtureScript()
{
    return "/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/office/make-wordppt-fixtures.py'";
}

inline bool HaveLibreOffice()
{
    return HaveTools("soffice cjpeg") && HaveOlefile();
}

// The folder of the made documents; empty when they cannot be made.
inline std::string Documents()
{
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/office-fixtures/wordppt";
        if (RunTool(FixtureScript() + " '" + d + "' >/dev/null 2>&1") == 0 && FileExists(d + "/deck.ppt") &&
            FileExists(d + "/report.doc"))
            dir = d;
    }
    return dir;
}

// One repair run: the files written below dest (relative path -> size) and
// the code, result and written count docprobe prints.
struct RepairRun {
    std::map<std::string, long long> files;
    std::string code, result, written;
    std::string text;
    bool Has(const std::string& relative) const { return files.count(relative) != 0; }
};

inline RepairRun RunRepair(const std::string& task, const std::string& file, const std::string& dest,
                           const std::string& extra = std::string())
{
    RunTool("mkdir -p '" + dest + "'");
    RepairRun run;
    int status = 0;
    run.text = Output(Docprobe() + " repair --task " + task + " '" + file + "' '" + dest + "' " + extra, &status);
    std::istringstream in(run.text);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key.compare(0, dest.size() + 1, dest + "/") == 0)
            run.files[key.substr(dest.size() + 1)] = std::stoll(value);
        else if (key == "code")
            run.code = value;
        else if (key == "result")
            run.result = value;
        else if (key == "written")
            run.written = value;
    }
    if (status != 0)
        run.result = "exit " + std::to_string(status);
    return run;
}

// The non-empty lines of a text (CRLF, CR or LF ends).
inline std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// Words of a text: runs of printable characters other than blanks, without
// field instructions (from 0x13 to 0x14), antiword's picture marks and table
// bars.
inline std::vector<std::string> Words(const std::string& input)
{
    std::string text;
    bool instruction = false;
    for (char c : input) {
        if (c == '\x13')
            instruction = true;
        else if (c == '\x14' || c == '\x15')
            instruction = false;
        else if (!instruction)
            text += c;
    }
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty() && word != "[pic]" && word != "|")
            out.push_back(word);
        word.clear();
    };
    for (unsigned char c : text) {
        if (c <= ' ' || c == '|')
            flush();
        else
            word += (char)c;
    }
    flush();
    std::vector<std::string> cleaned;
    for (std::string w : out) {
        size_t p;
        while ((p = w.find("[pic]")) != std::string::npos)
            w.erase(p, 5);
        if (!w.empty())
            cleaned.push_back(w);
    }
    return cleaned;
}

// LibreOffice converts every file into outdir as fmt; one run for all.
inline void Convert(const TempDir& dir, const std::string& fmt, const std::vector<std::string>& files,
                    const std::string& outdir)
{
    std::string list;
    for (const std::string& f : files)
        list += " '" + f + "'";
    RunTool("mkdir -p '" + outdir + "' && HOME='" + dir.File("lo-home") + "' timeout 600 soffice --headless " +
            "--convert-to " + fmt + " --outdir '" + outdir + "'" + list + " >/dev/null 2>&1");
}

inline std::string BaseStem(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

// A copy of original with its first 512 bytes zeroed, its first directory
// sector overwritten, or cut after 60 percent of its bytes.
inline bool Damage(const std::string& original, const std::string& kind, const std::string& out)
{
    std::string bytes = ReadHostFile(original);
    if (bytes.size() < 1024)
        return false;
    if (kind == "zero512") {
        std::fill(bytes.begin(), bytes.begin() + 512, '\0');
    } else if (kind == "directory") {
        unsigned first = (unsigned char)bytes[0x30] | ((unsigned char)bytes[0x31] << 8) |
                         ((unsigned char)bytes[0x32] << 16) | ((unsigned)(unsigned char)bytes[0x33] << 24);
        size_t at = ((size_t)first + 1) * 512;
        if (at + 512 > bytes.size())
            return false;
        std::fill(bytes.begin() + at, bytes.begin() + at + 512, '\xAA');
    } else if (kind == "cut60") {
        bytes.resize(bytes.size() * 6 / 10);
    } else if (kind != "copy") {
        return false;
    }
    return WriteHostFile(out, bytes);
}
// A memory file repaired into a host folder presented as drive X.
class MemoryRepair {
public:
    MemoryRepair(const std::string& bytes, const char* name = "mem.ppt")
        : m_drives(m_dir.File("drives.txt"), "drive X type=3 folder=\"" + m_dir.Path() + "/dest\""),
          m_bytes(bytes), m_volume((const uint8_t*)m_bytes.data(), m_bytes.size()), m_reader(&m_volume)
    {
        RunTool("mkdir -p '" + m_dir.Path() + "/dest'");
        m_open = m_reader.OpenAtCluster(bytes.size(), 0, 0);
        m_record.SetName(name);
    }
    bool Open() const { return m_open; }
    CEntryReader* Reader() { return &m_reader; }
    const CFileRecord* Record() const { return &m_record; }
    std::string Dest() const { return m_dir.Path() + "/dest"; }
    // Relative paths of every file below the temporary folder.
    std::vector<std::string> AllFiles() const
    {
        std::vector<std::string> out;
        std::istringstream in(Output("cd '" + m_dir.Path() + "' && find . -type f ! -name drives.txt | sort"));
        std::string line;
        while (std::getline(in, line))
            out.push_back(line.substr(2));
        return out;
    }

private:
    TempDir m_dir;
    ScopedDriveTable m_drives;
    std::string m_bytes;
    CInputVolume m_volume;
    CEntryReader m_reader;
    CFileRecord m_record;
    bool m_open = false;
};

}
