#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Resources.h"
#include "platform/win32/StringTable.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "resources/test/rctest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

void RegisterRcTestResources();

namespace {

// Reads a compiled template back field by field.
class Reader {
public:
    Reader(const BYTE* data, DWORD size)
        : m_data(data), m_size(size)
    {
    }
    WORD Word()
    {
        if (m_pos + 2 > m_size) {
            m_bad = true;
            return 0;
        }
        WORD v = (WORD)(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    DWORD Dword()
    {
        DWORD lo = Word();
        return lo | ((DWORD)Word() << 16);
    }
    BYTE Byte()
    {
        if (m_pos + 1 > m_size) {
            m_bad = true;
            return 0;
        }
        return m_data[m_pos++];
    }
    std::u16string Wide()
    {
        std::u16string s;
        for (WORD c; (c = Word()) != 0 && !m_bad;)
            s += (char16_t)c;
        return s;
    }
    // sz_Or_Ord: text, or "#n" for an ordinal, "" for none.
    std::u16string SzOrOrd()
    {
        WORD first = Word();
        if (first == 0)
            return u"";
        if (first == 0xFFFF) {
            std::string n = "#" + std::to_string(Word());
            return std::u16string(n.begin(), n.end());
        }
        std::u16string s(1, (char16_t)first);
        return s + Wide();
    }
    void Align4() { m_pos = (m_pos + 3) & ~(size_t)3; }
    size_t Pos() const { return m_pos; }
    bool Bad() const { return m_bad; }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_bad = false;
};

// UTF-16 of a UTF-8 text (what the templates hold).
std::u16string Wide(const char* utf8)
{
    std::u16string out;
    const unsigned char* p = (const unsigned char*)utf8;
    while (*p) {
        char32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        for (; more > 0 && *p; --more)
            c = (c << 6) | (*p++ & 0x3F);
        out += (char16_t)c; // no text here lies beyond the BMP
    }
    return out;
}

const BYTE* Data(LPCSTR type, LPCSTR name, DWORD* size)
{
    HRSRC r = FindResource(nullptr, name, type);
    if (!r)
        return nullptr;
    *size = SizeofResource(nullptr, r);
    return (const BYTE*)LockResource(LoadResource(nullptr, r));
}

class RcTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterRcTestResources(); }
};

TEST_F(RcTest, StringsAreCodePage932WithEscapes)
{
    struct Case {
        UINT id;
        std::string utf8;
    } cases[] = {
        {IDS_TEST_PLAIN, "abc"},
        {IDS_TEST_KANA, "ﾒﾓﾘｰ ｴﾗｰ"},
        {IDS_TEST_ESCAPES, "tab\there \"quoted\" back\\slash\nline"},
        {IDS_TEST_JOINED, "first second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadStringText(c.id), Utf8ToAnsi(c.utf8));
    }
    // Half-width katakana are single bytes in code page 932.
    EXPECT_EQ(LoadStringText(IDS_TEST_KANA), std::string("\xD2\xD3\xD8\xB0 \xB4\xD7\xB0"));
}

TEST_F(RcTest, StringBlocksHoldUtf16Texts)
{
    // 40001 and 40002 lie in block 2501 (ids 40000..40015), 40017 in 2502.
    DWORD size = 0;
    const BYTE* block = Data(RT_STRING, MAKEINTRESOURCE(40001 / 16 + 1), &size);
    ASSERT_NE(block, nullptr);
    Reader r(block, size);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 16; ++i) {
        WORD n = r.Word();
        std::u16string s;
        for (WORD k = 0; k < n; ++k)
            s += (char16_t)r.Word();
        texts.push_back(s);
    }
    EXPECT_FALSE(r.Bad());
    EXPECT_EQ(r.Pos(), size);
    EXPECT_EQ(texts[0], u"");
    EXPECT_EQ(texts[1], u"abc");
    EXPECT_EQ(texts[2], Wide("ﾒﾓﾘｰ ｴﾗｰ"));
}

TEST_F(RcTest, DialogTemplateReadsBackFieldByField)
{
    DWORD size = 0;
    const BYTE* t = Data(RT_DIALOG, MAKEINTRESOURCE(IDD_TEST), &size);
    ASSERT_NE(t, nullptr);
    Reader r(t, size);
    EXPECT_EQ(r.Word(), 1);      // dlgVer
    EXPECT_EQ(r.Word(), 0xFFFF); // signature
    EXPECT_EQ(r.Dword(), 0u);    // help id
    EXPECT_EQ(r.Dword(), 0x00010000u); // WS_EX_CONTROLPARENT
    // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, DS_SETFONT from FONT
    EXPECT_EQ(r.Dword(), 0x80000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x40u);
    EXPECT_EQ(r.Word(), 5); // items
    EXPECT_EQ((SHORT)r.Word(), 10);
    EXPECT_EQ((SHORT)r.Word(), 20);
    EXPECT_EQ((SHORT)r.Word(), 200);
    EXPECT_EQ((SHORT)r.Word(), 100);
    EXPECT_EQ(r.SzOrOrd(), u"");       // menu
    EXPECT_EQ(r.SzOrOrd(), u"");       // class
    EXPECT_EQ(r.Wide(), Wide("試験")); // title
    EXPECT_EQ(r.Word(), 9);            // point size
    EXPECT_EQ(r.Word(), 700);          // weight
    EXPECT_EQ(r.Byte(), 1);            // italic
    EXPECT_EQ(r.Byte(), 128);          // charset
    EXPECT_EQ(r.Wide(), u"MS UI Gothic");

    struct Item {
        DWORD exStyle, style;
        SHORT x, y, cx, cy;
        DWORD id;
        std::u16string cls, title;
    };
    const DWORD child = 0x50000000; // WS_CHILD | WS_VISIBLE
    const Item expected[] = {
        {0, child | 0x00020000, 7, 9, 40, 8, 0xFFFFFFFFu, u"#130", Wide("名前：")},
        {0, child | 0x00010000 | 0x80, 50, 7, 100, 13, IDC_TEST_EDIT, u"#129", u""},
        {0x200, child | 0x00010000 | 0x1, 7, 25, 186, 50, IDC_TEST_LIST, u"SysListView32", u""},
        {0, child | 0x3, 160, 7, 0, 0, IDC_TEST_ICON, u"#130", u"#128"},
        {0, child | 0x00010000 | 0x1, 90, 80, 50, 14, 1, u"#128", u"OK"},
    };
    for (const Item& e : expected) {
        SCOPED_TRACE(e.id);
        r.Align4();
        EXPECT_EQ(r.Pos() % 4, 0u);
        EXPECT_EQ(r.Dword(), 0u); // help id
        EXPECT_EQ(r.Dword(), e.exStyle);
        EXPECT_EQ(r.Dword(), e.style);
        EXPECT_EQ((SHORT)r.Word(), e.x);
        EXPECT_EQ((SHORT)r.Word(), e.y);
        EXPECT_EQ((SHORT)r.Word(), e.cx);
        EXPECT_EQ((SHORT)r.Word(), e.cy);
        EXPECT_EQ(r.Dword(), e.id);
        EXPECT_EQ(r.SzOrOrd(), e.cls);
        EXPECT_EQ(r.SzOrOrd(), e.title);
        EXPECT_EQ(r.Word(), 0); // no creation data
    }
    EXPECT_FALSE(r.Bad());
    EXPECT_EQ(r.Pos(), size);
}

TEST_F(RcTest, MenuTemplates)
{
    DWORD size = 0;
    const BYTE* m = Data(RT_MENU, MAKEINTRESOURCE(IDM_TEST), &size);
    ASSERT_NE(m, nullptr);
    Reader r(m, size);
    EXPECT_EQ(r.Word(), 0); // version
    EXPECT_EQ(r.Word(), 0); // header size
    EXPECT_EQ(r.Word(), 0x0010); // MF_POPUP
    EXPECT_EQ(r.Wide(), Wide("ﾌｧｲﾙ(&F)"));
    EXPECT_EQ(r.Word(), 0x0008); // MF_CHECKED
    EXPECT_EQ(r.Word(), 100);
    EXPECT_EQ(r.Wide(), Wide("開く(&O)"));
    EXPECT_EQ(r.Word(), 0); // separator
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Wide(), u"");
    EXPECT_EQ(r.Word(), 0x0001 | 0x0080); // MF_GRAYED | MF_END
    EXPECT_EQ(r.Word(), 101);
    EXPECT_EQ(r.Wide(), Wide("終了(&X)"));
    EXPECT_EQ(r.Word(), 0x0080); // last item of the bar
    EXPECT_EQ(r.Word(), 102);
    EXPECT_EQ(r.Wide(), Wide("ﾍﾙﾌﾟ"));
    EXPECT_FALSE(r.Bad());
    EXPECT_EQ(r.Pos(), size);

