// Shared pieces of the Office tests: the documents made once per build
// folder, a FAT image holding copies of them opened through a document, and
// python3-olefile's reading of a file.
#pragma once

#include "engine/RecoveredFile.h"
#include "engine/StreamTestSupport.h"
#include "testsupport/Fixtures.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace officetest {

using namespace streamtest;

// Python exits with a non-zero status when the import fails, so the status alone answers.
// ReadWithOlefile runs the same interpreter.
inline bool HaveOlefile()
{
    return RunTool("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0;
}

// The folder of the made documents; empty when they cannot be made.
inline std::string Fixtures()
{
    // Set only after the script succeeds, so a success is remembered for the rest of the process
    // and a failure is tried again at the next call.
    static std::string dir;
    if (dir.empty()) {
        std::string d = std::string(CORVESSA_BINARY_DIR) + "/office-fixtures";
        std::string command = "/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) +
                              "/office/make-office-fixtures.py' '" + d + "' >/dev/null 2>&1";
        if (RunTool(command) == 0)
            dir = d;
    }
    return dir;
}

// A file of the shared real samples (real/office/...), empty when missing.
inline std::string RealSample(const std::string& name)
{
    return SharedFixturePath("real/office/" + name);
}

inline bool FileExists(const std::string& path)
{
    // The -s test also asks for a size above zero, so an empty file counts as missing. The path
    // goes between single quotes and must not contain one.
    return RunTool("test -s '" + path + "'") == 0;
}

// Files copied into a FAT16 image and opened as recovered files.
class FilesOnImage {
public:
    // Copies the files into one folder, builds the image from it, opens that and indexes the files
    // found. Two paths with the same last part collide in the folder, and the later copy replaces
    // the earlier. Any failure in making or opening the image shows in Ok().
    FilesOnImage(const TempDir& dir, const std::vector<std::string>& paths, int sizeKiB = 40000)
    {
        std::string list;
        RunTool("mkdir -p '" + dir.File("in") + "'");
        for (const std::string& p : paths)
            RunTool("cp '" + p + "' '" + dir.File("in") + "/'");
        // The star stays outside the quotes because a shell does not expand a quoted one.
        m_ok = MakeFatImage(dir.File("files.img"), 16, 512, sizeKiB >= 40000 ? 8 : 2, sizeKiB, "'" + dir.File("in") + "'/*");
        if (!m_ok)
            return;
        m_on = std::make_unique<DocumentOnImage>(dir, "files.img");
        m_ok = m_on->Ok();
        if (m_ok)
            for (const WalkedFile& f : WalkFiles(m_on->doc))
                m_records[f.path] = f.record;
    }
    bool Ok() const { return m_ok; }
    // m_on is null when the image could not be made, so check Ok() first.
    CCorvessaDoc& Doc() { return m_on->doc; }
    // The name must equal the path that WalkFiles reported. The pointer refers to an entry of
    // m_records and lasts as long as this object; an unknown name gives null.
    const CFileRecord* Record(const std::string& name)
    {
        auto it = m_records.find(name);
        return it == m_records.end() ? nullptr : &it->second;
    }
    // An open recovered file, or null.
    std::unique_ptr<CRecoveredFile> Open(const std::string& name)
    {
        const CFileRecord* r = Record(name);
        if (!r)
            return nullptr;
        // The file is built from pointers to the document and the record held here, so keep this
        // object alive while the file is in use.
        auto file = std::make_unique<CRecoveredFile>(&m_on->doc, r);
        if (!file->Open())
            return nullptr;
        return file;
    }

private:
    bool m_ok = false;
    // Held by pointer because it can be created only once the image file exists.
    std::unique_ptr<DocumentOnImage> m_on;
    std::map<std::string, CFileRecord> m_records;
};

// size is the length stated in the directory entry, while bytes holds what was read, so a test can
// compare the two.
struct OleStream {
    std::string path;  // '/'-separated
    std::string name;  // last part
    int sid = 0;
    unsigned long long size = 0;
    std::string bytes;
};

// ok stays false unless the script ran to its end, which tells a failed reading from a file
// without streams. nameCount compares last parts, so equal names in different storages add up.
struct OleReading {
    bool ok = false;
    std::vector<OleStream> streams;
    std::map<std::string, std::string> meta;
    int nameCount(const std::string& name) const
    {
        int n = 0;
        for (const OleStream& s : streams)
            n += s.name == name;
        return n;
    }
};

// Every stream of the file as olefile reads it, and its metadata.
inline OleReading ReadWithOlefile(const TempDir& dir, const std::string& path)
{
    // Prints one tab-separated line for each stream ("S", sid, size, name) and each metadata value
    // ("M", key, value), and writes the stream contents to files named by prefix and sid. Names
    // are escaped so that a tab or line break in one cannot split its line. The flushes keep print
    // and the direct byte writes in order.
    static const char* script =
        "import olefile, sys\n"
        "path, out = sys.argv[1], sys.argv[2]\n"
        "o = olefile.OleFileIO(path)\n"
        "for e in o.listdir(streams=True, storages=False):\n"
        "    name = '/'.join(e)\n"
        "    sid = o._find(name)\n"
        "    open('%s.%d' % (out, sid), 'wb').write(o.openstream(name).read())\n"
        "    print('S\\t%d\\t%d\\t%s' % (sid, o.direntries[sid].size, name.encode('unicode_escape').decode()))\n"
        "m = o.get_metadata()\n"
        "for k in ('title', 'author', 'creating_application', 'create_time', 'last_saved_time'):\n"
        "    v = getattr(m, k)\n"
        "    if v is None: v = b''\n"
        "    if not isinstance(v, bytes): v = str(v).encode('latin-1')\n"
        "    sys.stdout.flush()\n"
        "    sys.stdout.buffer.write(b'M\\t' + k.encode() + b'\\t' + v + b'\\n')\n"
        "    sys.stdout.buffer.flush()\n";
    OleReading r;
    std::string scriptPath = dir.File("olefile-read.py");
    if (!WriteHostFile(scriptPath, script))
        return r;
    std::string prefix = dir.File("olefile-stream");
    int status = 0;
    std::string out = Output("/usr/bin/python3 '" + scriptPath + "' '" + path + "' '" + prefix + "' 2>/dev/null", &status);
    if (status != 0)
        return r;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // The rest after the last tab is added even when empty, so a missing metadata value still
        // makes three fields and is stored as an empty string.
        f.push_back(line.substr(start));
        if (f[0] == "S" && f.size() == 4) {
            OleStream s;
            s.sid = std::stoi(f[1]);
            s.size = std::stoull(f[2]);
            // Names use \xNN escapes for control characters.
            std::string p;
            for (size_t i = 0; i < f[3].size(); ++i)
                if (f[3].compare(i, 2, "\\x") == 0 && i + 3 < f[3].size()) {
                    p += (char)std::stoi(f[3].substr(i + 2, 2), nullptr, 16);
                    i += 3;
                } else {
                    p += f[3][i];
                }
            s.path = p;
            // A stream in the root has no slash, and its whole path is then the name.
            s.name = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
            // The contents are found by sid, since a stream name may hold slashes or control
            // characters.
            s.bytes = ReadHostFile(prefix + "." + std::to_string(s.sid));
            r.streams.push_back(s);
        } else if (f[0] == "M" && f.size() == 3) {
            r.meta[f[1]] = f[2];
        }
    }
    r.ok = true;
    return r;
}

// UTF-16LE bytes of an ASCII name.
inline std::string Utf16(const std::string& name)
{
    // Each character is followed by a zero high byte, so "AB" gives 41 00 42 00. There is no
    // terminator, and because of the embedded nulls the length must come from size().
    std::string out;
    for (char c : name) {
        out += c;
        out += '\0';
    }
    return out;
}
}
