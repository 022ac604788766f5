/*
 * Checks SHGetFileInfo from both sides: by name and attributes alone, and by paths found through a
 * drive table laid over a temporary folder. The tests cover type names, display names, attributes,
 * indexes into the shared image lists and icons handed to the caller. Theme icons are judged by
 * similarity: an icon is rendered to an image, measured against a set of named theme icons, and
 * must be closest to the expected one. Tests that draw or look up images first ensure that the
 * application exists, and drive tables last only for their scope.
 */
#include "platform/winui/ShellInfo.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/FolderBrowser.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/test/TestHooks.h"
#include "testsupport/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Lets a test ask about names that exist on no drive.
const UINT kByName = SHGFI_USEFILEATTRIBUTES;

TEST(ShellInfo, TypeNamesByNameOnly)
{
    // The expected names are kept in UTF-8 and converted for the comparison, because szTypeName
    // holds text in the ANSI code page. The first case has an upper-case extension and a folder
    // that does not exist. The second shows that an extension without a name of its own is
    // upper-cased into the type name: "x.cfl" gives "CFL" plus the word for file.
    struct Case {
        const char* name;
        DWORD attributes;
        const char* expectedUtf8;
    } cases[] = {
        {"never\\there.TXT", FILE_ATTRIBUTE_NORMAL, "テキスト ドキュメント"},
        {"x.cfl", FILE_ATTRIBUTE_NORMAL, "CFL ファイル"},
        {"noext", FILE_ATTRIBUTE_NORMAL, "ファイル"},
        {"dir", FILE_ATTRIBUTE_DIRECTORY, "ファイル フォルダー"},
    };
    for (const Case& c : cases) {
        SHFILEINFO sfi{};
        ASSERT_NE(SHGetFileInfo(c.name, c.attributes, &sfi, sizeof sfi, SHGFI_TYPENAME | kByName), 0u) << c.name;
        EXPECT_STREQ(sfi.szTypeName, Utf8ToAnsi(c.expectedUtf8).c_str()) << c.name;
    }
    SHFILEINFO sfi{};
    // A structure size even one byte short is refused, and so is a null path.
    EXPECT_EQ(SHGetFileInfo("a.txt", 0, &sfi, sizeof sfi - 1, SHGFI_TYPENAME | kByName), 0u);
    EXPECT_EQ(SHGetFileInfo(nullptr, 0, &sfi, sizeof sfi, SHGFI_TYPENAME | kByName), 0u);
}

