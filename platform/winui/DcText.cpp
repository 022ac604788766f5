// Text on device contexts: metrics, extents, TextOut, ExtTextOut and
// DrawText. Text is code page 932, converted to UTF-16 only to draw and
// measure; extents and drawing use the same font metrics.
#include "platform/winui/DcImpl.h"
#include "platform/winui/UiLayer.h"

#include "platform/win32/MbcsLead.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <strings.h>

namespace winui {

namespace {

std::mutex g_logMutex;
std::vector<TextLogEntry>* g_log = nullptr;

void Log(HDC dc, int x, int y, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_log && dc)
        g_log->push_back(TextLogEntry{dc, x, y, text, dc->state.textColor, dc->state.bkColor, dc->state.bkMode});
}

QFont DcFont(const HDC__* dc)
{
    QFont f = FontFromHandle(dc->state.font);
    if (dc->state.charExtra)
        f.setLetterSpacing(QFont::AbsoluteSpacing, dc->state.charExtra);
    return f;
}

int Advance(const QFontMetrics& fm, const QString& s)
{
    return fm.horizontalAdvance(s);
}

bool IsMonoDc(const HDC__* dc)
{
    if (dc->kind != HDC__::Kind::Memory)
        return false;
    auto* b = GdiCast<HBITMAP__>(dc->state.bitmap);
    return b && b->bitsPixel == 1;
}

// After drawing with the painter on a monochrome bitmap, its pixels go back
// to black and white.
void MonoFixup(HDC__* dc, const QRect& area)
{
    if (!IsMonoDc(dc))
        return;
    QImage* t = DcTarget(dc);
    FlushDc(dc);
    QRect r = area.intersected(t->rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(t->scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = 0xFF000000u | MonoOf(line[x] & 0xFFFFFF);
    }
}

// A run of text laid out once: its glyphs (one run per font the text
// falls back to), advance and cell height, kept per thread by font and text.
struct TextRun {
    int advance = 0;
    qreal exactAdvance = 0;
    int ascent = 0;
    int descent = 0;
    qreal lineAscent = 0;
    QList<QGlyphRun> glyphs;
};

struct TextRunKey {
    int fontId;
    int charExtra;
    QString text;
    bool operator==(const TextRunKey& o) const
    {
        return fontId == o.fontId && charExtra == o.charExtra && text == o.text;
    }
};

struct TextRunKeyHash {
    size_t operator()(const TextRunKey& k) const
    {
        return qHash(k.text, (size_t)k.fontId * 1000003u + (size_t)(unsigned)k.charExtra);
    }
};

// Most runs a thread keeps; the lot is dropped when full.
constexpr size_t kMaxKeptRuns = 16384;

// Text laid out on one line, without wrapping.
TextRun LayOut(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    TextRun run;
    run.ascent = fm.ascent();
    run.descent = fm.descent();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // The line's advance is the one QFontMetrics gives, without shaping again.
    run.advance = line.isValid() ? qRound(line.horizontalAdvance()) : Advance(fm, text);
    if (line.isValid()) {
        run.exactAdvance = line.horizontalAdvance();
        run.lineAscent = line.ascent();
        run.glyphs = layout.glyphRuns();
    }
    return run;
}

// A laid-out run's glyphs with its cell's top-left at (x, y): baseline at the
// cell's ascent, where drawText puts it.
void PaintGlyphs(QPainter* p, int x, int y, const TextRun& run)
{
    const QPointF origin(x, y + run.ascent - run.lineAscent);
    for (const QGlyphRun& g : run.glyphs)
        p->drawGlyphRun(origin, g);
}

bool LayOutFromGlyphs(const HDC__* dc, const QString& text, TextRun& run);

// The DC font's laid-out run of text, null where glyph runs would not draw
// what QPainter::drawText draws (underlined or struck-out fonts).
const TextRun* CachedRun(const HDC__* dc, const QString& text)
{
    HFONT font = GdiCast<HFONT__>(dc->state.font) ? dc->state.font : GetDefaultGuiFont();
    auto* f = GdiCast<HFONT__>(font);
    if (!f || f->logFont.lfUnderline || f->logFont.lfStrikeOut)
        return nullptr;
    const int id = FontMetricsId(font);
    if (id == 0)
        return nullptr;
    // A text laid out from its glyphs costs less than keeping it.
    thread_local TextRun fromGlyphs;
    if (LayOutFromGlyphs(dc, text, fromGlyphs))
        return &fromGlyphs;
    thread_local std::unordered_map<TextRunKey, TextRun, TextRunKeyHash> runs;
    TextRunKey key{id, dc->state.charExtra, text};
    auto it = runs.find(key);
    if (it != runs.end())
        return &it->second;
    TextRun run = LayOut(DcFont(dc), text);
    if (runs.size() >= kMaxKeptRuns)
        runs.clear();
    return &runs.emplace(std::move(key), std::move(run)).first->second;
}

// The advance QFontMetrics gives the DC font's text, kept per thread by
// font and text: a control that draws the same few texts again and again
// does not shape them each time.
int CachedAdvance(const HDC__* dc, const QFontMetrics& fm, const QString& text)
{
    HFONT font = GdiCast<HFONT__>(dc->state.font) ? dc->state.font : GetDefaultGuiFont();
    const int id = FontMetricsId(font);
    if (id == 0 || text.isEmpty())
        return Advance(fm, text);
    thread_local std::unordered_map<TextRunKey, int, TextRunKeyHash> advances;
    TextRunKey key{id, dc->state.charExtra, text};
    auto it = advances.find(key);
    if (it != advances.end())
        return it->second;
    const int advance = Advance(fm, text);
    if (advances.size() >= kMaxKeptRuns)
        advances.clear();
    advances.emplace(std::move(key), advance);
    return advance;
}

// Draws one run of text with its cell's top-left at device (x, y); run is
// the text laid out already, or null to lay it out while drawing.
void DrawRun(HDC__* dc, int x, int y, const QString& text, const TextRun* run, const QRect* clip, bool opaque)
{
    QPainter* p = DcPainter(dc);
    if (!p)
        return;
    QFont font;
    QRect cell;
    int ascent = 0;
    if (run) {
        cell = QRect(x, y, run->advance, run->ascent + run->descent);
        ascent = run->ascent;
    } else {
        font = DcFont(dc);
        QFontMetrics fm(font);
        cell = QRect(x, y, Advance(fm, text), fm.ascent() + fm.descent());
        ascent = fm.ascent();
    }
    if (clip) {
        QRegion r(*clip);
        if (dc->state.hasClip)
            r = r.intersected(dc->state.clip);
        p->setClipRegion(r);
    }
    if (opaque)
        p->fillRect(cell, QColor::fromRgb(RgbOf(dc->state.bkColor)));
    p->setPen(QColor::fromRgb(RgbOf(dc->state.textColor)));
    if (run) {
        PaintGlyphs(p, x, y, *run);
    } else {
        p->setFont(font);
        p->drawText(QPoint(x, y + ascent), text);
    }
    MonoFixup(dc, cell);
}

// A symbol font's codes as the shapes they stand for; the fallback font
// draws them.
QChar SymbolShape(BYTE c)
{
    switch (c) {
    case 'l': return QChar(0x25CF); // filled circle
    case 'm': return QChar(0x25CB); // hollow circle
    case 'n': return QChar(0x25A0); // filled square
    case 'o': return QChar(0x25A1); // hollow square
    default: return QChar(c);
    }
}

bool IsSymbolFont(const HDC__* dc)
{
    auto* f = GdiCast<HFONT__>(dc->state.font);
    return f && f->logFont.lfCharSet == SYMBOL_CHARSET && strcasecmp(f->logFont.lfFaceName, "Wingdings") == 0;
}

// Most extents GetTextExtentPoint32 keeps per thread.
constexpr size_t kMaxKeptExtents = 65536;

QString Utf16Of(const HDC__* dc, LPCSTR text, int count)
{
    if (!text || count <= 0)
        return QString();
    if (dc && IsSymbolFont(dc)) {
        QString s;
        s.reserve(count);
        for (int i = 0; i < count; ++i)
            s.append(SymbolShape((BYTE)text[i]));
        return s;
    }
    // Printable ASCII converts character by character: most texts drawn are
    // of it alone.
    static const auto same = [] {
        std::array<bool, 128> t{};
        for (int c = 0x20; c < 0x7F; ++c)
            t[c] = FromAnsi(std::string(1, (char)c)) == QString(QChar((ushort)c));
        return t;
    }();
    int i = 0;
    while (i < count && (BYTE)text[i] < 0x80 && same[(BYTE)text[i]])
        ++i;
    if (i == count)
        return QString::fromLatin1(text, count);
    return FromAnsi(std::string(text, (size_t)count));
}

// ---- Text drawn from glyph images ----
// A font whose printable ASCII characters each draw inside their own
// whole-pixel advance box, and whose every pair draws as the two
// characters' images side by side (no kerning, no ligature), draws an
// opaque text of them as those images put one after the other: the same
// pixels, without laying the text out.

constexpr BYTE kFirstPlain = 0x20;
constexpr BYTE kLastPlain = 0x7E;
constexpr int kPlainCount = kLastPlain - kFirstPlain + 1;

bool InRange(LPCSTR text, int count, BYTE low, BYTE high)
{
    for (int i = 0; i < count; ++i)
        if ((BYTE)text[i] < low || (BYTE)text[i] > high)
            return false;
    return count > 0;
}

// A font's printable characters: cell height, whole-pixel advances, and
// the range drawn side by side (none while low > high).
struct PlainMetrics {
    BYTE low = 1;
    BYTE high = 0;
    int ascent = 0;
    int descent = 0;
    int advance[kPlainCount] = {};
};

struct PlainFont : PlainMetrics {
    TextRun runs[kPlainCount];
    // Each character's first glyph and where its run puts it, read once
    // (a glyph run hands out its lists by value).
    quint32 glyph[kPlainCount] = {};
    QPointF glyphAt[kPlainCount];
    // Where each character's glyph may draw, from its run's origin.
    QRectF ink[kPlainCount];
    // The characters whose texts lay out as their own glyphs one after the
    // other at their advances (none while runLow > runHigh).
    BYTE runLow = 1;
    BYTE runHigh = 0;
};

// The painter hints of DcPainter.
void HintLikeDc(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// Symbol indexes in an order holding every ordered pair once (a de Bruijn
// sequence), the first repeated at the end.
std::vector<int> EveryPair(int n)
{
    std::vector<int> out;
    // Lyndon words of length 1 and 2 in order, concatenated.
    for (int i = 0; i < n; ++i) {
        out.push_back(i);
        for (int j = i + 1; j < n; ++j) {
            out.push_back(i);
            out.push_back(j);
        }
    }
    out.push_back(0);
    return out;
}

// Columns a proof's pictures are compared in at a time, so that a text of
// every pair (thousands of pixels wide) never needs a picture of its own.
constexpr int kProofStrip = 2048;

// Whether two paintings of a width x height picture, black on white, are the
// same, compared strip by strip: paint(painter, shift, strip width, which)
// draws painting 0 or 1 moved left by shift.
template <typename Paint>
bool SamePaintings(int width, int height, const Paint& paint)
{
    for (int shift = 0; shift < width; shift += kProofStrip) {
        const int strip = std::min(kProofStrip, width - shift);
        QImage a(strip, height, QImage::Format_RGB32);
        QImage b(strip, height, QImage::Format_RGB32);
        for (int which = 0; which < 2; ++which) {
            QImage& image = which ? b : a;
            image.fill(Qt::white);
            QPainter p(&image);
            HintLikeDc(p);
            p.setPen(QColor(Qt::black));
            paint(p, shift, strip, which);
        }
        if (a != b)
            return false;
    }
    return true;
}

// PaintGlyphs of the glyphs that stand within reach of columns 0..strip.
void PaintGlyphsNear(QPainter* p, int x, int y, const TextRun& run, int strip, int reach)
{
    const QPointF origin(x, y + run.ascent - run.lineAscent);
    for (const QGlyphRun& g : run.glyphs) {
        const QList<quint32> indexes = g.glyphIndexes();
        const QList<QPointF> positions = g.positions();
        QList<quint32> nearIndexes;
        QList<QPointF> nearPositions;
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            const qreal at = x + positions[i].x();
            if (at >= -reach && at <= strip + reach) {
                nearIndexes.push_back(indexes[i]);
                nearPositions.push_back(positions[i]);
            }
        }
        if (nearIndexes.isEmpty())
            continue;
        QGlyphRun near = g;
        near.setGlyphIndexes(nearIndexes);
        near.setPositions(nearPositions);
        p->drawGlyphRun(origin, near);
    }
}

// How far from where it stands a glyph of a font of this cell height may draw.
int GlyphReach(int height)
{
    return 8 * std::max(height, 1) + 8;
}

// Draws the characters one by one, each alone in its box, those within
// columns shift..shift+strip of the picture moved left by shift; alone keeps
// each character's picture (kPlainCount of them), drawn once.
void PaintSideBySide(QPainter& p, const PlainFont& f, const std::vector<int>& order, int margin, int shift, int strip,
                     std::vector<QImage>& alone)
{
    const int height = f.ascent + f.descent;
    int x = margin;
    for (int k : order) {
        if (x + f.advance[k] > shift && x < shift + strip) {
            QImage& one = alone[k];
            if (one.isNull()) {
                one = QImage(std::max(f.advance[k], 1), height, QImage::Format_RGB32);
                one.fill(Qt::white);
                QPainter q(&one);
                HintLikeDc(q);
                q.setPen(QColor(Qt::black));
                PaintGlyphs(&q, 0, 0, f.runs[k]);
            }
            p.drawImage(QPoint(x - shift, margin), one, QRect(0, 0, f.advance[k], height));
        }
        x += f.advance[k];
    }
}

// Whether the characters low..high each draw inside their box, and every
// pair of them as the two images side by side: proved on a text of every
// pair drawn whole against the images put together.
bool ProveRange(const QFont& font, const PlainFont& f, BYTE low, BYTE high)
{
    const QFontMetrics fm(font);
    const int height = f.ascent + f.descent;
    constexpr int kMargin = 4;
    for (int k = low - kFirstPlain; k <= high - kFirstPlain; ++k) {
        const QString one(QChar((ushort)(kFirstPlain + k)));
        if (FromAnsi(std::string(1, (char)(kFirstPlain + k))) != one || f.advance[k] <= 0 ||
            Advance(fm, one) != f.advance[k])
            return false;
        QImage alone(f.advance[k] + 2 * kMargin, height + 2 * kMargin, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter p(&alone);
            HintLikeDc(p);
            p.setPen(QColor(Qt::black));
            PaintGlyphs(&p, kMargin, kMargin, f.runs[k]);
        }
        const QRect box(kMargin, kMargin, f.advance[k], height);
        for (int y = 0; y < alone.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
            for (int x = 0; x < alone.width(); ++x)
                if (!box.contains(x, y) && (line[x] & 0xFFFFFF) != 0xFFFFFF)
                    return false;
        }
    }
    std::vector<int> order = EveryPair(high - low + 1);
    QString text;
    int width = 0;
    for (int& k : order) {
        k += low - kFirstPlain;
        text += QChar((ushort)(kFirstPlain + k));
        width += f.advance[k];
    }
    const TextRun whole = LayOut(font, text);
    if (whole.advance != width || Advance(fm, text) != width)
        return false;
    const int reach = GlyphReach(height);
    std::vector<QImage> alone(kPlainCount);
    return SamePaintings(width + 2 * kMargin, height + 2 * kMargin, [&](QPainter& p, int shift, int strip, int which) {
        if (which == 0)
            PaintGlyphsNear(&p, kMargin - shift, kMargin, whole, strip, reach);
        else
            PaintSideBySide(p, f, order, kMargin, shift, strip, alone);
    });
}

// A text of the characters runLow..runHigh laid out from their own glyphs,
// without shaping.
TextRun RunFromGlyphs(const PlainFont& f, const QString& text)
{
    const TextRun& first = f.runs[text[0].unicode() - kFirstPlain];
    TextRun run;
    run.ascent = first.ascent;
    run.descent = first.descent;
    run.lineAscent = first.lineAscent;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    for (QChar c : text) {
        const int k = c.unicode() - kFirstPlain;
        glyphs.push_back(f.glyph[k]);
        positions.push_back(f.glyphAt[k] + QPointF(run.exactAdvance, 0));
        run.exactAdvance += f.runs[k].exactAdvance;
    }
    run.advance = qRound(run.exactAdvance);
    QGlyphRun g = first.glyphs.front();
    g.setGlyphIndexes(glyphs);
    g.setPositions(positions);
    g.setBoundingRect(QRectF());
    run.glyphs = {g};
    return run;
}

// Whether every text of the characters low..high lays out as their own
// glyphs side by side: proved on a text of every pair, its run and pixels.
bool ProveRuns(const QFont& font, const PlainFont& f, BYTE low, BYTE high)
{
    const TextRun& first = f.runs[low - kFirstPlain];
    if (first.glyphs.size() != 1)
        return false;
    for (int k = low - kFirstPlain; k <= high - kFirstPlain; ++k) {
        const TextRun& one = f.runs[k];
        if (one.glyphs.size() != 1 || one.glyphs.front().glyphIndexes().size() != 1 ||
            one.glyphs.front().rawFont() != first.glyphs.front().rawFont() || one.lineAscent != first.lineAscent ||
            one.glyphs.front().positions().constFirst().y() != first.glyphs.front().positions().constFirst().y() ||
            FromAnsi(std::string(1, (char)(kFirstPlain + k))) != QString(QChar((ushort)(kFirstPlain + k))))
            return false;
    }
    QString text;
    for (int k : EveryPair(high - low + 1))
        text += QChar((ushort)(low + k));
    const TextRun whole = LayOut(font, text);
    const TextRun light = RunFromGlyphs(f, text);
    if (whole.glyphs.size() != 1 || whole.advance != light.advance || Advance(QFontMetrics(font), text) != light.advance ||
        whole.lineAscent != light.lineAscent ||
        whole.glyphs.front().glyphIndexes() != light.glyphs.front().glyphIndexes() ||
        whole.glyphs.front().positions() != light.glyphs.front().positions())
        return false;
    const int reach = GlyphReach(f.ascent + f.descent);
    return SamePaintings(whole.advance + 8, f.ascent + f.descent + 8, [&](QPainter& p, int shift, int strip, int which) {
        PaintGlyphsNear(&p, 4 - shift, 4, which ? light : whole, strip, reach);
    });
}

// Largest picture a proof compares (pixels): a big font's text of every pair
// would take seconds to draw, and such fonts are drawn from outlines anyway,
// not from glyph images.
constexpr int64_t kMaxProofPixels = 4 << 20;

// Whether the text of every pair of the characters low..high fits the
// proof's picture.
bool ProofFits(const PlainFont& f, BYTE low, BYTE high)
{
    int64_t width = 0;
    for (int k : EveryPair(high - low + 1))
        width += std::max(f.advance[low - kFirstPlain + k], 1);
    return (width + 8) * (f.ascent + f.descent + 8) <= kMaxProofPixels;
}

// The widest range of characters the font draws side by side: all printable
// characters, else the digits, else none.
void ProveSideBySide(const QFont& font, PlainFont& f)
{
    const QFontMetrics fm(font);
    f.ascent = fm.ascent();
    f.descent = fm.descent();
    if (f.ascent + f.descent <= 0)
        return;
    for (int k = 0; k < kPlainCount; ++k) {
        f.runs[k] = LayOut(font, QString(QChar((ushort)(kFirstPlain + k))));
        f.advance[k] = f.runs[k].advance;
        for (const QGlyphRun& g : f.runs[k].glyphs) {
            const QList<quint32> indexes = g.glyphIndexes();
            const QList<QPointF> positions = g.positions();
            if (&g == &f.runs[k].glyphs.constFirst() && !indexes.isEmpty() && !positions.isEmpty()) {
                f.glyph[k] = indexes.constFirst();
                f.glyphAt[k] = positions.constFirst();
            }
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                f.ink[k] |= g.rawFont().boundingRect(indexes[i]).translated(positions[i]);
        }
    }
    const std::pair<BYTE, BYTE> ranges[] = {{kFirstPlain, kLastPlain}, {'0', '9'}};
    for (const auto& range : ranges)
        if (ProofFits(f, range.first, range.second) && ProveRuns(font, f, range.first, range.second)) {
            f.runLow = range.first;
            f.runHigh = range.second;
            break;
        }
    for (const auto& range : ranges)
        if (ProofFits(f, range.first, range.second) && ProveRange(font, f, range.first, range.second)) {
            f.low = range.first;
            f.high = range.second;
            break;
        }
}

// Most fonts and colour pairs a thread keeps; the lot is dropped when full.
constexpr size_t kMaxPlainFonts = 256;

// A font's proof lays out and draws a text of every pair of characters
// (tens of milliseconds): it pays for fonts drawn again and again, not for
// the many fonts of a page that each draw a few words.
constexpr int kDefaultProofUses = 1024;
std::atomic<int> g_proofUses{kDefaultProofUses};

// The font's proved glyphs once it has been asked for often enough; null
// before (its texts take the shaping path).
const PlainFont* PlainFontOf(int fontId, const HDC__* dc)
{
    struct Kept {
        int uses = 0;
        std::unique_ptr<PlainFont> font;
    };
    thread_local std::unordered_map<int, Kept> fonts;
    auto it = fonts.find(fontId);
    if (it == fonts.end()) {
        if (fonts.size() >= kMaxPlainFonts)
            fonts.clear();
        it = fonts.emplace(fontId, Kept()).first;
    }
    Kept& kept = it->second;
    if (!kept.font) {
        if (++kept.uses < g_proofUses.load(std::memory_order_relaxed))
            return nullptr;
        auto f = std::make_unique<PlainFont>();
        ProveSideBySide(DcFont(dc), *f);
        kept.font = std::move(f);
    }
    return kept.font.get();
}

// The DC's font id when it may draw from glyph images (0 otherwise).
int PlainFontId(const HDC__* d)
{
    if (d->state.charExtra != 0 || IsSymbolFont(d))
        return 0;
    HFONT font = GdiCast<HFONT__>(d->state.font) ? d->state.font : GetDefaultGuiFont();
    auto* f = GdiCast<HFONT__>(font);
    if (!f || f->logFont.lfUnderline || f->logFont.lfStrikeOut)
        return 0;
    return FontMetricsId(font);
}

// The extent of a text that the DC's font lays out from its glyphs; false
// for any other text.
bool ExtentFromGlyphs(const HDC__* d, LPCSTR text, int count, SIZE* size)
{
    const int id = PlainFontId(d);
    if (id == 0 || !InRange(text, count, kFirstPlain, kLastPlain))
        return false;
    const PlainFont* proved = PlainFontOf(id, d);
    if (!proved)
        return false;
    const PlainFont& f = *proved;
    if (InRange(text, count, f.low, f.high)) {
        size->cx = 0;
        for (int i = 0; i < count; ++i)
            size->cx += f.advance[(BYTE)text[i] - kFirstPlain];
    } else if (InRange(text, count, f.runLow, f.runHigh)) {
        qreal exact = 0;
        for (int i = 0; i < count; ++i)
            exact += f.runs[(BYTE)text[i] - kFirstPlain].exactAdvance;
        size->cx = qRound(exact);
    } else {
        return false;
    }
    size->cy = f.ascent + f.descent;
    return true;
}

// Lays a text out from its characters' own glyphs where the DC's font
// allows it; false otherwise.
bool LayOutFromGlyphs(const HDC__* dc, const QString& text, TextRun& run)
{
    const int id = PlainFontId(dc);
    if (id == 0 || text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() < kFirstPlain || c.unicode() > kLastPlain)
            return false;
    const PlainFont* proved = PlainFontOf(id, dc);
    if (!proved)
        return false;
    const PlainFont& f = *proved;
    for (QChar c : text)
        if (c.unicode() < f.runLow || c.unicode() > f.runHigh)
            return false;
    run = RunFromGlyphs(f, text);
    return true;
}

// The printable characters of one font in one text and background colour,
// side by side in one image.
struct GlyphStrip : PlainMetrics {
    int left[kPlainCount] = {};
    QImage image;
};

struct GlyphStripKey {
    int fontId;
    COLORREF text;
    COLORREF bk;
    bool operator==(const GlyphStripKey& o) const { return fontId == o.fontId && text == o.text && bk == o.bk; }
};

struct GlyphStripKeyHash {
    size_t operator()(const GlyphStripKey& k) const
    {
        return std::hash<unsigned long long>()(((unsigned long long)(unsigned)k.fontId << 32) ^
                                               ((unsigned long long)k.text << 8) ^ k.bk);
    }
};

// The glyph strip of the DC's font and colours; null where the font does
// not draw side by side.
const GlyphStrip* GlyphStripOf(const HDC__* d)
{
    const int id = PlainFontId(d);
    if (id == 0)
        return nullptr;
    thread_local std::unordered_map<GlyphStripKey, std::unique_ptr<GlyphStrip>, GlyphStripKeyHash> strips;
    const GlyphStripKey key{id, d->state.textColor, d->state.bkColor};
    auto it = strips.find(key);
    if (it != strips.end())
        return it->second.get();
    const PlainFont* proved = PlainFontOf(id, d);
    if (!proved)
        return nullptr; // nothing kept yet: the font may be proved later
    const PlainFont& f = *proved;
    std::unique_ptr<GlyphStrip> strip;
    if (f.low <= f.high) {
        strip = std::make_unique<GlyphStrip>();
        static_cast<PlainMetrics&>(*strip) = f;
        int width = 0;
        for (int k = 0; k < kPlainCount; ++k) {
            strip->left[k] = width;
            width += f.advance[k];
        }
        strip->image = QImage(width, f.ascent + f.descent, QImage::Format_RGB32);
        strip->image.fill(0xFF000000u);
        // Each as DrawRun draws an opaque run.
        QPainter p(&strip->image);
        HintLikeDc(p);
        for (int k = 0; k < kPlainCount; ++k) {
            p.fillRect(QRect(strip->left[k], 0, f.advance[k], f.ascent + f.descent),
                       QColor::fromRgb(RgbOf(d->state.bkColor)));
            p.setPen(QColor::fromRgb(RgbOf(d->state.textColor)));
            PaintGlyphs(&p, strip->left[k], 0, f.runs[k]);
        }
    }
    if (strips.size() >= kMaxPlainFonts)
        strips.clear();
    return strips.emplace(key, std::move(strip)).first->second.get();
}

} // namespace

void SetTextLogForTest(std::vector<TextLogEntry>* log)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log = log;
}

