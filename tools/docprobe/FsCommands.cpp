// docprobe's commands over the compound-file library:
//   docprobe fs-tree FILE               the printed entry tree
//   docprobe fs-cat FILE /PATH...       the streams at the paths (UTF-8), one after another, to stdout
//   docprobe fs-encode OUT NAME=FILE... a new compound file; a '/' in NAME
//                                       makes storages
#include "office/Ole2Fs.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// The Windows path of a host file (its folder gets a drive of its own).
bool WindowsPathOf(const std::string& host, std::string& windows, bool mustExist)
{
    char resolved[PATH_MAX];
    std::string full;
    if (realpath(host.c_str(), resolved)) {
        full = resolved;
    } else if (!mustExist) {
        size_t slash = host.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
        if (!realpath(folder.c_str(), resolved))
            return false;
        full = std::string(resolved) + "/" + (slash == std::string::npos ? host : host.substr(slash + 1));
    } else {
        return false;
    }
    return HostPathToWindowsPath(full, windows);
}

Ole2Fs* MountHost(const char* host)
{
    std::string windows;
    if (!WindowsPathOf(host, windows, true)) {
        fprintf(stderr, "docprobe: %s: no such file\n", host);
        return nullptr;
    }
    int error = 0;
    Ole2Fs* fs = Ole2FsMount(windows.c_str(), &error);
    if (!fs) {
        Ole2FsPrintError("docprobe", error);
        fprintf(stderr, "docprobe: code %d\n", error);
    }
    return fs;
}

int Tree(const char* host)
{
    Ole2Fs* fs = MountHost(host);
    if (!fs)
        return 1;
    int error = 0;
    int result = Ole2FsPrintTree(fs, &error);
    Ole2FsUnmount(fs, nullptr);
    return result ? 1 : 0;
}

// Each stream in turn, from one mount.
int CatStreams(const char* host, char** paths, int count)
{
    Ole2Fs* fs = MountHost(host);
    if (!fs)
        return 1;
    std::vector<char> buffer(1 << 20);
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        int error = 0;
        // Paths come in UTF-8; the names they are matched with are code page 932.
        std::string path = Utf8ToAnsi(paths[i]);
        Ole2FsFile* file = Ole2FsOpenFile(fs, path.c_str(), &error);
        if (!file) {
            Ole2FsPrintError("docprobe", error);
            fprintf(stderr, "docprobe: code %d\n", error);
            result = 1;
            break;
        }
        for (;;) {
            error = 0;
            size_t n = Ole2FsRead(file, buffer.data(), buffer.size(), &error);
            if (n)
                fwrite(buffer.data(), 1, n, stdout);
            if (error) {
                Ole2FsPrintError("docprobe", error);
                result = 1;
                break;
            }
            if (n == 0)
                break;
        }
        Ole2FsCloseFile(file, nullptr);
    }
    Ole2FsUnmount(fs, nullptr);
    return result;
}

// Sibling order of compound files: shorter names first, then the names
// compared in upper case.
bool NameBefore(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        int x = toupper((unsigned char)a[i]), y = toupper((unsigned char)b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

struct Node {
    std::string name;
    BYTE type = OLE2FS_STORAGE;
    std::string source;
    DWORD size = 0;
    std::vector<int> children;
};

int Encode(int argc, char** argv)
{
    std::string output;
    if (!WindowsPathOf(argv[2], output, false)) {
        fprintf(stderr, "docprobe: %s: no such folder\n", argv[2]);
        return 1;
    }
    std::vector<Node> nodes(1);
    nodes[0].name = "Root Entry";
    nodes[0].type = OLE2FS_ROOT;
    for (int i = 3; i < argc; ++i) {
        const char* eq = strchr(argv[i], '=');
        if (!eq || eq == argv[i]) {
            fprintf(stderr, "docprobe: %s: not NAME=FILE\n", argv[i]);
            return -1;
        }
        std::string name(argv[i], (size_t)(eq - argv[i])), host(eq + 1);
        struct stat st;
        std::string windows;
        if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !WindowsPathOf(host, windows, true)) {
            fprintf(stderr, "docprobe: %s: no such file\n", host.c_str());
            return 1;
        }
        int at = 0;
        size_t from = 0;
        for (;;) {
            size_t slash = name.find('/', from);
            std::string part = name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (part.empty() || part.size() > 31) {
                fprintf(stderr, "docprobe: %s: bad name\n", name.c_str());
                return -1;
            }
            bool last = slash == std::string::npos;
            int found = -1;
            for (int c : nodes[at].children) {
                if (nodes[c].name == part)
                    found = c;
            }
            if (found < 0) {
                found = (int)nodes.size();
                Node n;
                n.name = part;
                nodes.push_back(n);
                nodes[at].children.push_back(found);
            }
            if (last) {
                nodes[found].type = OLE2FS_STREAM;
                nodes[found].source = windows;
                nodes[found].size = (DWORD)st.st_size;
                break;
            }
            at = found;
            from = slash + 1;
        }
    }
    std::vector<Ole2FsEntry> entries(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        Ole2FsEntry& e = entries[i];
        memset(&e, 0, sizeof e);
        snprintf(e.name, sizeof e.name, "%s", nodes[i].name.c_str());
        snprintf(e.tempName, sizeof e.tempName, "%s", nodes[i].source.c_str());
        e.type = nodes[i].type;
        e.size = nodes[i].size;
        e.index = (DWORD)i;
        e.next = e.child = e.previous = -1;
    }
    // Children as one ascending list along the right links.
    for (size_t i = 0; i < nodes.size(); ++i) {
        std::vector<int> kids = nodes[i].children;
        std::sort(kids.begin(), kids.end(), [&](int a, int b) { return NameBefore(nodes[a].name, nodes[b].name); });
        if (!kids.empty())
            entries[i].child = kids[0];
        for (size_t k = 0; k + 1 < kids.size(); ++k)
            entries[kids[k]].next = kids[k + 1];
    }
    int code = Ole2FsEncode(output.c_str(), 0, entries.data(), (DWORD)entries.size(), 0);
    if (code != 0) {
        fprintf(stderr, "docprobe: encode failed with code %d\n", code);
        return code;
    }
    return 0;
}

} // namespace

// -1 for a command line that is none of these.
int FsCommand(int argc, char** argv)
{
    std::string command = argv[1];
    if (command == "fs-tree")
        return argc == 3 ? Tree(argv[2]) : -1;
    if (command == "fs-cat")
        return argc >= 4 ? CatStreams(argv[2], argv + 3, argc - 3) : -1;
    if (command == "fs-encode")
        return argc >= 3 ? Encode(argc, argv) : -1;
    return -1;
}
