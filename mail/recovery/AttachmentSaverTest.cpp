// Attachment saving: attachments of messages made by real encoders equal
// what their reference decoders make, unique names and the existing-file
// question, hostile names kept inside the destination, and the abandoned
// file of a cancelled save kept only in a protected folder.
#include "mail/recovery/AttachmentSaver.h"

#include "mail/recovery/MailSaveTestFiles.h"
#include "mail/recovery/SaveAttachmentDlg.h"
#include "mail/recovery/SaveOutlookAttach.h"
#include "engine/CorvessaDoc.h"
#include "mail/stores/PstAttachment.h"
#include "mail/stores/PstAttachmentCursor.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Services.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/ScriptedFolderBrowser.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/saving/DeleteProtection.h"
#include "wizard/saving/OverwriteDialogs.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using savetest::ModalDriver;

const int kSingleMessage = 8;

void ClickButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    winui::test::Click(button, 4, 4);
}

class AttachmentSaverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        mkdir(dir.File("dest").c_str(), 0755);
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive E folder=" + dir.File("dest"));
        SetRegistryFileForTest(dir.File("registry"));
        ClearFakeServicesForTest();
    }
    void TearDown() override
    {
        ClearFakeServicesForTest();
        SetRegistryFileForTest("");
        FinishWindowTest();
    }
    // A folder below the destination drive, as a Windows folder path.
    std::string Folder(const std::string& name)
    {
        mkdir(dir.File("dest/" + name).c_str(), 0755);
        return "E:\\" + name + "\\";
    }
    std::string Host(const std::string& relative) { return dir.File("dest/" + relative); }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
};