TEST(ShellInfo, OneSharedSystemImagePerExtension)
{
    winui::test::EnsureApplication();
    SHFILEINFO a{}, b{}, c{}, d{}, s{};
    // The return value is the list handle and iIcon the place in it. So a.zz1, B.ZZ1 and c.zz2
    // must share one handle, while only the first two share an index, since the extension is
    // compared without case.
    auto large = SHGetFileInfo("a.zz1", FILE_ATTRIBUTE_NORMAL, &a, sizeof a, SHGFI_SYSICONINDEX | kByName);
    ASSERT_NE(large, 0u);
    EXPECT_EQ(SHGetFileInfo("B.ZZ1", FILE_ATTRIBUTE_NORMAL, &b, sizeof b, SHGFI_SYSICONINDEX | kByName), large);
    EXPECT_EQ(SHGetFileInfo("c.zz2", FILE_ATTRIBUTE_NORMAL, &c, sizeof c, SHGFI_SYSICONINDEX | kByName), large);
    SHGetFileInfo("folder", FILE_ATTRIBUTE_DIRECTORY, &d, sizeof d, SHGFI_SYSICONINDEX | kByName);
    auto small = SHGetFileInfo("a.zz1", FILE_ATTRIBUTE_NORMAL, &s, sizeof s,
                               SHGFI_SYSICONINDEX | SHGFI_SMALLICON | kByName);
    EXPECT_EQ(a.iIcon, b.iIcon);
    EXPECT_NE(a.iIcon, c.iIcon);
    EXPECT_EQ(d.iIcon, SHELL_IMAGE_FOLDER);
    EXPECT_EQ(s.iIcon, a.iIcon);
    ASSERT_NE(small, large);
    int cx = 0, cy = 0;
    ImageList_GetIconSize((HIMAGELIST)small, &cx, &cy);
    EXPECT_EQ(cx, 16);
    ImageList_GetIconSize((HIMAGELIST)large, &cx, &cy);
    EXPECT_EQ(cx, 32);
    // One index serves both lists, so they have to grow together: an image added to only one of
    // them would shift every later index in the other.
    EXPECT_EQ(ImageList_GetImageCount((HIMAGELIST)small), ImageList_GetImageCount((HIMAGELIST)large));

    // SHGFI_ICON gives an icon of its own; a few of them side by side for the record.
    QImage sheet(4 * 36, 36, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int x = 0;
    for (const char* name : {"a.zz1", "c.zz2", "setup.exe", "folder"}) {
        SHFILEINFO i{};
        // strcmp gives 0 only for "folder", so that name alone takes the directory attribute.
        DWORD attributes = strcmp(name, "folder") ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY;
        ASSERT_NE(SHGetFileInfo(name, attributes, &i, sizeof i, SHGFI_ICON | kByName), 0u);
        ASSERT_NE(i.hIcon, nullptr);
        QImage image = winui::IconImage(i.hIcon);
        EXPECT_EQ(image.width(), 32);
        // Each cell is 36 pixels wide: a 32-pixel icon with a margin of 2 on either side. Four
        // cells make the sheet's width of 144.
        p.drawImage(x + 2, 2, image);
        x += 36;
        DestroyIcon(i.hIcon);
    }
    p.end();
    QString file = QString::fromStdString(winui::test::GrabPath("shell_icons"));
    // Saving does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(file).path());
    EXPECT_TRUE(sheet.save(file));
}

// Mean difference per channel of two images of one size (large for other sizes).
double Distance(const QImage& a, const QImage& b)
{
    // Real distances end at 255, so 1e9 makes a missing theme icon lose against every icon that
    // could be compared.
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QColor p = QColor::fromRgba(a.pixel(x, y)), q = QColor::fromRgba(b.pixel(x, y));
            // Colour counts where the pixel is seen.
            double w = std::max(p.alphaF(), q.alphaF());
            // The alpha difference counts in full, the colour differences only by the larger
            // opacity, so colours hidden in fully transparent pixels add nothing. Opaque black
            // against opaque white gives 0 + 3 * 255 = 765, divided by the 4 channels 191.25.
            // Opaque against fully transparent black gives 255 / 4 = 63.75.
            sum += std::abs(p.alpha() - q.alpha()) + w * (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                                          std::abs(p.blue() - q.blue()));
        }
    return sum / (4.0 * a.width() * a.height());
}