void SetFontProofUses(int uses) { g_proofUses.store(uses > 0 ? uses : kDefaultProofUses); }

} // namespace winui

using namespace winui;

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics)
{
    HDC__* d = DcOf(dc);
    if (!d || !metrics)
        return FALSE;
    QFont font = DcFont(d);
    QFontMetrics fm(font);
    auto* f = GdiCast<HFONT__>(d->state.font);
    TEXTMETRIC tm{};
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - font.pixelSize());
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth = fm.horizontalAdvance(QLatin1Char('x'));
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = f ? (f->logFont.lfWeight ? f->logFont.lfWeight : FW_NORMAL) : FW_NORMAL;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font.italic() ? 1 : 0;
    tm.tmUnderlined = font.underline() ? 1 : 0;
    tm.tmStruckOut = font.strikeOut() ? 1 : 0;
    // Bit 0 set means variable pitch.
    bool fixed = fm.horizontalAdvance(QLatin1Char('i')) == fm.horizontalAdvance(QLatin1Char('W'));
    tm.tmPitchAndFamily = (BYTE)((fixed ? 0 : 1) | 0x06 | (f ? (f->logFont.lfPitchAndFamily & 0xF0) : 0));
    tm.tmCharSet = f ? f->logFont.lfCharSet : SHIFTJIS_CHARSET;
    *metrics = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size)
{
    HDC__* d = DcOf(dc);
    if (!d || !size || count < 0 || (!text && count > 0))
        return FALSE;
    if (text && ExtentFromGlyphs(d, text, count, size))
        return TRUE;
    // Extents by font and text, kept per thread: a page measures the same
    // words and blanks many times.
    const int id = d->state.charExtra ? 0 : FontMetricsId(d->state.font);
    thread_local std::unordered_map<std::string, SIZE> extents;
    std::string key;
    if (id) {
        key.assign(reinterpret_cast<const char*>(&id), sizeof id);
        key.append(text ? text : "", (size_t)count);
        auto it = extents.find(key);
        if (it != extents.end()) {
            *size = it->second;
            return TRUE;
        }
    }
    QFontMetrics fm(DcFont(d));
    size->cx = Advance(fm, Utf16Of(d, text, count));
    size->cy = fm.ascent() + fm.descent();
    if (id) {
        if (extents.size() >= kMaxKeptExtents)
            extents.clear();
        extents.emplace(std::move(key), *size);
    }
    return TRUE;
}

BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size)
{
    HDC__* d = DcOf(dc);
    if (!d || count < 0 || (!text && count > 0))
        return FALSE;
    QFontMetrics fm(DcFont(d));
    // Extents per byte: both bytes of a double-byte character get its end.
    int fitted = 0;
    int i = 0;
    int width = 0;
    while (i < count) {
        int n = (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < count) ? 2 : 1;
        width = Advance(fm, Utf16Of(d, text, i + n));
        if (maxExtent >= 0 && width > maxExtent && fit)
            break;
        for (int k = 0; k < n; ++k)
            if (dx)
                dx[i + k] = width;
        i += n;
        fitted = i;
    }
    if (fit)
        *fit = fitted;
    if (size) {
        size->cx = Advance(fm, Utf16Of(d, text, count));
        size->cy = fm.ascent() + fm.descent();
    }
    return TRUE;
}

int GetTextFace(HDC dc, int count, LPSTR face)
{
    HDC__* d = DcOf(dc);
    auto* f = d ? GdiCast<HFONT__>(d->state.font) : nullptr;
    if (!f)
        return 0;
    std::string name(f->logFont.lfFaceName, strnlen(f->logFont.lfFaceName, LF_FACESIZE));
    if (!face)
        return (int)name.size() + 1;
    if (count <= 0)
        return 0;
    size_t n = std::min(name.size(), (size_t)count - 1);
    memcpy(face, name.data(), n);
    face[n] = 0;
    return (int)n;
}

