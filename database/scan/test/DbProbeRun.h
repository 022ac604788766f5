// Tests only: what the scan tests share beside the dbprobe runner (the
// scan's object lines, folder listings) and a scan host that asks to
// cancel after a number of steps.
#pragma once

#include "database/scan/DbPageScan.h"
#include "database/test/DbProbeRun.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <dirent.h>
#include <vector>

namespace dbprobe {

const std::string kDbprobe = testdb::DbprobePath();
using testdb::Field;
using testdb::ReadText;
using testdb::RunProbe;

template <class Bytes> bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (long)bytes.size());
    return (bool)out;
}

// The scan's object lines by object id: name, pages, rows, definition.
struct Found {
    std::string name;
    int pages = 0;
    int rows = 0;
    std::string definition;
};

// The fields of the scan's object lines (name, object id, kind, pages,
// sectors, rows, largest column count, byte order, definition), in order.
inline std::vector<std::vector<std::string>> ObjectLineFields(const std::string& out)
{
    std::vector<std::vector<std::string>> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');)
            f.push_back(x);
        if (f.size() == 9 && (f[0][0] == 'N' || f[0][0] == 'D'))
            objects.push_back(f);
    }
    return objects;
}

inline std::map<int, Found> Objects(const std::string& out)
{
    std::map<int, Found> found;
    for (const std::vector<std::string>& f : ObjectLineFields(out))
        found[std::stoi(f[1])] = Found{f[0], std::stoi(f[3]), std::stoi(f[5]), f[8]};
    return found;
}

inline std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Asks to cancel once the scan has pumped cancelAfter times.
class CancellingHost : public IDbPageScanHost {
public:
    void SetText(int, const char*) override {}
    void SetProgress(int) override {}
    void Pump() override { ++pumps; }
    bool IsCancelRequested() override { return pumps >= cancelAfter; }
    void ShowMessage(int) override {}
    long pumps = 0;
    long cancelAfter = 0;
};

} // namespace dbprobe
