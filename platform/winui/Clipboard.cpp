/*
 * Runs the Win32 clipboard calls on one process-wide State and passes its contents to and from the
 * Qt clipboard. Writers go through OpenClipboard, usually EmptyClipboard, then SetClipboardData,
 * and CloseClipboard publishes the lot at once. Reading data, testing for a format and counting
 * call Import first, which replaces the stored blocks when the desktop holds something other than
 * what published points to. While changed is set, imports are held off so that unpublished blocks
 * are not lost. The blocks in formats belong to this code, which frees them when they are replaced
 * or dropped.
 */
#include "platform/winui/Clipboard.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char kMimePrefix[] = "application/x-corvessa-format;name=";
const size_t kMaxFormatName = 255;
const UINT kFirstRegistered = 0xC000;
// The last index is 0x3FFE, which gives format 0xFFFE and so stays within 16 bits.
const size_t kMaxRegistered = 0x3FFF;

struct State {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    // Set by EmptyClipboard or SetClipboardData, cleared on opening and closing; tells
    // CloseClipboard to publish.
    bool changed = false;
    std::map<UINT, HGLOBAL> formats;  // what the program put or what was converted
    std::set<UINT> converted;         // text forms made here from the other one
    const QMimeData* published = nullptr;  // the data we last gave QClipboard
    std::vector<std::string> names;   // registered names, index + 0xC000
};

// Test hooks: calls made to fail as a busy or broken clipboard would.
bool g_failOpen = false, g_failEmpty = false, g_failSet = false;

State& S()
{
    // Not deleted, so it can still be used while static objects are torn down at exit.
    static auto* state = new State();
    return *state;
}

QClipboard* Desktop()
{
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

// True while the desktop clipboard still holds what this program published.
bool OursOnDesktop()
{
    // Compares addresses, not contents. Without a Qt application there is no desktop to import
    // from, so the answer is true.
    QClipboard* c = Desktop();
    return !c || (S().published && c->mimeData() == S().published);
}

void DropFormats()
{
    for (auto& f : S().formats)
        GlobalFree(f.second);
    S().formats.clear();
    S().converted.clear();
}

std::string BlockBytes(HGLOBAL block)
{
    SIZE_T size = GlobalSize(block);
    const char* p = (const char*)GlobalLock(block);
    std::string bytes = p ? std::string(p, size) : std::string();
    GlobalUnlock(block);
    return bytes;
}

HGLOBAL NewBlock(const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h)
        return nullptr;
    void* p = GlobalLock(h);
    memcpy(p, data, size);
    GlobalUnlock(h);
    return h;
}

QString TextOf(UINT format, HGLOBAL block)
{
    std::string bytes = BlockBytes(block);
    if (format == CF_UNICODETEXT) {
        // An odd last byte is left out: 7 bytes give 3 units.
        std::u16string w(bytes.size() / 2, u'\0');
        memcpy(w.data(), bytes.data(), w.size() * 2);
        w.resize(std::char_traits<char16_t>::length(w.c_str()));
        return QString::fromUtf16(w.data(), (qsizetype)w.size());
    }
    bytes.resize(strnlen(bytes.c_str(), bytes.size()));
    std::u16string w = AnsiToWide(bytes);
    return QString::fromUtf16(w.data(), (qsizetype)w.size());
}

void Publish()
{
    QClipboard* c = Desktop();
    if (!c)
        return;
    auto* data = new QMimeData();
    for (const auto& f : S().formats) {
        if (f.first == CF_TEXT || f.first == CF_UNICODETEXT) {
            // The map runs by number, so CF_TEXT (1) comes before CF_UNICODETEXT (13), which then
            // overrides it and keeps characters that code page 932 lacks.
            if (!data->hasText() || f.first == CF_UNICODETEXT)
                data->setText(TextOf(f.first, f.second));
        } else if (const std::string type = winui::MimeTypeOfFormat(f.first); !type.empty()) {
            std::string bytes = BlockBytes(f.second);
            data->setData(QString::fromStdString(type), QByteArray(bytes.data(), (qsizetype)bytes.size()));
        }
    }
    // QClipboard owns data from the next call on; published is kept just for comparing addresses.
    S().published = data;
    c->setMimeData(data);
}

// Takes what another program put on the desktop clipboard as our formats.
void Import()
{
    if (OursOnDesktop())
        return;
    DropFormats();
    S().published = nullptr;
    S().owner = nullptr;
    const QMimeData* data = Desktop()->mimeData();
    if (!data)
        return;
    if (data->hasText()) {
        QString text = data->text();
        std::u16string w((const char16_t*)text.utf16(), (size_t)text.size());
        std::string ansi = WideToAnsiString(w);
        S().formats[CF_TEXT] = NewBlock(ansi.c_str(), ansi.size() + 1);
        S().formats[CF_UNICODETEXT] = NewBlock(w.c_str(), (w.size() + 1) * 2);
        // Both count as converted, so a program that then sets one form makes SetClipboardData
        // drop the other, now stale.
        S().converted = {CF_TEXT, CF_UNICODETEXT};
    }
    for (const QString& mime : data->formats()) {
        const UINT format = winui::FormatOfMimeType(mime.toStdString());
        // 0 for types such as text/plain, which do not carry our prefix.
        if (!format)
            continue;
        QByteArray bytes = data->data(mime);
        S().formats[format] = NewBlock(bytes.constData(), (size_t)bytes.size());
    }
    // Keep later calls from importing the same data again.
    S().published = data;
}

