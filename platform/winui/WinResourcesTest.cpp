/*
 * Runs the program's dialogs, bitmaps, icons, cursors and strings through the Win32-style loading
 * calls. The expected values come from the resource sources, read from the source tree at run
 * time, from the raw bytes of the registered resources, and from small hand-made tables. The
 * helpers turn the sources into lists of ids; the tests walk such a list and compare what was
 * loaded with those bytes. The fixture registers the resources and starts the application once for
 * the suite, then checks after each test that the count of live windows is back at its starting
 * value, so a test must destroy what it creates.
 */
#include "platform/winui/WinResources.h"

#include "platform/win32/LastError.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/WinDialog.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The number resource.h gives each name.
std::map<std::string, int> Defines()
{
    std::ifstream h(CORVESSA_SOURCE_DIR "/resources/resource.h");
    std::map<std::string, int> ids;
    std::string tag, name, value;
    for (std::string line; std::getline(h, line);) {
        std::istringstream in(line);
        // Three words are needed, so an include guard without a value is passed over. Base 0 lets
        // the prefix choose the radix: 0x10 is stored as 16 and plain 10 as 10.
        if (in >> tag >> name >> value && tag == "#define")
            ids[name] = (int)std::stol(value, nullptr, 0);
    }
    return ids;
}

// Ids of the "NAME KEYWORD ..." lines of a resource source.
std::vector<int> Declared(const char* file, const char* keyword)
{
    std::map<std::string, int> ids = Defines();
    std::ifstream f(std::string(CORVESSA_SOURCE_DIR "/resources/") + file);
    std::vector<int> out;
    std::string name, kind;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        // The keyword has to be the second word and match in case, so other lines of the source
        // drop out here.
        if (!(in >> name >> kind) || kind != keyword)
            continue;
        // A name unknown to resource.h must itself be a number: "101 BITMAP" gives 101. Anything
        // else makes stoi throw, which fails the test.
        out.push_back(ids.count(name) ? ids[name] : std::stoi(name));
    }
    return out;
}

// Forwarding is enough for creation to succeed: DefWindowProc answers WM_NCCREATE with TRUE, and
// CreateWindowEx gives up on a window that answers 0.
LRESULT CALLBACK StandInProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Ends the dialog before any input is needed and hands back the caller's own init parameter, so a
// test can tell that both the parameter and the result went through the modal loop.
INT_PTR CALLBACK EndAtInitProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, lParam);
        return TRUE;
    }
    return FALSE;
}

class WinResources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
    }
    void SetUp() override { m_baseline = winui::LiveWindowCount(); }
    void TearDown() override
    {
        // Queued messages run first, since a handler may still destroy windows; only then does the
        // count show what the test really left behind.
        winui::test::PumpAll();
        winui::FreeDestroyedWindows();
        EXPECT_EQ(winui::LiveWindowCount(), m_baseline);
    }
    size_t m_baseline = 0;
};

struct DialogResource {
    LPCSTR name;
    DialogTemplate parsed;
};

