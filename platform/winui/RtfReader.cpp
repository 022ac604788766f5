// RTF subset into a QTextDocument: a byte-at-a-time lexer (so input may come
// in pieces of any size), a group stack of character states, and runs of
// text inserted with their character format.
#include "platform/winui/RtfReader.h"

#include "platform/winui/UiLayer.h"

#include "platform/win32/CodePage.h"

#include <QColor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <cstring>

namespace winui {

namespace {

constexpr size_t kMaxWord = 32;       // letters of a control word kept
constexpr size_t kMaxDigits = 10;     // digits of a parameter kept
constexpr size_t kMaxFontName = 256;  // bytes of a font name kept
// A flush at this size keeps m_bytes bounded during a long run in one format. FlushBytes also uses
// it to tell a flush for size from one that ends a stretch of text.
constexpr size_t kByteFlush = 4096;   // text bytes converted at a time
constexpr char kRtfMagic[] = "{\\rtf";

// Plain ASCII ranges, independent of locale: a byte of 0x80 or more is not a letter and so ends a
// control word.
bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns fallback for a page that is out of range, is UTF-7 or is not valid on this system. The 0
// from CharsetCodePage also takes this path, so a font with an unlisted charset ends up with
// codePage 0 and TextCodePage then uses m_docCodePage.
unsigned UsableCodePage(long cp, unsigned fallback)
{
    if (cp <= 0 || cp > 65535 || cp == CP_UTF7 || !IsValidCodePage((UINT)cp))
        return fallback;
    return (unsigned)cp;
}

// \fcharsetN to a code page; 0 for "the document's".
unsigned CharsetCodePage(long charset)
{
    switch (charset) {
    case 0: return 1252;   // ANSI
    case 2: return 1252;   // symbol: bytes as they are
    case 128: return 932;  // Shift-JIS
    case 129: return 949;  // Hangul
    case 130: return 1361; // Johab
    case 134: return 936;  // GB2312
    case 136: return 950;  // Big5
    case 238: return 1250; // Eastern Europe
    case 255: return 437;  // OEM
    default: return 0;
    }
}

// Destinations whose text is not shown.
bool IsSkippedDestination(const std::string& w)
{
    // Matching is exact and case-sensitive. The instruction half of a field (fldinst) is listed
    // but fldrslt is not, so a field shows its result text.
    static const char* const kNames[] = {
        "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid", "atnparent",
        "atnref", "atntime", "atrfend", "atrfstart", "author", "background", "bkmkend", "bkmkstart", "blipuid",
        "buptim", "category", "colorschememapping", "comment", "company", "creatim", "datafield", "datastore",
        "defchp", "defpap", "do", "doccomm", "docvar", "dptxbxtext", "ebcend", "ebcstart", "falt", "fchars",
        "ffdeftext", "ffentrymcr", "ffexitmcr", "ffformat", "ffhelptext", "ffl", "ffname", "ffstattext",
        "file", "filetbl", "fldinst", "fldtype", "fname", "fontemb", "fontfile", "footer", "footerf", "footerl",
        "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "g", "generator", "gridtbl", "header",
        "headerf", "headerl", "headerr", "hl", "hlfr", "hlinkbase", "hlloc", "hlsrc", "hsv", "info", "keycode",
        "keywords", "latentstyles", "lchars", "levelnumbers", "leveltext", "lfolevel", "linkval", "list",
        "listlevel", "listname", "listoverride", "listoverridetable", "listpicture", "liststylename",
        "listtable", "listtext", "lsdlockedexcept", "macc", "maccPr", "mailmerge", "manager", "mmathPr",
        "nextfile", "nonshppict", "objalias", "objclass", "objdata", "object", "objname", "objsect", "objtime",
        "oldcprops", "oldpprops", "oldsprops", "oldtprops", "operator", "panose", "password", "passwordhash",
        "pgdsctbl", "pgp", "pgptbl", "picprop", "pict", "pn", "pnseclvl", "pntxta", "pntxtb", "printim",
        "private", "propname", "protend", "protstart", "protusertbl", "pxe", "result", "revtbl", "revtim",
        "rsidtbl", "rxe", "shp", "shpgrp", "shpinst", "shppict", "shprslt", "shptxt", "sn", "sp", "staticval",
        "stylesheet", "subject", "sv", "svb", "tc", "template", "themedata", "title", "txe", "ud", "upr",
        "userprops", "wgrffmtfilter", "windowcaption", "writereservation", "writereservhash", "xe", "xform",
        "xmlattrname", "xmlattrvalue", "xmlclose", "xmlname", "xmlnstbl", "xmlopen"};
    // ControlWord handles ud and upr before it gets here, because they choose between two versions
    // of the same text instead of simply hiding it. The exclusion keeps this function in line with
    // that.
    for (const char* n : kNames)
        if (w == n)
            return w != "ud" && w != "upr";
    return false;
}

// Length of the part of bytes that ends on a whole character (a last lone
// lead byte of a double-byte code page stays out).
size_t WholeCharacters(const std::string& bytes, unsigned cp)
{
    size_t i = 0, n = bytes.size();
    while (i < n) {
        // With code page 932, the bytes 41 83 give 1: 41 stands alone and 83 still waits for its
        // second byte. 41 83 5C gives 3.
        if (IsDBCSLeadByteEx(cp, (BYTE)bytes[i])) {
            if (i + 1 >= n)
                return i;
            i += 2;
        } else {
            ++i;
        }
    }
    return n;
}

} // namespace

RtfReader::RtfReader(QTextDocument* document, const RtfLimits& limits, Input input)
    : m_document(document), m_cursor(document), m_limits(limits)
{
    if (input == Input::Plain)
        m_mode = Mode::Plain;
    // Text is appended after whatever the document already holds.
    m_cursor.movePosition(QTextCursor::End);
    // At least one level is needed for the outermost group. With 0 the first brace would count as
    // overflow and the whole content would be skipped.
    m_limits.maxDepth = std::max(m_limits.maxDepth, 1);
}

RtfReader::~RtfReader() = default;

void RtfReader::Feed(const char* data, size_t size)
{
    if (!data)
        return;
    // The mode is looked up again for every byte, since SniffByte can switch it in the middle of a
    // buffer.
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = (unsigned char)data[i];
        switch (m_mode) {
        case Mode::Sniff: SniffByte(c); break;
        case Mode::Rtf:
            // Whatever follows the closing brace of the outermost group is ignored.
            if (m_done)
                return;
            Byte(c);
            break;
        case Mode::Plain: PlainByte(c); break;
        }
    }
}

