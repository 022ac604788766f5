// The Previewer from the deleted-files result page, as a person drives it:
// main menu, recover menu, a FAT image as drive E holding deleted files made
// by real tools (ImageMagick, LibreOffice, zip, the licence texts, the
// Debian reference, a camera raw file), the result page, then each item
// selected and previewed in turn. Each preview is saved under the build
// folder.
#include "archives/ui/PreviewArchiveServices.h"
#include "core/ui/DriveList.h"
#include "doctext/PreviewDocumentServices.h"
#include "engine/CorvessaDoc.h"
#include "office/Ole2DocumentChecks.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Internet.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/TestHooks.h"
#include "preview/CameraRawTestSupport.h"
#include "preview/ui/PreviewerTestSupport.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#include "resources/resource.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "wizard/DriveSelectPage.h"
#include "wizard/FileResultPage.h"
#include "wizard/ResultListState.h"
#include "wizard/WizardFrameDlg.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string Utf8(const CString& text)
{
    return AnsiToUtf8(std::string_view(text.GetString(), (size_t)text.GetLength()));
}

class PreviewerFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterPreviewServices();
        RegisterOle2DocumentChecks();
        RegisterArchiveTreeServices();
        RegisterPreviewerViews();
    }
    void TearDown() override
    {
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        frame.reset();
        FinishWindowTest();
        doc.reset();
    }
    int Page() const { return frame->GetCurrentPageId(); }
    CWnd* CurrentPage() const
    {
        WizardPageEntry* entry = frame->GetCurrentEntry();
        return entry ? entry->page : nullptr;
    }
    void ClickCentre(int id)
    {
        HWND button = ::GetDlgItem(CurrentPage()->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        winui::test::Click(button, r.right / 2, r.bottom / 2);
        winui::test::PumpAll();
    }
    void DriveToTheResultPage()
    {
        ResultSortColumn() = 0;
        ResultSortDirection() = 1;
        doc = std::make_unique<CCorvessaDoc>();
        frame = std::make_unique<CWizardFrameDlg>(nullptr);
        ASSERT_TRUE(frame->Create(IDD_WIZARD_FRAME, nullptr));
        frame->ShowWindow(SW_SHOW);
        winui::test::PumpAll();
        ClickCentre(1002); // file recovery
        ClickCentre(1013); // deleted files
        ASSERT_EQ(Page(), IDD_PAGE_DRIVE_SELECT);
        auto* drivePage = dynamic_cast<CDriveSelectPage*>(CurrentPage());
        ASSERT_NE(drivePage, nullptr);
        CDriveList& list = drivePage->GetDriveList();
        int row = -1;
        for (int i = 0; i < list.GetEntryCount(); ++i)
            if (list.GetEntry(i).m_root == "E:\\")
                row = i;
        ASSERT_GE(row, 0);
        RECT r{};
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        winui::test::Click(list.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
        winui::test::PumpAll();
        ClickCentre(CDriveSelectPage::kScanCommand);
        for (int n = 0; n < 3000 && Page() != IDD_PAGE_FILE_RESULT; ++n) {
            winui::test::PumpAll();
            usleep(2000);
        }
        ASSERT_EQ(Page(), IDD_PAGE_FILE_RESULT);
        m_result = dynamic_cast<CFileResultPage*>(CurrentPage());
        ASSERT_NE(m_result, nullptr);
        ASSERT_NE(m_result->GetShownList(), nullptr);
    }
    // The row whose shown name ends with the name past its first character
    // (a deleted FAT name's first character is '#').
    int RowOf(const std::string& name)
    {
        CFileRecordList* list = m_result->GetShownList();
        const std::string tail = name.substr(1);
        for (int i = 0; i < list->GetCount(); ++i) {
            const std::string shown = doc->GetDisplayName(list->GetAt(i));
            if (shown.size() == name.size() && shown.compare(1, std::string::npos, tail) == 0)
                return i;
        }
        return -1;
    }
    std::string ShownNames()
    {
        std::string names;
        CFileRecordList* list = m_result->GetShownList();
        for (int i = 0; i < list->GetCount(); ++i)
            names += std::string(doc->GetDisplayName(list->GetAt(i))) + " ";
        return names;
    }
    // Only this row selected, then the page's preview command.
    void Preview(int row)
    {
        CCheckListCtrl& rows = m_result->GetList();
        for (int i = 0; i < rows.GetItemCount(); ++i)
            rows.SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
        winui::test::PumpAll();
        ClickCentre(1065);
    }

    CFileResultPage* m_result = nullptr;
    TempDir dir;
    std::unique_ptr<CCorvessaDoc> doc;
    std::unique_ptr<CWizardFrameDlg> frame;
};

TEST_F(PreviewerFlow, ResultPageItemsShowTheirTextAndView)
{
    const std::string fixtures = previewertest::FixtureDir();
    const std::string office = filetypetest::OfficeDocumentsDir();
    const std::string word = previewertest::WordDocumentsDir();
    const std::string rebel = SharedFixturePath("real/raw/exiftool_CanonRaw.crw");
    if (fixtures.empty() || office.empty() || word.empty() || rebel.empty() ||
        RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick, LibreOffice, zip, mtools or the raw fixture missing";
    ASSERT_TRUE(WriteHostFile(dir.File("G2.CRW"), rawtest::CiffFile("Canon", "Canon PowerShot G2", 2376, 1728)));
    ASSERT_EQ(RunTool("cd '" + dir.Path() + "' && cp '" + fixtures + "'/* . && cp ch01.en.html CH01.HTM && cp '" +
                      office + "/sheet.xls' SHEET.XLS && cp '" + office + "/letter.docx' LETTER.DOCX && cp '" + word +
                      "/plain.doc' PLAIN.DOC && cp '" + rebel +
                      "' REBEL.CRW && export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -F 16 -n PV f.img 32768 >/dev/null"
                      " && files='PHOTO.JPG G2.CRW REBEL.CRW BIG.TXT LETTER.RTF INDEX.HTML CH01.HTM ARCHIVE.ZIP"
                      " LETTER.DOCX PLAIN.DOC SHEET.XLS BLOB.BIN EMPTY.DAT' && mcopy -i f.img $files ::/ && "
                      "for f in $files; do mdel -i f.img ::/$f; done"),
              0);
    ScopedDriveTable drives(dir.File("drives.txt"), "drive E type=fixed image=" + dir.File("f.img") + " label=PV fs=FAT\n");
    ScriptedPrompt prompt;
    prompt.AnswerAll(IDOK);
    internet::test::ResetNetworkAttempts();
    DriveToTheResultPage();

    auto fileInfo = [&](const char* kind, const char* name, const char* tail) {
        const int row = RowOf(name);
        return std::string("ﾌｧｲﾙ種類 :  ") + kind + "\r\nﾌｧｲﾙ名 :  " +
               (row >= 0 ? doc->GetDisplayName(m_result->GetShownList()->GetAt(row)) : "") + "\r\nﾌｧｲﾙｻｲｽﾞ :  " +
               std::to_string(ReadHostFile(dir.File(name)).size()) + tail;
    };
    const char* unsupported = "ﾌｧｲﾙﾌﾟﾚﾋﾞｭｰでｻﾎﾟｰﾄされていないﾌｧｲﾙ形式です。";
    struct Case {
        const char* name;
        std::string info; // empty: an Office summary text
        const char* view;
    } cases[] = {
        {"PHOTO.JPG", "ﾌｧｲﾙ種類 :  JPEG\r\n横幅 :  160\r\n長さ :  120", "picture"},
        {"G2.CRW", "ﾌｧｲﾙ種類 :  CRW  (Canon PowerShot G2)\r\n横幅 :  2312\r\n長さ :  1720", "picture"},
        // A model the camera table does not list is no picture kind.
        {"REBEL.CRW", unsupported, "picture"},
        {"BIG.TXT", fileInfo("Text", "BIG.TXT", " ﾊﾞｲﾄ"), "rich-edit"},
        {"LETTER.RTF", fileInfo("rtf", "LETTER.RTF", " ﾊﾞｲﾄ"), "rich-edit"},
        {"INDEX.HTML", fileInfo("Html", "INDEX.HTML", " ﾊﾞｲﾄ"), "html"},
        {"CH01.HTM", fileInfo("Html", "CH01.HTM", " ﾊﾞｲﾄ"), "html"},
        {"ARCHIVE.ZIP", fileInfo("ZIP", "ARCHIVE.ZIP", " "), "tree"},
        {"LETTER.DOCX", fileInfo("ZIP", "LETTER.DOCX", " "), "tree"},
        {"PLAIN.DOC", "", "rich-edit"},
        {"SHEET.XLS", "", "rich-edit"},
        {"BLOB.BIN", unsupported, "picture"},
        {"EMPTY.DAT", unsupported, "picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = RowOf(c.name);
        ASSERT_GE(row, 0) << ShownNames();
        Preview(row);
        CPreviewerDlg& previewer = m_result->GetPreviewer();
        ASSERT_TRUE(::IsWindowVisible(previewer.m_hWnd));
        // Centred over the wizard, not at its corner over the list.
        RECT shown{}, wizard{};
        previewer.GetWindowRect(&shown);
        ::GetWindowRect(::GetAncestor(m_result->m_hWnd, GA_ROOT), &wizard);
        EXPECT_NEAR((shown.left + shown.right) / 2, (wizard.left + wizard.right) / 2, 40);
        EXPECT_NEAR((shown.top + shown.bottom) / 2, (wizard.top + wizard.bottom) / 2, 40);
        const std::string info = Utf8(previewer.GetInfoText());
        if (c.info.empty())
            EXPECT_TRUE(info.rfind("ﾌｧｲﾙ種類 :  ", 0) == 0 || info == unsupported) << info;
        else
            EXPECT_EQ(info, c.info);
        EXPECT_STREQ(previewer.ShownViewName(), c.view);
        winui::test::PumpAll();
        const std::string shot = winui::test::GrabPath(std::string("previewer-flow-") + c.name);
        winui::test::Grab(previewer.m_hWnd, shot);
        if (std::string(c.name) == "PHOTO.JPG") {
            // The picture itself at the preview area's corner, white beside it.
            const QImage grab(QString::fromStdString(shot));
            RECT area{};
            previewer.m_preview.GetClientRect(&area);
            ::MapWindowPoints(previewer.m_preview.m_hWnd, previewer.m_hWnd, (POINT*)&area, 2);
            int coloured = 0;
            for (int y = 0; y < 120; y += 8)
                for (int x = 0; x < 160; x += 8)
                    coloured += grab.pixelColor(area.left + x, area.top + y) != QColor(Qt::white);
            EXPECT_GT(coloured, 250) << "of 300 samples";
            EXPECT_EQ(grab.pixelColor(area.left + 200, area.top + 60), QColor(Qt::white));
        }
    }
    EXPECT_EQ(internet::test::NetworkAttempts(), 0);

    // The text view: whole 64 KB chunks, about a megabyte, the bar back at 0.
    CPreviewerDlg& previewer = m_result->GetPreviewer();
    Preview(RowOf("BIG.TXT"));
    EXPECT_GE(previewer.GetRichTextLength(), CPreviewerDlg::kTextViewLimit);
    EXPECT_LT(previewer.GetRichTextLength(), CPreviewerDlg::kTextViewLimit + 2 * (long)CPreviewerDlg::kTextChunk);
    EXPECT_EQ(previewer.m_progress.GetPos(), 0);
    // The archive's tree as unzip lists it.
    Preview(RowOf("ARCHIVE.ZIP"));
    EXPECT_EQ(previewer.m_tree.GetCount(), 6u) << "the root and what unzip -l lists";

    // Closed and reopened: the next preview shows it again.
    ::SendMessage(previewer.m_hWnd, WM_CLOSE, 0, 0);
    winui::test::PumpAll();
    EXPECT_FALSE(::IsWindowVisible(previewer.m_hWnd));
    Preview(RowOf("PHOTO.JPG"));
    EXPECT_TRUE(::IsWindowVisible(previewer.m_hWnd));
    EXPECT_STREQ(previewer.ShownViewName(), "picture");
}

} // namespace