TEST_F(WinResources, EveryProgramDialogCreatesWithTheControlsOfItsTemplate)
{
    std::vector<DialogResource> dialogs;
    // The callback captures nothing, so the vector reaches it through the void pointer given as
    // the last argument.
    ForEachResource(
        RT_DIALOG,
        [](const ResourceEntry& e, void* p) {
            DialogResource d{e.name, {}};
            // A failed parse is recorded but the walk goes on, so one run can report several bad
            // templates.
            EXPECT_TRUE(ParseDialogTemplate(e.data, e.size, d.parsed));
            static_cast<std::vector<DialogResource>*>(p)->push_back(std::move(d));
        },
        &dialogs);
    // Without a lower bound, an empty resource table would let the loops below pass with nothing
    // checked.
    ASSERT_GE(dialogs.size(), 30u);

    // Classes of later layers (list view, tree view, rich edit ...) stand in as plain windows here.
    std::set<std::string> standIns;
    for (const auto& d : dialogs) {
        // The set drops repeats, so a class used by many items is registered once. Registering it
        // a second time would fail.
        for (const auto& item : d.parsed.items) {
            WNDCLASS wc{};
            if (!GetClassInfo(nullptr, item.className.c_str(), &wc))
                standIns.insert(item.className);
        }
    }
    std::vector<std::string> names(standIns.begin(), standIns.end());
    for (const std::string& n : names) {
        WNDCLASS wc{};
        wc.lpfnWndProc = StandInProc;
        wc.lpszClassName = n.c_str();
        ASSERT_NE(RegisterClass(&wc), 0) << n;
    }

    HWND host = CreateWindowEx(0, "#32770", "host", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    for (const auto& d : dialogs) {
        SCOPED_TRACE("dialog " + std::to_string((unsigned)(ULONG_PTR)d.name));
        // CreateWindowEx refuses WS_CHILD without a parent, so child templates get the hidden host
        // window.
        HWND parent = (d.parsed.style & WS_CHILD) ? host : nullptr;
        HWND dialog = CreateDialogParam(nullptr, d.name, parent, PlainDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        std::map<int, std::string> expected;
        for (const auto& item : d.parsed.items) {
            // 0xFFFF is -1 cut to a word, the customary id of items nobody looks up. Several items
            // may share it, so it can't be checked by id.
            if ((WORD)item.id != 0xFFFF)
                expected[(WORD)item.id] = item.className;
        }
        for (const auto& [id, className] : expected) {
            HWND control = GetDlgItem(dialog, id);
            ASSERT_NE(control, nullptr) << "control " << id;
            char buffer[64] = {};
            GetClassName(control, buffer, sizeof buffer);
            // Class names are matched without regard to case, and GetClassName returns the
            // registered spelling, which may differ from the template's.
            EXPECT_STRCASEEQ(buffer, className.c_str()) << "control " << id;
            EXPECT_EQ(GetParent(control), dialog);
        }
        EXPECT_TRUE(DestroyWindow(dialog));
    }
    DestroyWindow(host);
    // UnregisterClass refuses a class that still has windows, so this comes after the dialogs are
    // gone.
    for (const std::string& n : names)
        UnregisterClass(n.c_str(), nullptr);
}

TEST_F(WinResources, ModalDialogByIdRunsItsLoop)
{
    // 41 travels in as the init parameter and out through EndDialog; the second call does the same
    // with IDCANCEL.
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_RENAME_FILE), nullptr, EndAtInitProc, 41), 41);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_FOLDER_CREATE), nullptr, EndAtInitProc, IDCANCEL), IDCANCEL);
}