    m = Data(RT_MENU, MAKEINTRESOURCE(IDM_TEST_EX), &size);
    ASSERT_NE(m, nullptr);
    Reader x(m, size);
    EXPECT_EQ(x.Word(), 1); // MENUEX
    EXPECT_EQ(x.Word(), 4);
    EXPECT_EQ(x.Dword(), 0u);
    EXPECT_EQ(x.Dword(), 0u);   // type
    EXPECT_EQ(x.Dword(), 0u);   // state
    EXPECT_EQ(x.Dword(), 200u); // id
    EXPECT_EQ(x.Word(), 0x01 | 0x80); // popup, last
    EXPECT_EQ(x.Wide(), Wide("ﾌｧｲﾙ"));
    x.Align4();
    EXPECT_EQ(x.Dword(), 0u); // help id
    EXPECT_EQ(x.Dword(), 0u);
    EXPECT_EQ(x.Dword(), 0u);
    EXPECT_EQ(x.Dword(), 201u);
    EXPECT_EQ(x.Word(), 0);
    EXPECT_EQ(x.Wide(), Wide("開く"));
    x.Align4();
    EXPECT_EQ(x.Dword(), 0x800u); // MFT_SEPARATOR
    EXPECT_EQ(x.Dword(), 0u);
    EXPECT_EQ(x.Dword(), 0u);
    EXPECT_EQ(x.Word(), 0x80);
    EXPECT_EQ(x.Wide(), u"");
    EXPECT_FALSE(x.Bad());
}

