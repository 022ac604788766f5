/*
 * Turns error codes and caller-supplied formats into finished message text in code page 932.
 * FormatMessage picks the format, either the caller's string or a Japanese system text, lets
 * Expand fill in the inserts and escapes, and then hands the result over in the caller's buffer or
 * in a newly allocated block. Expand walks the format twice, because the arguments must be read in
 * number order while the text may name them in any order. The system texts are converted once and
 * shared by all callers; GetSystemErrorText returns them without expansion.
 */
#include "platform/win32/ErrorText.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/LocalMemory.h"
#include "platform/win32/Locale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#ifndef LANG_SYSTEM_DEFAULT
#define LANG_SYSTEM_DEFAULT 0x0800
#endif

namespace {

// ParseInsert reads at most two digits, so 99 is the highest number it can return and tables of
// kMaxInsert + 1 entries cover every index.
constexpr int kMaxInsert = 99;
// Limit in bytes for each string insert; longer text is cut, not refused.
constexpr size_t kMaxInsertText = 65536;

struct SystemText {
    DWORD code;
    const char* utf8;
};

// UTF-8 here, converted to code page 932 once.
const SystemText kSystemTexts[] = {
    {0, "この操作は正常に終了しました。"},
    {1, "関数が間違っています。"},
    {2, "指定されたファイルが見つかりません。"},
    {3, "指定されたパスが見つかりません。"},
    {4, "開いているファイルが多すぎるため、ファイルを開けません。"},
    {5, "アクセスが拒否されました。"},
    {6, "ハンドルが無効です。"},
    {8, "この処理を行うのに必要なメモリが足りません。"},
    {13, "データが無効です。"},
    {14, "この操作を完了するのに必要なメモリが足りません。"},
    {15, "指定されたドライブが見つかりません。"},
    {18, "これ以上ファイルはありません。"},
    {19, "メディアが書き込み禁止になっています。"},
    {20, "指定されたデバイスが見つかりません。"},
    {21, "デバイスの準備ができていません。"},
    {22, "デバイスが要求を認識できません。"},
    {23, "データ エラーです (巡回冗長検査 (CRC) の誤り)。"},
    {24, "要求の長さが正しくありません。"},
    {25, "ディスク上の指定された位置に移動できません。"},
    {27, "要求されたセクターが見つかりません。"},
    {29, "指定されたデバイスに書き込めません。"},
    {30, "指定されたデバイスから読み取れません。"},
    {31, "システムに接続されたデバイスが動作していません。"},
    {32, "別のプロセスがこのファイルを使っているため、アクセスできません。"},
    {33, "別のプロセスがファイルの一部をロックしているため、アクセスできません。"},
    {38, "ファイルの終わりに達しました。"},
    {39, "ディスクがいっぱいです。"},
    {50, "この要求はサポートされていません。"},
    {53, "ネットワーク パスが見つかりません。"},
    {80, "ファイルは既にあります。"},
    {87, "パラメーターが間違っています。"},
    {109, "パイプは終了しました。"},
    {110, "指定されたデバイスまたはファイルを開けません。"},
    {112, "ディスクに十分な空き領域がありません。"},
    {120, "この関数はこのシステムではサポートされていません。"},
    {122, "渡されたデータ領域が小さすぎます。"},
    {123, "ファイル名、ディレクトリ名、またはボリューム ラベルの書き方が間違っています。"},
    {126, "指定されたモジュールが見つかりません。"},
    {127, "指定されたプロシージャが見つかりません。"},
    {131, "ファイルの先頭より前に移動しようとしました。"},
    {145, "ディレクトリが空ではありません。"},
    {158, "この領域はロックされていません。"},
    {170, "要求されたリソースは使用中です。"},
    {183, "既にあるファイルを作ることはできません。"},
    {206, "ファイル名または拡張子が長すぎます。"},
    {234, "さらにデータがあります。"},
    {259, "データはこれ以上ありません。"},
    {267, "ディレクトリ名が無効です。"},
    {1117, "I/O デバイス エラーのため、要求を実行できませんでした。"},
    {1223, "操作はユーザーによって取り消されました。"},
};

// The map is filled under call_once and not changed afterwards, so threads may read it through the
// returned reference without a lock.
const std::map<DWORD, std::string>& SystemTexts()
{
    static std::map<DWORD, std::string> texts;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const SystemText& t : kSystemTexts)
            texts[t.code] = Utf8ToAnsi(t.utf8) + "\r\n";
    });
    return texts;
}

