#include "mail/stores/CompressedRtf.h"

#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kCompressed = 0x75465A4C; // "LZFu"
constexpr DWORD kStored = 0x414C454D;     // "MELA"
constexpr size_t kHeaderBytes = 16;
constexpr size_t kDictionaryBytes = 4096;
// Groups nested deeper than this are read as text of the deepest one.
constexpr size_t kMaxGroupDepth = 256;

// The dictionary's first bytes, as the format fixes them.
const char kDictionaryStart[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

// Destinations whose text is no message text.
bool IsSkippedDestination(const std::string& word)
{
    static const char* const kWords[] = {"fonttbl", "colortbl", "stylesheet", "info",     "pict",
                                         "object",  "fldinst",  "header",     "footer",   "themedata",
                                         "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl"};
    for (const char* w : kWords)
        if (word == w)
            return true;
    return false;
}

struct Group {
    bool skip = false;
    int unicodeSkip = 1;
};

} // namespace

bool DecompressRtf(const BYTE* data, size_t size, std::string& out)
{
    out.clear();
    if (!data || size < kHeaderBytes)
        return false;
    const DWORD rawSize = Le32(data + 4);
    const DWORD type = Le32(data + 8);
    if ((type != kCompressed && type != kStored) || rawSize > kMaxRtfBytes)
        return false;
    const BYTE* in = data + kHeaderBytes;
    const size_t available = size - kHeaderBytes;
    if (type == kStored) {
        out.assign((const char*)in, available < rawSize ? available : rawSize);
        return true;
    }
    BYTE dictionary[kDictionaryBytes] = {};
    const size_t start = sizeof kDictionaryStart - 1;
    memcpy(dictionary, kDictionaryStart, start);
    size_t write = start;
    // A token of two bytes gives at most 17 characters: the room asked for is
    // bounded by the input, not by the size the header states.
    out.reserve(std::min<size_t>(rawSize, available * 9));
    size_t at = 0;
    while (at < available && out.size() < rawSize) {
        const BYTE control = in[at++];
        for (int bit = 0; bit < 8 && out.size() < rawSize; ++bit) {
            if (!(control & (1 << bit))) {
                if (at >= available)
                    return true;
                const BYTE b = in[at++];
                out += (char)b;
                dictionary[write] = b;
                write = (write + 1) % kDictionaryBytes;
                continue;
            }
            if (at + 2 > available)
                return true;
            const size_t token = (size_t)in[at] << 8 | in[at + 1];
            at += 2;
            size_t offset = token >> 4;
            const size_t length = (token & 0xF) + 2;
            // A reference to the write position ends the data.
            if (offset == write)
                return true;
            for (size_t i = 0; i < length && out.size() < rawSize; ++i) {
                const BYTE b = dictionary[offset];
                offset = (offset + 1) % kDictionaryBytes;
                out += (char)b;
                dictionary[write] = b;
                write = (write + 1) % kDictionaryBytes;
            }
        }
    }
    return true;
}

std::string RtfToPlainText(std::string_view rtf)
{
    std::u16string text;
    std::vector<Group> groups(1);
    UINT codePage = 1252;
    // Encapsulated HTML marks its RTF-only parts with \htmlrtf ... \htmlrtf0.
    bool htmlRtf = false;
    int pendingSkip = 0;
    std::string bytes; // \'hh bytes waiting to be decoded together
    auto flushBytes = [&] {
        if (bytes.empty())
            return;
        text += AnsiToWide(bytes, codePage);
        bytes.clear();
    };
    auto emitting = [&] { return !groups.back().skip && !htmlRtf; };
    size_t i = 0;
    bool destinationNext = false;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{' || c == '}') {
            flushBytes();
            ++i;
            pendingSkip = 0;
            if (c == '{') {
                if (groups.size() < kMaxGroupDepth)
                    groups.push_back(groups.back());
                destinationNext = true;
            } else if (groups.size() > 1) {
                groups.pop_back();
            }
            continue;
        }
        const bool first = destinationNext;
        destinationNext = false;
        if (c == '\r' || c == '\n') {
            ++i;
            destinationNext = first;
            continue;
        }
        if (c != '\\') {
            if (pendingSkip > 0) {
                --pendingSkip;
            } else if (emitting()) {
                flushBytes();
                text += (char16_t)(unsigned char)c;
            }
            ++i;
            continue;
        }
        // A control word or symbol.
        if (i + 1 >= rtf.size())
            break;
        const char next = rtf[i + 1];
        if (next == '\'') {
            if (i + 3 < rtf.size() && isxdigit((unsigned char)rtf[i + 2]) && isxdigit((unsigned char)rtf[i + 3])) {
                const int value = (int)std::stoi(std::string(rtf.substr(i + 2, 2)), nullptr, 16);
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (emitting())
                    bytes += (char)value;
            }
            i += 4;
            continue;
        }
        if (!isalpha((unsigned char)next)) {
            i += 2;
            if (next == '*') {
                if (first)
                    groups.back().skip = true;
                continue;
            }
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!emitting())
                continue;
            flushBytes();
            if (next == '\\' || next == '{' || next == '}')
                text += (char16_t)next;
            else if (next == '~')
                text += u' ';
            else if (next == '_')
                text += u'-';
            continue;
        }
        size_t end = i + 1;
        while (end < rtf.size() && isalpha((unsigned char)rtf[end]))
            ++end;
        const std::string word(rtf.substr(i + 1, end - i - 1));
        bool hasValue = false;
        long value = 0;
        bool negative = false;
        if (end < rtf.size() && rtf[end] == '-') {
            negative = true;
            ++end;
        }
        size_t digits = 0;
        while (end < rtf.size() && isdigit((unsigned char)rtf[end]) && digits < 10) {
            value = value * 10 + (rtf[end] - '0');
            ++end;
            ++digits;
            hasValue = true;
        }
        if (negative)
            value = -value;
        if (end < rtf.size() && rtf[end] == ' ')
            ++end;
        i = end;
        if (first && IsSkippedDestination(word)) {
            groups.back().skip = true;
            continue;
        }
        if (word == "ansicpg" && hasValue && IsValidCodePage((UINT)value)) {
            codePage = (UINT)value;
            continue;
        }
        if (word == "htmlrtf") {
            htmlRtf = !hasValue || value != 0;
            continue;
        }
        if (word == "uc" && hasValue) {
            groups.back().unicodeSkip = value < 0 ? 0 : (int)(value > 8 ? 8 : value);
            continue;
        }
        if (!emitting())
            continue;
        if (word == "u" && hasValue) {
            flushBytes();
            text += (char16_t)(value < 0 ? value + 65536 : value);
            pendingSkip = groups.back().unicodeSkip;
            continue;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "row") {
            flushBytes();
            text += u"\r\n";
        } else if (word == "tab" || word == "cell") {
            flushBytes();
            text += u'\t';
        }
    }
    flushBytes();
    return WideToAnsiString(text, 932);
}
