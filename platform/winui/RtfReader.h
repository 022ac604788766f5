// The layer's RTF reader: the subset the rich edit control shows, read into
// a QTextDocument.
//
// Understood: \rtf1, \ansi \pc \pca \mac \ansicpgN, \deffN, the font table
// (\fN, \fcharsetN, \cpgN, names), the colour table, \f \fs \b \i \ul (and
// its variants) \ulnone \cf \plain, \par \line \tab \page \sect \row \cell,
// \'hh bytes in the code page of the current font (double-byte pairs joined
// across two \'hh), \uN with \ucN fallback skipping (default 1, scoped to
// groups), \upr with its \*\ud Unicode twin, the usual symbols (\~ \_ \emdash
// \lquote ...). \* destinations and the non-text destinations (stylesheet,
// info, pict, header, footer, ...) are skipped; \binN data is skipped.
// Everything else is ignored.
//
// Input comes in pieces of any size (a control word or a double-byte pair
// may be split between two pieces). Input that does not start with "{\rtf"
// is read as plain text in the ANSI code page. Nesting deeper than the depth
// limit is skipped, and text beyond the character limit is dropped, so
// hostile input cannot make the reader grow without bound.
#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace winui {

struct RtfLimits {
    int maxDepth = 128;               // group nesting kept; deeper groups are skipped
    size_t maxChars = 8u << 20;       // UTF-16 units and paragraph marks added to the document
    size_t maxFonts = 1024;           // font table entries kept
    size_t maxColors = 1024;          // colour table entries kept
};

class RtfReader {
public:
    enum class Input { Detect, Plain };
    // Appends to the end of document (which must outlive the reader). Plain
    // input is read as text even when it starts with "{\rtf".
    explicit RtfReader(QTextDocument* document, const RtfLimits& limits = RtfLimits(), Input input = Input::Detect);
    ~RtfReader();
    RtfReader(const RtfReader&) = delete;
    RtfReader& operator=(const RtfReader&) = delete;

    void Feed(const char* data, size_t size);
    void Feed(std::string_view data) { Feed(data.data(), data.size()); }
    // Ends the input: the text still held goes into the document; the mark of
    // the last \par is the document's own end (no empty paragraph after it).
    void Finish();

    // True once the input began with "{\rtf".
    bool IsRtf() const { return m_mode == Mode::Rtf; }
    // UTF-16 units and paragraph marks added so far.
    size_t CharCount() const { return m_chars; }
    // True when a limit cut text or groups away.
    bool Truncated() const { return m_truncated; }

private:
    enum class Mode { Sniff, Rtf, Plain };
    enum class Lex { Text, Escape, Word, Param, Hex1, Hex2, Bin };
    enum class Dest { Text, Skip, FontTable, ColorTable };

    struct State {
        Dest dest = Dest::Text;
        int uprRestore = -1; // the destination an \ud restores inside \upr
        int font = -1;       // font number; -1 the default font
        int fontSize = 24;   // half-points
        bool bold = false;
        bool italic = false;
        bool underline = false;
        int color = 0;       // colour table index; 0 automatic
        int uc = 1;
        bool doubleByte = false;  // after \dbch: associated properties are the double-byte text's
        bool assocBold = false;   // \ab, \ai for double-byte text
        bool assocItalic = false;
    };
    struct Font {
        QString name;
        QString family;        // after substitution
        unsigned codePage = 0; // 0: the document's
        std::string nameBytes; // name bytes not yet converted
        bool named = false;
    };
    struct Color {
        bool automatic = true;
        int r = 0, g = 0, b = 0;
    };

    void Byte(unsigned char c);
    void SniffByte(unsigned char c);
    void PlainByte(unsigned char c);
    void GroupOpen();
    void GroupClose();
    void ControlWord(bool hasParam, long value);
    void ControlSymbol(unsigned char c);
    void TextByte(unsigned char c, bool raw);
    void TextUnit(char16_t unit);
    void Paragraph();
    bool Skipping() const;
    bool ConsumeFallback();
    void FlushBytes();
    void AddUnits(const std::u16string& units);
    void FlushFontNameBytes(Font& font);
    void FlushRun();
    void FormatChanged();
    void FontTableWord(const std::string& word, bool hasParam, long value);
    void FinishFontName();
    unsigned TextCodePage() const;
    QTextCharFormat CurrentFormat() const;
    void Insert(const QString& text);
    void InsertPendingParagraphs();

    QTextDocument* m_document;
    QTextCursor m_cursor;
    RtfLimits m_limits;
    Mode m_mode = Mode::Sniff;
    std::string m_sniff;
    Lex m_lex = Lex::Text;
    std::string m_word;
    std::string m_digits;
    bool m_negative = false;
    int m_hex = 0;
    long m_binLeft = 0;
    bool m_rawLead = false; // the last raw text byte was a lead byte
    bool m_starPending = false;
    bool m_done = false;    // the outermost group has closed

    State m_state;
    std::vector<State> m_stack;
    int m_overflow = 0;     // open groups beyond the depth limit
    int m_ucSkip = 0;       // fallback characters still to skip after \u

    unsigned m_docCodePage = 932;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    int m_tableFont = -1;   // font being defined in the font table
    std::vector<Color> m_colors;
    Color m_nextColor;

    std::string m_bytes;    // text bytes waiting for conversion
    unsigned m_bytesCodePage = 932;
    QString m_run;          // converted text waiting for insertion
    QTextCharFormat m_runFormat;
    bool m_runFormatSet = false;
    bool m_formatDirty = true; // the state may have changed since m_runFormat
    size_t m_pendingParagraphs = 0;
    bool m_lastCr = false;  // plain text: the last byte was CR
    size_t m_chars = 0;
    bool m_truncated = false;
};

// Replaces document's content with the RTF (or plain) text; false when the
// input was not RTF (it was then read as plain text).
bool ReadRtf(std::string_view rtf, QTextDocument& document, const RtfLimits& limits = RtfLimits());

} // namespace winui