int SetTextCharacterExtra(HDC dc, int extra)
{
    HDC__* d = DcOf(dc);
    if (!d)
        return (int)0x80000000;
    int old = d->state.charExtra;
    d->state.charExtra = extra;
    return old;
}

namespace {

// The device top-left of a run of text (laid out already, or null to be
// measured here) whose reference point is (x, y) under the DC's text
// alignment; updates the current position with TA_UPDATECP.
QPoint AlignRun(HDC__* d, int x, int y, const QString& text, const TextRun* run)
{
    int width, ascent, descent;
    if (run) {
        width = run->advance;
        ascent = run->ascent;
        descent = run->descent;
    } else {
        QFontMetrics fm(DcFont(d));
        width = Advance(fm, text);
        ascent = fm.ascent();
        descent = fm.descent();
    }
    UINT align = d->state.textAlign;
    if (align & TA_UPDATECP) {
        x = d->state.position.x;
        y = d->state.position.y;
    }
    QPoint p = ToDevice(d, x, y);
    int left = p.x();
    switch (align & TA_CENTER) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
    default: break;
    }
    int top = p.y();
    if ((align & TA_BASELINE) == TA_BASELINE)
        top -= ascent;
    else if (align & TA_BOTTOM)
        top -= ascent + descent;
    if (align & TA_UPDATECP) {
        if ((align & TA_CENTER) == TA_LEFT)
            d->state.position.x += width;
        else if ((align & TA_CENTER) == TA_RIGHT)
            d->state.position.x -= width;
    }
    return QPoint(left, top);
}

