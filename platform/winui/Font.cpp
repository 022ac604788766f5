// Fonts: LOGFONT handles with their Qt font made on first use, through the
// face substitution table, so every machine draws with the same fonts.
#include "platform/winui/GdiObjects.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WindowImpl.h"

#include "platform/win32/CodePage.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <strings.h>

namespace {

// Guards the cache, its id counter, g_defaultGui and the qfont and metricsId of the font objects.
// It is not recursive, so code that holds it must not call a function here that locks it.
std::mutex g_fontMutex;
HFONT g_defaultGui = nullptr;

// Qt fonts by LOGFONT: a font created for every measured word finds its Qt
// font made once (guarded by g_fontMutex).
struct KeptFont {
    QFont font;
    // Shared by all handles with an equal LOGFONT, so widths measured for one handle can serve
    // another.
    int id;
};
std::map<std::string, KeptFont>* g_fontsByLogFont = nullptr;
// Incremented before use, so ids start at 1 and 0 remains for "no font". ReleaseFontObjects leaves
// the counter running, so an id handed out earlier does not come to mean another font.
int g_lastFontId = 0;

// Packs the fields into bytes for use as a map key. The numeric parts have a fixed length and the
// name comes last, so no separators are needed; bytes after the name's terminator are left out, so
// leftovers there don't split equal fonts.
std::string LogFontKey(const LOGFONT& lf)
{
    std::string key;
    const LONG numbers[] = {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    const BYTE flags[] = {lf.lfItalic,       lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                          lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
    key.append(reinterpret_cast<const char*>(flags), sizeof flags);
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return key;
}

bool Is(const std::string& face, const char* name)
{
    return strcasecmp(face.c_str(), name) == 0;
}

// The family list is read once and kept, so fonts installed later go unnoticed; an empty list is
// asked for again on the next call.
bool FamilyInstalled(const QString& family)
{
    static std::mutex m;
    static QStringList families;
    std::lock_guard<std::mutex> lock(m);
    if (families.isEmpty())
        families = QFontDatabase::families();
    return families.contains(family, Qt::CaseInsensitive);
}

// Pixel size of the em for a LOGFONT height: negative is the character
// height, positive the cell height (ascent + descent).
int EmPixels(const QString& family, LONG height)
{
    if (height < 0)
        return (int)-height;
    if (height == 0)
        return 12;
    // Measures the family at 100 pixels and scales. If ascent plus descent come to 125 there, a
    // cell height of 20 gives 20 * 100 / 125 = 16 pixels. Font merging is off so that fallback
    // fonts don't affect the measurement.
    QFont probe(family);
    probe.setPixelSize(100);
    probe.setStyleStrategy(QFont::NoFontMerging);
    QFontMetrics fm(probe);
    int cell = fm.ascent() + fm.descent();
    if (cell <= 0)
        return (int)height;
    int px = (int)((long long)height * 100 / cell);
    // Small heights can round down to 0, which QFont does not accept as a pixel size.
    return px > 0 ? px : 1;
}

QFont MakeQFont(const LOGFONT& lf)
{
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    // Pitch sits in the low two bits and the family class in the high four. This matters just when
    // the substituted family is not installed.
    bool fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
    QString family = winui::FromAnsi(winui::SubstituteFontFamily(face));
    if (!FamilyInstalled(family))
        family = fixed ? QStringLiteral("IPAGothic") : QStringLiteral("IPAPGothic");
    QFont q(family);
    q.setPixelSize(EmPixels(family, lf.lfHeight));
    // Zero or less means normal weight, 400; larger values are capped at 1000, the top of Qt's
    // scale.
    int weight = lf.lfWeight <= 0 ? 400 : (lf.lfWeight > 1000 ? 1000 : (int)lf.lfWeight);
    q.setWeight(QFont::Weight(weight));
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    q.setStrikeOut(lf.lfStrikeOut != 0);
    q.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning, a character's advance does not depend on its neighbour.
    q.setKerning(false);
    // Characters the family lacks (Hangul, simplified Chinese, emoji in
    // names from a medium) are drawn from another installed font.
    QFont::StyleStrategy strategy = QFont::PreferDefault;
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        strategy = QFont::StyleStrategy(strategy | QFont::NoAntialias);
    q.setStyleStrategy(strategy);
    return q;
}

// Both creation paths end here. Registration lets GdiCast recognise the handle; the Qt font stays
// unset until MakeFontObject needs it.
HFONT NewFont(const LOGFONT& lf)
{
    auto* f = new HFONT__;
    f->logFont = lf;
    f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    winui::RegisterGdiObject(f);
    return f;
}

// The Qt font of f, made once per LOGFONT; the caller holds g_fontMutex.
void MakeFontObject(HFONT__* f)
{
    if (f->qfont)
        return;
    if (!g_fontsByLogFont)
        g_fontsByLogFont = new std::map<std::string, KeptFont>;
    std::string key = LogFontKey(f->logFont);
    auto it = g_fontsByLogFont->find(key);
    if (it == g_fontsByLogFont->end())
        it = g_fontsByLogFont->emplace(key, KeptFont{MakeQFont(f->logFont), ++g_lastFontId}).first;
    // The handle gets its own QFont copy, so it does not depend on the map entry staying alive.
    f->qfont = std::make_unique<QFont>(it->second.font);
    f->metricsId = it->second.id;
}

} // namespace

namespace winui {

// Maps Windows face names to installed-style families: proportional Japanese and dialog faces to
// IPAPGothic, fixed ones to IPAGothic. Latin names compare without case, the code page 932 names
// byte for byte. Unlisted names come back unchanged, and MakeQFont falls back if such a family is
// missing.
std::string SubstituteFontFamily(const std::string& faceName)
{
    static const std::string kMsGothic = WideToAnsiString(u"ＭＳ ゴシック");
    static const std::string kMsPGothic = WideToAnsiString(u"ＭＳ Ｐゴシック");
    static const std::string kMsMincho = WideToAnsiString(u"ＭＳ 明朝");
    static const std::string kMsPMincho = WideToAnsiString(u"ＭＳ Ｐ明朝");
    if (faceName.empty() || Is(faceName, "MS UI Gothic") || Is(faceName, "MS Shell Dlg") ||
        Is(faceName, "MS Shell Dlg 2") || Is(faceName, "MS PGothic") || faceName == kMsPGothic ||
        Is(faceName, "System") || Is(faceName, "Tahoma") ||
        faceName == kMsPMincho || Is(faceName, "MS PMincho"))
        return "IPAPGothic";
    if (Is(faceName, "MS Gothic") || faceName == kMsGothic || Is(faceName, "Terminal") || faceName == kMsMincho ||
        Is(faceName, "MS Mincho") || Is(faceName, "Fixedsys"))
        return "IPAGothic";
    if (Is(faceName, "Courier New") || Is(faceName, "Courier"))
        return "Liberation Mono";
    if (Is(faceName, "Arial") || Is(faceName, "Microsoft Sans Serif") || Is(faceName, "MS Sans Serif"))
        return "Liberation Sans";
    if (Is(faceName, "Times New Roman"))
        return "Liberation Serif";
    return faceName;
}

HFONT CreateDialogFont(const std::string& faceName, int pointSize, int weight, bool italic)
{
    LOGFONT lf{};
    // Points to pixels at 96 dpi, negative for character height: 9 points give 9 * 96 / 72 = 12,
    // so lfHeight is -12.
    lf.lfHeight = -MulDiv(pointSize, 96, 72);
    lf.lfWeight = weight <= 0 ? FW_NORMAL : weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    strncpy(lf.lfFaceName, faceName.c_str(), LF_FACESIZE - 1);
    return NewFont(lf);
}

HFONT GetDefaultGuiFont()
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    if (!g_defaultGui) {
        // Runs with g_fontMutex held; creating a font is fine here because NewFont does not take
        // that lock.
        g_defaultGui = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    }
    return g_defaultGui;
}

int FontMetricsId(HFONT font)
{
    auto* f = GdiCast<HFONT__>(font);
    if (!f)
        return 0;
    std::lock_guard<std::mutex> lock(g_fontMutex);
    MakeFontObject(f);
    return f->metricsId;
}

QFont FontFromHandle(HFONT font)
{
    auto* f = GdiCast<HFONT__>(font);
    // GetDefaultGuiFont takes g_fontMutex itself, so this fallback has to come before the lock
    // below.
    if (!f)
        f = GdiCast<HFONT__>(GetDefaultGuiFont());
    if (!f)
        return QFont();
    std::lock_guard<std::mutex> lock(g_fontMutex);
    MakeFontObject(f);
    return *f->qfont;
}

void ReleaseFontObjects()
{
    // Every font's Qt object is made again on its next use.
    std::lock_guard<std::mutex> lock(g_fontMutex);
    delete g_fontsByLogFont;
    g_fontsByLogFont = nullptr;
    // The handles hold copies of their own, so emptying the map alone would leave Qt fonts alive.
    ForEachGdiObject([](GdiObject* o) {
        if (o->kind == GdiKind::Font) {
            static_cast<HFONT__*>(o)->qfont.reset();
            static_cast<HFONT__*>(o)->metricsId = 0;
        }
    });
}

} // namespace winui

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Any non-zero flag becomes 1, so that equal fonts also get equal cache keys.
    lf.lfItalic = (BYTE)(italic != 0);
    lf.lfUnderline = (BYTE)(underline != 0);
    lf.lfStrikeOut = (BYTE)(strikeOut != 0);
    lf.lfCharSet = (BYTE)charSet;
    lf.lfOutPrecision = (BYTE)outPrecision;
    lf.lfClipPrecision = (BYTE)clipPrecision;
    lf.lfQuality = (BYTE)quality;
    lf.lfPitchAndFamily = (BYTE)pitchAndFamily;
    // A null face leaves the name empty, which SubstituteFontFamily maps to IPAPGothic. Copying
    // one byte less than the field keeps the final zero.
    if (faceName)
        strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return NewFont(lf);
}

HFONT CreateFontIndirect(const LOGFONT* font)
{
    return font ? NewFont(*font) : nullptr;
}