TEST_F(AttachmentSaverTest, AttachmentsEqualWhatTheReferenceDecodersMake)
{
    const std::string made = dir.File("made");
    ASSERT_EQ(RunTool("mkdir -p '" + made + "' && python3 " CORVESSA_SOURCE_DIR
                      "/mail/recovery/scripts/make-attachment-messages.py '" + made + "'"),
              0);
    struct Case {
        const char* kind;
        std::vector<std::string> names;
    } cases[] = {
        {"python", {"notes.txt", "report.bin"}},
        {"mpack", {"photo.jpg"}},
        {"uuencode", {"table.xls"}},
        {"binhex", {"chart.pict"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CAttachmentSaver saver;
        saver.m_storeType = kSingleMessage;
        saver.m_originalText = ReadHostFile(made + "/" + c.kind + ".eml");
        saver.m_destFolder = Folder(c.kind).c_str();
        ASSERT_EQ(saver.SaveMessageAttachments("", "", nullptr), 1);
        EXPECT_EQ(FilesIn(Host(c.kind)), c.names);
        for (const std::string& name : c.names) {
            std::string reference = ReadHostFile(made + "/ref-" + c.kind + "/" + name);
            ASSERT_FALSE(reference.empty()) << name;
            EXPECT_EQ(ReadHostFile(Host(std::string(c.kind) + "/" + name)), reference) << name;
        }
    }
    // Only one name; an output name for every one.
    CAttachmentSaver saver;
    saver.m_storeType = kSingleMessage;
    saver.m_originalText = ReadHostFile(made + "/python.eml");
    saver.m_destFolder = Folder("only").c_str();
    ASSERT_EQ(saver.SaveMessageAttachments("report.bin", "renamed.dat", nullptr), 1);
    EXPECT_EQ(FilesIn(Host("only")), std::vector<std::string>{"renamed.dat"});
    EXPECT_EQ(saver.SaveMessageAttachments("absent.bin", "", nullptr), 1);
    EXPECT_EQ(FilesIn(Host("only")), std::vector<std::string>{"renamed.dat"});

    // Hostile names stay inside the destination.
    saver.m_originalText = ReadHostFile(made + "/hostile.eml");
    saver.m_destFolder = Folder("hostile").c_str();
    ASSERT_EQ(saver.SaveMessageAttachments("", "", nullptr), 1);
    std::vector<std::string> saved = FilesIn(Host("hostile"));
    EXPECT_GE(saved.size(), 4u);
    EXPECT_EQ(FilesIn(dir.File("dest")).size(), 6u); // the case folders and nothing else
    EXPECT_FALSE(HostFileExists(dir.File("x.txt")));
}

TEST_F(AttachmentSaverTest, NamesFromMessagesNeverLeaveTheDestination)
{
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    std::string longName(300, 'n');
    const char* names[] = {"..\\..\\x.txt", "/etc/x", "a:b", "CON", "con.txt", "..", ".", "", "tab\there\x01.txt",
                           "dir/sub\\file", longName.c_str(), "C:\\Windows\\evil.exe", "\\\\server\\share\\y"};
    int n = 0;
    for (const char* name : names) {
        // One folder each, so no two cleaned names meet.
        const std::string sub = "names" + std::to_string(n++);
        CAttachmentSaver saver;
        saver.m_storeType = kSingleMessage;
        saver.m_originalText = "payload";
        saver.m_destFolder = Folder(sub).c_str();
        EXPECT_EQ(saver.SaveAttachment(name, 0, 7, 0, nullptr, nullptr), 1) << name;
        std::vector<std::string> saved = FilesIn(Host(sub));
        ASSERT_EQ(saved.size(), 1u) << name;
        const std::string& written = saved[0];
        EXPECT_EQ(written.find('/'), std::string::npos) << name;
        EXPECT_EQ(written.find('\\'), std::string::npos) << written;
        EXPECT_NE(written, "..");
        EXPECT_NE(written, ".");
        EXPECT_NE(written, "CON");
        EXPECT_LE(written.size(), 255u);
        for (char ch : written)
            EXPECT_GE((unsigned char)ch, 32u) << written;
        EXPECT_EQ(ReadHostFile(Host(sub + "/" + written)), "payload");
    }
    EXPECT_EQ(FilesIn(dir.File("dest")).size(), sizeof names / sizeof names[0]);
    // The slot's range is clamped to the text.
    CAttachmentSaver clamped;
    clamped.m_storeType = kSingleMessage;
    clamped.m_originalText = "abc";
    clamped.m_destFolder = Folder("clamped").c_str();
    EXPECT_EQ(clamped.SaveAttachment("past.bin", 1, 0xFFFFFFF0u, 0, nullptr, nullptr), 1);
    EXPECT_EQ(clamped.SaveAttachment("beyond.bin", 50, 10, 0, nullptr, nullptr), 1);
    EXPECT_EQ(ReadHostFile(Host("clamped/past.bin")), "bc");
    EXPECT_EQ(ReadHostFile(Host("clamped/beyond.bin")), "");
    // A BinHex text that does not decode is not written; the others go on.
    clamped.m_originalText = "(This file must be converted with BinHex 4.0)\r\n:garbage!!:\r\n";
    prompt.Clear();
    EXPECT_EQ(clamped.SaveAttachment("bad.hqx", 0, (DWORD)clamped.m_originalText.size(), 4, nullptr, nullptr), 1);
    EXPECT_FALSE(HostFileExists(Host("clamped/bad.hqx")));
    EXPECT_EQ(clamped.m_undecodableCount, 1);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 61480u);
}

TEST_F(AttachmentSaverTest, SaveAsGivesUniqueNamesAndDoNotAskAgainHolds)
{
    const std::string folder = Folder("unique");
    for (const char* name : {"report.txt", "README", ".profile"})
        ASSERT_TRUE(WriteHostFile(Host(std::string("unique/") + name), "old"));
    CAttachmentSaver saver;
    saver.m_storeType = kSingleMessage;
    saver.m_originalText = "new";
    saver.m_destFolder = folder.c_str();
    struct Step {
        const char* name;
        const char* written;
    } steps[] = {{"report.txt", "report~1.txt"}, {"report.txt", "report~2.txt"}, {"README", "README~1"},
                 {".profile", ".profile~1"}};
    for (const Step& s : steps) {
        ModalDriver driver;
        driver.Post([](HWND hwnd) { ClickButton(hwnd, IDC_OVERWRITE_SAVE_AS); });
        EXPECT_EQ(saver.SaveAttachment(s.name, 0, 3, 0, nullptr, nullptr), 1);
        EXPECT_EQ(ReadHostFile(Host(std::string("unique/") + s.written)), "new") << s.written;
        EXPECT_EQ(ReadHostFile(Host(std::string("unique/") + s.name)), "old");
    }

    for (int yes = 0; yes < 2; ++yes) {
        SCOPED_TRACE(yes ? "yes" : "no");
        const std::string sub = yes ? "yes" : "no";
        const std::string target = Folder(sub);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            ASSERT_TRUE(WriteHostFile(Host(sub + "/" + name), "old"));
        CAttachmentSaver run;
        run.m_storeType = kSingleMessage;
        run.m_originalText = "new";
        run.m_destFolder = target.c_str();
        {
            // One question: the box ticked, then the answer.
            ModalDriver driver;
            driver.Post([yes](HWND hwnd) {
                SendMessage(GetDlgItem(hwnd, IDC_OVERWRITE_DONT_ASK), BM_SETCHECK, BST_CHECKED, 0);
                ClickButton(hwnd, yes ? IDYES : IDNO);
            });
            EXPECT_EQ(run.SaveAttachment("a.txt", 0, 3, 0, nullptr, nullptr), 1);
        }
        EXPECT_EQ(run.m_applyToAll, 1);
        EXPECT_EQ(run.SaveAttachment("b.txt", 0, 3, 0, nullptr, nullptr), 1);
        EXPECT_EQ(run.SaveAttachment("c.txt", 0, 3, 0, nullptr, nullptr), 1);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            EXPECT_EQ(ReadHostFile(Host(sub + "/" + name)), yes ? "new" : "old") << name;
        EXPECT_EQ(FilesIn(Host(sub)).size(), 3u);
    }
    // Cancel in the question stops the extraction.
    CAttachmentSaver cancelled;
    cancelled.m_storeType = kSingleMessage;
    cancelled.m_originalText = "new";
    cancelled.m_destFolder = folder.c_str();
    ModalDriver driver;
    driver.Post([](HWND hwnd) { ClickButton(hwnd, IDCANCEL); });
    EXPECT_EQ(cancelled.SaveAttachment("README", 0, 3, 0, nullptr, nullptr), 0);
}

// The delete manager's value: a count, then length and bytes per path.
void StoreProtectedPaths(const std::vector<std::string>& paths)
{
    std::vector<BYTE> value;
    auto put32 = [&value](DWORD v) {
        for (int i = 0; i < 4; ++i)
            value.push_back((BYTE)(v >> (8 * i)));
    };
    put32((DWORD)paths.size());
    for (const std::string& p : paths) {
        put32((DWORD)p.size());
        value.insert(value.end(), p.begin(), p.end());
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, DELETE_PROTECT_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, DELETE_PROTECT_VALUE, 0, REG_BINARY, value.data(), (DWORD)value.size()),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(AttachmentSaverTest, CancelKeepsThePartialFileOnlyInAProtectedFolder)
{
    RegisterFakeServiceForTest(DELETION_LOG_SERVICE_NAME, SERVICE_RUNNING);
    RegisterFakeServiceForTest(DELETE_MANAGER_SERVICE_NAME, SERVICE_RUNNING);
    StoreProtectedPaths({"E:\\guarded"});
    ASSERT_EQ(IsDeleteProtectionActive(), 1);
    ASSERT_EQ(IsDeleteProtectedPath("E:\\guarded\\big.bin"), 1);
    ASSERT_EQ(IsDeleteProtectedPath("E:\\open\\big.bin"), 0);
    std::string data(3 * CSaveAttachmentDlg::kWritePiece + 5, 'd');
    for (const char* sub : {"guarded", "open"}) {
        SCOPED_TRACE(sub);
        const std::string folder = Folder(sub);
        CSaveAttachmentDlg dialog;
        dialog.m_folder = folder.c_str();
        dialog.m_path = (folder + "big.bin").c_str();
        dialog.m_sizeText.Format("%ld", (long)data.size());
        dialog.m_data = (const BYTE*)data.data();
        ModalDriver driver;
        driver.Post([](HWND hwnd) { ClickButton(hwnd, IDCANCEL); });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(HostFileExists(Host(std::string(sub) + "/big.bin")), std::string(sub) == "guarded");
    }
    // Written whole in pieces.
    const std::string folder = Folder("whole");
    CSaveAttachmentDlg dialog;
    dialog.m_folder = folder.c_str();
    dialog.m_path = (folder + "big.bin").c_str();
    dialog.m_sizeText.Format("%ld", (long)data.size());
    dialog.m_data = (const BYTE*)data.data();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ReadHostFile(Host("whole/big.bin")), data);
    // A path outside its folder is never created.
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    CSaveAttachmentDlg outside;
    outside.m_folder = folder.c_str();
    outside.m_path = "E:\\whole\\..\\escaped.bin";
    outside.m_sizeText = "1";
    outside.m_data = (const BYTE*)"x";
    EXPECT_EQ(outside.DoModal(), IDCANCEL);
    EXPECT_FALSE(HostFileExists(Host("escaped.bin")));
}

TEST_F(AttachmentSaverTest, ADestinationOnTheScannedDriveIsRefused)
{
    CCorvessaDoc doc;
    doc.m_engine.SetSource(SOURCE_LOGICAL, 4, "E:\\");
    Folder("chosen");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    CAttachmentSaver saver;
    {
        winui::test::ScriptedFolderBrowser browser;
        browser.Choose("E:\\chosen");
        EXPECT_EQ(saver.AskDestinationFolder(), 0);
    }
    ASSERT_FALSE(prompt.Shown().empty());
    EXPECT_EQ(prompt.Shown()[0].stringId, 51235u);
    EXPECT_TRUE(FilesIn(Host("chosen")).empty());
}

TEST_F(AttachmentSaverTest, PstAttachmentListsAreSavedByTheirDialog)
{
    // Two usable attachments (one with a hostile name), one without data.
    PstAttachment* first = NewPstAttachment();
    PstAttachment* second = NewPstAttachment();
    PstAttachment* third = NewPstAttachment();
    ASSERT_TRUE(first && second && third);
    first->next = second;
    second->next = third;
    std::string one = "first attachment", two(9000, 't');
    auto fill = [](PstAttachment* a, const char* shortName, const std::string& bytes) {
        a->shortName = strdup(shortName);
        a->data = (BYTE*)malloc(bytes.size());
        memcpy(a->data, bytes.data(), bytes.size());
        a->size = (DWORD)bytes.size();
        a->dataLength = (DWORD)bytes.size();
    };
    fill(first, "one.txt", one);
    fill(second, "..\\..\\two.bin", two);
    third->shortName = strdup("none.bin");
    CPstAttachmentCursor cursor(first, true);
    CAttachmentSaver saver;
    saver.m_storeType = 7;
    saver.m_pstAttachments = &cursor;
    saver.m_destFolder = Folder("pst").c_str();
    ASSERT_EQ(saver.SaveShownAttachments(), 1);
    std::vector<std::string> saved = FilesIn(Host("pst"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(ReadHostFile(Host("pst/one.txt")), one);
    for (const std::string& name : saved)
        if (name != "one.txt")
            EXPECT_EQ(ReadHostFile(Host("pst/" + name)), two) << name;
    EXPECT_TRUE(FilesIn(dir.File("dest")) == std::vector<std::string>{"pst"});
}

} // namespace