// Draws an opaque text of printable characters from the glyph strip, clipped
// to clip when given; false, with nothing done, where the DC, its font or the
// text do not allow it.
bool DrawFromStrip(HDC__* d, int x, int y, LPCSTR text, int count, const QRect* clip)
{
    if (d->state.bkMode != OPAQUE || !InRange(text, count, kFirstPlain, kLastPlain))
        return false;
    QImage* t = DcPixels(d);
    if (!t || t->format() != QImage::Format_RGB32 || IsMonoDc(d))
        return false;
    const GlyphStrip* strip = GlyphStripOf(d);
    if (!strip || !InRange(text, count, strip->low, strip->high))
        return false;
    TextRun metrics;
    for (int i = 0; i < count; ++i)
        metrics.advance += strip->advance[(BYTE)text[i] - kFirstPlain];
    metrics.ascent = strip->ascent;
    metrics.descent = strip->descent;
    const QPoint at = AlignRun(d, x, y, QString(), &metrics);
    const QRect box(at.x(), at.y(), metrics.advance, strip->image.height());
    FlushDc(d);
    MarkDrawn(d);
    auto copy = [&](const QRect& r) {
        for (int row = r.top(); row <= r.bottom(); ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(strip->image.constScanLine(row - box.top()));
            auto* out = reinterpret_cast<QRgb*>(t->scanLine(row));
            int left = box.left();
            for (int i = 0; i < count && left <= r.right(); ++i) {
                const int k = (BYTE)text[i] - kFirstPlain;
                const int from = std::max(left, r.left()), to = std::min(left + strip->advance[k] - 1, r.right());
                if (from <= to)
                    std::copy(in + strip->left[k] + (from - left), in + strip->left[k] + (to - left) + 1, out + from);
                left += strip->advance[k];
            }
        }
    };
    if (!d->state.hasClip && !clip) {
        const QRect r = box.intersected(t->rect());
        if (!r.isEmpty())
            copy(r);
        return true;
    }
    QRegion region = DrawableRegion(d).intersected(box);
    if (clip)
        region = region.intersected(*clip);
    for (const QRect& r : region)
        copy(r);
    return true;
}