// Never comes back empty: a code that is not in the table gets a general text with its decimal
// number in brackets, such as "(9999)". Both kinds end in CR LF.
std::string SystemTextOf(DWORD code)
{
    const auto& texts = SystemTexts();
    auto it = texts.find(code);
    if (it != texts.end())
        return it->second;
    return Utf8ToAnsi("不明なエラー (" + std::to_string(code) + ")") + "\r\n";
}

bool IsServedLanguage(DWORD languageId)
{
    // The low ten bits of a language id are the primary language, so 0x0411 gives 0x11 and is
    // served, while 0x0409 gives 0x09 and is not.
    DWORD primary = languageId & 0x3FF;
    return languageId == 0 || languageId == LANG_USER_DEFAULT || languageId == LANG_SYSTEM_DEFAULT ||
           primary == 0x11; // Japanese
}

struct Insert {
    std::string conversion = "s"; // printf conversion without the '%'
};

bool IsStringConversion(const std::string& conversion)
{
    return !conversion.empty() && (conversion.back() == 's' || conversion.back() == 'S');
}

bool Is64Conversion(const std::string& conversion)
{
    return conversion.find("I64") != std::string::npos || conversion.find("ll") != std::string::npos;
}

// printf form of an insert conversion: I64 -> ll, and a lone 'l' is dropped
// (a Windows long is 32-bit).
std::string PrintfConversion(std::string conversion)
{
    // Examples: "I64d" becomes "%lld", "08lX" becomes "%08X" and "-10S" becomes "%-10s".
    size_t at = conversion.find("I64");
    if (at != std::string::npos)
        conversion.replace(at, 3, "ll");
    else if (conversion.find("ll") == std::string::npos) {
        // Expand passes these values as a 32-bit int, and a host whose long has 64 bits would read
        // too much for "%ld".
        size_t l = conversion.find('l');
        if (l != std::string::npos)
            conversion.erase(l, 1);
    }
    // The host's printf takes 'S' as a wide string, but the inserts here are char strings.
    if (!conversion.empty() && conversion.back() == 'S')
        conversion.back() = 's';
    return "%" + conversion;
}

// Reads "%N" or "%N!conversion!" at text[i] (text[i] == '%', a digit follows).
// Returns the insert number; i moves past it.
int ParseInsert(const char* text, size_t& i, std::string& conversion)
{
    // "%1!08lX!" gives number 1 and conversion "08lX". At most two digits are taken, so "%123" is
    // insert 12 followed by a plain '3'.
    size_t j = i + 1;
    int number = text[j] - '0';
    ++j;
    if (text[j] >= '0' && text[j] <= '9') {
        number = number * 10 + (text[j] - '0');
        ++j;
    }
    conversion = "s";
    if (text[j] == '!') {
        const char* close = std::strchr(text + j + 1, '!');
        // Without a closing '!' within reach the conversion stays "s", and i stops at the '!',
        // which is then copied as ordinary text.
        if (close && close - (text + j + 1) < 32) {
            conversion.assign(text + j + 1, (size_t)(close - (text + j + 1)));
            j = (size_t)(close - text) + 1;
        }
    }
    i = j;
    return number;
}

bool IsSafeConversion(const std::string& conversion)
{
    // Reached for "%1!!", where nothing stands between the marks.
    if (conversion.empty())
        return false;
    // The string ends up as a printf format with exactly one argument. A '*' would take a second
    // argument from the call and another '%' would start a second conversion, so neither is in the
    // list.
    for (char c : conversion.substr(0, conversion.size() - 1)) {
        if (!std::strchr("-+ #0123456789.lhI6", c))
            return false; // no '*' widths, no '%n' tricks
    }
    return std::strchr("sSdiuxXoc", conversion.back()) != nullptr;
}