// Holds bytes back while they still match the start of kRtfMagic, then replays them through the
// chosen path so that none is lost. The first byte that differs settles on plain text, so even a
// leading space before the brace does that.
void RtfReader::SniffByte(unsigned char c)
{
    m_sniff += (char)c;
    size_t n = m_sniff.size();
    if (memcmp(m_sniff.data(), kRtfMagic, n) != 0) {
        m_mode = Mode::Plain;
        std::string held;
        held.swap(m_sniff);
        for (unsigned char b : held)
            PlainByte(b);
        return;
    }
    // The terminating NUL is not part of the match, so five bytes decide. After the replay the
    // lexer stands in Lex::Word with "rtf" in m_word, and the version digit that usually follows
    // is read as its parameter.
    if (n == sizeof kRtfMagic - 1) {
        m_mode = Mode::Rtf;
        std::string held;
        held.swap(m_sniff);
        for (unsigned char b : held)
            Byte(b);
    }
}

void RtfReader::Finish()
{
    // Input that ended while still a proper prefix of the magic, such as a lone brace, is plain
    // text.
    if (m_mode == Mode::Sniff) {
        m_mode = Mode::Plain;
        std::string held;
        held.swap(m_sniff);
        for (unsigned char b : held)
            PlainByte(b);
    }
    if (m_mode == Mode::Rtf && !m_done) {
        // A control word cut off by the end of the input still counts.
        if (m_lex == Lex::Word) {
            m_lex = Lex::Text;
            ControlWord(false, 0);
        } else if (m_lex == Lex::Param) {
            m_lex = Lex::Text;
            long v = m_digits.empty() ? 0 : std::stol(m_digits);
            ControlWord(true, m_negative ? -v : v);
        }
    }
    m_lex = Lex::Text;
    FlushRun();
    // Text has to be flushed first, as that places the breaks before it. One break still waiting
    // at the end is then dropped, because it only ends the last paragraph: "a\par" leaves one
    // block, and "a\par\par" leaves "a" and one empty block.
    if (m_pendingParagraphs > 0)
        --m_pendingParagraphs;
    InsertPendingParagraphs();
}