// Files, folders and drives have the desktop icon theme's icons, by type:
// photos one icon, documents another, a removable drive not a hard disk's.
TEST(ShellInfo, IconsComeFromTheDesktopTheme)
{
    winui::test::EnsureApplication();
    // Without a theme there are no reference icons to measure against, so the test is skipped
    // rather than failed.
    if (winui::ThemeIconImage({"image-x-generic"}, 32, -1).isNull())
        GTEST_SKIP() << "no icon theme installed";
    auto iconOf = [](const char* name, DWORD attributes) {
        SHFILEINFO i{};
        EXPECT_NE(SHGetFileInfo(name, attributes, &i, sizeof i, SHGFI_ICON | kByName), 0u) << name;
        QImage image = winui::IconImage(i.hIcon).convertToFormat(QImage::Format_ARGB32);
        // The caller owns the icon from SHGFI_ICON; the pixels are taken into an image before it
        // is destroyed.
        DestroyIcon(i.hIcon);
        return image;
    };
    // Each icon is nearest to its own theme icon among all of them.
    const std::vector<const char*> names = {"image-x-generic", "x-office-document", "text-x-generic",
                                            "audio-x-generic", "application-x-executable", "folder",
                                            "drive-removable-media", "drive-harddisk", "media-optical"};
    auto nearest = [&](const QImage& icon) {
        std::string best;
        double bestDistance = 1e18;
        for (const char* n : names) {
            double d = Distance(icon, winui::ThemeIconImage({n}, 32, -1));
            // The strict comparison lets the earlier name win a tie, for instance when a theme
            // uses one picture for two names.
            if (d < bestDistance) {
                bestDistance = d;
                best = n;
            }
        }
        return best;
    };
    struct Case {
        const char* name;
        DWORD attributes;
        const char* icon;
    };
    for (const Case& c : {Case{"photo.JPG", FILE_ATTRIBUTE_NORMAL, "image-x-generic"},
                          Case{"memo.doc", FILE_ATTRIBUTE_NORMAL, "x-office-document"},
                          Case{"notes.txt", FILE_ATTRIBUTE_NORMAL, "text-x-generic"},
                          Case{"song.mp3", FILE_ATTRIBUTE_NORMAL, "audio-x-generic"},
                          Case{"setup.exe", FILE_ATTRIBUTE_NORMAL, "application-x-executable"},
                          Case{"folder", FILE_ATTRIBUTE_DIRECTORY, "folder"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest(iconOf(c.name, c.attributes)), c.icon);
    }

    TempDir dir, config;
    // All three drives lead to the same folder, so only the type in the table can make their icons
    // differ.
    ScopedDriveTable drives(config.File("drives.txt"), "replace\ndrive E type=removable folder=\"" + dir.Path() +
                                                           "\"\ndrive C type=fixed folder=\"" + dir.Path() +
                                                           "\"\ndrive D type=cdrom folder=\"" + dir.Path() + "\"\n");
    // Attributes are 0 here: the root path itself has to be recognised as a drive, even when
    // asking by name only.
    EXPECT_EQ(nearest(iconOf("E:\\", 0)), "drive-removable-media");
    EXPECT_EQ(nearest(iconOf("C:\\", 0)), "drive-harddisk");
    EXPECT_EQ(nearest(iconOf("D:\\", 0)), "media-optical");
}

TEST(ShellInfo, FilesLookedUpThroughTheDriveTable)
{
    winui::test::EnsureApplication();
    TempDir dir, config;
    ASSERT_TRUE(WriteHostFile(dir.File("notes.txt"), "x"));
    // A folder with a text file's extension: it is reported as a folder only if the lookup reaches
    // the host's file system instead of judging by the name.
    ASSERT_EQ(mkdir(dir.File("Sub.txt").c_str(), 0755), 0);
    ScopedDriveTable drives(config.File("drives.txt"), "drive P folder=\"" + dir.Path() + "\"");
    SHFILEINFO sfi{};
    ASSERT_NE(SHGetFileInfo("P:\\notes.txt", 0, &sfi, sizeof sfi, SHGFI_TYPENAME | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES), 0u);
    EXPECT_STREQ(sfi.szTypeName, Utf8ToAnsi("テキスト ドキュメント").c_str());
    EXPECT_STREQ(sfi.szDisplayName, "notes.txt");
    // Equality, not a bit test: a plain file must not carry SFGAO_FOLDER as well.
    EXPECT_EQ(sfi.dwAttributes, SFGAO_FILESYSTEM);
    ASSERT_NE(SHGetFileInfo("P:\\Sub.txt", 0, &sfi, sizeof sfi, SHGFI_TYPENAME | SHGFI_SYSICONINDEX), 0u);
    EXPECT_STREQ(sfi.szTypeName, Utf8ToAnsi("ファイル フォルダー").c_str());
    EXPECT_EQ(sfi.iIcon, SHELL_IMAGE_FOLDER);
    // The same kind of name succeeds with kByName; without it the file has to exist.
    EXPECT_EQ(SHGetFileInfo("P:\\missing.txt", 0, &sfi, sizeof sfi, SHGFI_TYPENAME), 0u);

    LPITEMIDLIST pidl = ILCreateFromPath("P:\\Sub.txt");
    ASSERT_NE(pidl, nullptr);
    // With SHGFI_PIDL the string parameter carries the item list, hence the cast. The list stays
    // the caller's and is freed afterwards.
    ASSERT_NE(SHGetFileInfo((LPCSTR)pidl, 0, &sfi, sizeof sfi, SHGFI_PIDL | SHGFI_DISPLAYNAME), 0u);
    EXPECT_STREQ(sfi.szDisplayName, "Sub.txt");
    ILFree(pidl);

    // A drive root answers the shell's drive name: the label, else the type's name.
    ScopedDriveTable named(config.File("named.txt"), "replace\ndrive P type=removable label=CARD folder=\"" +
                                                         dir.Path() + "\"\ndrive Q type=fixed folder=\"" + dir.Path() +
                                                         "\"\n");
    ASSERT_NE(SHGetFileInfo("P:\\", 0, &sfi, sizeof sfi, SHGFI_DISPLAYNAME), 0u);
    EXPECT_STREQ(sfi.szDisplayName, "CARD (P:)");
    ASSERT_NE(SHGetFileInfo("Q:\\", 0, &sfi, sizeof sfi, SHGFI_DISPLAYNAME), 0u);
    EXPECT_STREQ(sfi.szDisplayName, Utf8ToAnsi("ローカル ディスク (Q:)").c_str());
}

} // namespace
