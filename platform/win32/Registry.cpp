/*
 * Implements the Win32 registry calls over an in-memory tree of nodes under four fixed roots,
 * mirrored to a text file. A call builds a KeyCall, which locks the single Store, loads the file
 * on first use and turns the handle into an OpenKey; the call then works on that key's RegNode.
 * Changes to the tree end in Store::Changed, which rewrites the whole file from the roots. Handles
 * are pointers to OpenKey objects listed in the store, and each shares ownership of its node, so a
 * deleted node outlives its removal from the tree while handles remain. Store methods take no lock
 * themselves: the caller must hold the mutex.
 */
#include "platform/win32/Registry.h"

#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// First line of the file. Load compares it exactly, so changing it makes existing files count as
// foreign and turns saving off for them.
const char kHeader[] = "CORVESSA-REGISTRY 1";
constexpr size_t kMaxFileSize = 64u << 20;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Most key names accepted below the starting key, both in one path passed to SplitPath and in one
// K line of the file.
constexpr size_t kMaxDepth = 512;
constexpr int kRootCount = 4;
// The index matches the handle: 0x80000000 + 1 is HKEY_CURRENT_USER, entry 1. The names are also
// written to the file, and Load skips K lines whose root is not spelled exactly like one of these.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS"};

struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// One key of the tree. A parent owns its children through subkeys; open handles share that
// ownership.
struct RegNode {
    std::string name;
    // Fold(name), kept so that searches need not fold every sibling again. It must change together
    // with name, and the order of the parent's subkeys depends on it.
    std::string folded;
    // Null for a root and for a deleted key. It is a raw pointer because the parent already owns
    // the child; a shared_ptr back would form a cycle that is never freed.
    RegNode* parent = nullptr;
    std::vector<std::shared_ptr<RegNode>> subkeys; // sorted by folded name
    std::vector<RegValue> values;                  // in the order first set
    // Set once the node is out of the tree, so that Resolve can refuse handles that still hold it.
    bool deleted = false;
    bool isVolatile = false;
    uint64_t lastWrite = 0; // FILETIME ticks
};

// What a handle points to: the node and the rights granted at opening, which later calls test
// through HasAccess.
struct OpenKey {
    std::shared_ptr<RegNode> node;
    REGSAM access = 0;
};