// ----- lexer -----

void RtfReader::Byte(unsigned char c)
{
    // A byte that ends a control word is read again as the next token.
    for (int pass = 0; pass < 2; ++pass) {
        // Two passes are enough: each continue below leaves the state at Text or Bin, and both of
        // those return. In "\b{" the brace first ends the word b, then opens a group on the second
        // pass.
        switch (m_lex) {
        case Lex::Bin:
            // Binary data is counted, not parsed, so braces and backslashes inside it have no
            // effect on the group stack.
            if (--m_binLeft <= 0)
                m_lex = Lex::Text;
            return;
        case Lex::Text:
            // The second byte of a double-byte character may equal a backslash or a brace. In code
            // page 932 the pair 83 5C is one character, and without this check 5C would start an
            // escape. Bytes below 0x40 and 0x7F cannot be second bytes and are lexed as usual.
            if (m_rawLead) {
                m_rawLead = false;
                if (c >= 0x40 && c != 0x7F) {
                    TextByte(c, false);
                    return;
                }
            }
            switch (c) {
            case '{': GroupOpen(); return;
            case '}': GroupClose(); return;
            case '\\': m_lex = Lex::Escape; return;
            // Line ends in the source are only layout; paragraphs come from control words or from
            // a backslash before the line end.
            case '\r':
            case '\n':
            case 0: return;
            case '\t':
                m_word = "tab";
                ControlWord(false, 0);
                return;
            default: TextByte(c, true); return;
            }
        case Lex::Escape:
            if (IsLetter(c)) {
                m_word.assign(1, (char)c);
                m_digits.clear();
                m_negative = false;
                m_lex = Lex::Word;
                return;
            }
            if (c == '\'') {
                m_lex = Lex::Hex1;
                return;
            }
            m_lex = Lex::Text;
            ControlSymbol(c);
            return;
        case Lex::Word:
            if (IsLetter(c)) {
                // Further letters are consumed but not stored, so a run of letters of any length
                // still counts as one word.
                if (m_word.size() < kMaxWord)
                    m_word += (char)c;
                return;
            }
            if (IsDigit(c) || c == '-') {
                m_lex = Lex::Param;
                if (c == '-')
                    m_negative = true;
                else
                    m_digits += (char)c;
                return;
            }
            m_lex = Lex::Text;
            ControlWord(false, 0);
            // A single space after the word is its delimiter and is not text. Any other byte is
            // read again.
            if (c == ' ')
                return;
            continue;
        case Lex::Param: {
            if (IsDigit(c)) {
                if (m_digits.size() < kMaxDigits)
                    m_digits += (char)c;
                return;
            }
            // Reset before the call, because ControlWord sets Lex::Bin for \bin and that must
            // survive it. The byte in hand is then either the delimiting space or the first byte
            // of the data.
            m_lex = Lex::Text;
            long v = m_digits.empty() ? 0 : std::stol(m_digits);
            v = std::min<long>(v, INT_MAX);
            ControlWord(true, m_negative ? -v : v);
            if (c == ' ')
                return;
            continue;
        }
        case Lex::Hex1: {
            int v = HexValue(c);
            m_lex = Lex::Text;
            // A bad digit abandons the escape and the byte is read again as ordinary input, so a
            // brace here still opens or closes its group.
            if (v < 0)
                continue;
            m_hex = v;
            m_lex = Lex::Hex2;
            return;
        }
        case Lex::Hex2: {
            int v = HexValue(c);
            m_lex = Lex::Text;
            if (v < 0)
                continue;
            // \'e9 gives 14 * 16 + 9 = 233. The byte is passed as not raw: in \'83\'5c the
            // backslash after the lead byte starts the next escape and must not be taken as the
            // second byte of the pair.
            TextByte((unsigned char)(m_hex * 16 + v), false);
            return;
        }
        }
        return;
    }
}