TEST_F(WinResources, MissingIdsFailAsWindowsFails)
{
    // Cleared first, so the code read afterwards can't be left over from an earlier call.
    SetLastError(0);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4242), nullptr, EndAtInitProc, 1), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    SetLastError(0);
    EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(4242), nullptr, PlainDialogProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(CreateDialogParam(nullptr, "NO_SUCH_DIALOG", nullptr, PlainDialogProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);

    // Lambdas without captures convert to plain function pointers, which lets loaders with
    // different return types share one loop.
    struct Case {
        const char* what;
        bool (*load)(LPCSTR);
    } cases[] = {
        {"bitmap", [](LPCSTR n) { return LoadBitmap(nullptr, n) != nullptr; }},
        {"icon", [](LPCSTR n) { return LoadIcon(nullptr, n) != nullptr; }},
        {"cursor", [](LPCSTR n) { return LoadCursor(nullptr, n) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(c.load(MAKEINTRESOURCE(4242)));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
        EXPECT_FALSE(c.load(nullptr));
    }
    // Starts non-empty, so the check of the first byte proves that a failed LoadString still ends
    // the buffer.
    char buffer[16] = "x";
    EXPECT_EQ(LoadString(nullptr, 4242, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 0);
    // An icon group is not a bitmap: LoadBitmap looks at RT_BITMAP only.
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(IDI_NET_PRINTER)), nullptr);
}

TEST_F(WinResources, EveryDeclaredStringDialogAndBitmapResolves)
{
    std::vector<int> bitmaps = Declared("files.rc", "BITMAP");
    ASSERT_GE(bitmaps.size(), 130u);
    for (int id : bitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        HBITMAP b = LoadBitmap(nullptr, MAKEINTRESOURCE(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(GetObjectType(b), (DWORD)OBJ_BITMAP);
        BITMAP info{};
        // GetObject with no buffer reports the size needed; a buffer one byte too small is refused
        // with 0, not filled in part.
        EXPECT_EQ(GetObject(b, 0, nullptr), (int)sizeof(BITMAP));
        EXPECT_EQ(GetObject(b, sizeof(info) - 1, &info), 0);
        ASSERT_EQ(GetObject(b, sizeof(info), &info), (int)sizeof(BITMAP));
        DWORD size = 0;
        // The raw data starts with a BITMAPINFOHEADER, little-endian: width at byte 4, height at
        // 8, bits per pixel at 14. Sixteen bytes are enough to read all three.
        const BYTE* dib = FindResourceData(RT_BITMAP, MAKEINTRESOURCE(id), &size);
        ASSERT_NE(dib, nullptr);
        ASSERT_GE(size, 16u);
        // A negative height marks rows stored top down, while bmHeight is the plain count: bytes
        // F0 FF FF FF are -16 and must load as 16. The top byte is widened to DWORD so that the
        // shift by 24 can't overflow an int.
        LONG headerHeight = (LONG)(dib[8] | (dib[9] << 8) | (dib[10] << 16) | ((DWORD)dib[11] << 24));
        EXPECT_EQ(info.bmWidth, (LONG)(dib[4] | (dib[5] << 8) | (dib[6] << 16) | ((DWORD)dib[7] << 24)));
        EXPECT_EQ(info.bmHeight, headerHeight < 0 ? -headerHeight : headerHeight);
        EXPECT_EQ(info.bmBitsPixel, (WORD)(dib[14] | (dib[15] << 8)));
        EXPECT_EQ(info.bmPlanes, 1);
        EXPECT_EQ(info.bmWidthBytes % 2, 0);
        // A row must hold all its pixels after rounding up to an even byte count: 5 pixels of 24
        // bits are 15 bytes, so 16.
        EXPECT_GE(info.bmWidthBytes * 8, info.bmWidth * info.bmBitsPixel);
        EXPECT_TRUE(DeleteObject(b));
        // A handle that was deleted must be refused, by a second delete as well as by GetObject.
        EXPECT_FALSE(DeleteObject(b));
        EXPECT_EQ(GetObject(b, sizeof(info), &info), 0);
    }

    std::vector<int> dialogs = Declared("dialogs.rc", "DIALOGEX");
    ASSERT_GE(dialogs.size(), 30u);
    for (int id : dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(winui::FindDialogTemplate(nullptr, MAKEINTRESOURCE(id), &data, &size));
        DialogTemplate t;
        EXPECT_TRUE(ParseDialogTemplate(data, size, t));
    }

    std::ifstream f(CORVESSA_SOURCE_DIR "/resources/strings.rc");
    size_t count = 0;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string first;
        // Only lines that begin with a digit are strings. The cast is needed because isdigit is
        // undefined for negative char values.
        if (!(in >> first) || first.empty() || !std::isdigit((unsigned char)first[0]))
            continue;
        // stoul stops at the first character that is no digit, so "101," reads as 101.
        UINT id = (UINT)std::stoul(first);
        ++count;
        SCOPED_TRACE("string " + std::to_string(id));
        char buffer[4096];
        EXPECT_NE(FindStringText(id), nullptr);
        int n = LoadString(nullptr, id, buffer, sizeof buffer); // 0 for the empty texts
        EXPECT_EQ(std::string(buffer, n), LoadStringText(id));
    }
    EXPECT_GT(count, 100u);
}

TEST_F(WinResources, IconsAndCursorsTakeTheBestImageOrTheStandardObject)
{
    for (int id : Declared("files.rc", "ICON")) {
        SCOPED_TRACE("icon " + std::to_string(id));
        HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(id));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(id)), icon); // shared, as Windows gives it
        winui::IconInfo info;
        ASSERT_TRUE(winui::GetIconDetails(icon, info));
        EXPECT_FALSE(info.cursor);
        EXPECT_FALSE(info.standard);
        EXPECT_EQ(info.width, 32); // of the 16 and 32 pixel images
        EXPECT_EQ(info.height, 32);
        ASSERT_GE(info.imageSize, 40u);
        EXPECT_EQ(info.image[4], 32); // biWidth of the chosen image
        EXPECT_TRUE(DestroyIcon(icon));
    }

    HCURSOR hand = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_HAND_LINK));
    ASSERT_NE(hand, nullptr);
    winui::IconInfo info;
    ASSERT_TRUE(winui::GetIconDetails(hand, info));
    EXPECT_TRUE(info.cursor);
    EXPECT_FALSE(info.standard);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 32);
    // A hotspot at 0,0 would mean that the cursor's own one was not read.
    EXPECT_GT(info.hotspot.x + info.hotspot.y, 0);
    EXPECT_LT(info.hotspot.x, 32);
    EXPECT_LT(info.hotspot.y, 32);

    struct Standard {
        LPCSTR id;
        bool cursor;
    } standards[] = {{IDC_ARROW, true}, {IDC_WAIT, true},         {IDC_HAND, true},     {IDC_IBEAM, true},
                     {IDI_APPLICATION, false}, {IDI_ERROR, false}, {IDI_WARNING, false}, {IDI_QUESTION, false},
                     {IDI_INFORMATION, false}};
    // HCURSOR is the same type as HICON, so one set can catch a cursor and an icon sharing an
    // object.
    std::set<HICON> seen;
    for (const auto& s : standards) {
        SCOPED_TRACE((unsigned)(ULONG_PTR)s.id);
        HICON h = s.cursor ? LoadCursor(nullptr, s.id) : LoadIcon(nullptr, s.id);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(seen.insert(h).second); // one object per standard id
        EXPECT_EQ(s.cursor ? LoadCursor(nullptr, s.id) : LoadIcon(nullptr, s.id), h);
        ASSERT_TRUE(winui::GetIconDetails(h, info));
        EXPECT_TRUE(info.standard);
        EXPECT_EQ(info.cursor, s.cursor);
        EXPECT_EQ(info.standardId, (WORD)(ULONG_PTR)s.id);
    }
    // 32517 is a standard icon but no standard cursor.
    EXPECT_NE(LoadIcon(nullptr, MAKEINTRESOURCE(32517)), nullptr);
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(32517)), nullptr);
}