// Expands the format. Returns false with the last error set.
bool Expand(const char* format, DWORD flags, va_list* arguments, std::string& out)
{
    bool ignore = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    bool array = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;

    // First pass: the conversion of each insert, so va_list arguments are read in order.
    std::vector<std::string> conversions(kMaxInsert + 1);
    int highest = 0;
    if (!ignore) {
        // Scanning single bytes works for code page 932, whose trail bytes start at 0x40: none can
        // look like '%', '!' or a digit.
        for (size_t i = 0; format[i];) {
            if (format[i] == '%' && format[i + 1] >= '1' && format[i + 1] <= '9') {
                std::string conversion;
                int n = ParseInsert(format, i, conversion);
                if (!IsSafeConversion(conversion)) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return false;
                }
                conversions[(size_t)n] = conversion;
                highest = std::max(highest, n);
            } else {
                // Steps over both characters of an escape, so that "%%1" is a percent sign and a
                // '1' and not insert 1. A '%' at the very end moves one step, which keeps i on the
                // terminator.
                i += format[i] == '%' && format[i + 1] ? 2 : 1;
            }
        }
        if (highest > 0 && !arguments) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    // Index 0 stays unused, since inserts count from 1.
    std::vector<std::string> values((size_t)highest + 1);
    if (highest > 0) {
        va_list copy;
        // Reading from a copy leaves the caller's va_list where it was.
        if (!array)
            va_copy(copy, *arguments);
        // With FORMAT_MESSAGE_ARGUMENT_ARRAY the pointer does not lead to a va_list but to an
        // array of pointer-sized values, insert n in slot n - 1.
        const DWORD_PTR* list = array ? reinterpret_cast<const DWORD_PTR*>(arguments) : nullptr;
        for (int n = 1; n <= highest; ++n) {
            // A number the text leaves out, like 2 in "%1 %3", is still read, as a string, so that
            // insert 3 comes from its own place. The caller must pass a string pointer or null for
            // it.
            std::string conversion = conversions[(size_t)n].empty() ? "s" : conversions[(size_t)n];
            std::string pf = PrintfConversion(conversion);
            char buffer[512];
            if (IsStringConversion(conversion)) {
                const char* s = array ? reinterpret_cast<const char*>(list[n - 1]) : va_arg(copy, const char*);
                std::string text = s ? s : "";
                if (text.size() > kMaxInsertText)
                    text.resize(kMaxInsertText);
                // Plain strings skip the fixed buffer and keep up to kMaxInsertText bytes. With a
                // width or precision the result goes through snprintf and ends after 511 bytes.
                if (pf == "%s") {
                    values[(size_t)n] = text;
                    continue;
                }
                std::snprintf(buffer, sizeof buffer, pf.c_str(), text.c_str());
            } else if (Is64Conversion(conversion)) {
                long long v = array ? (long long)list[n - 1] : va_arg(copy, long long);
                std::snprintf(buffer, sizeof buffer, pf.c_str(), v);
            } else {
                // Only the low 32 bits of a slot count: 0xFFFFFFFF printed with "d" gives -1.
                // Variable arguments promote char and short to int, so int also fits the 'c' and
                // 'h' forms.
                int v = array ? (int)(DWORD)list[n - 1] : va_arg(copy, int);
                std::snprintf(buffer, sizeof buffer, pf.c_str(), v);
            }
            values[(size_t)n] = buffer;
        }
        if (!array)
            va_end(copy);
    }

    for (size_t i = 0; format[i];) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        char next = format[i + 1];
        if (next >= '1' && next <= '9') {
            size_t start = i;
            std::string conversion;
            int n = ParseInsert(format, i, conversion);
            // Copies the insert as written, its "!...!" part included.
            if (ignore)
                out.append(format + start, i - start);
            else
                out += values[(size_t)n];
            continue;
        }
        // Only the '%' is copied and the next character follows on the next turn, so with
        // FORMAT_MESSAGE_IGNORE_INSERTS the output equals the format, escapes and all.
        if (ignore) {
            out += c;
            ++i;
            continue;
        }
        switch (next) {
        // "%0" ends the message at once: "abc%0" followed by a line break gives just "abc".
        case '0': return true;
        case 'n': out += "\r\n"; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // A lone '%' at the end is dropped. Returning here matters, because i += 2 would step past
        // the terminator.
        case 0: return true;
        default: out += next; break; // %% %. %! %space
        }
        i += 2;
    }
    return true;
}

} // namespace

// Returns the length without the terminator, or 0 on failure. The caller's string wins when both
// source flags are set.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                    va_list* arguments)
{
    std::string format;
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        format = static_cast<const char*>(source);
    } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
        if (!IsServedLanguage(languageId)) {
            SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
            return 0;
        }
        format = SystemTextOf(messageId);
    } else {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }

    std::string text;
    if (!Expand(format.c_str(), flags, arguments, text))
        return 0;

    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!buffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Here size is the least number of bytes to allocate: with size 100, a 20-byte text gets a
        // block of 100 and a 200-byte text one of 201. In this mode buffer is really the address
        // of a char*, which receives the block, and the caller has to free it with LocalFree.
        size_t bytes = std::max<size_t>(text.size() + 1, size);
        char* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
        if (!block)
            return 0;
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = block;
    } else {
        // The terminator must fit too, so a text of 10 bytes needs size 11. Nothing is written
        // when it does not fit.
        if (!buffer || text.size() + 1 > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return (DWORD)text.size();
}

// Keeps the CR LF at the end and leaves the last error alone in this code, as no format is
// expanded.
std::string GetSystemErrorText(DWORD code)
{
    return SystemTextOf(code);
}