void RtfReader::PlainByte(unsigned char c)
{
    // CR, LF and CR LF each make one paragraph. The flag is cleared when the LF is swallowed, so
    // CR LF LF makes two.
    if (c == '\n' && m_lastCr) {
        m_lastCr = false;
        return;
    }
    m_lastCr = c == '\r';
    if (c == '\r' || c == '\n') {
        Paragraph();
        return;
    }
    if (c == 0)
        return;
    m_state.dest = Dest::Text;
    TextByte(c, false);
}

// ----- groups -----

bool RtfReader::Skipping() const
{
    return m_overflow > 0 || m_state.dest == Dest::Skip;
}

void RtfReader::GroupOpen()
{
    m_ucSkip = 0;
    m_starPending = false;
    // Groups past the limit are only counted, and Skipping hides their content. With maxDepth 2
    // the third open brace sets m_overflow to 1 and its closing brace brings it back to 0, so
    // m_stack stays in step with the input.
    if (m_overflow > 0 || (int)m_stack.size() >= m_limits.maxDepth) {
        ++m_overflow;
        m_truncated = true;
        return;
    }
    m_stack.push_back(m_state);
}

void RtfReader::GroupClose()
{
    m_ucSkip = 0;
    m_starPending = false;
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    // A font entry may lack its closing semicolon, so its name is completed here, before the state
    // is popped.
    if (m_state.dest == Dest::FontTable && m_tableFont >= 0) {
        auto it = m_fonts.find(m_tableFont);
        if (it != m_fonts.end() && !it->second.named)
            FinishFontName();
    }
    if (m_stack.empty()) {
        m_done = true;
        return;
    }
    Dest was = m_state.dest;
    m_state = m_stack.back();
    m_stack.pop_back();
    // The restored state may have another font, size or colour than the run being collected.
    m_formatDirty = true;
    // Closing the group of a single entry keeps the table open; the current font is forgotten only
    // on leaving the table itself.
    if (was == Dest::FontTable && m_state.dest != Dest::FontTable)
        m_tableFont = -1;
    if (m_stack.empty())
        m_done = true; // the outermost group has closed
}

// ----- control words -----

bool RtfReader::ConsumeFallback()
{
    if (m_ucSkip <= 0)
        return false;
    --m_ucSkip;
    return true;
}

void RtfReader::ControlSymbol(unsigned char c)
{
    if (m_overflow > 0)
        return;
    if (c == '*') {
        m_starPending = true;
        return;
    }
    // These go through TextByte and not TextUnit, so they can still complete a pair whose lead
    // byte is held in m_bytes. TextByte does its own skipping and fallback counting.
    if (c == '\\' || c == '{' || c == '}') {
        TextByte(c, false);
        return;
    }
    if (Skipping() || m_state.dest != Dest::Text)
        return;
    if (ConsumeFallback())
        return;
    switch (c) {
    case '~': TextUnit(0x00A0); break;
    case '_': TextUnit(0x2011); break;
    // A backslash before a line end equals \par. With CR LF the CR makes the paragraph and the
    // lexer drops the LF.
    case '\r':
    case '\n': Paragraph(); break;
    default: break; // \- optional hyphen, \: index entry, \| formula
    }
}

