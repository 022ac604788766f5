// Opening saved files: what the checks refuse (no file, the scanned source,
// a type that is no document, bytes that run, an executable or linked file
// in the launcher), the question asked first, and what reaches xdg-open.
#include "ui/ShellOpenGuarded.h"

#include "engine/CorvessaDoc.h"
#include "platform/win32/Launcher.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(ShellOpenGuarded, ChecksQuestionAndLauncher)
{
    TempDir dir;
    mkdir(dir.File("out").c_str(), 0700);
    WriteHostFile(dir.File("e.img"), std::string(4096, '\0'));
    ScopedDriveTable table(dir.File("drives.txt"),
        "drive E type=3 image=" + dir.File("e.img") + "\ndrive F type=3 folder=" + dir.File("out"));
    auto out = [&](const std::string& name, const std::string& bytes) {
        WriteHostFile(dir.File("out/" + name), bytes);
        return "F:\\" + name;
    };
    struct Case {
        std::string file;
        ShellOpenVerdict verdict;
    };
    const Case cases[] = {
        {out("photo.JPG", "\xFF\xD8\xFF\xE0 picture"), SHELL_OPEN_ALLOWED},
        {out("notes.txt", "plain words"), SHELL_OPEN_ALLOWED},
        {out("report.pdf", "%PDF-1.4"), SHELL_OPEN_ALLOWED},
        {"F:\\missing.txt", SHELL_OPEN_NO_FILE},
        {out("run.sh", "echo"), SHELL_OPEN_TYPE_REFUSED},
        {out("page.html", "<html>"), SHELL_OPEN_TYPE_REFUSED},
        {out("app.desktop", "[Desktop Entry]"), SHELL_OPEN_TYPE_REFUSED},
        {out("noextension", "words"), SHELL_OPEN_TYPE_REFUSED},
        {out("script.txt", "#!/bin/sh\nrm -rf ~"), SHELL_OPEN_RUNNABLE},
        {out("elf.pdf", "\x7F" "ELF\x02\x01"), SHELL_OPEN_RUNNABLE},
        {out("setup.doc", "MZ\x90\x00"), SHELL_OPEN_RUNNABLE},
        {out("entry.txt", "\xEF\xBB\xBF\n  [Desktop Entry]\nExec=x"), SHELL_OPEN_RUNNABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckShellOpen(c.file.c_str()), c.verdict) << c.file;

    // A file on the scanned source is never opened, whatever its type; a
    // folder beside the scanned image is a destination like any other.
    {
        CCorvessaDoc doc;
        doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "E:\\");
        EXPECT_EQ(CheckShellOpen("E:\\found.jpg"), SHELL_OPEN_ON_SOURCE);
        EXPECT_EQ(CheckShellOpen("F:\\photo.JPG"), SHELL_OPEN_ALLOWED);
    }

    std::vector<LaunchRecord> launched;
    SetLauncherRecorderForTest(&launched);
    ScriptedPrompt prompt;
    // Refused: told why, nothing asked, nothing started.
    prompt.Answer(IDOK);
    EXPECT_EQ((intptr_t)ShellOpenGuarded(nullptr, "F:\\script.txt"), SE_ERR_ACCESSDENIED);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 61395u);
    EXPECT_EQ(prompt.Shown()[0].style & MB_YESNO, 0u);
    // "No" starts nothing; "Yes" hands the host path alone to xdg-open.
    prompt.Answer(IDNO);
    EXPECT_EQ((intptr_t)ShellOpenGuarded(nullptr, "F:\\photo.JPG"), SE_ERR_NOASSOC);
    EXPECT_TRUE(launched.empty());
    prompt.Answer(IDYES);
    EXPECT_GT((intptr_t)ShellOpenGuarded(nullptr, "F:\\photo.JPG"), 32);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].argv, (std::vector<std::string>{"xdg-open", dir.File("out/photo.JPG")}));
    ASSERT_EQ(prompt.Shown().size(), 3u);
    EXPECT_EQ(prompt.Shown()[2].stringId, 61394u);
    EXPECT_EQ(prompt.Shown()[2].style & MB_YESNO, (UINT)MB_YESNO);

    // The launcher itself refuses a file anyone may execute and a link.
    chmod(dir.File("out/notes.txt").c_str(), 0755);
    EXPECT_EQ((intptr_t)ShellOpenDocument(nullptr, "F:\\notes.txt", SW_SHOWNORMAL), SE_ERR_ACCESSDENIED);
    ASSERT_EQ(symlink(dir.File("out/report.pdf").c_str(), dir.File("out/link.pdf").c_str()), 0);
    EXPECT_EQ((intptr_t)ShellOpenDocument(nullptr, "F:\\link.pdf", SW_SHOWNORMAL), SE_ERR_FNF);
    EXPECT_EQ((intptr_t)ShellOpenDocument(nullptr, "https://example.invalid/x.pdf", SW_SHOWNORMAL), SE_ERR_PNF);
    EXPECT_EQ(launched.size(), 1u);
    SetLauncherRecorderForTest(nullptr);
}