// ---- Texts gathered into one glyph run ----
// Texts a window DC draws one after another in one proved font and colour,
// without clip, wait as one glyph run, each glyph where the text's own run
// would put it; the run is drawn when a text of another font or colour
// comes, when an opaque box would cover a glyph waiting, or before anything
// else draws or reads pixels. Their boxes are filled at once.

struct GatheredText {
    HDC__* dc = nullptr;
    QGlyphRun run; // the font and flags of the glyphs
    QRawFont font;
    QRgb color = 0;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QRect ink; // device pixels the glyphs waiting may touch
};

thread_local GatheredText t_gathered;

// Most glyphs that wait.
constexpr qsizetype kMaxGathered = 8192;

// Gathers a text of printable characters drawn at (x, y) on a window DC; false,
// with nothing done, where the DC, its font or the text do not allow it.
bool GatherText(HDC__* d, int x, int y, LPCSTR text, int count)
{
    if (d->kind != HDC__::Kind::Window || d->state.hasClip || !InRange(text, count, kFirstPlain, kLastPlain))
        return false;
    QImage* t = DcPixels(d);
    if (!t || t->isNull() || t->format() != QImage::Format_RGB32)
        return false;
    const int id = PlainFontId(d);
    if (id == 0)
        return false;
    const PlainFont* proved = PlainFontOf(id, d);
    if (!proved || !InRange(text, count, proved->runLow, proved->runHigh))
        return false;
    const PlainFont& f = *proved;
    const TextRun& first = f.runs[(BYTE)text[0] - kFirstPlain];
    TextRun metrics;
    for (int i = 0; i < count; ++i)
        metrics.exactAdvance += f.runs[(BYTE)text[i] - kFirstPlain].exactAdvance;
    metrics.advance = qRound(metrics.exactAdvance);
    metrics.ascent = first.ascent;
    metrics.descent = first.descent;
    const QPoint at = AlignRun(d, x, y, QString(), &metrics);
    const QRect box(at.x(), at.y(), metrics.advance, metrics.ascent + metrics.descent);
    const QPointF origin(at.x(), at.y() + first.ascent - first.lineAscent);
    // Where the text's glyphs may draw, with a margin for their edges.
    QRectF inkF;
    qreal advance = 0;
    for (int i = 0; i < count; ++i) {
        const int k = (BYTE)text[i] - kFirstPlain;
        inkF |= f.ink[k].translated(origin + QPointF(advance, 0));
        advance += f.runs[k].exactAdvance;
    }
    const int margin = 2 + (metrics.ascent + metrics.descent) / 8;
    const QRect ink = inkF.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    const QRgb color = RgbOf(d->state.textColor);
    const bool opaque = d->state.bkMode == OPAQUE;
    GatheredText& g = t_gathered;
    const QGlyphRun& head = first.glyphs.front();
    if (g.dc && (g.dc != d || g.color != color || g.font != head.rawFont() ||
                 g.glyphs.size() + count > kMaxGathered || (opaque && box.intersects(g.ink))))
        DrawGatheredText();
    MarkDrawn(d);
    if (opaque) {
        EndPainter(d);
        const QRgb bk = 0xFF000000u | (RgbOf(d->state.bkColor) & 0xFFFFFF);
        const QRect r = box.intersected(t->rect());
        for (int row = r.top(); row <= r.bottom(); ++row)
            std::fill_n(reinterpret_cast<QRgb*>(t->scanLine(row)) + r.left(), r.width(), bk);
    }
    if (!g.dc) {
        g.dc = d;
        g.run = head;
        g.font = head.rawFont();
        g.color = color;
        g.ink = QRect();
    }
    advance = 0;
    for (int i = 0; i < count; ++i) {
        const int k = (BYTE)text[i] - kFirstPlain;
        g.glyphs.push_back(f.glyph[k]);
        g.positions.push_back(origin + (f.glyphAt[k] + QPointF(advance, 0)));
        advance += f.runs[k].exactAdvance;
    }
    g.ink |= ink;
    return true;
}

} // namespace


