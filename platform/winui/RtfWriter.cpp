#include "platform/winui/RtfWriter.h"

#include "platform/winui/UiLayer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

#include <cstdio>
#include <map>
#include <vector>

namespace winui {

namespace {

struct Tables {
    std::vector<QString> fonts;              // \f index order
    std::vector<QRgb> colors;                // \cf index - 1
    int FontIndex(const QString& family)
    {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == family)
                return (int)i;
        fonts.push_back(family);
        return (int)fonts.size() - 1;
    }
    int ColorIndex(QRgb rgb)
    {
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == rgb)
                return (int)i + 1;
        colors.push_back(rgb);
        return (int)colors.size();
    }
};

void Text(std::string& out, const QString& text)
{
    for (QChar q : text) {
        char16_t c = q.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += (char)c;
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator || c == u'\v' || c == u'\n') {
            out += "\\line ";
        } else if (c == QChar::Nbsp) {
            out += "\\~";
        } else if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else if (c >= 0x80) {
            char word[16];
            std::snprintf(word, sizeof word, "\\u%d?", (int)(short)c);
            out += word;
        }
    }
}

// A font table name: code page 932 bytes, the syntax characters left out.
void FontName(std::string& out, const QString& family)
{
    for (unsigned char b : ToAnsi(family)) {
        if (b == '\\' || b == '{' || b == '}' || b == ';' || b < 0x20)
            continue;
        if (b >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", b);
            out += hex;
        } else {
            out += (char)b;
        }
    }
}

std::string Write(const QTextDocument& doc)
{
    Tables tables;
    tables.FontIndex(doc.defaultFont().family());
    std::string body;
    bool firstBlock = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!firstBlock)
            body += "\\par\n";
        firstBlock = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            if (!f.isValid() || f.text().isEmpty())
                continue;
            QTextCharFormat c = f.charFormat();
            std::string run = "{";
            QStringList families = c.fontFamilies().toStringList();
            if (!families.isEmpty() && !families.front().isEmpty())
                run += "\\f" + std::to_string(tables.FontIndex(families.front()));
            if (c.fontPointSize() > 0)
                run += "\\fs" + std::to_string((int)(c.fontPointSize() * 2 + 0.5));
            if (c.fontWeight() >= QFont::Bold)
                run += "\\b";
            if (c.fontItalic())
                run += "\\i";
            if (c.fontUnderline())
                run += "\\ul";
            if (c.hasProperty(QTextFormat::ForegroundBrush))
                run += "\\cf" + std::to_string(tables.ColorIndex(c.foreground().color().rgb()));
            if (run.size() > 1)
                run += ' ';
            Text(run, f.text());
            body += run + "}";
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg932\\deff0\\uc1{\\fonttbl";
    for (size_t i = 0; i < tables.fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset128 ";
        FontName(out, tables.fonts[i]);
        out += ";}";
    }
    out += "}\n";
    if (!tables.colors.empty()) {
        out += "{\\colortbl;";
        for (QRgb rgb : tables.colors) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", qRed(rgb), qGreen(rgb), qBlue(rgb));
            out += entry;
        }
        out += "}\n";
    }
    out += body;
    out += "}\n";
    return out;
}

} // namespace

std::string WriteRtf(const QTextDocument& document)
{
    return Write(document);
}

std::string WriteRtf(const QTextCursor& selection)
{
    QTextDocument part;
    if (const QTextDocument* source = selection.document())
        part.setDefaultFont(source->defaultFont());
    QTextCursor(&part).insertFragment(selection.selection());
    return Write(part);
}

} // namespace winui