TEST_F(RcTest, BitmapLosesItsFileHeaderAndFilesStayWhole)
{
    std::ifstream f(CORVESSA_SOURCE_DIR "/resources/test/small.bmp", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 78u);
    DWORD size = 0;
    const BYTE* b = Data(RT_BITMAP, MAKEINTRESOURCE(IDB_TEST), &size);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(size, file.size() - 14);
    EXPECT_EQ(std::string((const char*)b, size), file.substr(14));
    EXPECT_EQ(b[0], 40); // BITMAPINFOHEADER
    // Named ids compare without case; "#903" is the number.
    EXPECT_NE(FindResource(nullptr, "named_bitmap", RT_BITMAP), nullptr);
    EXPECT_NE(FindResource(nullptr, "#903", RT_BITMAP), nullptr);
    const BYTE* w = Data("wave", MAKEINTRESOURCE(IDW_TEST), &size);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string((const char*)w, size), file);
}

TEST_F(RcTest, MissingResourcesFailAsWindowsDoes)
{
    SetLastError(0);
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(4242), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    SetLastError(0);
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(1), "NO_SUCH_TYPE"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(FindResourceEx(nullptr, RT_BITMAP, MAKEINTRESOURCE(IDB_TEST), MAKELANGID(0x09, 1)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_LANG_NOT_FOUND);
    EXPECT_NE(FindResourceEx(nullptr, RT_BITMAP, MAKEINTRESOURCE(IDB_TEST), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)), nullptr);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    char buf[16] = "x";
    EXPECT_EQ(LoadString(nullptr, 39999, buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], 0);
}