// ASCII upper case; the second byte of a double-byte character is kept.
std::string Fold(std::string_view name)
{
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        BYTE c = static_cast<BYTE>(out[i]);
        // Skips both bytes of a double-byte character, since its second byte can fall in the range
        // of ASCII letters. In 0x83 0x61 the 0x61 is not the letter 'a' and stays. A lead byte at
        // the very end has no partner and is handled as a single byte.
        if (IsCp932LeadByte(c) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

uint64_t NowFileTime()
{
    using namespace std::chrono;
    // FILETIME counts units of 100 ns, hence the division; the constant added below moves the
    // origin from 1970 to 1601.
    auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return static_cast<uint64_t>(since1970) + 116444736000000000ull;
}

// Splits a path on backslashes that are not the second byte of a
// double-byte character. A trailing backslash is allowed.
LONG SplitPath(LPCSTR path, std::vector<std::string>& parts)
{
    parts.clear();
    // No path means no parts and success, which lets callers treat NULL and "" as the key itself.
    if (!path || !*path)
        return ERROR_SUCCESS;
    std::string_view text(path);
    if (text.front() == '\\')
        return ERROR_BAD_PATHNAME;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        BYTE c = static_cast<BYTE>(text[i]);
        // The second byte may be 0x5C, the code of a backslash, as in 0x83 0x5C. Taking both bytes
        // at once keeps such a name in one part.
        if (IsCp932LeadByte(c) && i + 1 < text.size()) {
            current += text[i];
            current += text[++i];
            continue;
        }
        // A backslash closes a part, and an empty part is an error: "A\B\" gives "A" and "B",
        // while "A\\B" with two backslashes in a row is refused.
        if (c == '\\') {
            if (current.empty())
                return ERROR_BAD_PATHNAME;
            parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next part
            // is collected.
            current.clear();
            continue;
        }
        current += text[i];
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    // Limits are checked before any caller touches the tree, so a path that is too long leaves no
    // half-made keys behind.
    if (parts.size() > kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    for (const std::string& part : parts)
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Makes a name into one token without spaces or line breaks: "My Key" becomes "=My%20Key". The
// leading '=' gives even an empty name a token, which Tokens would otherwise drop. Bytes from 0x80
// up are written as they are.
std::string Escape(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "=";
    for (char ch : text) {
        BYTE c = static_cast<BYTE>(ch);
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// Reverses Escape. It fails on a missing '=', on a '%' without two characters after it and on
// digits that are not hex; out may then hold part of the name.
bool Unescape(std::string_view token, std::string& out)
{
    out.clear();
    if (token.empty() || token.front() != '=')
        return false;
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] != '%') {
            out += token[i];
            continue;
        }
        if (i + 2 >= token.size())
            return false;
        int hi = HexDigit(token[i + 1]), lo = HexDigit(token[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Reads value data as pairs of hex digits, "4142" giving 0x41 0x42. A lone "-" stands for no
// bytes, because an empty token could not survive the split at spaces.
bool ParseHex(std::string_view token, std::vector<BYTE>& out)
{
    out.clear();
    if (token == "-")
        return true;
    if (token.size() % 2)
        return false;
    out.reserve(token.size() / 2);
    for (size_t i = 0; i < token.size(); i += 2) {
        int hi = HexDigit(token[i]), lo = HexDigit(token[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

// Accepts decimal digits only, without a sign. Twenty digits are enough for the largest 64-bit
// number.
bool ParseNumber(std::string_view token, uint64_t& value)
{
    if (token.empty() || token.size() > 20)
        return false;
    value = 0;
    for (char ch : token) {
        if (ch < '0' || ch > '9')
            return false;
        uint64_t next = value * 10 + static_cast<uint64_t>(ch - '0');
        // Detects overflow: once the product wraps, dividing by 10 no longer gives the old value
        // back. 18446744073709551615 passes, while a last digit of 6 wraps to 0 and is refused.
        if (next / 10 != value)
            return false;
        value = next;
    }
    return true;
}

// Splits at runs of spaces, so no token is empty. The views point into line, whose text must
// outlive them.
std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string DefaultFilePath()
{
    if (const char* path = std::getenv("CORVESSA_REGISTRY"); path && *path)
        return path;
    // A relative XDG_CONFIG_HOME is ignored and the search goes on with the home folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/corvessa/registry";
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env)
        home = env;
    else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    else
        home = "/tmp";
    return home + "/.config/corvessa/registry";
}

// Creates the folders above path (mode 0700) when they are missing.
void MakeParentFolders(const std::string& path)
{
    // Starts at 1 to skip the leading slash: for "/a/b/file" it makes "/a" and then "/a/b". The
    // results of mkdir are ignored because the folders usually exist already; a real failure shows
    // when Save opens its file.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

// Owns the key tree, the open handles and the link to the file.
class Store {
public:
    std::mutex mutex;

    Store() { Reset(""); }

    // Returns to four empty roots and frees the open handles. Nothing is read here: clearing
    // m_loaded makes the next Resolve load the file.
    void Reset(const std::string& path)
    {
        for (OpenKey* key : m_handles)
            delete key;
        m_handles.clear();
        m_path = path;
        m_loaded = false;
        m_canSave = true;
        for (int i = 0; i < kRootCount; ++i) {
            m_roots[i] = std::make_shared<RegNode>();
            m_roots[i]->name = kRootNames[i];
            m_roots[i]->folded = Fold(kRootNames[i]);
            m_rootKeys[i].node = m_roots[i];
            m_rootKeys[i].access = KEY_ALL_ACCESS;
        }
    }

    // Without a set path the environment is read again at each call.
    std::string Path() const { return m_path.empty() ? DefaultFilePath() : m_path; }

    void EnsureLoaded()
    {
        if (m_loaded)
            return;
        // Set before loading, so a file that is absent or refused is not tried again at every
        // call.
        m_loaded = true;
        Load(Path());
    }

    // The open key behind a handle, or an error.
    LONG Resolve(HKEY hKey, OpenKey*& key)
    {
        EnsureLoaded();
        auto value = reinterpret_cast<ULONG_PTR>(hKey);
        // The predefined handles are numbers, not pointers: 0x80000000 to 0x80000003 select
        // m_rootKeys 0 to 3.
        if (value >= 0x80000000u && value < 0x80000000u + kRootCount) {
            key = &m_rootKeys[value - 0x80000000u];
            return ERROR_SUCCESS;
        }
        auto* candidate = reinterpret_cast<OpenKey*>(hKey);
        // The pointer is looked up in the set before it is followed, so a closed handle missing
        // from the set is refused without reading freed memory.
        if (!hKey || !m_handles.count(candidate))
            return ERROR_INVALID_HANDLE;
        if (candidate->node->deleted)
            return ERROR_KEY_DELETED;
        key = candidate;
        return ERROR_SUCCESS;
    }

    // Gives the caller a handle that Close or Reset later frees. MAXIMUM_ALLOWED becomes full
    // access; other masks are kept as asked, without checking them against the parent handle.
    HKEY NewHandle(const std::shared_ptr<RegNode>& node, REGSAM access)
    {
        auto* key = new OpenKey{node, (access & MAXIMUM_ALLOWED) ? REGSAM(KEY_ALL_ACCESS) : access};
        m_handles.insert(key);
        return reinterpret_cast<HKEY>(key);
    }

    // Closing a predefined key succeeds and does nothing. A handle to a deleted key can still be
    // closed, since only membership in the set is tested.
    LONG Close(HKEY hKey)
    {
        auto value = reinterpret_cast<ULONG_PTR>(hKey);
        if (value >= 0x80000000u && value < 0x80000000u + kRootCount)
            return ERROR_SUCCESS;
        auto* key = reinterpret_cast<OpenKey*>(hKey);
        if (!hKey || !m_handles.erase(key))
            return ERROR_INVALID_HANDLE;
        delete key;
        return ERROR_SUCCESS;
    }

    // Binary search over the sorted subkeys. The argument must already be folded, or names with
    // lower-case letters will not be found.
    static std::shared_ptr<RegNode> FindChild(const RegNode& node, const std::string& folded)
    {
        auto it = std::lower_bound(node.subkeys.begin(), node.subkeys.end(), folded,
                                   [](const std::shared_ptr<RegNode>& n, const std::string& f) { return n->folded < f; });
        if (it != node.subkeys.end() && (*it)->folded == folded)
            return *it;
        return nullptr;
    }

    // Inserts at the place that keeps subkeys sorted. It does not look for a duplicate, so callers
    // try FindChild first.
    static std::shared_ptr<RegNode> AddChild(RegNode& node, const std::string& name)
    {
        auto child = std::make_shared<RegNode>();
        child->name = name;
        child->folded = Fold(name);
        child->parent = &node;
        // A child of a volatile key is volatile too; Write relies on this when it skips a whole
        // branch.
        child->isVolatile = node.isVolatile;
        auto it = std::lower_bound(node.subkeys.begin(), node.subkeys.end(), child->folded,
                                   [](const std::shared_ptr<RegNode>& n, const std::string& f) { return n->folded < f; });
        node.subkeys.insert(it, child);
        return child;
    }

    // NULL and "" both find the default value. The pointer leads into the values vector and is no
    // longer valid after a value is added or erased.
    static RegValue* FindValue(RegNode& node, LPCSTR name)
    {
        std::string folded = Fold(name ? name : "");
        for (RegValue& value : node.values)
            if (Fold(value.name) == folded)
                return &value;
        return nullptr;
    }

    // Call it after the tree has its new state, because it writes that state at once. Failures to
    // save are not reported; the change stays in memory.
    void Changed()
    {
        if (m_canSave)
            Save(Path());
    }

private:
    void Load(const std::string& path);
    void Save(const std::string& path);
    static void Write(const RegNode& node, std::vector<std::string>& names, std::string& out);

    std::string m_path;
    // True once a load was tried, whether or not it found anything.
    bool m_loaded = false;
    // Turned off by Load when the file is too large or foreign, since saving would replace
    // contents that were never read into the tree.
    bool m_canSave = true;
    std::shared_ptr<RegNode> m_roots[kRootCount];
    // Ready-made keys for the predefined handles. They are not in m_handles and are never deleted.
    OpenKey m_rootKeys[kRootCount];
    std::unordered_set<OpenKey*> m_handles;
};

void Store::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return; // no file yet: an empty store
    std::string content;
    char buffer[65536];
    // The last block is usually short: read then fails but gcount is still above zero, so its
    // bytes are added before the loop ends.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<size_t>(in.gcount()));
        if (content.size() > kMaxFileSize) {
            m_canSave = false;
            return;
        }
    }
    // An empty file counts as a new store, and saving stays on.
    if (content.empty())
        return;
    std::string_view text(content);
    size_t end = text.find('\n');
    std::string_view header = text.substr(0, end);
    if (!header.empty() && header.back() == '\r')
        header.remove_suffix(1);
    if (header != kHeader) {
        // Not ours: leave it alone.
        m_canSave = false;
        return;
    }
    std::shared_ptr<RegNode> current;
    size_t pos = end == std::string_view::npos ? text.size() : end + 1;
    std::string name;
    while (pos < text.size()) {
        size_t next = text.find('\n', pos);
        if (next == std::string_view::npos)
            next = text.size();
        std::string_view line = text.substr(pos, next - pos);
        pos = next + 1;
        std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty())
            continue;
        if (tokens[0] == "K" && tokens.size() >= 3 && tokens.size() <= kMaxDepth + 3) {
            uint64_t lastWrite = 0;
            // Cleared first, so that after a bad K line the V lines below it are skipped instead
            // of landing in the previous key.
            current = nullptr;
            if (!ParseNumber(tokens[1], lastWrite) || !Unescape(tokens[2], name))
                continue;
            int root = -1;
            for (int i = 0; i < kRootCount; ++i)
                if (name == kRootNames[i])
                    root = i;
            if (root < 0)
                continue;
            std::shared_ptr<RegNode> node = m_roots[root];
            bool ok = true;
            // Tokens from the fourth on are the names below the root. Missing keys on the way are
            // created, so a K line does not depend on its parents having come first.
            for (size_t i = 3; i < tokens.size() && ok; ++i) {
                ok = Unescape(tokens[i], name) && !name.empty() && name.size() <= kMaxKeyNameLength;
                if (!ok)
                    break;
                std::shared_ptr<RegNode> child = FindChild(*node, Fold(name));
                node = child ? child : AddChild(*node, name);
            }
            if (ok) {
                node->lastWrite = lastWrite;
                current = node;
            }
        } else if (tokens[0] == "V" && tokens.size() == 4 && current) {
            uint64_t type = 0;
            RegValue value;
            if (!Unescape(tokens[1], value.name) || value.name.size() > kMaxValueNameLength ||
                !ParseNumber(tokens[2], type) || type > 0xFFFFFFFFu || !ParseHex(tokens[3], value.data))
                continue;
            value.type = static_cast<DWORD>(type);
            // A repeated name replaces the earlier value but keeps its position in the order.
            if (RegValue* existing = FindValue(*current, value.name.c_str()))
                *existing = std::move(value);
            else
                current->values.push_back(std::move(value));
        }
    }
}

// Writes a node and then its subkeys, depth first. names holds the escaped path from the root to
// this node and is restored before returning. A key gives "K 0 =HKEY_CURRENT_USER =Software", and
// a REG_SZ value "AB" with its 0 gives "V =Name 1 414200".
void Store::Write(const RegNode& node, std::vector<std::string>& names, std::string& out)
{
    // Must come before push_back, so that names stays balanced. It leaves out the volatile key and
    // everything below it.
    if (node.isVolatile)
        return;
    names.push_back(Escape(node.name));
    // A root with no values and no subkeys gets no line; other keys are written even when empty,
    // or they would be lost on the next load.
    if (names.size() > 1 || !node.values.empty() || !node.subkeys.empty()) {
        out += "K " + std::to_string(node.lastWrite);
        for (const std::string& name : names)
            out += " " + name;
        out += '\n';
        static const char hex[] = "0123456789ABCDEF";
        for (const RegValue& value : node.values) {
            out += "V " + Escape(value.name) + " " + std::to_string(value.type) + " ";
            if (value.data.empty())
                out += '-';
            for (BYTE b : value.data) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += '\n';
        }
    }
    for (const auto& child : node.subkeys)
        Write(*child, names, out);
    names.pop_back();
}

void Store::Save(const std::string& path)
{
    std::string out = std::string(kHeader) + "\n";
    std::vector<std::string> names;
    for (const auto& root : m_roots)
        Write(*root, names, out);

    MakeParentFolders(path);
    // The temporary file lies in the same folder, so rename stays within one file system and
    // replaces the old file in one step. The process id keeps two processes from sharing a
    // temporary name.
    std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    size_t done = 0;
    bool ok = true;
    // write may take only part of the bytes or be interrupted by a signal, so it is repeated from
    // where it stopped.
    while (done < out.size()) {
        ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before rename makes it the current file. fsync and close stand
    // left of && so that they run even after an earlier failure; otherwise the descriptor would
    // leak.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0)
        unlink(temp.c_str());
}

// Built on first use; C++ makes this initialization safe when several threads arrive together.
Store& TheStore()
{
    static Store store;
    return store;
}

bool HasAccess(const OpenKey& key, REGSAM needed)
{
    // All needed bits must be present. A handle opened with KEY_READ (0x20019) lacks KEY_SET_VALUE
    // (0x0002), so setting a value through it is denied.
    return (key.access & needed) == needed;
}

// Walks path from node; null when a key on it is missing.
std::shared_ptr<RegNode> Walk(std::shared_ptr<RegNode> node, const std::vector<std::string>& parts)
{
    // With no parts the starting node itself is the answer.
    for (const std::string& part : parts) {
        node = Store::FindChild(*node, Fold(part));
        if (!node)
            return nullptr;
    }
    return node;
}

// Copies a value's bytes the way RegQueryValueEx answers.
LONG CopyData(const RegValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = value.type;
    // The type was already stored above, so a caller gets it even when the buffer is too small.
    // For 10 bytes of data and a buffer of 4, nothing is copied, the size becomes 10 and the
    // answer is ERROR_MORE_DATA.
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (!dataSize)
        return ERROR_SUCCESS;
    if (!data) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (size)
        std::memcpy(data, value.data.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// Copies a name into a buffer of *size bytes (room for the 0 needed).
LONG CopyName(const std::string& text, LPSTR name, LPDWORD size)
{
    if (!name || !size)
        return ERROR_INVALID_PARAMETER;
    // "abc" needs a size of at least 4 and reports 3. When it does not fit, the size is left as it
    // was.
    if (text.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *size = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

void SetFileTime(LPFILETIME out, uint64_t ticks)
{
    if (out) {
        out->dwLowDateTime = static_cast<DWORD>(ticks);
        out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    }
}

// One registry call: the store locked for its length, its key resolved and, when asked, a right checked.
struct KeyCall {
    Store& store = TheStore();
    // Declared before the other state and so taken before Resolve runs; released when the call
    // returns. The mutex is not recursive: calling another registry function while a KeyCall
    // exists would deadlock.
    std::lock_guard<std::mutex> lock{store.mutex};
    OpenKey* key = nullptr;
    LONG error = ERROR_SUCCESS;
    std::vector<std::string> parts;

    explicit KeyCall(HKEY hKey, REGSAM needed = 0)
    {
        error = store.Resolve(hKey, key);
        if (error == ERROR_SUCCESS && needed && !HasAccess(*key, needed))
            error = ERROR_ACCESS_DENIED;
    }

    // A call on a subkey path: the path is split into parts after the key resolved.
    KeyCall(HKEY hKey, LPCSTR subKey) : KeyCall(hKey)
    {
        if (error == ERROR_SUCCESS)
            error = SplitPath(subKey, parts);
    }
};

} // namespace

LONG RegOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyCall call(hKey, subKey);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    const std::vector<std::string>& parts = call.parts;
    std::shared_ptr<RegNode> node = Walk(key->node, parts);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    *result = call.store.NewHandle(node, desired);
    return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY hKey, LPCSTR subKey, PHKEY result)
{
    return RegOpenKeyEx(hKey, subKey, 0, MAXIMUM_ALLOWED, result);
}

LONG RegCreateKeyEx(HKEY hKey, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM desired,
                    const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyCall call(hKey, subKey);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    const std::vector<std::string>& parts = call.parts;
    std::shared_ptr<RegNode> node = key->node;
    bool created = false;
    for (const std::string& part : parts) {
        std::shared_ptr<RegNode> child = Store::FindChild(*node, Fold(part));
        if (!child) {
            // The right matters only when something is missing, so an existing path opens without
            // it. The test comes before the first key is added, and a refusal leaves the tree
            // unchanged.
            if (!created && !HasAccess(*key, KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            child = Store::AddChild(*node, part);
            // The option applies only to keys created here; existing keys on the path keep their
            // kind.
            child->isVolatile = node->isVolatile || (options & REG_OPTION_VOLATILE) != 0;
            child->lastWrite = NowFileTime();
            // A new subkey counts as a write to its parent. Creating B\C below A stamps A for B,
            // and then B for C.
            node->lastWrite = child->lastWrite;
            created = true;
        }
        node = child;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = call.store.NewHandle(node, desired);
    if (created)
        call.store.Changed();
    return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY hKey, LPCSTR subKey, PHKEY result)
{
    return RegCreateKeyEx(hKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result,
                          nullptr);
}

LONG RegCloseKey(HKEY hKey)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.Close(hKey);
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    KeyCall call(hKey, KEY_QUERY_VALUE);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    // Tested before the lookup, so wrong arguments give this error even when the value does not
    // exist.
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    RegValue* value = Store::FindValue(*key->node, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, dataSize);
}

LONG RegSetValueEx(HKEY hKey, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    KeyCall call(hKey, KEY_SET_VALUE);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    if (dataSize > 0 && !data)
        return ERROR_NOACCESS;
    if (name && std::strlen(name) > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    RegNode& node = *key->node;
    // An existing value keeps its place and the spelling of its name; only its type and data are
    // replaced.
    RegValue* value = Store::FindValue(node, name);
    if (!value) {
        node.values.push_back(RegValue{name ? name : "", REG_NONE, {}});
        // Taken after push_back, which may move the whole vector.
        value = &node.values.back();
    }
    value->type = type;
    value->data.assign(data, data + dataSize);
    node.lastWrite = NowFileTime();
    call.store.Changed();
    return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY hKey, LPCSTR name)
{
    KeyCall call(hKey, KEY_SET_VALUE);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    RegNode& node = *key->node;
    RegValue* value = Store::FindValue(node, name);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // Turns the pointer into an index: for the third value the difference is 2. Later values move
    // up, so their enumeration indexes drop by one.
    node.values.erase(node.values.begin() + (value - node.values.data()));
    node.lastWrite = NowFileTime();
    call.store.Changed();
    return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY hKey, LPCSTR subKey)
{
    if (!subKey || !*subKey)
        return ERROR_INVALID_PARAMETER;
    KeyCall call(hKey, subKey);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    const std::vector<std::string>& parts = call.parts;
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<RegNode> node = Walk(key->node, parts);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    if (!node->subkeys.empty() || !node->parent)
        return ERROR_ACCESS_DENIED;
    RegNode& parent = *node->parent;
    // Compares pointers, so exactly this node is removed.
    auto it = std::find(parent.subkeys.begin(), parent.subkeys.end(), node);
    if (it != parent.subkeys.end())
        parent.subkeys.erase(it);
    // The local shared_ptr keeps the node alive after the erase. Handles to it remain closable,
    // but Resolve now refuses them.
    node->deleted = true;
    node->parent = nullptr;
    parent.lastWrite = NowFileTime();
    call.store.Changed();
    return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY hKey, DWORD index, LPSTR name, DWORD nameSize)
{
    // Passes the address of its own copy of the size, so the caller does not learn the length of
    // the name.
    return RegEnumKeyEx(hKey, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumKeyEx(HKEY hKey, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                  LPDWORD classSize, LPFILETIME lastWriteTime)
{
    KeyCall call(hKey, KEY_ENUMERATE_SUB_KEYS);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    const RegNode& node = *key->node;
    // The index is a position in the sorted list, not a lasting identity. If key 0 is deleted
    // between calls, the old key 1 becomes key 0 and a caller that goes on with 1 misses it.
    if (index >= node.subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    const RegNode& child = *node.subkeys[index];
    if (LONG error = CopyName(child.name, name, nameSize))
        return error;
    // Classes are not stored, so the answer is an empty string.
    if (keyClass && classSize && *classSize > 0) {
        keyClass[0] = 0;
        *classSize = 0;
    }
    SetFileTime(lastWriteTime, child.lastWrite);
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY hKey, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize)
{
    KeyCall call(hKey, KEY_QUERY_VALUE);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    const RegNode& node = *key->node;
    if (index >= node.values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegValue& value = node.values[index];
    if (LONG error = CopyName(value.name, name, nameSize))
        return error;
    // The name and its length have been stored by now. After ERROR_MORE_DATA for the data, a
    // caller must reset nameSize to the full buffer size before trying again.
    return CopyData(value, type, data, dataSize);
}

LONG RegQueryInfoKey(HKEY hKey, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                     LPDWORD maxValueLength, LPDWORD securityDescriptorSize, LPFILETIME lastWriteTime)
{
    KeyCall call(hKey, KEY_QUERY_VALUE);
    if (call.error)
        return call.error;
    OpenKey* key = call.key;
    if (keyClass && !classSize)
        return ERROR_INVALID_PARAMETER;
    // The empty class still needs one byte for its 0.
    if (keyClass) {
        if (*classSize < 1)
            return ERROR_MORE_DATA;
        keyClass[0] = 0;
    }
    if (classSize)
        *classSize = 0;
    const RegNode& node = *key->node;
    // They stay 0 when the key has no subkeys or values.
    DWORD longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& child : node.subkeys)
        longestKey = std::max(longestKey, static_cast<DWORD>(child->name.size()));
    for (const RegValue& value : node.values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    if (subKeys)
        *subKeys = static_cast<DWORD>(node.subkeys.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = longestKey;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(node.values.size());
    if (maxValueNameLength)
        *maxValueNameLength = longestName;
    if (maxValueLength)
        *maxValueLength = longestData;
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    SetFileTime(lastWriteTime, node.lastWrite);
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey)
{
    // Only the handle is checked. The temporary KeyCall still locks the store and loads the file
    // if that has not happened yet, then unlocks at the end of the statement.
    return KeyCall(hKey).error;
}

std::string GetRegistryFilePath()
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.Path();
}

void SetRegistryFileForTest(const std::string& hostPath)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Nothing is saved first: changes were already written, or tried, when they were made.
    store.Reset(hostPath);
}
