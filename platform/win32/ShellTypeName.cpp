/*
 * Builds the Japanese text a shell would show for files and drives. A file name is reduced to its
 * upper-cased extension, which is looked up in a fixed table; an unknown extension becomes part of
 * a generic name. Drives use their volume label or else a name for their type. Literals are kept
 * in UTF-8 and converted on the way out, while incoming names are scanned as double-byte text.
 */
#include "platform/win32/ShellTypeName.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/MbcsLead.h"

#include <cctype>
#include <cstring>
#include <map>

namespace {

const DWORD kDirectoryAttribute = 0x10;
const size_t kMaxExtension = 64;

// Unused extension slots are null and skipped when the table is built. Extensions must be written
// in upper case, because the lookup key is.
struct TypeRow {
    const char* extensions[4];
    const char* name; // UTF-8
};

// Types the system itself registers; the names of application file types
// depend on what is installed and are left to the fallback.
const TypeRow kTypes[] = {
    {{"TXT", "LOG"}, "テキスト ドキュメント"},
    {{"INI"}, "構成設定"},
    {{"INF"}, "セットアップ情報"},
    {{"BMP", "DIB"}, "ビットマップ イメージ"},
    {{"JPG", "JPEG", "JPE", "JFIF"}, "JPEG イメージ"},
    {{"GIF"}, "GIF イメージ"},
    {{"PNG"}, "PNG イメージ"},
    {{"TIF", "TIFF"}, "TIFF イメージ"},
    {{"ICO"}, "アイコン"},
    {{"HTM", "HTML"}, "HTML ドキュメント"},
    {{"XML"}, "XML ドキュメント"},
    {{"EXE"}, "アプリケーション"},
    {{"DLL"}, "アプリケーション拡張"},
    {{"SYS"}, "システム ファイル"},
    {{"BAT"}, "バッチ ファイル"},
    {{"ZIP"}, "圧縮 (zip 形式) フォルダー"},
    {{"CAB"}, "キャビネット ファイル"},
    {{"WAV"}, "WAVE サウンド"},
    {{"MID", "MIDI", "RMI"}, "MIDI シーケンス"},
    {{"MP3"}, "MP3 形式サウンド"},
    {{"AVI"}, "ビデオ クリップ"},
    {{"MPG", "MPEG"}, "ムービー クリップ"},
    {{"RTF"}, "リッチ テキスト形式"},
    {{"CHM"}, "コンパイルされた HTML ヘルプ ファイル"},
    {{"HLP"}, "ヘルプ ファイル"},
    {{"EML"}, "電子メール メッセージ"},
    {{"TTF", "FON"}, "フォント ファイル"},
    {{"LNK"}, "ショートカット"},
    {{"URL"}, "インターネット ショートカット"},
    {{"REG"}, "登録エントリ"},
};

// Built once on first use, which C++ makes thread-safe for a function static. The map is never
// freed, so references to it stay valid until the process ends.
const std::map<std::string, std::string>& Table()
{
    static const auto* table = [] {
        auto* t = new std::map<std::string, std::string>();
        for (const TypeRow& row : kTypes)
            for (const char* ext : row.extensions)
                if (ext)
                    (*t)[ext] = Utf8ToAnsi(row.name);
        return t;
    }();
    return *table;
}

} // namespace

std::string ShellFileExtension(const char* name)
{
    if (!name)
        return {};
    size_t base = 0;
    size_t dot = std::string::npos;
    size_t n = strlen(name);
    for (size_t i = 0; i < n; ++i) {
        BYTE c = (BYTE)name[i];
        // The second byte of a double-byte character can equal a backslash, as in 0x95 0x5C, so
        // the pair is skipped whole. A lead byte at the very end has no partner and is treated as
        // a single byte.
        if (IsDBCSLeadByte(c) && i + 1 < n) {
            ++i;
            continue;
        }
        // A separator starts a new component and forgets earlier dots, so "dir.d\noext" has no
        // extension.
        if (c == '\\' || c == '/' || c == ':') {
            base = i + 1;
            dot = std::string::npos;
        } else if (c == '.') {
            dot = i;
        }
    }
    // Rejects three cases: no dot, a dot that opens the component (".profile") and a dot at the
    // end ("x.gif.": dot 5, length 6).
    if (dot == std::string::npos || dot == base || dot + 1 >= n)
        return {};
    std::string ext;
    for (size_t i = dot + 1; i < n; ++i) {
        char c = name[i];
        // Copies both bytes unchanged; a trail byte in the a-z range would otherwise be altered
        // and the character with it.
        if (IsDBCSLeadByte((BYTE)c) && i + 1 < n) {
            ext += c;
            ext += name[++i];
            continue;
        }
        ext += (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }
    return ext;
}

std::string ShellDriveDisplayName(char letter)
{
    letter = (char)std::toupper((unsigned char)letter);
    if (letter < 'A' || letter > 'Z')
        return {};
    char root[4] = {letter, ':', '\\', 0};
    const char* type = nullptr;
    switch (GetDriveType(root)) {
    // Drives A and B are taken for floppy drives, other removable ones for generic disks.
    case DRIVE_REMOVABLE: type = letter <= 'B' ? "3.5 インチ FD" : "リムーバブル ディスク"; break;
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: type = "ローカル ディスク"; break;
    case DRIVE_CDROM: type = "CD ドライブ"; break;
    case DRIVE_REMOTE: type = "ネットワーク ドライブ"; break;
    default: return {};
    }
    char label[64] = {};
    // A failed volume query counts as an empty label, so the type name is used.
    if (!GetVolumeInformation(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
        label[0] = 0;
    std::string name = label[0] ? std::string(label) : Utf8ToAnsi(type);
    // Label "DATA" on drive 'd' gives "DATA (D:)".
    return name + " (" + letter + ":)";
}

std::string ShellPlainFileTypeName()
{
    return Utf8ToAnsi("ファイル");
}

bool GetShellFileTypeName(const char* name, DWORD attributes, std::string& typeName)
{
    typeName.clear();
    if (!name)
        return false;
    // Tested before the extension, so a folder called "a.txt" is still a folder.
    if (attributes & kDirectoryAttribute) {
        typeName = Utf8ToAnsi("ファイル フォルダー");
        return true;
    }
    std::string ext = ShellFileExtension(name);
    if (ext.empty())
        return false;
    // An extension over 64 bytes skips the lookup and takes the fallback name. Both end() calls
    // refer to the same map, so the comparison below is valid.
    auto it = ext.size() <= kMaxExtension ? Table().find(ext) : Table().end();
    if (it != Table().end()) {
        typeName = it->second;
        return true;
    }
    typeName = ext + " " + ShellPlainFileTypeName();
    return true;
}