// ---- the program's own resources ----

struct Collected {
    std::vector<const ResourceEntry*> entries;
};

std::vector<const ResourceEntry*> All(LPCSTR type)
{
    Collected c;
    ForEachResource(
        type, [](const ResourceEntry& e, void* p) { static_cast<Collected*>(p)->entries.push_back(&e); }, &c);
    return c.entries;
}

// Every "NAME BITMAP/ICON ..." and "NAME DIALOGEX" line of the sources, with
// the number resource.h gives NAME.
std::map<std::string, int> Defines()
{
    std::ifstream h(CORVESSA_SOURCE_DIR "/resources/resource.h");
    std::map<std::string, int> ids;
    std::string tag, name, value;
    for (std::string line; std::getline(h, line);) {
        std::istringstream in(line);
        if (in >> tag >> name >> value && tag == "#define")
            ids[name] = (int)std::stol(value, nullptr, 0);
    }
    return ids;
}

std::vector<int> Declared(const char* file, const char* keyword)
{
    std::map<std::string, int> ids = Defines();
    std::ifstream f(std::string(CORVESSA_SOURCE_DIR "/resources/") + file);
    std::vector<int> out;
    std::string name, kind;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        if (!(in >> name >> kind) || kind != keyword)
            continue;
        out.push_back(ids.count(name) ? ids[name] : std::stoi(name));
    }
    return out;
}

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override { RegisterProgramResources(); }
};

TEST_F(ProgramResources, EveryDeclaredIdResolves)
{
    struct Kind {
        const char* file;
        const char* keyword;
        LPCSTR type;
        size_t atLeast;
    } kinds[] = {
        {"dialogs.rc", "DIALOGEX", RT_DIALOG, 30},
        {"files.rc", "BITMAP", RT_BITMAP, 130},
        {"files.rc", "ICON", RT_GROUP_ICON, 40},
        {"files.rc", "CURSOR", RT_GROUP_CURSOR, 1},
        {"files.rc", "WAVE", "WAVE", 2},
        {"files.rc", "RTF", "RTF", 22},
        {"menus.rc", "MENU", RT_MENU, 2},
    };
    for (const auto& k : kinds) {
        std::vector<int> ids = Declared(k.file, k.keyword);
        EXPECT_GE(ids.size(), k.atLeast) << k.keyword;
        for (int id : ids) {
            SCOPED_TRACE(std::string(k.keyword) + " " + std::to_string(id));
            HRSRC r = FindResource(nullptr, MAKEINTRESOURCE(id), k.type);
            ASSERT_NE(r, nullptr);
            EXPECT_GT(SizeofResource(nullptr, r), 0u);
        }
    }
    // The strings of the table, through LoadString.
    std::ifstream f(CORVESSA_SOURCE_DIR "/resources/strings.rc");
    size_t count = 0;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string first;
        if (!(in >> first) || first.empty() || !std::isdigit((unsigned char)first[0]))
            continue;
        UINT id = (UINT)std::stoul(first);
        ++count;
        SCOPED_TRACE(id);
        EXPECT_NE(FindStringText(id), nullptr);
    }
    EXPECT_GT(count, 100u);
    EXPECT_EQ(LoadStringText(AFX_IDS_APP_TITLE), "Corvessa");
}

