// Font handles: a face, a height and a weight, with the Qt font made on use.
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinResources.h"
#include "platform/winui/WindowImpl.h"

#include "platform/win32/CodePage.h"

#include <QFont>

#include <memory>
#include <mutex>
#include <unordered_set>

#include <strings.h>

struct HFONT__ {
    std::string face;
    int height = 0; // negative: character height in pixels, positive: cell height
    int weight = 400;
    bool italic = false;
    std::unique_ptr<QFont> qfont;
};

namespace {

std::mutex g_fontMutex;
std::unordered_set<HFONT> g_fonts;
HFONT g_defaultGui = nullptr;

bool IsFont(HFONT f)
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    return f && g_fonts.count(f);
}

HFONT NewFont(const std::string& face, int height, int weight, bool italic)
{
    auto* f = new HFONT__;
    f->face = face;
    f->height = height;
    f->weight = weight <= 0 ? 400 : weight;
    f->italic = italic;
    std::lock_guard<std::mutex> lock(g_fontMutex);
    g_fonts.insert(f);
    return f;
}

QFont MakeQFont(const HFONT__& f)
{
    QFont q(winui::FromAnsi(winui::SubstituteFontFamily(f.face)));
    int px = f.height < 0 ? -f.height : f.height;
    q.setPixelSize(px > 0 ? px : 12);
    q.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
    q.setItalic(f.italic);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleStrategy(QFont::NoFontMerging);
    return q;
}

} // namespace

namespace winui {

std::string SubstituteFontFamily(const std::string& faceName)
{
    static const std::string kMsGothic = WideToAnsiString(u"ＭＳ ゴシック");
    static const std::string kMsPGothic = WideToAnsiString(u"ＭＳ Ｐゴシック");
    if (strcasecmp(faceName.c_str(), "MS UI Gothic") == 0 || strcasecmp(faceName.c_str(), "MS Shell Dlg") == 0 ||
        strcasecmp(faceName.c_str(), "MS Shell Dlg 2") == 0 || strcasecmp(faceName.c_str(), "MS PGothic") == 0 ||
        faceName == kMsPGothic || faceName.empty())
        return "IPAPGothic";
    if (strcasecmp(faceName.c_str(), "MS Gothic") == 0 || faceName == kMsGothic)
        return "IPAGothic";
    return faceName;
}

HFONT CreateDialogFont(const std::string& faceName, int pointSize, int weight, bool italic)
{
    return NewFont(faceName, -MulDiv(pointSize, 96, 72), weight, italic);
}

HFONT GetDefaultGuiFont()
{
    if (!g_defaultGui)
        g_defaultGui = CreateDialogFont("MS UI Gothic", 9, 400, false);
    return g_defaultGui;
}

QFont FontFromHandle(HFONT font)
{
    if (!IsFont(font))
        font = GetDefaultGuiFont();
    if (!font->qfont)
        font->qfont = std::make_unique<QFont>(MakeQFont(*font));
    return *font->qfont;
}

void ReleaseFontObjects()
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    for (HFONT f : g_fonts)
        f->qfont.reset();
}

} // namespace winui

HFONT CreateFont(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                 LPCSTR faceName)
{
    return NewFont(faceName ? faceName : "", height, weight, italic != 0);
}

BOOL DeleteObject(HGDIOBJ object)
{
    HFONT f = static_cast<HFONT>(object);
    {
        std::lock_guard<std::mutex> lock(g_fontMutex);
        if (!f || f == g_defaultGui)
            return FALSE;
        if (!g_fonts.erase(f))
            return winui::DeleteBitmapObject(object) ? TRUE : FALSE;
    }
    delete f;
    return TRUE;
}
