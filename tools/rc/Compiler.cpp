#include "tools/rc/Compiler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <sstream>

namespace rc {

namespace {

// Bounds on what a source may ask for.
constexpr size_t kMaxFileSize = 64u * 1024 * 1024;
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxMacroDepth = 32;
constexpr size_t kMaxItemsPerDialog = 0xFFFF;
constexpr int kMaxMenuDepth = 16;

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier, punctuation, or the decoded UTF-8 string
    uint32_t value = 0;
    std::string where;
};

bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || (uint64_t)size > kMaxFileSize)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize((size_t)size);
    if (size > 0)
        in.read(&out[0], size);
    return (bool)in;
}

std::string DirOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

std::string Upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    }
    return s;
}

// iconv over a whole text; false when a character has no form in the target.
bool Iconv(const char* to, const char* from, const std::string& in, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return false;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool ok = true;
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), (size_t)(dst - buf.data()));
        if (r == (size_t)-1 && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

class Writer {
public:
    std::vector<uint8_t> bytes;

    void Byte(uint8_t v) { bytes.push_back(v); }
    void Word(uint16_t v)
    {
        bytes.push_back((uint8_t)(v & 0xFF));
        bytes.push_back((uint8_t)(v >> 8));
    }
    void Dword(uint32_t v)
    {
        Word((uint16_t)(v & 0xFFFF));
        Word((uint16_t)(v >> 16));
    }
    void Align4()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void Wide(const std::u16string& s)
    {
        for (char16_t c : s)
            Word((uint16_t)c);
        Word(0);
    }
    void SzOrOrd(const ResId& id)
    {
        if (id.isName) {
            std::u16string w(id.name.begin(), id.name.end());
            Wide(w);
        } else {
            Word(0xFFFF);
            Word(id.number);
        }
    }
    void PutWordAt(size_t at, uint16_t v)
    {
        bytes[at] = (uint8_t)(v & 0xFF);
        bytes[at + 1] = (uint8_t)(v >> 8);
    }
};

uint16_t GetWord(const std::string& b, size_t at)
{
    return (uint16_t)((uint8_t)b[at] | ((uint8_t)b[at + 1] << 8));
}

uint32_t GetDword(const std::string& b, size_t at)
{
    return (uint32_t)GetWord(b, at) | ((uint32_t)GetWord(b, at + 2) << 16);
}

struct Style {
    uint32_t value = 0;
};

} // namespace

struct Compiler::Impl {
    std::vector<std::string> includeDirs;
    std::vector<std::string> errors;
    std::map<std::string, std::vector<Token>> defines;
    std::vector<Token> tokens;
    size_t pos = 0;
    Output out;
    std::map<std::pair<ResId, ResId>, std::string> seen; // (type, name) -> where
    std::map<uint16_t, size_t> stringIndex;
    uint16_t language = 0x0411;
    uint16_t nextIconId = 1;
    uint16_t nextCursorId = 1;
    std::string currentDir;
    bool failedHard = false;

    // ---- diagnostics ----
    void Error(const std::string& where, const std::string& what)
    {
        if (errors.size() < 200)
            errors.push_back(where + ": error: " + what);
    }