TEST_F(ProgramResources, QuotedTextsAreKept)
{
    EXPECT_EQ(LoadStringText(51224), Utf8ToAnsi("%sを作れません。"));
    EXPECT_EQ(LoadStringText(51303), Utf8ToAnsi("ﾒﾓﾘｰｱﾛｹｰｼｮﾝ ｴﾗｰ"));
    EXPECT_EQ(LoadStringText(51736), Utf8ToAnsi("0以上の数値を入力してください。"));
    EXPECT_EQ(LoadStringText(51248), Utf8ToAnsi("ｾｸﾀ %sを読めません。\n続けますか？"));
    EXPECT_EQ(LoadStringText(51304), Utf8ToAnsi("ﾌｧｲﾙ名には次の文字は使えません。\n\t \\ / : ; * ? \" < > | "));
    EXPECT_EQ(LoadStringText(63651), "The device is not ready");
    char buf[8];
    EXPECT_EQ(LoadString(nullptr, 63651, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "The dev");
}

TEST_F(ProgramResources, NoTwoResourcesOfOneTypeShareANumber)
{
    std::set<std::pair<std::string, std::string>> seen;
    for (WORD t : {1, 2, 3, 4, 5, 6, 10, 12, 14, 23}) {
        for (const ResourceEntry* e : All(MAKEINTRESOURCE(t))) {
            ASSERT_TRUE(IS_INTRESOURCE(e->name));
            EXPECT_TRUE(seen.insert({std::to_string(t), std::to_string((ULONG_PTR)e->name)}).second)
                << "type " << t << " id " << (ULONG_PTR)e->name;
        }
    }
    // The four numbers the design gives two resources each: one keeps it,
    // the other has a name of its own on a free number.
    EXPECT_EQ(IDB_SPLASH, 167);
    EXPECT_NE(IDB_REC_DELFILES_U, 167);
    EXPECT_EQ(IDB_NEXT_D, 194);
    EXPECT_NE(IDB_BACKUP_BROWSE_D, 194);
    EXPECT_EQ(IDD_PAGE_OFFICE_KIND, 216);
    EXPECT_NE(IDD_LIST_FILL_PROGRESS, 216);
    EXPECT_EQ(IDD_PAGE_DRIVE_SELECT, 229);
    EXPECT_NE(IDD_PATH_PROGRESS, 229);
    for (int id : {IDB_SPLASH, IDB_REC_DELFILES_U, IDB_NEXT_D, IDB_BACKUP_BROWSE_D})
        EXPECT_NE(FindResource(nullptr, MAKEINTRESOURCE(id), RT_BITMAP), nullptr) << id;
    for (int id : {IDD_PAGE_OFFICE_KIND, IDD_LIST_FILL_PROGRESS, IDD_PAGE_DRIVE_SELECT, IDD_PATH_PROGRESS})
        EXPECT_NE(FindResource(nullptr, MAKEINTRESOURCE(id), RT_DIALOG), nullptr) << id;
    // The moved ones are really distinct resources.
    DWORD a = 0, b = 0;
    const BYTE* pa = FindResourceData(RT_BITMAP, MAKEINTRESOURCE(IDB_SPLASH), &a);
    const BYTE* pb = FindResourceData(RT_BITMAP, MAKEINTRESOURCE(IDB_REC_DELFILES_U), &b);
    ASSERT_TRUE(pa && pb);
    EXPECT_NE(std::string((const char*)pa, a), std::string((const char*)pb, b));
}

TEST_F(ProgramResources, IconGroupsPointAtTheirImages)
{
    DWORD size = 0;
    const BYTE* g = FindResourceData(RT_GROUP_ICON, MAKEINTRESOURCE(IDI_APPLICATION_ICON), &size);
    ASSERT_NE(g, nullptr);
    Reader r(g, size);
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), 1);
    WORD count = r.Word();
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i) {
        BYTE w = r.Byte();
        r.Byte();
        r.Byte();
        r.Byte();
        r.Word();
        EXPECT_EQ(r.Word(), 32); // bit count
        DWORD bytes = r.Dword();
        WORD id = r.Word();
        DWORD imageSize = 0;
        const BYTE* image = FindResourceData(RT_ICON, MAKEINTRESOURCE(id), &imageSize);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(imageSize, bytes);
        EXPECT_EQ(image[4], w); // biWidth
    }
}

