// The project's resource compiler: reads an .rc-style source in UTF-8 and
// produces the binary resources (the layouts described in
// platform/win32/Resources.h) and the code page 932 string table.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rc {

// A resource type or name: a number, or an upper-case name.
struct ResId {
    bool isName = false;
    uint16_t number = 0;
    std::string name;

    static ResId Number(uint16_t n)
    {
        ResId id;
        id.number = n;
        return id;
    }
    static ResId Name(std::string n)
    {
        ResId id;
        id.isName = true;
        id.name = std::move(n);
        return id;
    }
    bool operator<(const ResId& o) const
    {
        if (isName != o.isName)
            return !isName;
        return isName ? name < o.name : number < o.number;
    }
    bool operator==(const ResId& o) const { return isName == o.isName && (isName ? name == o.name : number == o.number); }
    std::string Text() const { return isName ? name : std::to_string(number); }
};

struct Resource {
    ResId type;
    ResId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    std::string where; // file:line of the statement
};

struct StringEntry {
    uint16_t id = 0;
    std::string cp932;
    std::u16string utf16;
    std::string where;
};

struct Output {
    std::vector<Resource> resources; // in source order
    std::vector<StringEntry> strings; // sorted by id
    std::set<std::string> dependencies; // every file read
};

class Compiler {
public:
    explicit Compiler(std::vector<std::string> includeDirs = {});
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    // false when the source has errors (see Errors()).
    bool CompileFile(const std::string& path);
    // text as if it were the file fileName (relative file names are looked
    // up beside it first).
    bool CompileText(const std::string& text, const std::string& fileName);

    const std::vector<std::string>& Errors() const;
    // Finished output (string blocks added); call after compiling.
    Output Finish();

private:
    struct Impl;
    Impl* m_impl;
};

// The generated C++ file: byte tables, the string table and
// `void functionName()` registering both (idempotent).
std::string GenerateCpp(const Output& output, const std::string& functionName, const std::string& sourceName);

// Built-in #defines (style names and control class names).
const char* BuiltinDefines();

} // namespace rc
