// The list view's file wipe from its Tools menu and the erase of a deleted
// file's entry from its popup, over a FAT image made by mkfs.fat and mtools
// that the document has open as its source (drive S), with drive T beside.
#include "wizard/CorvessaView.h"

#include "resources/resource.h"
#include "sectortools/FileWipe.h"
#include "sectortools/ui/WipeFileCommand.h"
#include "sectortools/ui/WipeMethodDlg.h"
#include "testsupport/ScriptedPrompt.h"
#include "ui/ModalDriverForTest.h"
#include "wizard/test/CorvessaViewFixture.h"

#include "platform/winui/test/ScriptedFileDialog.h"
#include "testsupport/CommandOutput.h"

#include <cstdio>
#include <string>

namespace {

using viewtest::CorvessaViewFixture;

std::string Loaded(UINT id)
{
    CString text;
    text.LoadString(id);
    return (const char*)text;
}

// Each test gets a new image with one live and one deleted file, open in a frame. Commands go to
// the frame as from its menu, and the prompts, file choice and method dialog are answered by
// scripts set up beforehand.
class CorvessaViewWipe : public CorvessaViewFixture {
protected:
    void SetUp() override
    {
        CorvessaViewFixture::SetUp();
        if (RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v fls >/dev/null") != 0)
            GTEST_SKIP() << "mtools or sleuthkit missing";
        // The delete comes last, so that no later copy can reuse the directory entry of
        // gone-file.bin.
        ASSERT_EQ(RunTool("cd '" + dir.File("src") + "' && mkfs.fat -C -F 16 -s 1 f.img 16384 >/dev/null && "
                          "head -c 5000 /dev/urandom > gone-file.bin && printf live > live.txt && "
                          "mcopy -i f.img gone-file.bin live.txt ::/ && mdel -i f.img ::/gone-file.bin"),
                  0);
        ASSERT_TRUE(Open());
        ASSERT_TRUE(MakeFrame());
    }
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    void Focus(int row)
    {
        CListCtrl& list = view->GetListCtrl();
        // Index -1 addresses every row. The old selection has to go, because GetErasableRecord
        // accepts exactly one selected row.
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Ends dialog 278 with OK, after clicking the gauge at y when y > 0.
    void ChooseMethod(savetest::ModalDriver& driver, int y)
    {
        // Has to be posted before the command: SendMessage returns only after the modal dialog has
        // closed, and this is what closes it.
        driver.Post([y](HWND h) {
            if (y > 0) {
                SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, y));
                SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(30, y));
            }
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(h, IDOK));
        });
    }
};