// Colour at (x, y) from the top of a 24-bit packed DIB; -1 outside or for another depth.
long DibPixel(const BYTE* dib, DWORD size, int x, int y)
{
    if (size < 40)
        return -1;
    int w = (int)(dib[4] | dib[5] << 8 | dib[6] << 16 | dib[7] << 24);
    int h = (int)(dib[8] | dib[9] << 8 | dib[10] << 16 | dib[11] << 24);
    int bits = dib[14] | dib[15] << 8;
    if (bits != 24 || x < 0 || y < 0 || x >= w || y >= h)
        return -1;
    size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    size_t at = 40 + (size_t)(h - 1 - y) * stride + (size_t)x * 3;
    if (at + 3 > size)
        return -1;
    return dib[at] | dib[at + 1] << 8 | dib[at + 2] << 16;
}

// The generated pictures are finished artwork: skins anti-aliased round their
// corners with the key colour only outside the face, the logo shaded, the
// program's icon with soft edges.
TEST_F(ProgramResources, ArtworkIsShadedAndAntiAliased)
{
    DWORD size = 0;
    const BYTE* skin = FindResourceData(RT_BITMAP, MAKEINTRESOURCE(IDB_BACK_U), &size);
    ASSERT_NE(skin, nullptr);
    int w = (int)(skin[4] | skin[5] << 8), h = (int)(skin[8] | skin[9] << 8);
    long key = DibPixel(skin, size, 0, 0);
    ASSERT_EQ(key, 0xE6E6E6);
    std::set<long> corner;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            corner.insert(DibPixel(skin, size, x, y));
    EXPECT_GE(corner.size(), 4u) << "the rounded corner blends into the page";
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x)
            ASSERT_NE(DibPixel(skin, size, x, y), key) << x << "," << y;

    const BYTE* logo = FindResourceData(RT_BITMAP, MAKEINTRESOURCE(IDB_SUPPORT_PICTURE), &size);
    ASSERT_NE(logo, nullptr);
    std::set<long> colours;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x)
            colours.insert(DibPixel(logo, size, x, y));
    EXPECT_GT(colours.size(), 200u);

    // The 32 x 32 image of the program's icon: alpha between none and full at its edges.
    DWORD groupSize = 0;
    const BYTE* group = FindResourceData(RT_GROUP_ICON, MAKEINTRESOURCE(IDI_APPLICATION_ICON), &groupSize);
    ASSERT_NE(group, nullptr);
    int partial = 0;
    for (int i = 0; i < 2; ++i) {
        const BYTE* entry = group + 6 + 14 * i;
        WORD id = (WORD)(entry[12] | entry[13] << 8);
        DWORD imageSize = 0;
        const BYTE* image = FindResourceData(RT_ICON, MAKEINTRESOURCE(id), &imageSize);
        ASSERT_NE(image, nullptr);
        if (image[4] != 32)
            continue;
        for (DWORD p = 40; p + 4 <= 40 + 32 * 32 * 4 && p + 4 <= imageSize; p += 4)
            partial += image[p + 3] > 0 && image[p + 3] < 255;
    }
    EXPECT_GT(partial, 20);
}