void RtfReader::ControlWord(bool hasParam, long v)
{
    if (m_overflow > 0)
        return;
    // Set for any word, even one that leaves the format alone. FormatChanged compares the rebuilt
    // format with the current one, so the run is not split for nothing.
    m_formatDirty = true;
    const std::string& w = m_word;
    if (w == "bin") {
        if (hasParam && v > 0) {
            m_binLeft = v;
            m_lex = Lex::Bin;
        }
        return;
    }
    bool star = m_starPending;
    m_starPending = false;
    if (w == "ud") {
        if (m_state.uprRestore >= 0)
            m_state.dest = (Dest)m_state.uprRestore;
        return;
    }
    // A starred destination is one that readers may ignore, and here it is ignored whatever its
    // name.
    if (star) {
        m_state.dest = Dest::Skip;
        return;
    }
    if (m_state.dest == Dest::Skip)
        return;
    // A whole control word counts as one fallback character and has no other effect.
    if (ConsumeFallback())
        return;
    if (w == "upr") {
        m_state.uprRestore = (int)m_state.dest;
        m_state.dest = Dest::Skip;
        return;
    }
    if (w == "uc") {
        m_state.uc = (int)std::clamp<long>(hasParam ? v : 1, 0, 255);
        return;
    }
    if (m_state.dest == Dest::FontTable) {
        FontTableWord(w, hasParam, v);
        return;
    }
    if (m_state.dest == Dest::ColorTable) {
        int value = (int)std::clamp<long>(v, 0, 255);
        if (w == "red") {
            m_nextColor.r = value;
            m_nextColor.automatic = false;
        } else if (w == "green") {
            m_nextColor.g = value;
            m_nextColor.automatic = false;
        } else if (w == "blue") {
            m_nextColor.b = value;
            m_nextColor.automatic = false;
        }
        return;
    }
    // Document text.
    if (w == "u") {
        if (hasParam) {
            long unit = v < 0 ? v + 65536 : v;
            if (unit > 0 && unit <= 0xFFFF)
                TextUnit((char16_t)unit);
            m_ucSkip = m_state.uc;
        }
        return;
    }
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
        Paragraph();
        return;
    }
    struct Symbol {
        const char* name;
        char16_t unit;
    };
    // Cells become tabs and \row ends a paragraph, so a table reads as tab-separated lines. U+2028
    // breaks the line without starting a new block.
    static const Symbol kSymbols[] = {{"line", 0x2028},     {"tab", u'\t'},       {"cell", u'\t'},
                                      {"emdash", 0x2014},   {"endash", 0x2013},   {"emspace", 0x2003},
                                      {"enspace", 0x2002},  {"qmspace", 0x2005},  {"bullet", 0x2022},
                                      {"lquote", 0x2018},   {"rquote", 0x2019},   {"ldblquote", 0x201C},
                                      {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C}};
    for (const Symbol& s : kSymbols)
        if (w == s.name) {
            TextUnit(s.unit);
            return;
        }
    if (w == "fonttbl") {
        m_state.dest = Dest::FontTable;
        m_tableFont = -1;
        return;
    }
    if (w == "colortbl") {
        m_state.dest = Dest::ColorTable;
        m_colors.clear();
        m_nextColor = Color();
        return;
    }
    if (IsSkippedDestination(w)) {
        m_state.dest = Dest::Skip;
        return;
    }
    if (w == "ansi") {
        m_docCodePage = 1252;
    } else if (w == "pc" || w == "pca") {
        m_docCodePage = 437;
    } else if (w == "mac") {
        m_docCodePage = 1252;
    } else if (w == "ansicpg") {
        m_docCodePage = UsableCodePage(v, m_docCodePage);
    } else if (w == "deff") {
        m_defaultFont = (int)v;
    } else if (w == "f") {
        m_state.font = hasParam ? (int)v : -1;
    } else if (w == "fs") {
        // Sizes are in half points, so the default 24 means 12 pt.
        m_state.fontSize = hasParam && v > 0 ? (int)std::min<long>(v, 3276) : 24;
    } else if (w == "b") {
        m_state.bold = !hasParam || v != 0;
    } else if (w == "i") {
        m_state.italic = !hasParam || v != 0;
    } else if (w == "ulnone") {
        m_state.underline = false;
    } else if (w.compare(0, 2, "ul") == 0 && w != "ulc") {
        m_state.underline = !hasParam || v != 0;
    } else if (w == "cf") {
        m_state.color = (int)std::max<long>(v, 0);
    } else if (w == "dbch") {
        m_state.doubleByte = true;
    } else if (w == "loch" || w == "hich" || w == "rtlch" || w == "ltrch") {
        m_state.doubleByte = false;
    } else if (w == "ab" || w == "ai") {
        // Associated bold and italic count for the double-byte text they follow.
        if (m_state.doubleByte)
            (w == "ab" ? m_state.assocBold : m_state.assocItalic) = !hasParam || v != 0;
    } else if (w == "plain") {
        m_state.font = -1;
        m_state.fontSize = 24;
        m_state.bold = m_state.italic = m_state.underline = false;
        m_state.assocBold = m_state.assocItalic = false;
        m_state.color = 0;
    }
}

