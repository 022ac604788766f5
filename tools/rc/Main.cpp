// corvessa-rc: compiles an .rc-style source into a C++ file of tables.
//   corvessa-rc [-I dir]... -o out.cpp [-d out.d] [-f FunctionName] source.rc
#include "tools/rc/Compiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

std::string DepEscape(const std::string& path)
{
    std::string s;
    for (char c : path) {
        if (c == ' ' || c == '#')
            s += '\\';
        if (c == '$')
            s += '$';
        s += c;
    }
    return s;
}

int Usage()
{
    std::cerr << "usage: corvessa-rc [-I dir]... -o out.cpp [-d out.d] [-f FunctionName] source.rc\n";
    return 2;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return (bool)out;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> includes;
    std::string output, depfile, source, function = "RegisterProgramResources";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc)
                return false;
            v = argv[++i];
            return true;
        };
        if (a == "-I") {
            std::string d;
            if (!value(d))
                return Usage();
            includes.push_back(d);
        } else if (a.rfind("-I", 0) == 0 && a.size() > 2) {
            includes.push_back(a.substr(2));
        } else if (a == "-o") {
            if (!value(output))
                return Usage();
        } else if (a == "-d") {
            if (!value(depfile))
                return Usage();
        } else if (a == "-f") {
            if (!value(function))
                return Usage();
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (source.empty()) {
            source = a;
        } else {
            return Usage();
        }
    }
    if (source.empty() || output.empty())
        return Usage();

    rc::Compiler compiler(includes);
    bool ok = compiler.CompileFile(source);
    for (const auto& e : compiler.Errors())
        std::cerr << e << "\n";
    if (!ok)
        return 1;
    rc::Output out = compiler.Finish();
    if (!WriteFile(output, rc::GenerateCpp(out, function, source))) {
        std::cerr << output << ": cannot write\n";
        return 1;
    }
    if (!depfile.empty()) {
        std::string d = DepEscape(output) + ":";
        for (const auto& dep : out.dependencies)
            d += " \\\n  " + DepEscape(dep);
        d += "\n";
        if (!WriteFile(depfile, d)) {
            std::cerr << depfile << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
