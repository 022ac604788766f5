// The outputs of CDbTableExtractor: SQL*Loader files with a batch line (mode
// 1), isql scripts with a batch file (2), CSV (3), an unload file with its
// load command (4) and the recovery file (5). Names and values from the
// medium never change what a script does: isql names are bracketed, other
// script names are plain identifiers or quoted (or the object is refused),
// quotes inside quoted values are doubled and no control character reaches
// a script. Statements of the isql scripts end with a semicolon. A data
// file that holds characters code page 932 lacks is rewritten in UTF-8 when
// it closes (CSV and isql scripts after a byte-order mark; the control file
// of SQL*Loader then names the character set), so no run-local code leaves
// the process; the others stay in code page 932.
#include "database/DbTableExtractor.h"

#include "core/FileNames.h"
#include "core/NumberedFileName.h"
#include "core/RegistryText.h"
#include "core/SafeName.h"
#include "database/DbObjectPages.h"
#include "database/DbPageGeometry.h"
#include "database/DbValueHelpers.h"
#include "engine/NtfsInode.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/ExportText.h"
#include "platform/win32/Files.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/StdioFiles.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <strings.h>

namespace {

const BYTE kRecoveryMagic[64] = "Velmorant DB Recovery File V 1.0\n\r";

bool HasControlChar(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Text a batch file may hold as one argument: no control character and
// nothing the command interpreter treats specially.
bool IsBatchSafeText(const std::string& text)
{
    if (HasControlChar(text))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        BYTE c = (BYTE)text[i];
        if (IsDBCSLeadByte(c) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (std::strchr("&|<>^%\"!`'", c))
            return false;
    }
    return true;
}

// Length of the character at text[i] (double-byte aware).
size_t CharLength(const char* text, size_t i, size_t length)
{
    return IsDBCSLeadByte((BYTE)text[i]) && i + 1 < length ? 2 : 1;
}

// The value with every occurrence of quote (at a character start) doubled.
std::string DoubleQuotes(const char* data, size_t length, const std::string& quote)
{
    std::string out;
    out.reserve(length + 8);
    for (size_t i = 0; i < length;) {
        if (!quote.empty() && i + quote.size() <= length && std::memcmp(data + i, quote.data(), quote.size()) == 0) {
            out += quote;
            out += quote;
            i += quote.size();
            continue;
        }
        size_t n = CharLength(data, i, length);
        out.append(data + i, n);
        i += n;
    }
    return out;
}

// An isql string literal: quotes doubled; control characters as CHAR(n)
// terms, so that no line of the script comes from the value.
std::string IsqlLiteral(const char* data, size_t length)
{
    std::string out = "'";
    bool open = true;
    for (size_t i = 0; i < length;) {
        BYTE c = (BYTE)data[i];
        if (c < 0x20 || c == 0x7F) {
            if (open)
                out += "'";
            out += "+CHAR(" + std::to_string(c) + ")";
            open = false;
            ++i;
            continue;
        }
        if (!open) {
            out += "+'";
            open = true;
        }
        if (c == '\'') {
            out += "''";
            ++i;
            continue;
        }
        size_t n = CharLength(data, i, length);
        out.append(data + i, n);
        i += n;
    }
    if (open)
        out += "'";
    return out;
}

// [name] with every "]" doubled (at a character start: a trail byte may be 0x5D).
std::string BracketName(const char* name)
{
    return "[" + DoubleQuotes(name, std::strlen(name), "]") + "]";
}

// A name of a SQL*Loader control file: as it is when plain, else between
// double quotes; false when even quoting cannot hold it.
bool LoaderName(const char* name, std::string& out)
{
    if (IsPlainDbIdentifier(name)) {
        out = name;
        return true;
    }
    std::string text = name;
    if (text.empty() || HasControlChar(text) || text.find('"') != std::string::npos)
        return false;
    out = "\"" + text + "\"";
    return true;
}

// A CSV field: between quotes (doubled inside) when it holds the separator,
// a quote or a line end.
std::string CsvField(const std::string& text, const std::string& separator, const std::string& quote)
{
    bool needs = text.find_first_of("\r\n") != std::string::npos ||
                 (!quote.empty() && text.find(quote) != std::string::npos) ||
                 (!separator.empty() && text.find(separator) != std::string::npos);
    if (!needs || quote.empty())
        return text;
    return quote + DoubleQuotes(text.data(), text.size(), quote) + quote;
}

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NameOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Rewrites a closed file of program text in UTF-8 with its real characters
// (after a byte-order mark when asked), piece by piece into a free name
// beside it that then replaces it.
bool RewriteInUtf8(const std::string& path, bool byteOrderMark)
{
    CString temporary = MakeNumberedFileName((path + ".utf8").c_str());
    if (temporary.IsEmpty())
        return false;
    FILE* in = win_fopen(path.c_str(), "rb");
    if (!in)
        return false;
    FILE* out = win_fopen(temporary.GetString(), "wb");
    if (!out) {
        win_fclose(in);
        return false;
    }
    bool ok = !byteOrderMark ||
              win_fwrite(kUtf8ByteOrderMark.data(), 1, kUtf8ByteOrderMark.size(), out) == kUtf8ByteOrderMark.size();
    std::vector<char> buffer(65536);
    std::string pending;
    for (bool end = false; ok && !end;) {
        size_t n = win_fread(buffer.data(), 1, buffer.size(), in);
        end = n == 0;
        pending.append(buffer.data(), n);
        size_t whole = end ? pending.size() : WholeCharacterLength(pending);
        std::string utf8 = AnsiToUtf8(std::string_view(pending).substr(0, whole));
        ok = win_fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size();
        pending.erase(0, whole);
    }
    if (ferror(in))
        ok = false;
    win_fclose(in);
    if (win_fclose(out) != 0)
        ok = false;
    if (ok && MoveFileEx(temporary.GetString(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    win_remove(temporary.GetString());
    return false;
}

} // namespace

bool IsPlainDbIdentifier(const char* name)
{
    if (!name || !*name)
        return false;
    BYTE c = (BYTE)name[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
        return false;
    for (const char* p = name + 1; *p; ++p) {
        c = (BYTE)*p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
              c == '#'))
            return false;
    }
    return true;
}

std::string QuoteDbIdentifier(const char* name, int engineType)
{
    if (IsPlainDbIdentifier(name))
        return name;
    // A qualified name of plain parts (database.table) stays as it is.
    std::string text = name ? name : "";
    bool plainParts = text.find('.') != std::string::npos;
    for (size_t start = 0; plainParts && start <= text.size();) {
        size_t dot = std::min(text.find('.', start), text.size());
        plainParts = IsPlainDbIdentifier(text.substr(start, dot - start).c_str());
        start = dot + 1;
    }
    if (plainParts)
        return text;
    if (engineType == DB_ENGINE_SQLSERVER || engineType == DB_ENGINE_SYBASE)
        return BracketName(name);
    std::string out = "\"";
    for (const char* p = name; p && *p; ++p) {
        out += *p;
        if (*p == '"')
            out += '"';
    }
    return out + "\"";
}

bool AllColumnsTyped(const CDbTableDef& def)
{
    for (int i = 0; i < def.GetColumnCount(); ++i)
        if (def.GetColumn(i)->typeCode == 0)
            return false;
    return true;
}

std::string AppendExtension(const std::string& path, const char* extension)
{
    size_t n = std::strlen(extension);
    if (path.size() >= n && strcasecmp(path.c_str() + path.size() - n, extension) == 0)
        return path;
    return path + extension;
}

void AppendExtension(const char* path, const char* extension, char* out, size_t outSize)
{
    std::string result = AppendExtension(std::string(path ? path : ""), extension);
    size_t n = std::min(result.size(), outSize ? outSize - 1 : 0);
    if (outSize) {
        std::memcpy(out, result.data(), n);
        out[n] = 0;
    }
}

// ---- settings ----

namespace {
std::string Clip(const char* text, size_t maximum)
{
    std::string s = text ? text : "";
    return s.substr(0, maximum);
}
}

void CDbTableExtractor::SetLineBreak(const char* text)
{
    m_lineBreak = Clip(text, 2);
}

void CDbTableExtractor::SetCsvSeparator(const char* text)
{
    m_csvSeparator = Clip(text, 9);
}

void CDbTableExtractor::SetUnloadSeparator(const char* text)
{
    m_unloadSeparator = Clip(text, 9);
}

void CDbTableExtractor::SetQuote(const char* text)
{
    m_quote = Clip(text, 9);
}

void CDbTableExtractor::SetRecordTerminator(const char* text)
{
    m_recordTerminator = Clip(text, 12);
}

// ---- write primitives ----

bool CDbTableExtractor::FailWrite()
{
    m_status = DB_STATUS_WRITE_FAILED;
    return false;
}

// The text outputs collect their bytes and hand them to the file in large
// pieces; the recovery file is written straight through.
const size_t kOutputBufferSize = 65536;

bool CDbTableExtractor::FlushOutput()
{
    if (m_outBuffer.empty())
        return true;
    NoteRunLocalCodes();
    bool ok = m_file && win_fwrite(m_outBuffer.data(), 1, m_outBuffer.size(), m_file) == m_outBuffer.size();
    m_outBuffer.clear();
    return ok ? true : FailWrite();
}

void CDbTableExtractor::NoteRunLocalCodes()
{
    std::string_view text = m_outBuffer;
    if (m_pendingLead) {
        char pair[2] = {m_pendingLead, text[0]};
        m_dataRunLocalCodes = m_dataRunLocalCodes || HasRunLocalCodes(std::string_view(pair, 2));
        text.remove_prefix(1);
    }
    size_t whole = WholeCharacterLength(text);
    m_pendingLead = whole < text.size() ? text.back() : 0;
    m_dataRunLocalCodes = m_dataRunLocalCodes || HasRunLocalCodes(text.substr(0, whole));
}

FILE* CDbTableExtractor::OpenDataFile(const std::string& path)
{
    m_dataPath = path;
    m_dataRunLocalCodes = false;
    m_pendingLead = 0;
    m_file = win_fopen(path.c_str(), "wb");
    return m_file;
}

bool CDbTableExtractor::FinishDataFile()
{
    bool rewrite = m_dataRunLocalCodes || (m_outputMode == DB_OUTPUT_SQLLOADER && m_controlUtf8);
    m_dataRunLocalCodes = false;
    m_pendingLead = 0;
    if (!rewrite || m_dataPath.empty())
        return true;
    bool ok = RewriteInUtf8(m_dataPath, m_outputMode == DB_OUTPUT_CSV || m_outputMode == DB_OUTPUT_ISQL);
    // SQL*Loader reads the data file in the character set its control file names.
    if (ok && m_outputMode == DB_OUTPUT_SQLLOADER && !m_controlUtf8)
        ok = WriteControlFile(true);
    return ok ? true : FailWrite();
}

FILE* CDbTableExtractor::GetOutputFile()
{
    FlushOutput();
    return m_file;
}

bool CDbTableExtractor::WriteBytes(FILE* file, const void* data, size_t length)
{
    if (!file)
        return FailWrite();
    if (length == 0)
        return true;
    if (file == m_file && m_outputMode >= DB_OUTPUT_SQLLOADER && m_outputMode <= DB_OUTPUT_UNLOAD) {
        m_outBuffer.append((const char*)data, length);
        return m_outBuffer.size() < kOutputBufferSize || FlushOutput();
    }
    if (win_fwrite(data, 1, length, file) != length)
        return FailWrite();
    return true;
}

bool CDbTableExtractor::WriteLineBreak(FILE* file)
{
    if (m_lineBreak.empty())
        return FailWrite();
    return WriteBytes(file, m_lineBreak.data(), m_lineBreak.size());
}

bool CDbTableExtractor::WriteRecordEnd(FILE* file)
{
    if (m_recordTerminator.empty())
        return WriteLineBreak(file);
    return WriteBytes(file, m_recordTerminator.data(), m_recordTerminator.size());
}

bool CDbTableExtractor::WriteFieldSeparator(FILE* file)
{
    return WriteBytes(file, m_fieldSeparator.data(), m_fieldSeparator.size());
}

bool CDbTableExtractor::WriteQuote(FILE* file)
{
    return WriteBytes(file, m_quote.data(), m_quote.size());
}

bool CDbTableExtractor::WriteQuotedBytes(int, const void* data, size_t length)
{
    const char* text = (const char*)data;
    if (m_outputMode == DB_OUTPUT_ISQL) {
        std::string literal = IsqlLiteral(text, length);
        return WriteBytes(m_file, literal.data(), literal.size());
    }
    if (m_outputMode == DB_OUTPUT_UNLOAD)
        return WriteUnloadText(text, length);
    if (m_quote.empty() || !std::memchr(text, m_quote[0], length))
        return WriteQuote(m_file) && WriteBytes(m_file, text, length) && WriteQuote(m_file);
    std::string inside = DoubleQuotes(text, length, m_quote);
    return WriteQuote(m_file) && WriteBytes(m_file, inside.data(), inside.size()) && WriteQuote(m_file);
}

bool CDbTableExtractor::WriteUnloadText(const char* text, size_t length)
{
    std::string out;
    out.reserve(length + 4);
    for (size_t i = 0; i < length;) {
        bool special = (!m_fieldSeparator.empty() && i + m_fieldSeparator.size() <= length &&
                        std::memcmp(text + i, m_fieldSeparator.data(), m_fieldSeparator.size()) == 0);
        if (special) {
            out += '\\';
            out.append(m_fieldSeparator);
            i += m_fieldSeparator.size();
            continue;
        }
        char c = text[i];
        if (c == '\\' || c == '\n' || c == '\r') {
            out += '\\';
            out += c;
            ++i;
            continue;
        }
        size_t n = CharLength(text, i, length);
        out.append(text + i, n);
        i += n;
    }
    return WriteBytes(m_file, out.data(), out.size());
}

bool CDbTableExtractor::WriteLengthPrefixedBytes(FILE* file, const void* data, size_t length)
{
    if (length > 0xFFFFFFFFull || !WriteLengthPrefix(file, (DWORD)length))
        return FailWrite();
    return WriteBytes(file, data, length);
}

bool CDbTableExtractor::WriteDateLiteral(int column, const char* text)
{
    size_t n = std::strlen(text);
    if (m_outputMode == DB_OUTPUT_ISQL) {
        std::string literal = "{ts " + IsqlLiteral(text, n) + "}";
        return WriteBytes(m_file, literal.data(), literal.size());
    }
    return WriteQuotedBytes(column, text, n);
}

bool CDbTableExtractor::WriteCountedText(int, const char* text, int length)
{
    char count[16];
    snprintf(count, sizeof count, "%04d", length);
    return WriteBytes(m_file, count, std::strlen(count)) && WriteBytes(m_file, text, (size_t)std::max(length, 0));
}

bool CDbTableExtractor::WriteNullText(int)
{
    return WriteBytes(m_file, "NULL", 4);
}

// ---- opening ----

std::string CDbTableExtractor::OutputFolder() const
{
    return FolderOf(m_outputPath);
}

std::string CDbTableExtractor::OutputFileName() const
{
    return NameOf(m_outputPath);
}

// A line of a batch or command file; a destination path with characters code
// page 932 lacks goes out in UTF-8.
bool CDbTableExtractor::AppendBatchLine(const std::string& batchPath, const std::string& line)
{
    FILE* file = win_fopen(batchPath.c_str(), "ab");
    if (!file)
        return FailWrite();
    const std::string text = ExportText(line);
    bool ok = win_fwrite(text.data(), 1, text.size(), file) == text.size();
    if (win_fclose(file) != 0)
        ok = false;
    return ok ? true : FailWrite();
}

// The control file; in UTF-8, naming that character set, when asked or when
// its names hold characters code page 932 lacks.
bool CDbTableExtractor::WriteControlFile(bool utf8)
{
    std::string table, infile = m_outputPath;
    std::vector<std::string> names;
    bool safe = LoaderName(m_tableName, table) && !HasControlChar(infile) && infile.find('\'') == std::string::npos &&
                m_fieldSeparator.find('\'') == std::string::npos && m_quote.find('\'') == std::string::npos &&
                !HasControlChar(m_fieldSeparator) && !HasControlChar(m_quote) && IsBatchSafeText(OutputFileName());
    for (int i = 0; safe && i < m_columnCount; ++i) {
        std::string name;
        safe = LoaderName(m_columns[i].name, name);
        names.push_back(name);
    }
    if (!safe) {
        m_status = DB_STATUS_UNSAFE_NAME;
        return false;
    }
    const std::string& br = m_lineBreak;
    utf8 = utf8 || HasRunLocalCodes(m_tableName) || HasRunLocalCodes(infile);
    for (int i = 0; !utf8 && i < m_columnCount; ++i)
        utf8 = HasRunLocalCodes(m_columns[i].name);
    std::string text = "LOAD DATA" + br + (utf8 ? "CHARACTERSET UTF8" + br : "") + "  INFILE '" + infile + ".dat'";
    if (!m_recordTerminator.empty()) {
        text += " \"str X'";
        for (unsigned char c : utf8 ? AnsiToUtf8(m_recordTerminator) : m_recordTerminator) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02x", c);
            text += hex;
        }
        text += "'\"";
    }
    text += br + "  APPEND" + br + "INTO TABLE " + table + br;
    text += "  FIELDS TERMINATED BY '" + m_fieldSeparator + "' OPTIONALLY ENCLOSED BY '" + m_quote + "'" + br;
    text += "  TRAILING NULLCOLS" + br + "(" + br;
    for (int i = 0; i < m_columnCount; ++i) {
        const CDbColumnDef& c = m_columns[i];
        const std::string& n = names[(size_t)i];
        std::string line;
        switch (c.typeCode) {
        case 1:
        case 3:
        case 4:
        case 33:
        case 39:
            line = c.length <= 100 ? "  " + n : "  " + n + " CHAR(" + std::to_string(c.length) + ")";
            break;
        case 17:
            line = "  " + n + " FLOAT EXTERNAL";
            break;
        case 20:
        case 23:
            line = "  " + n + " DATE(20) \"YYYY-MM-DD HH24:MI:SS\"";
            break;
        case 22:
        case 24:
            line = "  " + n + " DATE \"YYYY-MM-DD HH24:MI:SS\" \"SUBSTR(:" + n + ",1,19)\"";
            break;
        default:
            line = "  " + n;
        }
        text += line + (i + 1 < m_columnCount ? "," : "") + br;
    }
    text += ")" + br;
    if (utf8)
        text = AnsiToUtf8(text);
    FILE* file = win_fopen((m_outputPath + ".ctl").c_str(), "wb");
    if (!file)
        return false;
    bool ok = win_fwrite(text.data(), 1, text.size(), file) == text.size();
    if (win_fclose(file) != 0 || !ok)
        return FailWrite();
    m_controlUtf8 = utf8;
    return true;
}

bool CDbTableExtractor::WriteCsvHeader()
{
    std::string line;
    for (int i = 0; i < m_columnCount; ++i) {
        if (i)
            line += m_fieldSeparator;
        line += CsvField(m_columns[i].name, m_fieldSeparator, m_quote);
    }
    return WriteBytes(m_file, line.data(), line.size()) && WriteLineBreak(m_file);
}

bool CDbTableExtractor::WriteUnloadCommand()
{
    std::string unload = AppendExtension(m_outputPath, ".unl");
    std::string command = OutputFolder() + "upload_cmd";
    bool safe = IsPlainDbIdentifier(m_tableName) && !HasControlChar(unload) &&
                unload.find_first_of("; '") == std::string::npos && !m_fieldSeparator.empty() &&
                !HasControlChar(m_fieldSeparator) && m_fieldSeparator.find('\'') == std::string::npos;
    if (!safe) {
        m_status = DB_STATUS_UNSAFE_NAME;
        return false;
    }
    if (command.size() >= (size_t)DB_OUTPUT_PATH_SIZE)
        return false;
    std::string text = ExportText("FILE " + unload + " DELIMITER '" + m_fieldSeparator + "' " +
                                  std::to_string(m_columnCount) + ";" + m_lineBreak + "INSERT INTO " + m_tableName +
                                  ";" + m_lineBreak + m_lineBreak);
    FILE* file = win_fopen(command.c_str(), "ab");
    if (!file)
        return false;
    bool ok = win_fwrite(text.data(), 1, text.size(), file) == text.size();
    if (win_fclose(file) != 0 || !ok)
        return FailWrite();
    return OpenDataFile(unload) != nullptr;
}

bool CDbTableExtractor::WriteRecoveryHeader()
{
    // Names that are not plain quoted as the engine quotes them.
    std::string insert = "insert into " + QuoteDbIdentifier(m_tableName, m_engineType) + "(";
    std::string markers;
    for (int i = 0; i < m_columnCount; ++i) {
        insert += QuoteDbIdentifier(m_columns[i].name, m_engineType);
        insert += i + 1 < m_columnCount ? "," : "";
        int type = m_columns[i].typeCode;
        markers += type == 27 || type == 49 ? "empty_clob()" : type == 28 ? "empty_blob()" : "?";
        markers += i + 1 < m_columnCount ? "," : "";
    }
    insert += ") values(" + markers + ")";
    size_t tableLength = std::strlen(m_tableName);
    if (!WriteBytes(m_file, kRecoveryMagic, 64) || !WriteBE32(m_file, (DWORD)m_engineType) ||
        !WriteBE32(m_file, (DWORD)insert.size()) || !WriteBytes(m_file, insert.data(), insert.size()) ||
        !WriteBE32(m_file, (DWORD)tableLength) || !WriteBytes(m_file, m_tableName, tableLength) ||
        !WriteBE16(m_file, (WORD)m_columnCount))
        return FailWrite();
    for (int i = 0; i < m_columnCount; ++i) {
        const CDbColumnDef& c = m_columns[i];
        size_t n = std::strlen(c.name);
        if (!WriteBE16(m_file, (WORD)n) || !WriteBytes(m_file, c.name, n) || !WriteBE32(m_file, (DWORD)c.typeCode) ||
            !WriteBE32(m_file, (DWORD)c.length) || !WriteBE32(m_file, (DWORD)c.scale) ||
            !WriteBE32(m_file, (DWORD)c.nullable))
            return FailWrite();
    }
    m_countFieldPos = win_ftell(m_file);
    m_headerCount = m_recordCount;
    if (m_countFieldPos <= 0 || !WriteBE64(m_file, m_recordCount))
        return FailWrite();
    return true;
}

bool CDbTableExtractor::OpenOutputFiles()
{
    if (m_outputPath.size() >= (size_t)DB_OUTPUT_PATH_SIZE)
        return false;
    // Every file goes inside the chosen destination.
    if (!m_outputDir.empty() && !IsPathInsideFolder(m_outputDir.c_str(), m_outputPath.c_str()))
        return false;
    switch (m_outputMode) {
    case DB_OUTPUT_SQLLOADER:
        if (!WriteControlFile(false) ||
            !AppendBatchLine(OutputFolder() + "upload.bat",
                             "sqlldr userid=%1 control=" + NameOf(m_outputPath) + ".ctl\r\n"))
            return false;
        return OpenDataFile(AppendExtension(m_outputPath, ".dat")) != nullptr;
    case DB_OUTPUT_ISQL: {
        if (HasControlChar(m_tableName) || !IsBatchSafeText(m_outputPath)) {
            m_status = DB_STATUS_UNSAFE_NAME;
            return false;
        }
        for (int i = 0; i < m_columnCount; ++i)
            if (HasControlChar(m_columns[i].name)) {
                m_status = DB_STATUS_UNSAFE_NAME;
                return false;
            }
        m_splitDataFiles = m_recordCount > DB_ISQL_NEST_RECORDS;
        FILE* file = win_fopen((m_outputPath + ".bat").c_str(), "wb");
        if (!file)
            return false;
        std::string text = "@echo off\r\n\r\n";
        for (int i = 1; i <= 3; ++i)
            text += "if x\"%" + std::to_string(i) + "\" == x\"\" goto usage\r\n";
        text += "\r\n";
        bool ok = win_fwrite(text.data(), 1, text.size(), file) == text.size();
        if (win_fclose(file) != 0 || !ok)
            return FailWrite();
        m_batchStarted = 1;
        return true;
    }
    case DB_OUTPUT_CSV:
        return OpenDataFile(AppendExtension(m_outputPath, ".csv")) && WriteCsvHeader();
    case DB_OUTPUT_UNLOAD:
        return WriteUnloadCommand();
    case DB_OUTPUT_RECOVERY:
        m_file = win_fopen(AppendExtension(m_outputPath, ".dat").c_str(), "wb");
        return m_file && WriteRecoveryHeader();
    case DB_OUTPUT_EXCEL:
        return OpenExcelOutput(AppendExtension(m_outputPath, ".xls").c_str());
    case DB_OUTPUT_ACCESS:
        return OpenAccessOutput(AppendExtension(m_outputPath, ".mdb").c_str());
    default:
        return false;
    }
}

// ---- records ----

int CDbTableExtractor::WriteRecord()
{
    if (!BeginColumns())
        return 0;
    bool ok = false;
    switch (m_outputMode) {
    case DB_OUTPUT_SQLLOADER:
    case DB_OUTPUT_CSV:
        ok = WriteDelimitedRecord();
        break;
    case DB_OUTPUT_ISQL:
        ok = WriteIsqlRecord();
        break;
    case DB_OUTPUT_UNLOAD:
        ok = WriteUnloadRecord();
        break;
    case DB_OUTPUT_RECOVERY:
        ok = WriteRecoveryRecord();
        break;
    case DB_OUTPUT_EXCEL:
        ok = WriteExcelRecord();
        break;
    case DB_OUTPUT_ACCESS:
        ok = WriteAccessRecord();
        break;
    default:
        return 0;
    }
    ++m_recordsWritten;
    return ok ? 1 : 0;
}

bool CDbTableExtractor::WriteDelimitedRecord()
{
    int decoded = std::min(m_columnsInRow, m_columnCount);
    // A value that does not decode fails the record; its fields from there
    // on stay empty, so every record has the table's field count.
    bool complete = true;
    for (int i = 0; i < m_columnCount; ++i) {
        if (complete && i < decoded && !WriteColumnText(i)) {
            if (m_status == DB_STATUS_WRITE_FAILED)
                return false;
            complete = false;
        }
        if (i + 1 < m_columnCount && !WriteFieldSeparator(m_file))
            return false;
    }
    return WriteRecordEnd(m_file) && complete;
}

bool CDbTableExtractor::WriteUnloadRecord()
{
    int decoded = std::min(m_columnsInRow, m_columnCount);
    std::vector<char> text(4096);
    for (int i = 0; i < decoded; ++i) {
        // A NULL is an empty field.
        if (!IsColumnNull(i)) {
            if (!GetColumnText(i, text.data(), (int)text.size())) {
                WriteLineBreak(m_file);
                return false;
            }
            if (!WriteUnloadText(text.data(), std::strlen(text.data())))
                return false;
        }
        if (!WriteFieldSeparator(m_file))
            return false;
    }
    return WriteLineBreak(m_file);
}

bool CDbTableExtractor::WriteIsqlTail()
{
    const std::string& br = m_lineBreak;
    std::string tail = br + "GO" + br + br + "COMMIT TRANSACTION;" + br + br + br;
    return WriteBytes(m_file, tail.data(), tail.size());
}

bool CDbTableExtractor::StartIsqlDataFile()
{
    if (m_file) {
        bool ok = (m_recordsWritten == 0 || WriteIsqlTail()) && FlushOutput();
        if (win_fclose(m_file) != 0)
            ok = false;
        m_file = nullptr;
        if (!ok || !FinishDataFile())
            return FailWrite();
    }
    std::string folder = OutputFolder();
    std::string path;
    unsigned long long part = m_recordsWritten / DB_ISQL_FILE_RECORDS;
    if (m_splitDataFiles) {
        char nested[32];
        snprintf(nested, sizeof nested, "%05llu", (unsigned long long)(m_recordsWritten / DB_ISQL_NEST_RECORDS));
        std::string sub = folder + nested;
        if (!EnsureDirectory(sub.c_str())) {
            Close();
            return false;
        }
        char file[32];
        snprintf(file, sizeof file, "-%04llu.dat", part);
        path = sub + "\\" + OutputFileName() + file;
    } else {
        path = m_outputPath + "-" + std::to_string(part) + ".dat";
    }
    if (path.size() >= (size_t)DB_OUTPUT_PATH_SIZE) {
        Close();
        return false;
    }
    std::string relative = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : NameOf(path);
    if (!AppendBatchLine(m_outputPath + ".bat", "isql -S %1 -d %2 -U %3 -E -i " + relative + "\r\n"))
        return false;
    if (!OpenDataFile(path))
        return FailWrite();
    const std::string& br = m_lineBreak;
    std::string head = "BEGIN TRANSACTION;" + br + br + "SET DATEFORMAT dmy" + br + "GO" + br + br;
    return WriteBytes(m_file, head.data(), head.size());
}

bool CDbTableExtractor::WriteIsqlRecord()
{
    if (m_recordsWritten % DB_ISQL_FILE_RECORDS == 0 || !m_file) {
        if (!StartIsqlDataFile())
            return false;
    }
    std::string head = "INSERT INTO " + BracketName(m_tableName) + " (";
    for (int i = 0; i < m_columnCount; ++i) {
        if (i)
            head += ",";
        head += BracketName(m_columns[i].name);
    }
    head += ")" + m_lineBreak + "\tVALUES (";
    if (!WriteBytes(m_file, head.data(), head.size()))
        return false;
    int decoded = std::min(m_columnsInRow, m_columnCount);
    bool complete = true;
    for (int i = 0; i < m_columnCount; ++i) {
        bool written = false;
        if (complete && i < decoded) {
            if (IsColumnNull(i)) {
                if (!WriteNullText(i))
                    return false;
                written = true;
                if (!NextColumn(i))
                    complete = false;
            } else if (WriteColumnText(i)) {
                written = true;
            } else {
                if (m_status == DB_STATUS_WRITE_FAILED)
                    return false;
                complete = false;
            }
        }
        // Columns that did not decode are NULL, so the statement stays whole.
        if (!written && !WriteNullText(i))
            return false;
        // SQL separates names and values by commas whatever the CSV separator is.
        if (i + 1 < m_columnCount && !WriteBytes(m_file, ",", 1))
            return false;
    }
    std::string end = ");" + m_lineBreak;
    return WriteBytes(m_file, end.data(), end.size()) && complete;
}

bool CDbTableExtractor::WriteRecoveryRecord()
{
    int k = std::min(m_columnsInRow, m_columnCount);
    if (!WriteLengthPrefix(m_file, (DWORD)k))
        return FailWrite();
    for (int i = 0; i < k; ++i) {
        if (WriteColumnBinary(i))
            continue;
        if (m_status == DB_STATUS_WRITE_FAILED)
            return false;
        for (int j = i; j < k; ++j)
            if (!WriteNullMarker(m_file))
                return FailWrite();
        return false;
    }
    return true;
}

bool CDbTableExtractor::CloseOutput()
{
    bool ok = true;
    if (m_file) {
        if (m_outputMode == DB_OUTPUT_RECOVERY && m_countFieldPos > 0 && m_recordsWritten != m_headerCount) {
            LONGLONG end = win_ftell(m_file);
            if (win_fseek(m_file, m_countFieldPos, SEEK_SET) != 0 || !WriteBE64(m_file, m_recordsWritten) ||
                win_fseek(m_file, end, SEEK_SET) != 0)
                ok = FailWrite();
        }
        if (m_outputMode == DB_OUTPUT_ISQL && m_recordsWritten > 0 && !WriteIsqlTail())
            ok = false;
        if (!FlushOutput())
            ok = false;
        if (fflush(m_file) != 0)
            ok = FailWrite();
        if (win_fclose(m_file) != 0)
            ok = FailWrite();
        m_file = nullptr;
        if (ok && m_outputMode != DB_OUTPUT_RECOVERY && !FinishDataFile())
            ok = false;
    }
    if (m_outputMode == DB_OUTPUT_ISQL && !m_outputPath.empty() && m_batchStarted) {
        std::string text = "\r\ngoto exit\r\n\r\n:usage\r\necho usage:\r\necho   " + m_outputPath +
                           ".bat server database_name login_id\r\n\r\n:exit\r\n";
        if (!AppendBatchLine(m_outputPath + ".bat", text))
            ok = false;
    }
    if ((m_outputMode == DB_OUTPUT_EXCEL || m_outputMode == DB_OUTPUT_ACCESS) && !CloseOdbcOutput())
        ok = false;
    m_outputPath.clear();
    m_dataPath.clear();
    m_controlUtf8 = false;
    m_countFieldPos = 0;
    m_batchStarted = 0;
    return ok;
}

// ---- large objects ----

bool CDbTableExtractor::MakeLargeObjectPath(ULONGLONG record, char* out)
{
    out[0] = 0;
    if (m_outputDir.empty())
        return false;
    const char* name = m_object && m_object->GetName() ? m_object->GetName() : m_tableName;
    std::string relative = MakeSafeFileName(name).Str() + "-f" + std::to_string(m_columnIndex) + "\\";
    std::string dir = m_outputDir;
    if (dir.back() != '\\')
        dir += '\\';
    std::vector<std::string> levels{dir + relative};
    ULONGLONG divisor = 1000;
    std::vector<unsigned> groups;
    for (int i = 0; i < m_countGroups; ++i, divisor *= 1000)
        groups.push_back((unsigned)((record / divisor) % 1000));
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        relative += std::to_string(*g) + "\\";
        levels.push_back(dir + relative);
    }
    if (relative.size() >= (size_t)DB_OUTPUT_PATH_SIZE ||
        !IsPathInsideFolder(m_outputDir.c_str(), levels.back().c_str()))
        return false;
    for (const std::string& level : levels)
        if (!EnsureDirectory(level.c_str()))
            return false;
    std::memcpy(out, relative.c_str(), relative.size() + 1);
    return true;
}

bool CDbTableExtractor::WriteLargeObjectFile(int column, bool binaryItem)
{
    int type = m_columns && column >= 0 && column < m_columnCount ? m_columns[column].typeCode : 0;
    char relative[DB_OUTPUT_PATH_SIZE];
    ULONGLONG record = m_record == DB_NO_RECORD ? 0 : m_record;
    if (!MakeLargeObjectPath(record, relative)) {
        NextColumn(m_columnIndex);
        return false;
    }
    // Opening the value moves the cursor on.
    if (!OpenLargeObject(type))
        return WriteNullMarker(GetOutputFile()) || FailWrite();
    std::string name = std::string(relative) + std::to_string(record) + ".dat";
    if (binaryItem && !WriteLengthPrefixedBytes(GetOutputFile(), name.data(), name.size())) {
        CloseLargeObject();
        return false;
    }
    std::string dir = m_outputDir;
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    FILE* file = win_fopen((dir + name).c_str(), "wb");
    if (!file) {
        CloseLargeObject();
        return false;
    }
    bool ok = true;
    bool runLocalCodes = false;
    unsigned length = 0;
    std::vector<BYTE>& chunk = m_valueBuffer;
    while (ok && ReadLargeObject(chunk.data(), &length) && length > 0) {
        if (type == 37) {
            int units = (int)length / 2;
            std::vector<WCHAR> wide((size_t)units + 1);
            for (int i = 0; i < units; ++i)
                wide[(size_t)i] = (WCHAR)(chunk[2 * (size_t)i] | chunk[2 * (size_t)i + 1] << 8);
            std::vector<char> text((size_t)units * 2 + 4);
            int m = std::max(WideToAnsi(text.data(), wide.data(), units), 0);
            runLocalCodes = runLocalCodes || HasRunLocalCodes(std::string_view(text.data(), (size_t)m));
            ok = win_fwrite(text.data(), 1, (size_t)m, file) == (size_t)m;
        } else {
            ok = win_fwrite(chunk.data(), 1, length, file) == length;
        }
    }
    ok = win_fclose(file) == 0 && ok;
    // A text that holds characters code page 932 lacks is kept in UTF-8.
    if (ok && runLocalCodes)
        ok = RewriteInUtf8(dir + name, false);
    CloseLargeObject();
    if (!ok) {
        FailWrite();
        return false;
    }
    return true;
}

bool CDbTableExtractor::ReadLargeObjectChunks(int column, char* buffer, int size,
                                              const std::function<ChunkText(unsigned length)>& convert)
{
    m_valueLength = 0;
    m_valueComplete = 0;
    if (!buffer || size <= 0)
        return false;
    buffer[0] = 0;
    if (!OpenLargeObject(m_columns && column < m_columnCount ? m_columns[column].typeCode : 0))
        return false;
    int room = size - 1;
    bool ended = false;
    while (m_valueLength < room) {
        unsigned length = 0;
        if (!ReadLargeObject(m_valueBuffer.data(), &length) || length == 0) {
            ended = true;
            break;
        }
        length = std::min<unsigned>(length, (unsigned)m_valueBuffer.size());
        ChunkText text = convert(length);
        int n = std::min(text.length, room - m_valueLength);
        std::memcpy(buffer + m_valueLength, text.bytes, (size_t)n);
        m_valueLength += n;
        buffer[m_valueLength] = 0;
    }
    CloseLargeObject();
    m_valueComplete = ended ? 1 : 0;
    return true;
}

bool CDbTableExtractor::ReadLargeObjectText(int column, char* buffer, int size)
{
    return ReadLargeObjectChunks(column, buffer, size, [this](unsigned length) {
        return ChunkText{m_valueBuffer.data(), (int)length};
    });
}

bool CDbTableExtractor::ReadLargeObjectUtf16Text(int column, char* buffer, int size)
{
    // Each chunk's units into the text buffer (which holds the page size + 1,024 bytes).
    return ReadLargeObjectChunks(column, buffer, size, [this](unsigned length) {
        int units = (int)std::min<size_t>(length / 2, (m_textBuffer.size() - 1) / 2);
        std::vector<WCHAR> wide((size_t)units + 1);
        for (int i = 0; i < units; ++i)
            wide[(size_t)i] = (WCHAR)(m_valueBuffer[2 * (size_t)i] | (m_valueBuffer[2 * (size_t)i + 1] << 8));
        int n = WideToAnsi((char*)m_textBuffer.data(), wide.data(), units);
        return ChunkText{m_textBuffer.data(), std::max(n, 0)};
    });
}