// Toolbar strips, the scan animation and the new-folder image are pictures:
// every toolbar cell a shaded icon of its own, each animation frame another
// view, the new-folder image small enough for its place beside a field.
TEST_F(ProgramResources, ToolbarsAnimationAndFolderButtonAreDrawnPictures)
{
    auto bitmap = [](UINT id, DWORD& size, int& w, int& h) {
        const BYTE* dib = FindResourceData(RT_BITMAP, MAKEINTRESOURCE(id), &size);
        w = dib ? (int)(dib[4] | dib[5] << 8) : 0;
        h = dib ? (int)(dib[8] | dib[9] << 8) : 0;
        return dib;
    };
    auto colours = [](const BYTE* dib, DWORD size, int x0, int y0, int w, int h, long mask) {
        std::set<long> seen;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (const long c = DibPixel(dib, size, x, y); c != mask)
                    seen.insert(c);
        return seen;
    };
    struct Strip {
        UINT id;
        int cell, count;
        long mask;
    } strips[] = {{IDB_ADVANCED_TOOLBAR, 24, 8, 0xFF00FF}, {IDB_MAIL_TOOLBAR, 32, 6, 0}, {IDB_MAIL_TOOLBAR_DISABLED, 32, 6, 0}};
    for (const Strip& strip : strips) {
        SCOPED_TRACE(strip.id);
        DWORD size = 0;
        int w = 0, h = 0;
        const BYTE* dib = bitmap(strip.id, size, w, h);
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(w, strip.cell * strip.count);
        ASSERT_EQ(h, strip.cell);
        std::set<std::set<long>> cells;
        for (int i = 0; i < strip.count; ++i) {
            const std::set<long> cell = colours(dib, size, i * strip.cell, 0, strip.cell, strip.cell, strip.mask);
            EXPECT_GT(cell.size(), 12u) << "cell " << i;
            cells.insert(cell);
        }
        EXPECT_EQ(cells.size(), (size_t)strip.count) << "each cell its own picture";
    }
    // One scene whose moving part is a step further in each frame.
    const BYTE* previous = nullptr;
    DWORD previousSize = 0;
    for (UINT id = IDB_SCAN_ANIMATION_FIRST; id <= IDB_SCAN_ANIMATION_LAST; ++id) {
        DWORD size = 0;
        int w = 0, h = 0;
        const BYTE* dib = bitmap(id, size, w, h);
        ASSERT_NE(dib, nullptr);
        EXPECT_GT(colours(dib, size, 0, 0, w, h, -1).size(), 40u) << id;
        if (previous) {
            int changed = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    changed += DibPixel(dib, size, x, y) != DibPixel(previous, previousSize, x, y);
            EXPECT_GT(changed, w * h / 50) << id;
            EXPECT_LT(changed, w * h / 3) << id;
        }
        previous = dib;
        previousSize = size;
    }
    DWORD size = 0;
    int w = 0, h = 0;
    const BYTE* folder = bitmap(IDB_NEW_FOLDER_U, size, w, h);
    ASSERT_NE(folder, nullptr);
    EXPECT_LE(w, 20);
    EXPECT_LE(h, 20);
    EXPECT_GT(colours(folder, size, 0, 0, w, h, -1).size(), 12u);
}

// ---- the compiler's refusals, through the tool itself ----

int RunCompiler(const std::string& source, const std::string& name)
{
    std::string dir = CORVESSA_BINARY_DIR "/resources";
    std::string rc = dir + "/" + name + ".rc";
    std::ofstream(rc) << source;
    std::string cmd = std::string("'") + CORVESSA_RC + "' -o '" + dir + "/" + name + ".cpp' '" + rc + "' 2>'" + dir + "/" + name + ".err'";
    return std::system(cmd.c_str());
}

TEST(RcTool, RefusesDuplicatesAndSucceedsOtherwise)
{
    EXPECT_EQ(RunCompiler("1 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n2 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", "rc_ok"), 0);
    EXPECT_NE(RunCompiler("1 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n1 DIALOGEX 0, 0, 20, 20\nBEGIN\nEND\n", "rc_dup"), 0);
    std::ifstream err(CORVESSA_BINARY_DIR "/resources/rc_dup.err");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("rc_dup.rc:4"), std::string::npos) << text;
    EXPECT_NE(text.find("defined twice"), std::string::npos) << text;
}

} // namespace