TEST_F(WinResources, DamagedResourcesAreRefused)
{
    // The header claims 40 bytes but only 20 are there.
    static const BYTE shortDib[] = {40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0};
    // The header is complete, but 4 x 4 pixels of 24 bits need 4 rows of 12 bytes, 48 in all, and
    // only 4 follow.
    static BYTE missingBits[40 + 4] = {40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
    static const BYTE badGroup[] = {0, 0, 1, 0, 9, 0}; // nine entries, none there
    // One 32 x 32 entry; its last two bytes, 0x39 0x30, are the image id 0x3039, which is 12345.
    static const BYTE group[] = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 0x39, 0x30};
    static const ResourceEntry table[] = {
        {RT_BITMAP, MAKEINTRESOURCE(60001), 0, shortDib, sizeof shortDib},
        {RT_BITMAP, MAKEINTRESOURCE(60002), 0, missingBits, sizeof missingBits},
        {RT_GROUP_ICON, MAKEINTRESOURCE(60003), 0, badGroup, sizeof badGroup},
        {RT_GROUP_ICON, MAKEINTRESOURCE(60004), 0, group, sizeof group}, // its image 12345 is missing
    };
    RegisterResourceTable(table, std::size(table));
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(60001)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(60002)), nullptr);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(60003)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(60004)), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    // Taken out again by the same pointer, so the damaged entries don't stay registered for later
    // tests.
    UnregisterResourceTable(table);
}

} // namespace