bool SameNameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = (char)(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
    State& s = S();
    if (g_failOpen) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The same handle may open it again; two callers that pass null count as the same.
    if (s.open && s.opener != owner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.open = true;
    s.opener = owner;
    s.changed = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    State& s = S();
    if (!s.open)
        return FALSE;
    // One publish for all the blocks; a session that just read leaves the desktop alone.
    if (s.changed)
        Publish();
    s.open = false;
    s.opener = nullptr;
    s.changed = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    State& s = S();
    if (!s.open || g_failEmpty) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DropFormats();
    s.owner = s.opener;
    s.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    State& s = S();
    if (!s.open || !data || !IsGlobalBlock(data) || format == 0 || g_failSet) {
        SetLastError(s.open ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // EmptyClipboard has set changed already, so what it dropped does not come back.
    if (!s.changed) {
        // Adding to what is there: the desktop's data first becomes ours.
        Import();
        s.changed = true;
    }
    auto it = s.formats.find(format);
    // Setting the same block again must not free it.
    if (it != s.formats.end() && it->second != data)
        GlobalFree(it->second);
    s.formats[format] = data;
    s.converted.erase(format);
    // A text form made from the old text goes.
    UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
    // When the program put both forms itself, neither is in converted and both stay.
    if (other && s.converted.count(other)) {
        GlobalFree(s.formats[other]);
        s.formats.erase(other);
        s.converted.erase(other);
    }
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    State& s = S();
    if (!s.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!s.changed)
        Import();
    auto it = s.formats.find(format);
    if (it != s.formats.end())
        return it->second;
    // The other text form, converted once and kept.
    UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
    auto source = other ? s.formats.find(other) : s.formats.end();
    if (source == s.formats.end())
        return nullptr;
    QString text = TextOf(other, source->second);
    std::u16string w((const char16_t*)text.utf16(), (size_t)text.size());
    HGLOBAL h;
    if (format == CF_TEXT) {
        std::string ansi = WideToAnsiString(w);
        h = NewBlock(ansi.c_str(), ansi.size() + 1);
    } else {
        // One more unit for the terminator: 3 units take 8 bytes.
        h = NewBlock(w.c_str(), (w.size() + 1) * 2);
    }
    if (h) {
        s.formats[format] = h;
        s.converted.insert(format);
    }
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (!S().open || !S().changed)
        Import();
    const auto& f = S().formats;
    if (f.count(format))
        return TRUE;
    // A missing text form counts when GetClipboardData could make it from the other; nothing is
    // converted here.
    return (format == CF_TEXT && f.count(CF_UNICODETEXT)) || (format == CF_UNICODETEXT && f.count(CF_TEXT));
}

int CountClipboardFormats()
{
    if (!S().open || !S().changed)
        Import();
    // A text form made by GetClipboardData counts as well, so a read can raise the number from 1
    // to 2.
    return (int)S().formats.size();
}

UINT EnumClipboardFormats(UINT format)
{
    if (!S().open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // Goes by format number, not by the order of setting; 0 finds the lowest.
    auto it = S().formats.upper_bound(format);
    // 0 is also the answer on failure; the cleared error marks the end of the list.
    SetLastError(0);
    return it == S().formats.end() ? 0 : it->first;
}

HWND GetClipboardOwner()
{
    if (!OursOnDesktop())
        return nullptr;
    return S().owner;
}

UINT RegisterClipboardFormat(LPCSTR name)
{
    // Reads at most 256 bytes: a name of 255 passes, one of 256 does not.
    if (!name || !*name || strnlen(name, kMaxFormatName + 1) > kMaxFormatName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<std::string>& names = S().names;
    // Names are not removed, so an index and its format number hold for the life of the process.
    for (size_t i = 0; i < names.size(); ++i)
        if (SameNameNoCase(names[i], name))
            return kFirstRegistered + (UINT)i;
    if (names.size() >= kMaxRegistered) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    names.push_back(name);
    return kFirstRegistered + (UINT)(names.size() - 1);
}

int GetClipboardFormatName(UINT format, LPSTR name, int maxCount)
{
    if (!name || maxCount <= 0 || format < kFirstRegistered || format - kFirstRegistered >= S().names.size())
        return 0;
    const std::string& n = S().names[format - kFirstRegistered];
    // Leaves room for the terminator: with maxCount 8, "Cluster Value" gives "Cluster" and 7.
    size_t count = std::min<size_t>(n.size(), (size_t)maxCount - 1);
    memcpy(name, n.data(), count);
    name[count] = 0;
    return (int)count;
}

namespace winui {

std::string MimeTypeOfFormat(UINT format)
{
    if (format < kFirstRegistered || format - kFirstRegistered >= S().names.size())
        return std::string();
    return kMimePrefix + AnsiToUtf8(S().names[format - kFirstRegistered]);
}

UINT FormatOfMimeType(const std::string& mimeType)
{
    // sizeof counts the terminator, which the MIME type does not have there.
    const size_t prefix = sizeof kMimePrefix - 1;
    if (mimeType.compare(0, prefix, kMimePrefix) != 0 || mimeType.size() == prefix)
        return 0;
    const std::string name = Utf8ToAnsi(mimeType.substr(prefix));
    // Registering instead of searching gives a number to a name first met in another program's
    // data.
    return RegisterClipboardFormat(name.c_str());
}

void SetClipboardFailuresForTest(bool open, bool empty, bool set)
{
    g_failOpen = open;
    g_failEmpty = empty;
    g_failSet = set;
}

bool IsClipboardOpenForTest()
{
    return S().open;
}

} // namespace winui