TEST_F(CorvessaViewWipe, WipingTheScannedImageSaysItWritesToTheSource)
{
    // Kept as the reference for both halves of the test: neither the refused wipe nor the one on
    // the other drive may change the image.
    const std::string image = ReadHostFile(dir.File("src/f.img"));
    const std::string onSource = Loaded(IDS_WIPE_ON_SOURCE);
    ASSERT_FALSE(onSource.empty());
    ScriptedPrompt prompt;
    {
        winui::test::ScriptedFileDialog files;
        files.ChooseFor(Loaded(IDS_WIPE_PICK_TITLE), "S:\\f.img");
        savetest::ModalDriver driver;
        ChooseMethod(driver, 0);
        // Queued ahead of the command for the same reason as the dialog's clicks.
        prompt.Answer(IDNO);
        Command(ID_LIST_WIPE_FILE);
        winui::test::PumpAll();
    }
    // Just the question: after No there is no closing message.
    ASSERT_EQ(prompt.Shown().size(), 1u);
    const std::string& question = prompt.Shown()[0].text;
    EXPECT_EQ(prompt.Shown()[0].stringId, (UINT)IDS_WIPE_CONFIRM);
    EXPECT_NE(question.find("S:\\f.img"), std::string::npos) << question;
    // 16384 blocks of 1024 bytes, so the question must contain 16777216.
    EXPECT_NE(question.find(std::to_string(image.size())), std::string::npos) << "the size";
    CString method;
    // The gauge was not clicked (y is 0), so the dialog's preset method, 3, must be named.
    GetWipeMethodName(3, method);
    EXPECT_NE(question.find((const char*)method), std::string::npos);
    EXPECT_NE(question.find(onSource), std::string::npos) << question;
    EXPECT_EQ(ReadHostFile(dir.File("src/f.img")), image) << "No leaves the file as it was";

    // A file elsewhere: no such sentence; Yes wipes it with method 1.
    ASSERT_TRUE(WriteHostFile(dir.File("dest/private.doc"), std::string(10000, 's')));
    // Lets the indexes into Shown start from 0 again.
    prompt.Clear();
    {
        winui::test::ScriptedFileDialog files;
        files.Choose("T:\\private.doc");
        savetest::ModalDriver driver;
        // A click at y = 230 selects method 1, which the question has to name below.
        ChooseMethod(driver, 230);
        prompt.Answer(IDYES);
        // Answers the closing message that follows a completed wipe.
        prompt.Answer(IDOK);
        Command(ID_LIST_WIPE_FILE);
        winui::test::PumpAll();
    }
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[0].text.find(onSource), std::string::npos);
    GetWipeMethodName(1, method);
    EXPECT_NE(prompt.Shown()[0].text.find((const char*)method), std::string::npos);
    EXPECT_EQ(prompt.Shown()[1].stringId, (UINT)IDS_WIPE_DONE);
    EXPECT_FALSE(HostFileExists(dir.File("dest/private.doc")));
    // Looks at the whole folder, since a file left under another name would pass the check above.
    EXPECT_EQ(RunTool("test -z \"$(ls -A '" + dir.File("dest") + "')\""), 0) << "no renamed file left";
    EXPECT_EQ(ReadHostFile(dir.File("src/f.img")), image);
}

TEST_F(CorvessaViewWipe, TheEntryOfADeletedFileIsErasedFromItsRow)
{
    const int gone = RowOf("gone-file.bin");
    const int live = RowOf("live.txt");
    ASSERT_GE(gone, 0);
    ASSERT_GE(live, 0);
    // Only the row of a deleted file gets the item.
    auto offered = [this](int row) {
        Focus(row);
        CMenu menu;
        // The menu is loaded anew for each row, so an item added for one cannot show up for the
        // next.
        EXPECT_TRUE(menu.LoadMenu(IDR_MENU_LIST_POPUP));
        CMenu* popup = menu.GetSubMenu(0);
        view->PrepareListMenu(*popup);
        const UINT state = popup->GetMenuState(ID_LIST_ERASE_ENTRY, MF_BYCOMMAND);
        return state != (UINT)-1 && !(state & MF_GRAYED);
    };
    EXPECT_FALSE(offered(live));
    // This call stays last: it leaves the deleted file's row selected for the command below.
    EXPECT_TRUE(offered(gone));

    const std::string image = dir.File("src/f.img");
    // "fls -d" lists deleted entries only. Finding the name now gives its absence after the erase
    // a meaning.
    ASSERT_NE(CommandOutput("fls -d '" + image + "'").find("gone-file.bin"), std::string::npos);
    ScriptedPrompt prompt;
    // Yes to the question, then OK to the closing message.
    prompt.Answer(IDYES);
    prompt.Answer(IDOK);
    Command(ID_LIST_ERASE_ENTRY);
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_NE(prompt.Shown()[0].text.find("gone-file.bin"), std::string::npos) << "the file is named";
    EXPECT_NE(prompt.Shown()[0].text.find("S:\\f.img"), std::string::npos) << "and the source";
    // The record in memory and the image on disk are checked separately, as either could change
    // without the other.
    EXPECT_EQ(view->GetListItem(gone)->m_status, RECORD_STATUS_WIPED);
    EXPECT_EQ(CommandOutput("fls -d '" + image + "'").find("gone-file.bin"), std::string::npos);
    winui::test::Grab(frame->m_hWnd, winui::test::GrabPath("CorvessaView_EntryErased"));

    // Once erased the row offers it no more.
    EXPECT_FALSE(offered(gone));
}

} // namespace