    // ---- preprocessing and tokenising ----
    static std::string StripComments(const std::string& text, bool& unterminated)
    {
        std::string out;
        out.reserve(text.size());
        unterminated = false;
        size_t i = 0;
        bool inString = false;
        while (i < text.size()) {
            char c = text[i];
            if (inString) {
                out += c;
                if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                    out += text[i + 1];
                    i += 2;
                    continue;
                }
                if (c == '"')
                    inString = false;
                if (c == '\n')
                    inString = false;
                ++i;
                continue;
            }
            if (c == '"') {
                inString = true;
                out += c;
                ++i;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                i += 2;
                bool closed = false;
                while (i < text.size()) {
                    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                        i += 2;
                        closed = true;
                        break;
                    }
                    if (text[i] == '\n')
                        out += '\n';
                    ++i;
                }
                if (!closed)
                    unterminated = true;
                out += ' ';
            } else {
                out += c;
                ++i;
            }
        }
        return out;
    }

    // Splits one line into raw tokens (no macro expansion).
    bool Lex(const std::string& line, const std::string& where, std::vector<Token>& toks)
    {
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            Token t;
            t.where = where;
            if (IsIdentStart(c)) {
                size_t s = i;
                while (i < line.size() && IsIdentChar(line[i]))
                    ++i;
                t.kind = Tok::Ident;
                t.text = line.substr(s, i - s);
            } else if (c >= '0' && c <= '9') {
                size_t s = i;
                uint64_t v = 0;
                if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                    i += 2;
                    size_t digits = 0;
                    while (i < line.size() && std::isxdigit((unsigned char)line[i])) {
                        int d = std::isdigit((unsigned char)line[i]) ? line[i] - '0' : (std::toupper((unsigned char)line[i]) - 'A' + 10);
                        v = v * 16 + (uint64_t)d;
                        if (v > 0xFFFFFFFFull) {
                            Error(where, "number out of range");
                            return false;
                        }
                        ++i;
                        ++digits;
                    }
                    if (!digits) {
                        Error(where, "bad hexadecimal number");
                        return false;
                    }
                } else {
                    while (i < line.size() && std::isdigit((unsigned char)line[i])) {
                        v = v * 10 + (uint64_t)(line[i] - '0');
                        if (v > 0xFFFFFFFFull) {
                            Error(where, "number out of range");
                            return false;
                        }
                        ++i;
                    }
                }
                while (i < line.size() && (line[i] == 'L' || line[i] == 'l' || line[i] == 'U' || line[i] == 'u'))
                    ++i;
                if (i < line.size() && IsIdentChar(line[i])) {
                    Error(where, "bad number '" + line.substr(s, i + 1 - s) + "'");
                    return false;
                }
                t.kind = Tok::Number;
                t.value = (uint32_t)v;
                t.text = line.substr(s, i - s);
            } else if (c == '"') {
                ++i;
                std::string s;
                bool closed = false;
                while (i < line.size()) {
                    char d = line[i];
                    if (d == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            s += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (d == '\\') {
                        if (i + 1 >= line.size()) {
                            Error(where, "escape at the end of a line");
                            return false;
                        }
                        char e = line[i + 1];
                        switch (e) {
                        case 'n': s += '\n'; break;
                        case 't': s += '\t'; break;
                        case 'r': s += '\r'; break;
                        case 'a': s += '\a'; break;
                        case '0': s += '\0'; break;
                        case '\\': s += '\\'; break;
                        case '"': s += '"'; break;
                        default:
                            Error(where, std::string("unsupported escape \\") + e);
                            return false;
                        }
                        i += 2;
                        continue;
                    }
                    s += d;
                    ++i;
                }
                if (!closed) {
                    Error(where, "unterminated string");
                    return false;
                }
                t.kind = Tok::String;
                t.text = s;
            } else {
                static const char* const kPunct = ",|+-()&~*/{}=";
                if (!std::strchr(kPunct, c)) {
                    Error(where, std::string("unexpected character '") + c + "'");
                    return false;
                }
                t.kind = Tok::Punct;
                t.text = std::string(1, c);
                ++i;
            }
            toks.push_back(std::move(t));
        }
        return true;
    }

    void Expand(const Token& t, std::vector<Token>& outToks, int depth)
    {
        if (t.kind == Tok::Ident) {
            auto it = defines.find(t.text);
            if (it != defines.end()) {
                if (depth >= kMaxMacroDepth) {
                    Error(t.where, "macro '" + t.text + "' expands too deeply");
                    return;
                }
                for (const Token& r : it->second) {
                    Token copy = r;
                    copy.where = t.where;
                    Expand(copy, outToks, depth + 1);
                }
                return;
            }
        }
        outToks.push_back(t);
    }

    bool FindInclude(const std::string& name, const std::string& fromDir, bool quoted, std::string& found)
    {
        std::vector<std::string> dirs;
        if (!name.empty() && name[0] == '/') {
            found = name;
            std::ifstream probe(found);
            return (bool)probe;
        }
        if (quoted)
            dirs.push_back(fromDir);
        for (const auto& d : includeDirs)
            dirs.push_back(d);
        for (const auto& d : dirs) {
            std::string p = d + "/" + name;
            std::ifstream probe(p);
            if (probe) {
                found = p;
                return true;
            }
        }
        return false;
    }

    void Preprocess(const std::string& rawText, const std::string& fileName, int depth)
    {
        if (depth > kMaxIncludeDepth) {
            Error(fileName, "includes nested too deeply");
            return;
        }
        std::string text = rawText;
        if (text.size() >= 3 && (uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF)
            text.erase(0, 3);
        bool unterminated = false;
        text = StripComments(text, unterminated);
        if (unterminated)
            Error(fileName, "unterminated comment");
        std::string dir = DirOf(fileName);
        std::vector<bool> active; // conditional stack: is this branch taken
        std::vector<bool> anyTaken;
        std::istringstream lines(text);
        std::string line;
        int lineNo = 0;
        std::string pending;
        while (std::getline(lines, line)) {
            ++lineNo;
            std::string where = fileName + ":" + std::to_string(lineNo);
            size_t first = line.find_first_not_of(" \t\r");
            bool on = true;
            for (bool a : active)
                on = on && a;
            if (first != std::string::npos && line[first] == '#') {
                std::vector<Token> dt;
                std::string rest = line.substr(first + 1);
                size_t k = rest.find_first_not_of(" \t");
                std::string directive;
                if (k != std::string::npos) {
                    size_t e = k;
                    while (e < rest.size() && IsIdentChar(rest[e]))
                        ++e;
                    directive = rest.substr(k, e - k);
                    rest = rest.substr(e);
                }
                if (directive == "ifdef" || directive == "ifndef") {
                    std::vector<Token> t;
                    if (!Lex(rest, where, t) || t.size() != 1 || t[0].kind != Tok::Ident) {
                        Error(where, "#" + directive + " needs one name");
                        active.push_back(false);
                        anyTaken.push_back(true);
                        continue;
                    }
                    bool defined = defines.count(t[0].text) != 0;
                    bool take = directive == "ifdef" ? defined : !defined;
                    active.push_back(take);
                    anyTaken.push_back(take);
                    continue;
                }
                if (directive == "if") {
                    std::vector<Token> t;
                    Lex(rest, where, t);
                    bool take = !(t.size() == 1 && t[0].kind == Tok::Number && t[0].value == 0);
                    if (!(t.size() == 1 && t[0].kind == Tok::Number))
                        Error(where, "#if takes only 0 or 1");
                    active.push_back(take);
                    anyTaken.push_back(take);
                    continue;
                }
                if (directive == "else") {
                    if (active.empty()) {
                        Error(where, "#else without #if");
                        continue;
                    }
                    active.back() = !anyTaken.back();
                    anyTaken.back() = true;
                    continue;
                }
                if (directive == "endif") {
                    if (active.empty()) {
                        Error(where, "#endif without #if");
                        continue;
                    }
                    active.pop_back();
                    anyTaken.pop_back();
                    continue;
                }
                if (!on)
                    continue;
                if (directive == "define") {
                    std::vector<Token> t;
                    if (!Lex(rest, where, t) || t.empty() || t[0].kind != Tok::Ident) {
                        Error(where, "#define needs a name");
                        continue;
                    }
                    if (rest.find('(') != std::string::npos && rest.find(t[0].text + "(") != std::string::npos) {
                        Error(where, "macros with parameters are not supported");
                        continue;
                    }
                    std::string name = t[0].text;
                    std::vector<Token> body(t.begin() + 1, t.end());
                    auto it = defines.find(name);
                    if (it != defines.end()) {
                        bool same = it->second.size() == body.size();
                        for (size_t j = 0; same && j < body.size(); ++j)
                            same = it->second[j].kind == body[j].kind && it->second[j].text == body[j].text;
                        if (!same)
                            Error(where, "'" + name + "' redefined differently");
                    }
                    defines[name] = body;
                } else if (directive == "undef") {
                    std::vector<Token> t;
                    if (Lex(rest, where, t) && t.size() == 1)
                        defines.erase(t[0].text);
                } else if (directive == "include") {
                    size_t a = rest.find_first_of("\"<");
                    if (a == std::string::npos) {
                        Error(where, "#include needs a file name");
                        continue;
                    }
                    char close = rest[a] == '"' ? '"' : '>';
                    size_t b = rest.find(close, a + 1);
                    if (b == std::string::npos) {
                        Error(where, "#include file name not closed");
                        continue;
                    }
                    std::string name = rest.substr(a + 1, b - a - 1);
                    std::string path;
                    if (!FindInclude(name, dir, close == '"', path)) {
                        Error(where, "cannot find include file '" + name + "'");
                        continue;
                    }
                    std::string content;
                    if (!ReadWholeFile(path, content)) {
                        Error(where, "cannot read '" + path + "'");
                        continue;
                    }
                    out.dependencies.insert(path);
                    Preprocess(content, path, depth + 1);
                } else if (directive == "pragma" || directive == "error") {
                    if (directive == "error")
                        Error(where, "#error" + rest);
                } else {
                    Error(where, "unknown directive #" + directive);
                }
                continue;
            }
            if (!on)
                continue;
            std::vector<Token> raw;
            if (!Lex(line, where, raw))
                continue;
            for (const Token& t : raw)
                Expand(t, tokens, 0);
        }
        if (!active.empty())
            Error(fileName, "#if without #endif");
    }

    // ---- token access ----
    const Token& Peek(size_t ahead = 0)
    {
        static const Token kEnd;
        return pos + ahead < tokens.size() ? tokens[pos + ahead] : kEnd;
    }
    Token Next()
    {
        Token t = Peek();
        if (pos < tokens.size())
            ++pos;
        return t;
    }
    bool IsPunct(const Token& t, char c) { return t.kind == Tok::Punct && t.text.size() == 1 && t.text[0] == c; }
    bool IsKeyword(const Token& t, const char* word) { return t.kind == Tok::Ident && Upper(t.text) == word; }
    bool IsBegin(const Token& t) { return IsPunct(t, '{') || IsKeyword(t, "BEGIN"); }
    bool IsEnd(const Token& t) { return IsPunct(t, '}') || IsKeyword(t, "END"); }
    std::string WhereNow() { return Peek().kind == Tok::End ? std::string("end of input") : Peek().where; }
    bool SkipComma()
    {
        if (IsPunct(Peek(), ',')) {
            Next();
            return true;
        }
        return false;
    }
    bool Expect(char c, const char* what)
    {
        if (IsPunct(Peek(), c)) {
            Next();
            return true;
        }
        Error(WhereNow(), std::string("expected ") + what);
        return false;
    }

    // ---- expressions ----
    bool Primary(int64_t& v)
    {
        Token t = Next();
        if (t.kind == Tok::Number) {
            v = t.value;
            return true;
        }
        if (IsPunct(t, '(')) {
            if (!Expr(v))
                return false;
            return Expect(')', "')'");
        }
        if (IsPunct(t, '-')) {
            if (!Primary(v))
                return false;
            v = -v;
            return true;
        }
        if (IsPunct(t, '~')) {
            if (!Primary(v))
                return false;
            v = ~v;
            return true;
        }
        if (t.kind == Tok::Ident)
            Error(t.where, "unknown name '" + t.text + "'");
        else
            Error(t.kind == Tok::End ? std::string("end of input") : t.where, "expected a number");
        return false;
    }
    bool Expr(int64_t& v)
    {
        if (!Primary(v))
            return false;
        for (;;) {
            const Token& t = Peek();
            if (t.kind != Tok::Punct || t.text.size() != 1 || !std::strchr("|+-&*", t.text[0]))
                return true;
            char op = Next().text[0];
            int64_t r;
            if (!Primary(r))
                return false;
            switch (op) {
            case '|': v |= r; break;
            case '+': v += r; break;
            case '-': v -= r; break;
            case '&': v &= r; break;
            case '*': v *= r; break;
            }
            v &= 0xFFFFFFFFll;
            if (v & 0x80000000ll)
                v -= 0x100000000ll;
        }
    }
    bool Number(int64_t& v) { return Expr(v); }
    bool Word16(uint16_t& w, const char* what)
    {
        std::string where = WhereNow();
        int64_t v;
        if (!Expr(v))
            return false;
        if (v < -32768 || v > 65535) {
            Error(where, std::string(what) + " out of range");
            return false;
        }
        w = (uint16_t)v;
        return true;
    }
    // Style: terms joined by | (or +), "NOT x" clears x from what is there.
    bool StyleExpr(uint32_t& style)
    {
        bool first = true;
        for (;;) {
            bool clear = false;
            if (IsKeyword(Peek(), "NOT")) {
                Next();
                clear = true;
            }
            int64_t v;
            if (!Primary(v))
                return false;
            if (clear)
                style &= ~(uint32_t)v;
            else if (first)
                style |= (uint32_t)v;
            else
                style |= (uint32_t)v;
            first = false;
            if (IsPunct(Peek(), '|') || IsPunct(Peek(), '+')) {
                Next();
                continue;
            }
            return true;
        }
    }

    // ---- text ----
    bool TextTo932(const Token& t, std::string& cp932)
    {
        if (!Iconv("CP932", "UTF-8", t.text, cp932)) {
            Error(t.where, "text has a character outside code page 932 or is not UTF-8: \"" + t.text + "\"");
            return false;
        }
        return true;
    }
    bool TextToWide(const Token& t, std::u16string& wide)
    {
        std::string cp932;
        if (!TextTo932(t, cp932))
            return false;
        std::string raw;
        if (!Iconv("UTF-16LE", "CP932", cp932, raw) || raw.size() % 2) {
            Error(t.where, "text does not convert to UTF-16");
            return false;
        }
        wide.clear();
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            wide += (char16_t)((uint8_t)raw[i] | ((uint8_t)raw[i + 1] << 8));
        return true;
    }
    // Adjacent string literals join.
    bool StringLiteral(Token& t)
    {
        if (Peek().kind != Tok::String) {
            Error(WhereNow(), "expected a string");
            return false;
        }
        t = Next();
        while (Peek().kind == Tok::String)
            t.text += Next().text;
        return true;
    }

    // ---- resources ----
    bool AddResource(ResId type, ResId name, std::vector<uint8_t> data, const std::string& where)
    {
        auto key = std::make_pair(type, name);
        auto it = seen.find(key);
        if (it != seen.end()) {
            Error(where, "resource " + name.Text() + " of type " + TypeText(type) + " defined twice (first at " + it->second +
                             "); give the later one a free number");
            return false;
        }
        seen[key] = where;
        Resource r;
        r.type = type;
        r.name = name;
        r.language = language;
        r.data = std::move(data);
        r.where = where;
        out.resources.push_back(std::move(r));
        return true;
    }
    static std::string TypeText(const ResId& t)
    {
        if (t.isName)
            return t.name;
        switch (t.number) {
        case 1: return "CURSOR";
        case 2: return "BITMAP";
        case 3: return "ICON";
        case 4: return "MENU";
        case 5: return "DIALOG";
        case 6: return "STRING";
        case 10: return "RCDATA";
        case 12: return "GROUP_CURSOR";
        case 14: return "GROUP_ICON";
        case 23: return "HTML";
        case 241: return "TOOLBAR";
        }
        return std::to_string(t.number);
    }

    bool ReadResourceFile(const Token& nameTok, std::string& content, std::string& path)
    {
        if (!FindInclude(nameTok.text, currentDir, true, path)) {
            Error(nameTok.where, "cannot find file '" + nameTok.text + "'");
            return false;
        }
        if (!ReadWholeFile(path, content)) {
            Error(nameTok.where, "cannot read '" + path + "'");
            return false;
        }
        out.dependencies.insert(path);
        return true;
    }

    void SkipToEndOfBlock()
    {
        int level = 0;
        while (Peek().kind != Tok::End) {
            Token t = Next();
            if (IsBegin(t))
                ++level;
            else if (IsEnd(t) && --level <= 0)
                return;
        }
    }

    void StringTable()
    {
        // Optional statements before the block.
        while (Peek().kind != Tok::End && !IsBegin(Peek()))
            Next();
        if (!IsBegin(Peek())) {
            Error(WhereNow(), "STRINGTABLE needs BEGIN");
            return;
        }
        Next();
        while (Peek().kind != Tok::End && !IsEnd(Peek())) {
            std::string where = WhereNow();
            uint16_t id;
            if (!Word16(id, "string id")) {
                SkipToStringEnd();
                continue;
            }
            SkipComma();
            Token text;
            if (!StringLiteral(text)) {
                SkipToStringEnd();
                continue;
            }
            StringEntry e;
            e.id = id;
            e.where = where;
            if (!TextTo932(text, e.cp932) || !TextToWide(text, e.utf16))
                continue;
            if (e.cp932.find('\0') != std::string::npos) {
                Error(where, "string " + std::to_string(id) + " holds a 0 character");
                continue;
            }
            auto it = stringIndex.find(id);
            if (it != stringIndex.end()) {
                Error(where, "string " + std::to_string(id) + " defined twice (first at " + out.strings[it->second].where + ")");
                continue;
            }
            stringIndex[id] = out.strings.size();
            out.strings.push_back(std::move(e));
        }
        if (!IsEnd(Peek()))
            Error(WhereNow(), "STRINGTABLE not closed");
        else
            Next();
    }
    void SkipToStringEnd()
    {
        while (Peek().kind != Tok::End && !IsEnd(Peek()) && Peek().kind != Tok::Number)
            Next();
    }

    // sz_Or_Ord from a string or a number.
    bool NameOrOrdinal(ResId& id)
    {
        if (Peek().kind == Tok::String) {
            Token t;
            StringLiteral(t);
            std::u16string w;
            if (!TextToWide(t, w))
                return false;
            id = ResId::Name(t.text); // written as UTF-16 below through wideText
            wideText = w;
            return true;
        }
        uint16_t n;
        if (!Word16(n, "ordinal"))
            return false;
        id = ResId::Number(n);
        return true;
    }
    std::u16string wideText;

    void WriteSzOrOrd(Writer& w, const ResId& id, const std::u16string& wide)
    {
        if (id.isName)
            w.Wide(wide);
        else {
            w.Word(0xFFFF);
            w.Word(id.number);
        }
    }

    static bool ClassOrdinal(const std::string& cls, uint16_t& ord)
    {
        static const std::pair<const char*, uint16_t> kClasses[] = {
            {"BUTTON", 0x80}, {"EDIT", 0x81}, {"STATIC", 0x82}, {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
        };
        std::string u = Upper(cls);
        for (const auto& c : kClasses) {
            if (u == c.first) {
                ord = c.second;
                return true;
            }
        }
        return false;
    }

    struct Item {
        uint32_t helpId = 0, exStyle = 0, style = 0;
        int16_t x = 0, y = 0, cx = 0, cy = 0;
        uint32_t id = 0;
        ResId cls;
        std::u16string clsWide;
        ResId title;
        std::u16string titleWide;
        bool hasTitle = false;
    };

    bool Coord(int16_t& v)
    {
        std::string where = WhereNow();
        int64_t n;
        if (!Expr(n))
            return false;
        if (n < -32768 || n > 32767) {
            Error(where, "coordinate out of range");
            return false;
        }
        v = (int16_t)n;
        return true;
    }
    bool Rect(Item& it)
    {
        return Coord(it.x) && Expect(',', "','") && Coord(it.y) && Expect(',', "','") && Coord(it.cx) && Expect(',', "','") &&
               Coord(it.cy);
    }
    bool ControlId(Item& it)
    {
        int64_t v;
        if (!Expr(v))
            return false;
        it.id = (uint32_t)v;
        return true;
    }
    bool TailStyles(Item& it, bool allowStyle)
    {
        if (allowStyle && SkipComma()) {
            if (!StyleExpr(it.style))
                return false;
        }
        if (SkipComma()) {
            if (!StyleExpr(it.exStyle))
                return false;
        }
        if (SkipComma()) {
            int64_t v;
            if (!Expr(v))
                return false;
            it.helpId = (uint32_t)v;
        }
        return true;
    }

    bool Control(const std::string& kind, Item& it)
    {
        const uint32_t base = 0x50000000; // WS_CHILD | WS_VISIBLE
        struct Kind {
            const char* name;
            uint16_t cls;
            uint32_t style;
            bool text;
        };
        static const Kind kKinds[] = {
            {"LTEXT", 0x82, 0x00020000 | 0x0, true},
            {"RTEXT", 0x82, 0x00020000 | 0x2, true},
            {"CTEXT", 0x82, 0x00020000 | 0x1, true},
            {"PUSHBUTTON", 0x80, 0x00010000 | 0x0, true},
            {"DEFPUSHBUTTON", 0x80, 0x00010000 | 0x1, true},
            {"GROUPBOX", 0x80, 0x7, true},
            {"CHECKBOX", 0x80, 0x00010000 | 0x2, true},
            {"AUTOCHECKBOX", 0x80, 0x00010000 | 0x3, true},
            {"RADIOBUTTON", 0x80, 0x4, true},
            {"AUTORADIOBUTTON", 0x80, 0x9, true},
            {"EDITTEXT", 0x81, 0x00800000 | 0x00010000, false},
            {"COMBOBOX", 0x85, 0x00010000 | 0x1, false},
            {"LISTBOX", 0x83, 0x00800000 | 0x1, false},
            {"SCROLLBAR", 0x84, 0x0, false},
            {"ICON", 0x82, 0x3, true},
        };
        if (kind == "CONTROL") {
            // CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, helpid]]
            if (!NameOrOrdinal(it.title))
                return false;
            it.titleWide = wideText;
            it.hasTitle = true;
            if (!Expect(',', "','") || !ControlId(it) || !Expect(',', "','"))
                return false;
            if (Peek().kind == Tok::String) {
                Token c;
                StringLiteral(c);
                uint16_t ord;
                if (ClassOrdinal(c.text, ord))
                    it.cls = ResId::Number(ord);
                else {
                    it.cls = ResId::Name(c.text);
                    it.clsWide.assign(c.text.begin(), c.text.end());
                    for (unsigned char ch : c.text) {
                        if (ch >= 0x80) {
                            Error(c.where, "class names are ASCII");
                            return false;
                        }
                    }
                }
            } else if (Peek().kind == Tok::Ident) {
                Token c = Next();
                uint16_t ord;
                if (!ClassOrdinal(c.text, ord)) {
                    Error(c.where, "unknown control class '" + c.text + "'");
                    return false;
                }
                it.cls = ResId::Number(ord);
            } else {
                Error(WhereNow(), "expected a control class");
                return false;
            }
            it.style = base;
            if (!Expect(',', "','") || !StyleExpr(it.style) || !Expect(',', "','") || !Rect(it))
                return false;
            return TailStyles(it, false);
        }
        const Kind* k = nullptr;
        for (const auto& c : kKinds) {
            if (kind == c.name)
                k = &c;
        }
        if (!k)
            return false;
        it.cls = ResId::Number(k->cls);
        it.style = base | k->style;
        if (k->text) {
            if (!NameOrOrdinal(it.title))
                return false;
            it.titleWide = wideText;
            it.hasTitle = true;
            if (!Expect(',', "','"))
                return false;
        }
        if (!ControlId(it) || !Expect(',', "','"))
            return false;
        if (kind == "ICON") {
            // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
            if (!Coord(it.x) || !Expect(',', "','") || !Coord(it.y))
                return false;
            if (SkipComma()) {
                if (!Coord(it.cx) || !Expect(',', "','") || !Coord(it.cy))
                    return false;
            }
            return TailStyles(it, true);
        }
        if (!Rect(it))
            return false;
        if (kind == "COMBOBOX") {
            // The combo's kind (low two bits) given replaces the default
            // CBS_SIMPLE instead of adding to it: CBS_DROPDOWN stays a
            // drop-down.
            it.style &= ~0x3u;
            if (!TailStyles(it, true))
                return false;
            if ((it.style & 0x3u) == 0)
                it.style |= 0x1u;
            return true;
        }
        return TailStyles(it, true);
    }

    bool IsControlKeyword(const Token& t)
    {
        static const char* const kWords[] = {"CONTROL", "LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "GROUPBOX",
                                             "CHECKBOX", "AUTOCHECKBOX", "RADIOBUTTON", "AUTORADIOBUTTON", "EDITTEXT",
                                             "COMBOBOX", "LISTBOX", "SCROLLBAR", "ICON"};
        if (t.kind != Tok::Ident)
            return false;
        std::string u = Upper(t.text);
        for (const char* w : kWords) {
            if (u == w)
                return true;
        }
        return false;
    }

    void Dialog(const ResId& name, const std::string& where)
    {
        int16_t x, y, cx, cy;
        if (!Coord(x) || !Expect(',', "','") || !Coord(y) || !Expect(',', "','") || !Coord(cx) || !Expect(',', "','") || !Coord(cy)) {
            SkipToEndOfBlock();
            return;
        }
        uint32_t helpId = 0;
        if (SkipComma()) {
            int64_t v;
            if (Expr(v))
                helpId = (uint32_t)v;
        }
        uint32_t style = 0x80880000; // WS_POPUP | WS_BORDER | WS_SYSMENU
        bool styleGiven = false;
        uint32_t exStyle = 0;
        std::u16string caption;
        bool hasCaption = false;
        bool hasFont = false;
        uint16_t pointSize = 0, weight = 0;
        uint8_t italic = 0, charset = 1;
        std::u16string face;
        ResId menu, cls;
        std::u16string menuWide, clsWide;
        bool hasMenu = false, hasClass = false;
        while (Peek().kind != Tok::End && !IsBegin(Peek())) {
            Token t = Next();
            std::string key = Upper(t.text);
            if (t.kind != Tok::Ident) {
                Error(t.where, "unexpected '" + t.text + "' in a dialog header");
                SkipToEndOfBlock();
                return;
            }
            if (key == "STYLE") {
                uint32_t s = 0;
                if (!StyleExpr(s)) {
                    SkipToEndOfBlock();
                    return;
                }
                style = s;
                styleGiven = true;
            } else if (key == "EXSTYLE") {
                if (!StyleExpr(exStyle)) {
                    SkipToEndOfBlock();
                    return;
                }
            } else if (key == "CAPTION") {
                Token c;
                if (!StringLiteral(c) || !TextToWide(c, caption)) {
                    SkipToEndOfBlock();
                    return;
                }
                hasCaption = true;
            } else if (key == "FONT") {
                Token f;
                if (!Word16(pointSize, "font size") || !Expect(',', "','") || !StringLiteral(f) || !TextToWide(f, face)) {
                    SkipToEndOfBlock();
                    return;
                }
                if (SkipComma()) {
                    uint16_t v;
                    if (!Word16(weight, "font weight")) {
                        SkipToEndOfBlock();
                        return;
                    }
                    if (SkipComma()) {
                        if (!Word16(v, "italic")) {
                            SkipToEndOfBlock();
                            return;
                        }
                        italic = (uint8_t)(v ? 1 : 0);
                        if (SkipComma()) {
                            if (!Word16(v, "charset")) {
                                SkipToEndOfBlock();
                                return;
                            }
                            charset = (uint8_t)v;
                        }
                    }
                }
                hasFont = true;
            } else if (key == "MENU") {
                if (Peek().kind == Tok::Ident) {
                    Token m = Next();
                    menu = ResId::Name(Upper(m.text));
                    menuWide.assign(menu.name.begin(), menu.name.end());
                } else if (!NameOrOrdinal(menu)) {
                    SkipToEndOfBlock();
                    return;
                } else {
                    menuWide = wideText;
                }
                hasMenu = true;
            } else if (key == "CLASS") {
                if (!NameOrOrdinal(cls)) {
                    SkipToEndOfBlock();
                    return;
                }
                clsWide = wideText;
                hasClass = true;
            } else if (key == "LANGUAGE") {
                uint16_t p, s;
                if (Word16(p, "language") && Expect(',', "','") && Word16(s, "sublanguage"))
                    language = (uint16_t)((s << 10) | p);
            } else if (key == "CHARACTERISTICS" || key == "VERSION") {
                int64_t v;
                Expr(v);
            } else {
                Error(t.where, "unknown dialog statement '" + t.text + "'");
                SkipToEndOfBlock();
                return;
            }
        }
        (void)styleGiven;
        if (hasCaption)
            style |= 0x00C00000; // WS_CAPTION
        if (hasFont)
            style |= 0x40; // DS_SETFONT
        if (!IsBegin(Peek())) {
            Error(WhereNow(), "dialog needs BEGIN");
            return;
        }
        Next();
        std::vector<Item> items;
        bool ok = true;
        while (Peek().kind != Tok::End && !IsEnd(Peek())) {
            Token t = Next();
            std::string kind = Upper(t.text);
            Item it;
            size_t errorsBefore = errors.size();
            if (t.kind != Tok::Ident || !Control(kind, it)) {
                if (errors.size() == errorsBefore)
                    Error(t.where, "unknown control statement '" + t.text + "'");
                ok = false;
                // Resynchronise at the next control keyword.
                while (Peek().kind != Tok::End && !IsEnd(Peek()) && !IsControlKeyword(Peek()))
                    Next();
                continue;
            }
            if (items.size() >= kMaxItemsPerDialog) {
                Error(t.where, "too many controls");
                ok = false;
                break;
            }
            items.push_back(std::move(it));
        }
        if (!IsEnd(Peek())) {
            Error(WhereNow(), "dialog not closed");
            return;
        }
        Next();
        if (!ok)
            return;
        Writer w;
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(helpId);
        w.Dword(exStyle);
        w.Dword(style);
        w.Word((uint16_t)items.size());
        w.Word((uint16_t)x);
        w.Word((uint16_t)y);
        w.Word((uint16_t)cx);
        w.Word((uint16_t)cy);
        if (hasMenu)
            WriteSzOrOrd(w, menu, menuWide);
        else
            w.Word(0);
        if (hasClass)
            WriteSzOrOrd(w, cls, clsWide);
        else
            w.Word(0);
        w.Wide(caption);
        if (style & 0x40) {
            w.Word(pointSize);
            w.Word(weight);
            w.Byte(italic);
            w.Byte(charset);
            w.Wide(face);
        }
        for (const Item& it : items) {
            w.Align4();
            w.Dword(it.helpId);
            w.Dword(it.exStyle);
            w.Dword(it.style);
            w.Word((uint16_t)it.x);
            w.Word((uint16_t)it.y);
            w.Word((uint16_t)it.cx);
            w.Word((uint16_t)it.cy);
            w.Dword(it.id);
            WriteSzOrOrd(w, it.cls, it.clsWide);
            if (it.hasTitle)
                WriteSzOrOrd(w, it.title, it.titleWide);
            else
                w.Word(0);
            w.Word(0); // no creation data
        }
        AddResource(ResId::Number(5), name, std::move(w.bytes), where);
    }

    // ---- menus ----
    bool MenuOptions(uint16_t& flags)
    {
        for (;;) {
            SkipComma();
            const Token& t = Peek();
            if (t.kind != Tok::Ident)
                return true;
            std::string k = Upper(t.text);
            uint16_t f = 0;
            if (k == "CHECKED")
                f = 0x0008;
            else if (k == "GRAYED")
                f = 0x0001;
            else if (k == "INACTIVE")
                f = 0x0002;
            else if (k == "MENUBARBREAK")
                f = 0x0020;
            else if (k == "MENUBREAK")
                f = 0x0040;
            else if (k == "HELP")
                f = 0x4000;
            else
                return true;
            Next();
            flags |= f;
        }
    }

    // The END of a menu block whose last item's flags word is at lastAt:
    // that word marked as the block's last. False, said, when the block is
    // not closed or holds no item.
    bool EndMenuBlock(Writer& w, size_t lastAt)
    {
        if (!IsEnd(Peek())) {
            Error(WhereNow(), "menu not closed");
            return false;
        }
        Next();
        if (lastAt == std::string::npos) {
            Error(WhereNow(), "empty menu");
            return false;
        }
        uint16_t f = (uint16_t)(w.bytes[lastAt] | (w.bytes[lastAt + 1] << 8));
        w.PutWordAt(lastAt, (uint16_t)(f | 0x0080));
        return true;
    }

    bool MenuBlock(Writer& w, int depth)
    {
        if (depth > kMaxMenuDepth) {
            Error(WhereNow(), "menu nested too deeply");
            return false;
        }
        if (!IsBegin(Peek())) {
            Error(WhereNow(), "menu needs BEGIN");
            return false;
        }
        Next();
        size_t lastFlagsAt = std::string::npos;
        while (Peek().kind != Tok::End && !IsEnd(Peek())) {
            Token t = Next();
            std::string k = Upper(t.text);
            if (k == "MENUITEM") {
                if (IsKeyword(Peek(), "SEPARATOR")) {
                    Next();
                    lastFlagsAt = w.bytes.size();
                    w.Word(0);
                    w.Word(0);
                    w.Word(0);
                    continue;
                }
                Token text;
                std::u16string wide;
                if (!StringLiteral(text) || !TextToWide(text, wide) || !Expect(',', "','"))
                    return false;
                uint16_t id;
                if (!Word16(id, "menu id"))
                    return false;
                uint16_t flags = 0;
                MenuOptions(flags);
                lastFlagsAt = w.bytes.size();
                w.Word(flags);
                w.Word(id);
                w.Wide(wide);
            } else if (k == "POPUP") {
                Token text;
                std::u16string wide;
                if (!StringLiteral(text) || !TextToWide(text, wide))
                    return false;
                uint16_t flags = 0x0010;
                MenuOptions(flags);
                lastFlagsAt = w.bytes.size();
                w.Word(flags);
                w.Wide(wide);
                if (!MenuBlock(w, depth + 1))
                    return false;
            } else {
                Error(t.where, "expected MENUITEM or POPUP");
                return false;
            }
        }
        return EndMenuBlock(w, lastFlagsAt);
    }

    // name TOOLBAR width, height BEGIN { BUTTON id | SEPARATOR } END: WORD
    // version 1, width, height, count, then one id per item (0 a separator).
    void ToolBar(const ResId& name, const std::string& where)
    {
        uint16_t width, height;
        if (!Word16(width, "button width") || !Expect(',', "','") || !Word16(height, "button height")) {
            SkipToEndOfBlock();
            return;
        }
        if (!IsBegin(Peek())) {
            Error(WhereNow(), "toolbar needs BEGIN");
            return;
        }
        Next();
        std::vector<uint16_t> items;
        while (Peek().kind != Tok::End && !IsEnd(Peek())) {
            Token t = Next();
            if (IsKeyword(t, "SEPARATOR")) {
                items.push_back(0);
                continue;
            }
            uint16_t id;
            if (!IsKeyword(t, "BUTTON") || !Word16(id, "button id")) {
                Error(t.where, "expected BUTTON id or SEPARATOR");
                SkipToEndOfBlock();
                return;
            }
            items.push_back(id);
        }
        if (!IsEnd(Peek())) {
            Error(WhereNow(), "toolbar needs END");
            return;
        }
        Next();
        Writer w;
        w.Word(1);
        w.Word(width);
        w.Word(height);
        w.Word((uint16_t)items.size());
        for (uint16_t id : items)
            w.Word(id);
        AddResource(ResId::Number(241), name, std::move(w.bytes), where);
    }

    void Menu(const ResId& name, const std::string& where)
    {
        while (Peek().kind != Tok::End && !IsBegin(Peek()))
            Next(); // optional statements
        Writer w;
        w.Word(0);
        w.Word(0);
        if (!MenuBlock(w, 0)) {
            SkipToEndOfBlock();
            return;
        }
        AddResource(ResId::Number(4), name, std::move(w.bytes), where);
    }

    bool OptionalDword(uint32_t& v)
    {
        if (!SkipComma())
            return true;
        if (IsPunct(Peek(), ',') || Peek().kind == Tok::End || IsEnd(Peek()) || IsBegin(Peek()))
            return true; // empty field
        int64_t n;
        if (!Expr(n))
            return false;
        v = (uint32_t)n;
        return true;
    }

    bool MenuExBlock(Writer& w, int depth)
    {
        if (depth > kMaxMenuDepth) {
            Error(WhereNow(), "menu nested too deeply");
            return false;
        }
        if (!IsBegin(Peek())) {
            Error(WhereNow(), "menu needs BEGIN");
            return false;
        }
        Next();
        size_t lastResInfoAt = std::string::npos;
        while (Peek().kind != Tok::End && !IsEnd(Peek())) {
            Token t = Next();
            std::string k = Upper(t.text);
            bool popup = k == "POPUP";
            if (!popup && k != "MENUITEM") {
                Error(t.where, "expected MENUITEM or POPUP");
                return false;
            }
            uint32_t type = 0, state = 0, id = 0, helpId = 0;
            std::u16string wide;
            if (!popup && IsKeyword(Peek(), "SEPARATOR")) {
                Next();
                type = 0x800; // MFT_SEPARATOR
            } else {
                Token text;
                if (!StringLiteral(text) || !TextToWide(text, wide))
                    return false;
                if (!OptionalDword(id) || !OptionalDword(type) || !OptionalDword(state))
                    return false;
                if (popup && !OptionalDword(helpId))
                    return false;
            }
            w.Align4();
            w.Dword(type);
            w.Dword(state);
            w.Dword(id);
            lastResInfoAt = w.bytes.size();
            w.Word(popup ? 0x01 : 0x00);
            w.Wide(wide);
            if (popup) {
                w.Align4();
                w.Dword(helpId);
                if (!MenuExBlock(w, depth + 1))
                    return false;
            }
        }
        return EndMenuBlock(w, lastResInfoAt);
    }

    void MenuEx(const ResId& name, const std::string& where)
    {
        while (Peek().kind != Tok::End && !IsBegin(Peek()))
            Next();
        Writer w;
        w.Word(1);
        w.Word(4);
        w.Dword(0);
        if (!MenuExBlock(w, 0)) {
            SkipToEndOfBlock();
            return;
        }
        w.Align4();
        AddResource(ResId::Number(4), name, std::move(w.bytes), where);
    }

    // ---- file resources ----
    void Bitmap(const ResId& name, const Token& file, const std::string& where)
    {
        std::string content, path;
        if (!ReadResourceFile(file, content, path))
            return;
        if (content.size() < 14 + 12 || content[0] != 'B' || content[1] != 'M') {
            Error(where, "'" + path + "' is not a .bmp file");
            return;
        }
        uint32_t headerSize = GetDword(content, 14);
        if (headerSize < 12 || 14 + (uint64_t)headerSize > content.size()) {
            Error(where, "'" + path + "' has a bad bitmap header");
            return;
        }
        std::vector<uint8_t> data(content.begin() + 14, content.end());
        AddResource(ResId::Number(2), name, std::move(data), where);
    }

    // .ico / .cur: directory of images; each becomes an RT_ICON / RT_CURSOR
    // with a number of its own and the group lists them.
    void IconOrCursor(const ResId& name, const Token& file, const std::string& where, bool cursor)
    {
        std::string content, path;
        if (!ReadResourceFile(file, content, path))
            return;
        if (content.size() < 6 || GetWord(content, 0) != 0 || GetWord(content, 2) != (cursor ? 2 : 1)) {
            Error(where, "'" + path + "' is not a " + (cursor ? ".cur" : ".ico") + " file");
            return;
        }
        uint16_t count = GetWord(content, 4);
        if (count == 0 || 6 + (size_t)count * 16 > content.size()) {
            Error(where, "'" + path + "' has a bad image directory");
            return;
        }
        Writer group;
        group.Word(0);
        group.Word(cursor ? 2 : 1);
        group.Word(count);
        for (uint16_t i = 0; i < count; ++i) {
            size_t e = 6 + (size_t)i * 16;
            uint8_t width = (uint8_t)content[e];
            uint8_t height = (uint8_t)content[e + 1];
            uint8_t colors = (uint8_t)content[e + 2];
            uint16_t planesOrHotX = GetWord(content, e + 4);
            uint16_t bitsOrHotY = GetWord(content, e + 6);
            uint32_t bytes = GetDword(content, e + 8);
            uint32_t offset = GetDword(content, e + 12);
            if (offset > content.size() || bytes > content.size() - offset || bytes < 12) {
                Error(where, "'" + path + "' image " + std::to_string(i) + " lies outside the file");
                return;
            }
            std::vector<uint8_t> image;
            uint16_t& next = cursor ? nextCursorId : nextIconId;
            while (seen.count({ResId::Number(cursor ? 1 : 3), ResId::Number(next)}))
                ++next;
            uint16_t id = next++;
            if (cursor) {
                Writer hot;
                hot.Word(planesOrHotX);
                hot.Word(bitsOrHotY);
                image = hot.bytes;
            }
            image.insert(image.end(), content.begin() + offset, content.begin() + offset + bytes);
            // Bit count from the image's own header when it is a DIB.
            uint16_t bitCount = 0;
            if (GetDword(content, offset) >= 40 && bytes >= 16)
                bitCount = GetWord(content, offset + 14);
            if (!AddResource(ResId::Number(cursor ? 1 : 3), ResId::Number(id), std::move(image), where))
                return;
            if (cursor) {
                group.Word(width);
                group.Word((uint16_t)(height * 2));
                group.Word(1);
                group.Word(bitCount);
                group.Dword(bytes + 4);
            } else {
                group.Byte(width);
                group.Byte(height);
                group.Byte(colors);
                group.Byte(0);
                group.Word(1);
                group.Word(bitCount ? bitCount : bitsOrHotY);
                group.Dword(bytes);
            }
            group.Word(id);
        }
        AddResource(ResId::Number(cursor ? 12 : 14), name, std::move(group.bytes), where);
    }

    void RawFile(const ResId& type, const ResId& name, const Token& file, const std::string& where)
    {
        std::string content, path;
        if (!ReadResourceFile(file, content, path))
            return;
        AddResource(type, name, std::vector<uint8_t>(content.begin(), content.end()), where);
    }

    // ---- top level ----
    bool ResourceName(ResId& id)
    {
        const Token& t = Peek();
        if (t.kind == Tok::Number || IsPunct(t, '(') || IsPunct(t, '-')) {
            std::string where = t.where;
            int64_t v;
            if (!Expr(v))
                return false;
            if (v < 0 || v > 0xFFFF) {
                Error(where, "resource number out of range");
                return false;
            }
            id = ResId::Number((uint16_t)v);
            return true;
        }
        if (t.kind == Tok::Ident) {
            id = ResId::Name(Upper(Next().text));
            return true;
        }
        if (t.kind == Tok::String) {
            id = ResId::Name(Upper(Next().text));
            return true;
        }
        Error(WhereNow(), "expected a resource name");
        return false;
    }

    void Statement()
    {
        const Token& t = Peek();
        if (IsKeyword(t, "STRINGTABLE")) {
            Next();
            StringTable();
            return;
        }
        if (IsKeyword(t, "LANGUAGE")) {
            Next();
            uint16_t p, s;
            if (Word16(p, "language") && Expect(',', "','") && Word16(s, "sublanguage"))
                language = (uint16_t)((s << 10) | p);
            return;
        }
        std::string where = t.where;
        size_t before = pos;
        ResId name;
        if (!ResourceName(name)) {
            if (pos == before)
                Next();
            return;
        }
        Token typeTok = Next();
        std::string type = Upper(typeTok.text);
        if (typeTok.kind == Tok::Ident) {
            if (type == "DIALOGEX") {
                Dialog(name, where);
                return;
            }
            if (type == "DIALOG") {
                Error(typeTok.where, "write dialogs as DIALOGEX");
                SkipToEndOfBlock();
                return;
            }
            if (type == "MENU") {
                Menu(name, where);
                return;
            }
            if (type == "MENUEX") {
                MenuEx(name, where);
                return;
            }
            if (type == "TOOLBAR") {
                ToolBar(name, where);
                return;
            }
        } else if (typeTok.kind != Tok::String && typeTok.kind != Tok::Number) {
            Error(typeTok.where, "expected a resource type");
            return;
        }
        // File resources: name TYPE [options] "file".
        while (Peek().kind == Tok::Ident) {
            std::string opt = Upper(Peek().text);
            if (opt == "PRELOAD" || opt == "LOADONCALL" || opt == "FIXED" || opt == "MOVEABLE" || opt == "DISCARDABLE" ||
                opt == "PURE" || opt == "IMPURE")
                Next();
            else
                break;
        }
        if (Peek().kind != Tok::String) {
            Error(WhereNow(), "expected a file name for the " + typeTok.text + " resource");
            return;
        }
        Token file = Next();
        if (typeTok.kind == Tok::Ident && type == "BITMAP")
            Bitmap(name, file, where);
        else if (typeTok.kind == Tok::Ident && type == "ICON")
            IconOrCursor(name, file, where, false);
        else if (typeTok.kind == Tok::Ident && type == "CURSOR")
            IconOrCursor(name, file, where, true);
        else if (typeTok.kind == Tok::Ident && type == "RCDATA")
            RawFile(ResId::Number(10), name, file, where);
        else if (typeTok.kind == Tok::Ident && type == "HTML")
            RawFile(ResId::Number(23), name, file, where);
        else if (typeTok.kind == Tok::Number) {
            if (typeTok.value == 0 || typeTok.value > 0xFFFF) {
                Error(typeTok.where, "resource type out of range");
                return;
            }
            RawFile(ResId::Number((uint16_t)typeTok.value), name, file, where);
        } else
            RawFile(ResId::Name(Upper(typeTok.text)), name, file, where);
    }

    bool Run(const std::string& text, const std::string& fileName)
    {
        tokens.clear();
        pos = 0;
        if (!builtinsLoaded) {
            builtinsLoaded = true;
            Preprocess(BuiltinDefines(), "<built-in>", 0);
        }
        currentDir = DirOf(fileName);
        Preprocess(text, fileName, 0);
        if (!errors.empty())
            return false;
        size_t guard = tokens.size() + 1;
        while (Peek().kind != Tok::End && guard-- > 0)
            Statement();
        return errors.empty();
    }
    bool builtinsLoaded = false;
};

Compiler::Compiler(std::vector<std::string> includeDirs)
    : m_impl(new Impl)
{
    m_impl->includeDirs = std::move(includeDirs);
}

Compiler::~Compiler()
{
    delete m_impl;
}

bool Compiler::CompileFile(const std::string& path)
{
    std::string text;
    if (!ReadWholeFile(path, text)) {
        m_impl->Error(path, "cannot read the file");
        return false;
    }
    m_impl->out.dependencies.insert(path);
    return m_impl->Run(text, path);
}

bool Compiler::CompileText(const std::string& text, const std::string& fileName)
{
    return m_impl->Run(text, fileName);
}

const std::vector<std::string>& Compiler::Errors() const
{
    return m_impl->errors;
}

Output Compiler::Finish()
{
    Output out = m_impl->out;
    std::sort(out.strings.begin(), out.strings.end(), [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    // String blocks: 16 strings each, block n + 1 holds ids 16n ... 16n + 15.
    size_t i = 0;
    while (i < out.strings.size()) {
        uint32_t block = out.strings[i].id / 16u;
        Writer w;
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t id = block * 16 + k;
            if (i < out.strings.size() && out.strings[i].id == id) {
                const std::u16string& s = out.strings[i].utf16;
                w.Word((uint16_t)s.size());
                for (char16_t c : s)
                    w.Word((uint16_t)c);
                ++i;
            } else {
                w.Word(0);
            }
        }
        Resource r;
        r.type = ResId::Number(6);
        r.name = ResId::Number((uint16_t)(block + 1));
        r.language = m_impl->language;
        r.data = std::move(w.bytes);
        r.where = "string table";
        out.resources.push_back(std::move(r));
    }
    return out;
}

} // namespace rc