void RtfReader::FontTableWord(const std::string& w, bool hasParam, long v)
{
    if (w == "f") {
        if (m_tableFont >= 0) {
            auto it = m_fonts.find(m_tableFont);
            if (it != m_fonts.end() && !it->second.named)
                FinishFontName();
        }
        m_tableFont = -1;
        if (!hasParam)
            return;
        // A number already in the table may be defined again even when the table is full; only new
        // numbers count against the limit.
        if (m_fonts.count((int)v) || m_fonts.size() < m_limits.maxFonts) {
            m_fonts[(int)v] = Font();
            m_tableFont = (int)v;
        } else {
            m_truncated = true;
        }
        return;
    }
    auto it = m_fonts.find(m_tableFont);
    if (it == m_fonts.end())
        return;
    Font& font = it->second;
    if (w == "fcharset") {
        font.codePage = UsableCodePage(CharsetCodePage(v), 0);
    } else if (w == "cpg") {
        // An unusable page keeps the one set by \fcharset, if there was one.
        font.codePage = UsableCodePage(v, font.codePage);
    } else if (w == "u" && hasParam && !font.named) {
        long unit = v < 0 ? v + 65536 : v;
        // Bytes collected so far come before this unit in the name, so they are converted first.
        FlushFontNameBytes(font);
        if (unit > 0 && unit <= 0xFFFF && font.name.size() < (int)kMaxFontName)
            font.name += QChar((char16_t)unit);
        m_ucSkip = m_state.uc;
    }
}

void RtfReader::FlushFontNameBytes(Font& font)
{
    if (font.nameBytes.empty())
        return;
    unsigned cp = font.codePage ? font.codePage : m_docCodePage;
    std::u16string wide = AnsiToWide(font.nameBytes, cp);
    font.name += QString::fromStdU16String(wide);
    font.nameBytes.clear();
}

void RtfReader::FinishFontName()
{
    auto it = m_fonts.find(m_tableFont);
    if (it == m_fonts.end())
        return;
    Font& font = it->second;
    FlushFontNameBytes(font);
    // From here on TextByte ignores further text for this entry, until another \f resets it.
    font.named = true;
    QString name = font.name.trimmed();
    font.family = FromAnsi(SubstituteFontFamily(ToAnsi(name)));
    m_formatDirty = true;
}

// ----- text -----

unsigned RtfReader::TextCodePage() const
{
    // No control word runs in plain mode, so m_docCodePage still has its initial value here.
    if (m_mode != Mode::Rtf)
        return m_docCodePage == 1252 ? 1252 : 932;
    int f = m_state.font >= 0 ? m_state.font : m_defaultFont;
    auto it = m_fonts.find(f);
    if (it != m_fonts.end() && it->second.codePage)
        return it->second.codePage;
    return m_docCodePage;
}

void RtfReader::TextByte(unsigned char c, bool raw)
{
    if (Skipping())
        return;
    if (ConsumeFallback())
        return;
    if (m_state.dest == Dest::FontTable) {
        auto it = m_fonts.find(m_tableFont);
        if (it == m_fonts.end() || it->second.named)
            return;
        Font& font = it->second;
        unsigned cp = font.codePage ? font.codePage : m_docCodePage;
        if (c == ';') {
            FinishFontName();
            return;
        }
        if (font.nameBytes.size() < kMaxFontName)
            font.nameBytes += (char)c;
        m_rawLead = raw && IsDBCSLeadByteEx(cp, c);
        return;
    }
    if (m_state.dest == Dest::ColorTable) {
        if (c == ';') {
            if (m_colors.size() < m_limits.maxColors)
                m_colors.push_back(m_nextColor);
            else
                m_truncated = true;
            // Each entry starts afresh, so a component left out does not carry over from the entry
            // before.
            m_nextColor = Color();
        }
        return;
    }
    // m_chars counts converted units only, and bytes may still wait in m_bytes. AddUnits makes the
    // exact cut.
    if (m_chars >= m_limits.maxChars) {
        m_truncated = true;
        return;
    }
    // Must precede the code page switch: if the format changed, held bytes are converted with the
    // old m_bytesCodePage and inserted in the old format.
    FormatChanged();
    unsigned cp = TextCodePage();
    if (cp != m_bytesCodePage) {
        FlushBytes();
        m_bytesCodePage = cp;
    }
    m_bytes += (char)c;
    m_rawLead = raw && IsDBCSLeadByteEx(cp, c);
    if (m_bytes.size() >= kByteFlush)
        FlushBytes();
}

