// Formula text of BIFF5/BIFF8 parsed tokens, and the number text of cells.
#include "office/Ole2Reader.h"
#include "office/Ole2RecordTables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes value as decimal text that keeps its point even for whole numbers: 100 gives "100." and
// 1234.5 gives "1234.5". The 17 digits and the exponent are taken from one scientific rendering
// and then laid out by hand, so the C locale has no say in the point. Both exits that write go
// through snprintf, so text too long for size is cut and still ends in a null; a null output or a
// size of zero or less writes nothing.
void COle2Reader::FormatNumber(double value, char* output, int size)
{
    if (!output || size <= 0)
        return;
    if (!std::isfinite(value)) {
        snprintf(output, (size_t)size, "%s", std::isnan(value) ? "#NUM!" : value > 0 ? "1.#INF" : "-1.#INF");
        return;
    }
    // 17 significant digits, correctly rounded: [-]d.dddddddddddddddde[+-]xx
    char e[40];
    std::to_chars_result r = std::to_chars(e, e + sizeof e - 1, value, std::chars_format::scientific, 16);
    *r.ptr = 0;
    const char* t = e;
    bool negative = *t == '-';
    if (negative)
        ++t;
    char digits[17];
    digits[0] = t[0];
    memcpy(digits + 1, t + 2, 16);
    // After the sign, t holds one digit, the point, 16 digits and the 'e', so the signed exponent
    // starts at t + 19. For 1234.5 it reads "+03".
    int exponent = atoi(t + 19);
    double magnitude = std::fabs(value);
    char out[128];
    size_t n = 0;
    auto put = [&](char c) { out[n++] = c; };
    // The fraction digits from first to 17 without the trailing zeros.
    auto putFraction = [&](int first) {
        // Walks back over zeros, and stops below first when all of them are zero, in which case
        // nothing is written. That is how 100 ends at its point.
        int last = 16;
        while (last >= first && digits[last] == '0')
            --last;
        for (int i = first; i <= last; ++i)
            put(digits[i]);
    };
    // The sign comes from the rendered text and not from a comparison with zero, so negative zero
    // becomes "-0.".
    if (negative)
        put('-');
    // Zero has to be excluded here because it is also below 0.1. The exponent is padded to three
    // digits: 0.0625 becomes "6.25e-002".
    if (magnitude != 0 && (magnitude < 0.1 || magnitude >= 1e50)) {
        put(digits[0]);
        put('.');
        putFraction(1);
        n += (size_t)snprintf(out + n, sizeof out - n, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (magnitude == 0) {
        put('0');
        put('.');
    } else if (exponent >= 0) {
        // Below 1e50: at most 50 whole digits.
        for (int i = 0; i <= exponent; ++i)
            put(i < 17 ? digits[i] : '0');
        put('.');
        if (exponent + 1 < 17)
            putFraction(exponent + 1);
    } else {
        // From 0.1: the exponent is -1, the digits follow the point.
        put('0');
        put('.');
        for (int i = 0; i < -exponent - 1; ++i)
            put('0');
        putFraction(0);
    }
    out[n] = 0;
    snprintf(output, (size_t)size, "%s", out);
}

namespace {
// Longest text, in characters, that Push keeps as one stack entry and that StringText returns with
// its quotes.
const size_t kMaxEntry = 253;
// Push fails on the entry that brings the stack to this size, so at most 127 entries can be held
// while reading goes on.
const size_t kMaxStack = 128;

// Takes a zero-based column. From 26 on, the first letter counts from one and the second from
// zero: 26 gives "AA", and 255 gives 255 / 26 - 1 = 8 and 255 % 26 = 21, so "IV".
std::string ColumnLetters(unsigned column)
{
    std::string t;
    if (column < 26) {
        t += (char)('A' + column);
    } else {
        t += (char)('A' + column / 26 - 1);
        t += (char)('A' + column % 26);
    }
    return t;
}

// Row and column are zero-based, and a part that is not relative gets a "$". Row 9, column 27 with
// only the column relative gives "AB$10".
std::string CellText(unsigned row, unsigned column, bool rowRelative, bool columnRelative)
{
    return (columnRelative ? "" : "$") + ColumnLetters(column) + (rowRelative ? "" : "$") + std::to_string(row + 1);
}

// Turns postfix tokens into infix text with a stack of strings: operands push their text, and
// operators and functions pop theirs and push the combined text. The tokens for 1+2 leave "1",
// then "1" and "2", then "1+2". Values of array constants are read from the bytes between m_length
// and m_available. The token bytes are borrowed and must outlive the reader.
class CFormulaReader {
public:
    CFormulaReader(const BYTE* tokens, int length, bool biff8, int available)
        : m_t(tokens), m_length(length), m_biff8(biff8), m_available(available)
    {
    }

    bool Run(std::string& result)
    {
        m_arrayAt = m_length;
        int j = 0;
        while (j < m_length) {
            BYTE token = m_t[j];
            // A token absent from the token table ends the reading, since its length is unknown
            // and the next token could not be found.
            WORD row = COle2Reader::FindRecordType(token, OLE2_TABLE_TOKENS);
            if (row == 0xFFFF)
                return false;
            std::string text;
            int size = 0;
            if (!Handle(token, j, size, text))
                return false;
            // Handle reports the whole size including the token byte. A size that is not positive
            // would stop the loop from advancing, and one past m_length would mean a token cut off
            // by the end.
            if (size <= 0 || j + size > m_length)
                return false;
            j += size;
            if (!Push(text))
                return false;
        }
        // A complete expression reduces to one entry. None or several means that an operand had no
        // text or that the tokens do not form one expression.
        if (m_stack.size() != 1)
            return false;
        result = m_stack.back();
        return true;
    }

private:
    bool Push(const std::string& text)
    {
        // Empty text is how Handle says that a token adds nothing, so it counts as success. Text
        // over the limit is left out in the same way, and the missing entry then shows in a later
        // Pop or in the final count.
        if (text.empty() || text.size() > kMaxEntry)
            return true;
        m_stack.push_back(text);
        return m_stack.size() < kMaxStack;
    }
    bool Pop(size_t n, std::vector<std::string>& out)
    {
        if (m_stack.size() < n)
            return false;
        // The entries are copied in the order they were pushed, so a[0] is the left operand or the
        // first argument. When too few are present the stack stays as it was.
        out.assign(m_stack.end() - (long)n, m_stack.end());
        m_stack.resize(m_stack.size() - n);
        return true;
    }
    // Counts bytes from the token byte itself and stops at the end of the tokens, not at
    // m_available. Handlers must call it before they read, because Run checks the size only after
    // Handle returns.
    bool Has(int j, int bytes) const { return j + bytes <= m_length; }
    WORD U16(int at) const { return ReadLe16(m_t + at); }

    // Text of a string constant: count characters at p (flags as given);
    // empty when they do not fit in left bytes. consumed: bytes used.
    std::string StringText(const BYTE* p, int left, int count, BYTE flags, int* consumed)
    {
        *consumed = 0;
        if (count <= 0)
            return std::string();
        std::string chars;
        // Bit 0 of flags marks two-byte characters, so count characters take twice as many bytes.
        if (flags & 1) {
            if (2 * count > left)
                return std::string();
            std::vector<WCHAR> wide((size_t)count);
            for (int i = 0; i < count; ++i)
                wide[(size_t)i] = ReadLe16(p + 2 * i);
            // Allows two narrow bytes for each wide character, plus the closing null.
            std::vector<char> narrow((size_t)count * 2 + 1);
            COle2Reader::ToNarrow(wide.data(), count, narrow.data(), (int)narrow.size());
            chars = narrow.data();
            *consumed = 2 * count;
        } else {
            if (count > left)
                return std::string();
            chars.assign((const char*)p, (size_t)count);
            *consumed = count;
        }
        std::string text = "\"" + chars + "\"";
        // consumed is already set here, so a string that is too long yields no text but the caller
        // can still step past it. The quotes count: 251 single-byte characters make 253 and pass,
        // 252 do not.
        return text.size() <= kMaxEntry ? text : std::string();
    }

    // Decodes the token at j, setting size to its full length and text to what Run should push.
    // Returning false gives up the whole formula, while true with empty text only steps over the
    // token.
    bool Handle(BYTE token, int j, int& size, std::string& text)
    {
        // Indexed by token - 0x03, so the order must follow the token values 0x03 to 0x11: 0x05
        // picks "*" and 0x11 picks ":".
        static const char* const ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=", " = ", ">=", ">", "<>", " ", ",", ":"};
        std::vector<std::string> a;
        switch (token) {
        case 0x01:
        case 0x02:
            size = 5;
            return true;
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
            size = 1;
            if (!Pop(1, a))
                return false;
            text = token == 0x12 ? "+" + a[0] : token == 0x13 ? "-" + a[0] : token == 0x14 ? a[0] + "%" : "(" + a[0] + ")";
            return true;
        case 0x16:
            size = 1;
            // A blank stands for an omitted argument. Empty text would not be pushed, and the
            // function token that counts this argument would then find one entry too few.
            text = " ";
            return true;
        case 0x17: {
            if (!Has(j, 2))
                return false;
            int count = m_t[j + 1];
            int consumed = 0;
            // BIFF8 has a flags byte between the length and the characters, BIFF5 does not, hence
            // the header of 3 or 2 bytes.
            if (m_biff8) {
                if (!Has(j, 3))
                    return false;
                text = StringText(m_t + j + 3, m_length - j - 3, count, m_t[j + 2], &consumed);
                size = 3 + consumed;
            } else {
                text = StringText(m_t + j + 2, m_length - j - 2, count, 0, &consumed);
                size = 2 + consumed;
            }
            return true;
        }
        case 0x19:
            return Attribute(j, size, text);
        case 0x1C:
            size = 2;
            return true;
        case 0x1D:
            size = 2;
            if (!Has(j, 2))
                return false;
            text = m_t[j + 1] ? "TRUE" : "FALSE";
            return true;
        case 0x1E:
            size = 3;
            if (!Has(j, 3))
                return false;
            text = std::to_string(U16(j + 1));
            return true;
        case 0x1F: {
            size = 9;
            if (!Has(j, 9))
                return false;
            ULONGLONG bits = ReadLe64(m_t + j + 1);
            double v;
            memcpy(&v, &bits, sizeof v);
            char b[64];
            // 64 bytes are enough: the longest result is a minus, 50 digits and the point, 52
            // characters.
            COle2Reader::FormatNumber(v, b, sizeof b);
            text = b;
            return true;
        }
        case 0x20:
        case 0x40:
        case 0x60:
            size = 8;
            return Array(j, text);
        default:
            break;
        }
        if (token >= 0x03 && token <= 0x11) {
            size = 1;
            if (!Pop(2, a))
                return false;
            text = a[0] + ops[token - 0x03] + a[1];
            return true;
        }
        BYTE base = token & 0x1F;  // the operand's kind without its class
        bool operand = token >= 0x20;
        if (token == 0x21 || token == 0x41 || token == 0x61 || token == 0x58 || token == 0x78) {
            size = 3;
            if (!Has(j, 3))
                return false;
            const char* name = FunctionName(U16(j + 1));
            if (!name || !Pop(1, a))
                return false;
            text = std::string(name) + "(" + a[0] + ")";
            return true;
        }
        if (token == 0x22 || token == 0x42 || token == 0x62) {
            size = 4;
            if (!Has(j, 4))
                return false;
            // The argument count is stored in the token, so the pop can take any number of
            // entries, including none, which gives "NAME()" for the name found.
            size_t n = m_t[j + 1];
            const char* name = FunctionName(U16(j + 2));
            if (!name || n > m_stack.size() || !Pop(n, a))
                return false;
            text = std::string(name) + "(";
            for (size_t i = 0; i < a.size(); ++i)
                text += (i ? "," : "") + a[i];
            text += ")";
            return true;
        }
        // Codes below 0x20 pass through the mask unchanged, so without this test 0x1A would be
        // handled as an operand of kind 0x1A.
        if (!operand)
            return false;
        // One case serves the three classes of an operand: 0x24, 0x44 and 0x64 all reduce to 0x04.
        // Several sizes differ between BIFF8 and BIFF5 and must be exact, or Run would land in the
        // middle of a token. Cases that set only a size add no entry, so a formula made of one
        // such token fails in Run.
        switch (base) {
        case 0x03:  // name
            size = m_biff8 ? 5 : 15;
            return true;
        case 0x04:
        case 0x0C:  // cell reference
            size = m_biff8 ? 5 : 4;
            if (!Has(j, size))
                return false;
            text = Cell(j + 1);
            return true;
        case 0x05:
        case 0x0D:  // area reference
            size = m_biff8 ? 9 : 7;
            if (!Has(j, size))
                return false;
            text = Area(j + 1);
            return true;
        case 0x06:
        case 0x07:
        case 0x08:
            size = 7;
            return true;
        case 0x09:
        case 0x0E:
        case 0x0F:
            size = 3;
            return true;
        // A deleted reference still occupies the bytes of a cell reference, or of an area in the
        // next case, and needs text so that operators find their operand.
        case 0x0A:
            size = m_biff8 ? 5 : 4;
            text = "#REF!";
            return true;
        case 0x0B:
            size = m_biff8 ? 9 : 7;
            text = "#REF!";
            return true;
        case 0x19:
            size = m_biff8 ? 7 : 25;
            return true;
        case 0x1A:
        case 0x1C:
            size = m_biff8 ? 7 : 18;
            return true;
        case 0x1B:
        case 0x1D:
            size = m_biff8 ? 11 : 21;
            return true;
        default:
            return false;
        }
    }

    // Returns null for a number that is not in the function table, which makes the caller fail.
    // The name belongs to the table and must not be freed.
    static const char* FunctionName(WORD number)
    {
        WORD row = COle2Reader::FindRecordType(number, OLE2_TABLE_FUNCTIONS);
        int n = 0;
        const OLE2_RECORD_ROW* rows = GetOle2RecordTable(OLE2_TABLE_FUNCTIONS, &n);
        return row == 0xFFFF || !rows || row >= n ? nullptr : rows[row].name;
    }

    std::string Cell(int at) const
    {
        // BIFF8 keeps the relative flags in the column word: bit 15 for the row, bit 14 for the
        // column. Row word 4 with column word 0x4001 gives "B$5".
        if (m_biff8) {
            WORD column = U16(at + 2);
            return CellText(U16(at), column & 0x3FFF, column & 0x8000, column & 0x4000);
        }
        // The BIFF5 column is a single byte, so the flags sit in the row word and leave 14 bits
        // for the row. Row word 0x8004 with column byte 1 gives "$B5".
        WORD row = U16(at);
        return CellText(row & 0x3FFF, m_t[at + 2], row & 0x8000, row & 0x4000);
    }

    std::string Area(int at) const
    {
        if (m_biff8) {
            WORD r1 = U16(at), r2 = U16(at + 2), c1 = U16(at + 4), c2 = U16(at + 6);
            auto columnOnly = [](WORD c) { return ((c & 0x4000) ? "" : "$") + ColumnLetters(c & 0x3FFF); };
            auto rowOnly = [](WORD r, WORD c) { return ((c & 0x8000) ? "" : "$") + std::to_string(r + 1); };
            // Rows 0 to 0xFFFF mean whole columns, written as "$A:$C". This comes before the
            // whole-row test, so an area covering both is written as columns.
            if (r1 == 0 && r2 == 0xFFFF)
                return columnOnly(c1) + ":" + columnOnly(c2);
            // Columns 0 to 255 mean whole rows, written as "$1:$3".
            if ((c1 & 0x3FFF) == 0 && (c2 & 0x3FFF) == 255)
                return rowOnly(r1, c1) + ":" + rowOnly(r2, c2);
            return CellText(r1, c1 & 0x3FFF, c1 & 0x8000, c1 & 0x4000) + ":" +
                   CellText(r2, c2 & 0x3FFF, c2 & 0x8000, c2 & 0x4000);
        }
        WORD r1 = U16(at), r2 = U16(at + 2);
        // In BIFF5 an area is written with both corner cells, even when it spans whole columns.
        return CellText(r1 & 0x3FFF, m_t[at + 4], r1 & 0x8000, r1 & 0x4000) + ":" +
               CellText(r2 & 0x3FFF, m_t[at + 5], r2 & 0x8000, r2 & 0x4000);
    }

    bool Attribute(int j, int& size, std::string& text)
    {
        if (!Has(j, 4))
            return false;
        BYTE kind = m_t[j + 1];
        switch (kind) {
        case 0x01:
        case 0x02:
        case 0x08:
        case 0x20:
        case 0x40:
            size = 4;
            return true;
        case 0x04:
            // A jump table follows, with one word more than the stored count: a count of 3 gives 4
            // + 2 * 4 = 12 bytes.
            size = 4 + 2 * (U16(j + 2) + 1);
            return true;
        // This attribute is a SUM with a single argument and has no function token of its own, so
        // the name is written here.
        case 0x10: {
            size = 4;
            std::vector<std::string> a;
            if (!Pop(1, a))
                return false;
            text = "SUM(" + a[0] + ")";
            return true;
        }
        default:
            return false;
        }
    }

    // An array constant: its values follow the tokens.
    bool Array(int j, std::string& text)
    {
        if (!Has(j, 8) || m_length + 3 >= m_available)
            return false;
        unsigned columns = (unsigned)m_t[j + 1] + 1, rows = (unsigned)U16(j + 2) + 1;
        // Checks the data against 4 bytes for each value plus the 3-byte head before looping, so
        // large dimensions cannot start a long loop over little data. Two columns by three rows
        // need 27 bytes after the tokens.
        if ((ULONGLONG)columns * rows * 4 + 3 > (ULONGLONG)(m_available - m_length))
            return false;
        int at = m_arrayAt;
        // The block must repeat the dimensions held in the token. m_arrayAt moves on only after a
        // block has been read in full, so the next array token finds the block after it.
        if (at + 3 > m_available || m_t[at] != m_t[j + 1] || U16(at + 1) != U16(j + 2))
            return true;
        at += 3;
        unsigned count = columns * rows;
        for (unsigned v = 0; v < count; ++v) {
            if (at + 1 > m_available)
                return true;
            BYTE type = m_t[at];
            if (type == 1) {
                if (at + 9 > m_available)
                    return true;
                ULONGLONG bits = ReadLe64(m_t + at + 1);
                double d;
                memcpy(&d, &bits, sizeof d);
                char b[64];
                COle2Reader::FormatNumber(d, b, sizeof b);
                // The values go on the same stack as the operands and share its limit, so an array
                // that fills it makes the formula fail.
                if (!Push(b))
                    return false;
                at += 9;
            } else if (type == 2) {
                int consumed = 0;
                std::string s;
                if (m_biff8) {
                    if (at + 4 > m_available)
                        return true;
                    s = StringText(m_t + at + 4, m_available - at - 4, m_t[at + 1], m_t[at + 3], &consumed);
                    if (consumed == 0 && m_t[at + 1])
                        return true;
                    at += 4 + consumed;
                } else {
                    if (at + 2 > m_available)
                        return true;
                    s = StringText(m_t + at + 2, m_available - at - 2, m_t[at + 1], 0, &consumed);
                    if (consumed == 0 && m_t[at + 1])
                        return true;
                    at += 2 + consumed;
                }
                if (!Push(s))
                    return false;
            } else {
                return true;
            }
        }
        std::vector<std::string> a;
        if (!Pop(count, a))
            return false;
        std::string joined;
        for (unsigned v = 0; v < count; ++v) {
            // Values are stored row by row. With two columns, v = 1 gets a comma and v = 2 a
            // semicolon, so 1 to 4 give "{1.,2.;3.,4.}".
            if (v)
                joined += (v % columns) ? "," : ";";
            joined += a[v];
        }
        text = "{" + joined + "}";
        m_arrayAt = at;
        return true;
    }

    const BYTE* m_t;
    // End of the tokens and start of the array values, counted from m_t.
    int m_length;
    bool m_biff8;
    // End of all readable bytes, counted from m_t and so including the tokens.
    int m_available;
    int m_arrayAt = 0;
    std::vector<std::string> m_stack;
};
}

// Accepts only versions 0x0500 and 0x0600. available counts from tokens and covers the array
// values behind them, so it cannot be less than tokenLength. On FALSE the output is left
// untouched.
BOOL COle2Reader::FormulaToText(const BYTE* tokens, int tokenLength, char* output, int outputSize, WORD version,
                                int available)
{
    if (!tokens || tokenLength <= 0 || !output || outputSize <= 0 || (version != 0x0500 && version != 0x0600))
        return FALSE;
    if (available < tokenLength)
        return FALSE;
    CFormulaReader reader(tokens, tokenLength, version == 0x0600, available);
    std::string text;
    // Text that does not fit together with its null is refused and not cut, since a shortened
    // formula could read as a different one.
    if (!reader.Run(text) || (int)text.size() >= outputSize)
        return FALSE;
    memcpy(output, text.c_str(), text.size() + 1);
    return TRUE;
}