void winui::DrawGatheredTextOver(HDC__* dc, const QRect& device)
{
    const GatheredText& g = t_gathered;
    if (g.dc && DcPixels(g.dc) == DcPixels(dc) && device.intersects(g.ink))
        DrawGatheredText();
}

void winui::DrawGatheredText()
{
    GatheredText& g = t_gathered;
    if (!g.dc)
        return;
    HDC__* d = g.dc;
    g.dc = nullptr;
    if (DcOf(d) == d) {
        if (QPainter* p = OpenPainter(d)) {
            // Gathered without clip.
            p->setClipping(false);
            p->setPen(QColor::fromRgb(g.color));
            g.run.setGlyphIndexes(g.glyphs);
            g.run.setPositions(g.positions);
            g.run.setBoundingRect(QRectF());
            p->drawGlyphRun(QPointF(), g.run);
        }
    }
    // The run let go first: the lists, no longer shared, keep their room.
    g.run = QGlyphRun();
    g.font = QRawFont();
    g.glyphs.clear();
    g.positions.clear();
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count)
{
    HDC__* d = DcOf(dc);
    if (!d || count < 0 || (!text && count > 0))
        return FALSE;
    Log(d, x, y, std::string(text ? text : "", (size_t)count));
    if (!DcPixels(d) || DrawFromStrip(d, x, y, text, count, nullptr) || GatherText(d, x, y, text, count))
        return TRUE;
    QString s = Utf16Of(d, text, count);
    const TextRun* run = CachedRun(d, s);
    const QPoint at = AlignRun(d, x, y, s, run);
    DrawRun(d, at.x(), at.y(), s, run, nullptr, d->state.bkMode == OPAQUE);
    return TRUE;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx)
{
    HDC__* d = DcOf(dc);
    if (!d || (!text && count > 0) || count > 0x7FFFFFFF)
        return FALSE;
    Log(d, x, y, std::string(text ? text : "", count));
    if (!DcPixels(d))
        return TRUE;
    QRect area;
    if (rect)
        area = ToDevice(d, *rect);
    if ((options & ETO_OPAQUE) && rect) {
        HBRUSH__ bk;
        bk.style = BS_SOLID;
        bk.color = d->state.bkColor;
        PatFill(d, area, &bk, 0xF0);
    }
    // No text: nothing more is drawn, and the position does not move.
    if (count == 0)
        return TRUE;
    const QRect* clip = (options & ETO_CLIPPED) && rect ? &area : nullptr;
    if (!dx && !(options & ETO_OPAQUE) && DrawFromStrip(d, x, y, text, (int)count, clip))
        return TRUE;
    QString all = Utf16Of(d, text, (int)count);
    const TextRun* run = CachedRun(d, all);
    const QPoint at = AlignRun(d, x, y, all, run);
    bool opaque = d->state.bkMode == OPAQUE && !(options & ETO_OPAQUE);
    if (!dx) {
        DrawRun(d, at.x(), at.y(), all, run, clip, opaque);
        return TRUE;
    }
    // Each character at the advances given per byte.
    int pos = at.x();
    for (UINT i = 0; i < count;) {
        UINT n = (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < count) ? 2 : 1;
        const QString one = Utf16Of(d, text + i, (int)n);
        DrawRun(d, pos, at.y(), one, CachedRun(d, one), clip, opaque);
        for (UINT k = 0; k < n; ++k)
            pos += ScaleX(d, dx[i + k]);
        i += n;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// DrawText.

namespace {

bool IsCjk(QChar c)
{
    ushort u = c.unicode();
    return (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Characters a line may not start with (closing marks and small kana).
bool NoLineStart(QChar c)
{
    static const QString kNoStart = QStringLiteral("、。，．・：；？！）」』】〕〉》ー”’ぁぃぅぇぉっゃゅょァィゥェォッャュョ｡｣､ﾞﾟ");
    return kNoStart.contains(c);
}

struct Line {
    QString text;
    int underline = -1; // index of the prefix-underlined character
};

// Removes '&' prefixes: "&&" is one '&', "&x" underlines x.
QString StripPrefix(const QString& in, UINT format, int* underline)
{
    *underline = -1;
    if (format & DT_NOPREFIX)
        return in;
    QString out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('&') && i + 1 < in.size()) {
            ++i;
            if (in[i] != QLatin1Char('&') && *underline < 0)
                *underline = out.size();
        } else if (in[i] == QLatin1Char('&')) {
            continue;
        }
        out += in[i];
    }
    return out;
}

QString ExpandTabs(const QString& in, UINT format)
{
    if (!(format & DT_EXPANDTABS))
        return in;
    int tab = (format & DT_TABSTOP) ? (int)((format >> 8) & 0xFF) : 8;
    if (tab <= 0)
        tab = 8;
    QString out;
    for (QChar c : in) {
        if (c == QLatin1Char('\t')) {
            do
                out += QLatin1Char(' ');
            while (out.size() % tab);
        } else {
            out += c;
        }
    }
    return out;
}

// Greedy word wrap: breaks after spaces and between CJK characters.
std::vector<QString> Wrap(const QString& text, int width, const QFontMetrics& fm)
{
    std::vector<QString> lines;
    QString rest = text;
    int guard = 0;
    while (!rest.isEmpty() && guard++ < 100000) {
        if (Advance(fm, rest) <= width) {
            lines.push_back(rest);
            break;
        }
        int lastBreak = -1; // characters before the break
        int i = 1;
        for (; i <= rest.size(); ++i) {
            if (Advance(fm, rest.left(i)) > width)
                break;
            QChar c = rest[i - 1];
            QChar next = i < rest.size() ? rest[i] : QChar();
            if (c == QLatin1Char(' ') || ((IsCjk(c) || IsCjk(next)) && !next.isNull() && !NoLineStart(next) &&
                                          next != QLatin1Char(' ')))
                lastBreak = i;
        }
        if (lastBreak <= 0) {
            // A word wider than the line: it stands alone, up to its end.
            int end = 0;
            while (end < rest.size() && rest[end] != QLatin1Char(' ') &&
                   !(end > 0 && (IsCjk(rest[end]) || IsCjk(rest[end - 1]))))
                ++end;
            lastBreak = std::max(1, end);
        }
        QString line = rest.left(lastBreak);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.push_back(line);
        rest = rest.mid(lastBreak);
        while (rest.startsWith(QLatin1Char(' ')))
            rest.remove(0, 1);
    }
    return lines;
}

const QString kEllipsis = QStringLiteral("...");

QString EndEllipsis(const QString& s, int width, const QFontMetrics& fm)
{
    if (Advance(fm, s) <= width)
        return s;
    for (int n = s.size() - 1; n >= 0; --n) {
        QString t = s.left(n) + kEllipsis;
        if (Advance(fm, t) <= width || n == 0)
            return t;
    }
    return kEllipsis;
}

QString PathEllipsis(const QString& s, int width, const QFontMetrics& fm)
{
    if (Advance(fm, s) <= width)
        return s;
    int slash = std::max(s.lastIndexOf(QLatin1Char('\\')), s.lastIndexOf(QLatin1Char('/')));
    if (slash < 0)
        return EndEllipsis(s, width, fm);
    QString tail = s.mid(slash);
    for (int n = slash - 1; n >= 0; --n) {
        QString t = s.left(n) + kEllipsis + tail;
        if (Advance(fm, t) <= width)
            return t;
    }
    return EndEllipsis(kEllipsis + tail, width, fm);
}

} // namespace

int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
    HDC__* d = DcOf(dc);
    if (!d || !rect || !text)
        return 0;
    if (count < 0)
        count = (int)strlen(text);
    QFont font = DcFont(d);
    QFontMetrics fm(font);
    const int lineHeight = fm.ascent() + fm.descent() + ((format & DT_EXTERNALLEADING) ? fm.leading() : 0);
    const int width = rect->right - rect->left;
    QString all = Utf16Of(d, text, count);

    // Lines: split at line ends unless single-line, then wrapped.
    std::vector<Line> lines;
    QStringList paragraphs;
    if (format & DT_SINGLELINE) {
        QString one = all;
        one.remove(QLatin1Char('\r'));
        one.remove(QLatin1Char('\n'));
        paragraphs << one;
    } else {
        QString norm = all;
        norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        paragraphs = norm.split(QLatin1Char('\n'));
        if (paragraphs.size() > 1 && paragraphs.back().isEmpty())
            paragraphs.removeLast();
    }
    for (const QString& para : paragraphs) {
        int underline = -1;
        QString plain = ExpandTabs(StripPrefix(para, format, &underline), format);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && width > 0) {
            int offset = 0;
            for (const QString& piece : Wrap(plain, width, fm)) {
                int start = plain.indexOf(piece, offset);
                Line l{piece, -1};
                if (underline >= 0 && start >= 0 && underline >= start && underline < start + piece.size())
                    l.underline = underline - start;
                lines.push_back(l);
                if (start >= 0)
                    offset = start + piece.size();
            }
            if (plain.isEmpty())
                lines.push_back(Line{QString(), -1});
        } else {
            lines.push_back(Line{plain, underline});
        }
    }
    for (Line& l : lines) {
        QString before = l.text;
        if (format & DT_PATH_ELLIPSIS)
            l.text = PathEllipsis(l.text, width, fm);
        else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
            l.text = EndEllipsis(l.text, width, fm);
        if (l.text != before && l.underline >= l.text.size() - 3)
            l.underline = -1;
    }

    int textHeight = lineHeight * (int)lines.size();
    int maxWidth = 0;
    for (const Line& l : lines)
        maxWidth = std::max(maxWidth, CachedAdvance(d, fm, l.text));
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    if (format & DT_CALCRECT) {
        if (format & DT_CENTER) {
            int centre = (rect->left + rect->right) / 2;
            rect->left = centre - maxWidth / 2;
            rect->right = rect->left + maxWidth;
        } else if (format & DT_RIGHT) {
            rect->left = rect->right - maxWidth;
        } else {
            rect->right = rect->left + maxWidth;
        }
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    if (DcTarget(d) && !(format & DT_PREFIXONLY)) {
        QRect clipRect = ToDevice(d, *rect);
        const QRect* clip = (format & DT_NOCLIP) ? nullptr : &clipRect;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            int w = CachedAdvance(d, fm, l.text);
            int x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (width - w) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - w;
            int y = top + (int)i * lineHeight;
            Log(d, x, y, ToAnsi(l.text));
            QPoint at = ToDevice(d, x, y);
            DrawRun(d, at.x(), at.y(), l.text, CachedRun(d, l.text), clip, d->state.bkMode == OPAQUE);
            if (l.underline >= 0 && !(format & DT_HIDEPREFIX) && l.underline < l.text.size()) {
                int ux = at.x() + Advance(fm, l.text.left(l.underline));
                int uw = Advance(fm, l.text.mid(l.underline, 1));
                int uy = at.y() + fm.ascent() + 1;
                if (QPainter* p = DcPainter(d)) {
                    if (clip)
                        p->setClipRect(*clip);
                    p->fillRect(QRect(ux, uy, uw, 1), QColor::fromRgb(RgbOf(d->state.textColor)));
                }
            }
        }
    }
    if (format & (DT_VCENTER | DT_BOTTOM))
        return top - rect->top + textHeight;
    return textHeight;
}