void RtfReader::TextUnit(char16_t unit)
{
    if (Skipping() || m_state.dest != Dest::Text)
        return;
    FormatChanged();
    // Held bytes precede this unit in the text, so they have to reach m_run first.
    FlushBytes();
    AddUnits(std::u16string(1, unit));
}

void RtfReader::AddUnits(const std::u16string& units)
{
    // With maxChars 100 and 98 used, five units are cut to two and m_truncated is set.
    size_t room = m_chars < m_limits.maxChars ? m_limits.maxChars - m_chars : 0;
    size_t n = std::min(room, units.size());
    if (n < units.size())
        m_truncated = true;
    m_run += QString::fromUtf16(units.data(), (qsizetype)n);
    m_chars += n;
}

void RtfReader::FlushBytes()
{
    if (m_bytes.empty())
        return;
    // The bytes of a pair cut by a flush for size stay together.
    size_t whole = WholeCharacters(m_bytes, m_bytesCodePage);
    // A smaller buffer means that the code page changes or a Unicode unit follows. No second byte
    // can then join a lone lead byte, so everything is converted now.
    if (m_bytes.size() < kByteFlush)
        whole = m_bytes.size();
    std::u16string wide = AnsiToWide(std::string_view(m_bytes).substr(0, whole), m_bytesCodePage);
    m_bytes.erase(0, whole);
    AddUnits(wide);
}

void RtfReader::FormatChanged()
{
    if (m_runFormatSet && !m_formatDirty)
        return;
    m_formatDirty = false;
    QTextCharFormat f = CurrentFormat();
    if (m_runFormatSet && f == m_runFormat)
        return;
    // The collected text goes out before m_runFormat is replaced, since FlushRun inserts it with
    // that format.
    FlushRun();
    m_runFormat = f;
    m_runFormatSet = true;
}

QTextCharFormat RtfReader::CurrentFormat() const
{
    QTextCharFormat f;
    if (m_mode != Mode::Rtf)
        return f;
    int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    auto it = m_fonts.find(font);
    if (it != m_fonts.end() && !it->second.family.isEmpty())
        f.setFontFamilies({it->second.family});
    f.setFontPointSize(m_state.fontSize / 2.0);
    f.setFontWeight(m_state.bold || m_state.assocBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(m_state.italic || m_state.assocItalic);
    f.setFontUnderline(m_state.underline);
    // Index 0 and indexes past the table set no foreground, so the text keeps the default colour.
    if (m_state.color > 0 && (size_t)m_state.color < m_colors.size() && !m_colors[(size_t)m_state.color].automatic) {
        const Color& c = m_colors[(size_t)m_state.color];
        f.setForeground(QColor(c.r, c.g, c.b));
    }
    return f;
}

void RtfReader::FlushRun()
{
    // Bytes still held (a lone lead byte included) belong to this run.
    if (!m_bytes.empty()) {
        std::u16string wide = AnsiToWide(m_bytes, m_bytesCodePage);
        m_bytes.clear();
        AddUnits(wide);
    }
    if (m_run.isEmpty())
        return;
    // Breaks are held until text follows them, which is what lets Finish drop the last one.
    InsertPendingParagraphs();
    m_cursor.insertText(m_run, m_runFormat);
    m_run.clear();
}

void RtfReader::Paragraph()
{
    if (Skipping() || m_state.dest != Dest::Text)
        return;
    // The text before the break is inserted first; otherwise the break would be placed ahead of
    // it.
    FlushRun();
    if (m_chars >= m_limits.maxChars) {
        m_truncated = true;
        return;
    }
    // A break counts as one character, so input made only of \par is bounded by maxChars too.
    ++m_chars;
    ++m_pendingParagraphs;
}

void RtfReader::InsertPendingParagraphs()
{
    for (; m_pendingParagraphs > 0; --m_pendingParagraphs)
        m_cursor.insertBlock(QTextBlockFormat(), m_runFormatSet ? m_runFormat : QTextCharFormat());
}

bool ReadRtf(std::string_view rtf, QTextDocument& document, const RtfLimits& limits)
{
    // Replaces the content, unlike a reader used directly, which appends to it.
    document.clear();
    RtfReader reader(&document, limits);
    reader.Feed(rtf);
    reader.Finish();
    return reader.IsRtf();
}

} // namespace winui
