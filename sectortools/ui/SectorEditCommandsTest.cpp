// The sector editor's context menu over real images (mkfs.fat, mke2fs and a
// copy of the shared NTFS fixture), commands chosen through the scripted
// pop-up chooser: dump text row by row against xxd, binary saves against
// dd (also past 4 GiB), the clipboard's CF_TEXT, text runs against strings,
// record and inode selection against icat and debugfs, the size commands,
// load and write-back, cancelling and the clipboard's failures.
#include "sectortools/ui/DiskSectorEditWnd.h"
#include "sectortools/ui/FileSectorEditWnd.h"

#include "core/ui/ModalScriptForTest.h"
#include "core/ui/NumberEntryDlg.h"
#include "platform/win32/FaultHooks.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/Clipboard.h"
#include "platform/winui/Menu.h"
#include "sectortools/ui/SectorImageForTest.h"
#include "sectortools/ui/ValueEntryDlg.h"
#include "testsupport/Fixtures.h"
#include "unixfs/UnixVolume.h"
#include "wizard/saving/PathProgressDlg.h"
// Last: it brings Qt's keywords.
#include "platform/winui/test/ScriptedFileDialog.h"
#include "testsupport/CommandOutput.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

using winui::test::ScriptedFileDialog;

// Text that ends with the separator gives no empty last entry, but empty lines in between are
// kept: "a\r\n\r\nb" split at "\r\n" gives "a", "" and "b". The dump tests count lines this way,
// so a stray blank line in a dump would show up there.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t stop = text.find(end, at);
        if (stop == std::string::npos)
            stop = text.size();
        lines.push_back(text.substr(at, stop - at));
        // After an unterminated last line this lands beyond text.size(), which the loop's <
        // condition turns into a normal end.
        at = stop + end.size();
    }
    return lines;
}

// Gathers the non-empty lines without their order but with their repetitions, so a run found twice
// must also be listed twice. This lets "\r\n" output be compared with the "\n" output of a tool.
std::multiset<std::string> RunSet(const std::string& text, const std::string& end)
{
    std::multiset<std::string> runs;
    for (const std::string& l : SplitLines(text, end))
        if (!l.empty())
            runs.insert(l);
    return runs;
}

// Gives an empty string both when the clipboard cannot be opened and when it holds no CF_TEXT, so
// a test that must tell these apart needs a further check. The handle belongs to the clipboard and
// is therefore unlocked but not freed here.
std::string ClipboardText(HWND owner)
{
    std::string text;
    if (!OpenClipboard(owner))
        return text;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        // The block has to be locked for a pointer to its bytes. strnlen then stops at the
        // terminator or at the end of the block, whichever comes first, so a block without a
        // terminator is not read past its end.
        const char* p = (const char*)GlobalLock(h);
        if (p)
            text.assign(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Size in bytes of the CF_TEXT block, or 0 when there is none. The tests expect the length of the
// text plus one for its terminating zero, so an oversized or unterminated block is noticed
// although ClipboardText would read it alike.
SIZE_T ClipboardBlockSize(HWND owner)
{
    SIZE_T size = 0;
    if (OpenClipboard(owner)) {
        if (HANDLE h = GetClipboardData(CF_TEXT))
            size = GlobalSize(h);
        CloseClipboard();
    }
    return size;
}

// Presses Cancel of the copy's progress window at the first pump after it
// is up, however fast the copy: the timer's message is posted again at every
// pump until then (a bounded number of times), not left to the clock.
class CancelProgress {
public:
    // Needs to be alive before the command starts, since the command runs its copy inside the
    // caller's call. The timer id has to be stored before Post is called, because Post does
    // nothing while s_timer is 0.
    CancelProgress()
    {
        s_tries = 0;
        s_timer = m_timer = ::SetTimer(nullptr, 0, 1, &CancelProgress::OnTimer);
        Post();
    }
    ~CancelProgress()
    {
        ::KillTimer(nullptr, m_timer);
        // A timer message may still be in the queue when the object goes. With the id at 0 its
        // callback can no longer post a successor, so the chain ends here.
        s_timer = 0;
    }
    // Counts the presses over the objects' lifetimes; the constructor does not reset it, so a test
    // sets it to 0 before it reads it.
    static inline int pressed = 0;

private:
    static void Post()
    {
        // Posting the message by hand, with the timer's id and callback in its parameters, makes
        // the message loop call OnTimer at once instead of after the interval. The counter ends
        // the chain after 999,999 posts if no progress window appears.
        if (s_timer && ++s_tries < 1000000)
            ::PostThreadMessage(::GetCurrentThreadId(), WM_TIMER, s_timer, (LPARAM)&CancelProgress::OnTimer);
    }
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        // The active window counts as the progress window if a permanent CWnd of that class is
        // attached to it; a window without one gives null and fails the cast. After a press
        // nothing is posted again, but the real timer keeps running, so pressed can rise above 1.
        HWND active = ::GetActiveWindow();
        if (active && dynamic_cast<CPathProgressDlg*>(CWnd::FromHandlePermanent(active))) {
            ::SendMessage(active, WM_COMMAND, IDCANCEL, 0);
            ++pressed;
        } else {
            Post();
        }
    }
    static inline UINT_PTR s_timer = 0;
    static inline int s_tries = 0;
    UINT_PTR m_timer;
};

// Shared setup of the command tests. A test first makes its image, then calls OpenDiskPane, then
// drives the pane through Choose; results are checked against host tools that read the same files.
class SectorEditCommands : public SectorImageTest {
protected:
    // A FAT16 image with a text file, a fragmented file, a folder, and text
    // laid over free sectors 6000 (8-bit lines) and 6100 (UTF-16 lines).
    bool MakeImage()
    {
        // With two sectors per cluster, a.bin takes two clusters and b.bin the next one. Deleting
        // a.bin and adding the six clusters of c.bin fills the gap and goes on after b.bin, which
        // makes c.bin fragmented. notrunc keeps dd from cutting the image off after the written
        // bytes. The copy to orig.img comes last, so both images start out equal.
        return InImageFolder(
                   "mkfs.fat -C -F 16 -s 2 f.img 8192 >/dev/null && "
                   "python3 -c \"import sys; sys.stdout.buffer.write(bytes((i*37+11)%256 "
                   "for i in range(20000)))\" > pattern.bin && "
                   "head -c 2048 /dev/urandom > a.bin && head -c 1024 /dev/urandom > b.bin && "
                   "head -c 6144 /dev/urandom > c.bin && mcopy -i f.img a.bin b.bin ::/ && mdel -i f.img ::/a.bin && "
                   "mcopy -i f.img c.bin ::/ && mmd -i f.img ::/dir && "
                   "dd if=pattern.bin of=f.img bs=512 seek=7500 conv=notrunc 2>/dev/null && "
                   "printf 'first line of text\\nsecond\\x01\\x02ab\\x00short\\x00\\x00the third line, longer\\n' > "
                   "ascii.txt && dd if=ascii.txt of=f.img bs=512 seek=6000 conv=notrunc 2>/dev/null && "
                   "printf 'wide text here\\nmore wide text\\x01 after a control\\n' | iconv -f UTF-8 -t UTF-16LE > "
                   "wide.txt && dd if=wide.txt of=f.img bs=512 seek=6100 conv=notrunc 2>/dev/null && "
                   "cp f.img orig.img") == 0;
    }
    std::string Orig() const { return dir.File("src/orig.img"); }
    // The dialogs' drive S: is the src folder on the host: a file chosen as S:\name is read back
    // here.
    std::string Out(const std::string& name) { return dir.File("src/" + name); }

    bool OpenDiskPane()
    {
        if (!Open())
            return false;
        // The document, the owner and the buffer are in place before the frame creates the pane's
        // window; ResetView follows once that window exists.
        disk.m_document = &doc;
        disk.m_ownerView = &owner;
        disk.AllocBuffer();
        if (!frame.Create(disk, 700, 400))
            return false;
        disk.ResetView();
        return true;
    }

    // Right-clicks the pane and chooses command; inspect sees the pop-up first.
    void Choose(CSectorEditWnd& pane, UINT command, std::function<void(HMENU)> inspect = {}, int x = 5, int y = 5)
    {
        // The chooser stands in for the user: it is called with the finished menu while the
        // right-click is being handled, and its return value is the chosen command. A command of 0
        // chooses nothing, which lets a test look at the menu without running an item.
        winui::SetPopupMenuChooser([&](HMENU menu, HWND, int, int) {
            if (inspect)
                inspect(menu);
            return command;
        });
        ::SendMessage(pane.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
        // The chooser refers to this call's parameters, so it must not outlive the call. Pumping
        // afterwards delivers what the command has posted, before the test looks at results.
        winui::SetPopupMenuChooser(nullptr);
        winui::test::PumpAll();
    }
    // The bytes of the image file, as dd gives them.
    std::string Dd(const std::string& image, ULONGLONG offset, ULONGLONG count)
    {
        // The two iflag values make dd take skip and count in bytes, so odd offsets work without a
        // block size of 1.
        return CommandOutput("dd if='" + image + "' iflag=skip_bytes,count_bytes skip=" + std::to_string(offset) +
                       " count=" + std::to_string(count) + " status=none");
    }
    // The digits and text of one 16-byte row as xxd shows it, blanked and
    // cut outside [first, last] as the dump does; 0x7F, a dot in xxd, stands
    // for itself in the dump (the boot sector's serial number may hold it).
    void ExpectRowAsXxd(const std::string& line, ULONGLONG rowOffset, ULONGLONG first, ULONGLONG last)
    {
        // An xxd row has 8 offset digits, a colon and a space, 16 groups of "xx " (48 characters),
        // one more space and the text at column 59. The dump has two spaces after the digits,
        // which puts its text at column 60.
        const std::string x = CommandOutput("xxd -g1 -c16 -s " + std::to_string(rowOffset) + " -l 16 '" + Image() + "'");
        ASSERT_GE(x.size(), 10u + 48 + 1 + 16);
        char offset[32];
        // The offset is formatted here instead of being taken from xxd, whose hex digits are lower
        // case.
        snprintf(offset, sizeof offset, "%08llX", (unsigned long long)rowOffset);
        EXPECT_EQ(line.substr(0, 8), offset);
        EXPECT_EQ(line.substr(8, 2), "  ");
        std::string digits = x.substr(10, 48), text;
        for (int i = 0; i < 16; ++i) {
            const ULONGLONG b = rowOffset + (ULONGLONG)i;
            // For the selection 520 to 530, row 512 has its first eight bytes blank in the digits
            // and as spaces in the text. Row 528 keeps three bytes: the digits of 531 to 543 are
            // blanked, while the text simply ends after three characters.
            if (b < first || b > last)
                digits.replace((size_t)i * 3, 2, "  ");
            // xxd's text column cannot tell 0x7F from a real dot, so the byte is recognised by its
            // digits.
            const bool del = x.compare(10 + (size_t)i * 3, 2, "7f") == 0;
            if (b <= last)
                text += b < first ? ' ' : del ? '\x7F' : x[10 + 48 + 1 + (size_t)i];
        }
        EXPECT_EQ(line.substr(10, 48), digits) << "row " << rowOffset;
        EXPECT_EQ(line.substr(10 + 48 + 2), text) << "row " << rowOffset;
    }

    CDiskSectorEditWnd disk;
    CRecordingOwnerView owner;
    // Declared after the panes' objects it hosts, so it is destroyed before them, while the pane
    // inside it still exists.
    CPaneFrame frame;
    ScriptedPrompt prompt;
    void SetUp() override
    {
        SectorImageTest::SetUp();
        // A blanket answer for message boxes; a test that expects a question queues its own answer
        // with Answer first.
        prompt.AnswerAll(IDOK);
    }
};

// Rebuilds the expected order of header lines and rows from the selection's two offsets, and
// compares each row with xxd and each header with the pane's own header text.
TEST_F(SectorEditCommands, DumpTextRowByRowEqualsXxdAndTheClipboardHoldsTheSameText)
{
    if (!HaveFatTools() || RunTool("command -v xxd >/dev/null") != 0)
        GTEST_SKIP() << "mtools or xxd missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenDiskPane());
    // Mode 0 is the ASCII mode, the one that fits xxd's text column.
    disk.SetTextModeByIndex(0);
    struct Case {
        ULONGLONG first, last;
        const char* name;
    };
    // Both ends are inclusive. The third case, 1000 to 2100, gives rows 992 to 2096, which is 70
    // rows, plus headers in front of 1024, 1536 and 2048, so 73 lines.
    const Case cases[] = {
        {512, 530, "512 to 530: the header of sector 1, rows 512 and 528"},
        {520, 530, "from 520: the row of 512 with blanks in front"},
        {1000, 2100, "across three sector ends"},
        {0, 511, "one whole sector"},
        {7500 * 512 + 3, 7500 * 512 + 1500, "printable bytes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        disk.SetSelection(c.first, c.last, 0);
        ScriptedFileDialog files;
        const std::string name = "dump" + std::to_string(n++) + ".txt";
        files.Choose("S:\\" + name);
        Choose(disk, ID_SECTOR_SAVE_DUMP);
        const std::string dump = ReadHostFile(Out(name));
        ASSERT_FALSE(dump.empty()) << c.name;
        ASSERT_EQ(dump.substr(dump.size() - 2), "\r\n");
        const std::vector<std::string> lines = SplitLines(dump, "\r\n");
        // The lines in order: header lines at sector starts, rows between.
        ULONGLONG row = c.first / 16 * 16;
        size_t i = 0;
        // A header opens the dump if the selection starts exactly on a sector's first byte. The
        // last case starts 3 bytes into sector 7500: its first row is the sector's first row, yet
        // no header is expected.
        if (c.first % 512 == 0) {
            ASSERT_LT(i, lines.size());
            EXPECT_EQ(lines[i++], (const char*)disk.HeaderTextOfDiskSector(c.first / 512)) << c.name;
        }
        for (; row <= c.last; row += 16) {
            // The first row is left out because its header was settled above; without this the
            // last case would expect a header that the dump does not have, and 512 to 530 would
            // expect two.
            if (row % 512 == 0 && row != c.first / 16 * 16) {
                ASSERT_LT(i, lines.size());
                EXPECT_EQ(lines[i++], (const char*)disk.HeaderTextOfDiskSector(row / 512)) << c.name;
            }
            ASSERT_LT(i, lines.size()) << c.name;
            ExpectRowAsXxd(lines[i++], row, c.first, c.last);
        }
        // Each expected line was matched in turn, so reaching the end here shows that the dump has
        // no surplus lines.
        EXPECT_EQ(i, lines.size()) << c.name;
        // The same text through the clipboard, in a block of its exact size.
        Choose(disk, ID_SECTOR_COPY_DUMP);
        EXPECT_EQ(ClipboardText(disk.m_hWnd), dump) << c.name;
        EXPECT_EQ(ClipboardBlockSize(disk.m_hWnd), dump.size() + 1) << c.name;
        // The copy must close the clipboard again, otherwise other windows could not open it.
        EXPECT_FALSE(winui::IsClipboardOpenForTest());
    }
    EXPECT_TRUE(prompt.Shown().empty());
    winui::test::Grab(disk.m_hWnd, winui::test::GrabPath("sectorcmd-dump"));
}

// Offsets beyond 4 GiB do not fit in 32 bits: cut to 32 bits, the offset 4,294,968,296 would
// become 1000 and the save would hold bytes from the start of the image.
TEST_F(SectorEditCommands, BinarySaveEqualsDdAlsoPastFourGiB)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage());
    // Sparse to 5 GiB, with bytes laid just past 4 GiB + 1,000.
    const ULONGLONG beyond = (4ULL << 30) + 1000;
    // bs=1 makes seek count bytes, needed because the target is not a multiple of 512. truncate
    // extends the file by a hole that reads as zeros and takes next to no room on the host.
    ASSERT_EQ(InImageFolder("truncate -s 5G f.img && dd if=pattern.bin of=f.img bs=1 seek=" + std::to_string(beyond) +
                            " conv=notrunc status=none"),
              0);
    ASSERT_TRUE(OpenDiskPane());
    // The image file is now far larger than the FAT volume in it; the pane has to show the whole
    // of it, or the high offsets could not be selected.
    ASSERT_GE(disk.GetDisplaySize(), 5ULL << 30);
    struct Case {
        ULONGLONG first, last;
    };
    // The fifth case takes 7 zero bytes of the hole and then all 20,000 pattern bytes, 20,007 in
    // all. The cases of a single byte check that both ends are counted: last - first + 1 is 1
    // there.
    const Case cases[] = {{512, 530}, {520, 530}, {1000, 40000}, {0, 0}, {beyond - 7, beyond + 19999}, {beyond + 5000, beyond + 5000}};
    int n = 0;
    for (const Case& c : cases) {
        // Anchor after the end: the order of the two ends does not matter.
        disk.SetSelection(c.last, c.first, 1);
        ScriptedFileDialog files;
        const std::string name = "sel" + std::to_string(n++) + ".bin";
        files.Choose("S:\\" + name);
        Choose(disk, ID_SECTOR_SAVE_BINARY);
        const std::string saved = ReadHostFile(Out(name));
        EXPECT_EQ(saved.size(), c.last - c.first + 1);
        // Compared inside EXPECT_TRUE so that a mismatch prints the start offset and not thousands
        // of raw bytes.
        EXPECT_TRUE(saved == Dd(Image(), c.first, c.last - c.first + 1)) << c.first;
    }
    // The source image itself is refused before anything is written.
    const std::string before = ReadHostFile(Orig());
    disk.SetSelection(0, 99, 0);
    // Drops the messages of the earlier saves, since the count and the index below refer to this
    // save alone.
    prompt.Clear();
    // Yes to the file dialog's overwrite question, then the refusal.
    prompt.Answer(IDYES);
    ScriptedFileDialog files;
    files.Choose("S:\\f.img");
    Choose(disk, ID_SECTOR_SAVE_BINARY);
    // Entry 0 is the overwrite question and entry 1 the refusal; exactly two means that no further
    // message followed.
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51235u);
    EXPECT_TRUE(Dd(Image(), 0, 100) == before.substr(0, 100));
    // Only the pattern at 4 GiB was put there: the start of the image is as made.
    EXPECT_TRUE(Dd(Image(), 0, 65536) == before.substr(0, 65536));
}

// Cancels a binary save, a dump save and a clipboard copy in turn, and checks that neither a
// partial file nor a memory block stays behind.
TEST_F(SectorEditCommands, CancelledSavesAndCopiesLeaveNothingBehind)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenDiskPane());
    // The first 8192 sectors, 4,194,304 bytes or half of the image.
    disk.SetSelection(0, 8192ULL * 512 - 1, 0);
    CancelProgress::pressed = 0;
    {
        // The inner scope ends the timer with this save, so it cannot press Cancel in a later
        // progress window that a test wants to keep.
        CancelProgress cancel;
        ScriptedFileDialog files;
        files.Choose("S:\\cancelled.bin");
        Choose(disk, ID_SECTOR_SAVE_BINARY);
    }
    EXPECT_GE(CancelProgress::pressed, 1);
    EXPECT_FALSE(HostFileExists(Out("cancelled.bin")));
    ASSERT_FALSE(prompt.Shown().empty());
    EXPECT_EQ(prompt.Shown().back().stringId, 51784u);
    {
        CancelProgress cancel;
        ScriptedFileDialog files;
        files.Choose("S:\\cancelled.txt");
        Choose(disk, ID_SECTOR_SAVE_DUMP);
    }
    EXPECT_FALSE(HostFileExists(Out("cancelled.txt")));
    // Cancel while the copy counts its size: the clipboard stays empty and
    // is closed, and no block is left.
    OpenClipboard(disk.m_hWnd);
    EmptyClipboard();
    // The clipboard takes over this block, so it is not freed here. It gives the copy something to
    // remove: the text read back later is empty because the copy emptied the clipboard, not
    // because it was empty from the start.
    SetClipboardData(CF_TEXT, GlobalAlloc(GMEM_MOVEABLE, 4));
    CloseClipboard();
    // Taken while the old block is still on the clipboard and therefore includes it.
    const size_t blocks = CountGlobalBlocks();
    {
        CancelProgress cancel;
        Choose(disk, ID_SECTOR_COPY_DUMP);
    }
    EXPECT_FALSE(winui::IsClipboardOpenForTest());
    EXPECT_EQ(ClipboardText(disk.m_hWnd), "");
    OpenClipboard(disk.m_hWnd);
    // ClipboardText gives "" for an empty text as well; a count of 0 shows that no format at all
    // was put there.
    EXPECT_EQ(CountClipboardFormats(), 0);
    CloseClipboard();
    // Strictly fewer: emptying the clipboard freed the old block, and a block left by the
    // cancelled copy would bring the count back up.
    EXPECT_LT(CountGlobalBlocks(), blocks);
}

// Makes one clipboard step fail at a time. When SetClipboardData fails the block still belongs to
// the caller, who has to free it; the equal block counts check that.
TEST_F(SectorEditCommands, ClipboardFailuresGiveTheirMessagesAndFreeTheBlock)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenDiskPane());
    disk.SetSelection(512, 600, 0);
    struct Case {
        bool open, empty, set;
        UINT message;
    };
    // Each row fails exactly one of opening, emptying and setting, so the message number tells
    // which step was reported.
    const Case cases[] = {{true, false, false, 51400}, {false, true, false, 51401}, {false, false, true, 51402}};
    for (const Case& c : cases) {
        const size_t blocks = CountGlobalBlocks();
        prompt.Clear();
        winui::SetClipboardFailuresForTest(c.open, c.empty, c.set);
        Choose(disk, ID_SECTOR_COPY_DUMP);
        // The failures are switched off before the checks, so that they hit the copy command and
        // nothing after it.
        winui::SetClipboardFailuresForTest(false, false, false);
        ASSERT_EQ(prompt.Shown().size(), 1u) << c.message;
        EXPECT_EQ(prompt.Shown()[0].stringId, c.message);
        EXPECT_FALSE(winui::IsClipboardOpenForTest()) << c.message;
        EXPECT_EQ(CountGlobalBlocks(), blocks) << c.message;
    }
}

// Compares what the text commands copy with what strings finds in the same bytes, for 8-bit and
// 16-bit text.
TEST_F(SectorEditCommands, CopyTextFollowsTheTextModeAndTextRunsMatchStrings)
{
    if (!HaveFatTools() || RunTool("command -v strings >/dev/null") != 0)
        GTEST_SKIP() << "mtools or strings missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenDiskPane());
    const ULONGLONG ascii = 6000ULL * 512, wide = 6100ULL * 512;
    const std::string asciiFile = dir.File("src/ascii.txt"), wideFile = dir.File("src/wide.txt");
    // Makes a script step that enters the smallest run length and presses OK. The value is
    // captured by copy because the step runs later, when the dialog opens, and the parameter is
    // gone by then.
    auto setMinimum = [](int value) {
        return [value](CDialog& d) {
            ::SetDlgItemText(d.m_hWnd, 1158, std::to_string(value).c_str());
            ClickControl(d, IDOK);
        };
    };
    struct Case {
        unsigned mode;
        UINT command;
        ULONGLONG first;
        const std::string* file;
        const char* strings;
        int minimum;
    };
    // Each case pairs a text mode and command with the strings options that should find the same
    // runs; "-e l" makes strings read 16-bit little-endian characters.
    const Case cases[] = {
        {0, ID_SECTOR_COPY_TEXT, ascii, &asciiFile, "-n", 4},   // ASCII mode: ASCII runs
        {1, ID_SECTOR_COPY_RUNS, ascii, &asciiFile, "-n", 3},   // code-page mode: printable runs
        {2, ID_SECTOR_COPY_TEXT, wide, &wideFile, "-e l -n", 4}, // 16-bit mode: code-page text runs
    };
    for (const Case& c : cases) {
        // The text was laid over the image from the file of the same name, so the file's size
        // gives the selection its inclusive end, first + size - 1.
        const size_t size = ReadHostFile(*c.file).size();
        disk.SetTextModeByIndex(c.mode);
        disk.SetSelection(c.first, c.first + size - 1, 0);
        // The step must be queued before the command is chosen: the dialog is modal and opens
        // inside that call, so nothing after it could answer.
        ModalScript script;
        script.Then(setMinimum(c.minimum));
        Choose(disk, c.command);
        EXPECT_TRUE(script.Done());
        const std::string copied = ClipboardText(disk.m_hWnd);
        EXPECT_EQ(ClipboardBlockSize(disk.m_hWnd), copied.size() + 1);
        const std::string listed =
            CommandOutput(std::string("strings ") + c.strings + " " + std::to_string(c.minimum) + " '" + *c.file + "'");
        EXPECT_EQ(RunSet(copied, "\r\n"), RunSet(listed, "\n")) << "mode " << c.mode;
    }
    // The text runs of the 16-bit text to a file equal those on the clipboard.
    ScriptedFileDialog files;
    // Builds on the loop's last pass: mode 2 and the selection over the wide text are still set,
    // and the clipboard still holds that text. A case added after it in the table would change
    // what is compared here.
    files.Choose("S:\\runs.txt");
    ModalScript script;
    script.Then(setMinimum(4));
    Choose(disk, ID_SECTOR_SAVE_TEXT_RUNS);
    EXPECT_EQ(ReadHostFile(Out("runs.txt")), ClipboardText(disk.m_hWnd));
    // Code page 949 asks for the character classes too.
    disk.SetCodePage(949);
    ModalScript korean;
    korean.Then([](CDialog& d) {
        auto* number = dynamic_cast<CNumberEntryDlg*>(&d);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(::IsDlgButtonChecked(d.m_hWnd, IDC_NUMBER_OPTION_1), (UINT)BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(d.m_hWnd, IDC_NUMBER_OPTION_3), (UINT)BST_UNCHECKED);
        ::SetDlgItemText(d.m_hWnd, 1158, "4");
        ClickControl(d, IDOK);
    });
    Choose(disk, ID_SECTOR_COPY_RUNS);
    EXPECT_TRUE(korean.Done());
    // The wide text consists of ASCII characters, so the runs are expected to equal those of
    // strings under this code page too.
    EXPECT_EQ(RunSet(ClipboardText(disk.m_hWnd), "\r\n"),
              RunSet(CommandOutput("strings -e l -n 4 '" + wideFile + "'"), "\n"));
}

TEST_F(SectorEditCommands, GreyingRulesOfTheMenus)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenDiskPane());
    // GetMenuState returns 0xFFFFFFFF for an id that is not in the menu, which also has the grey
    // bit set. A false result therefore proves both that the item is there and that it is enabled.
    auto grey = [](HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    // No selection, not editable, FAT: the copies, saves, record selection,
    // load and write-back are grey.
    Choose(disk, 0, [&](HMENU menu) {
        for (UINT id : {ID_SECTOR_SAVE_DUMP, ID_SECTOR_SAVE_BINARY, ID_SECTOR_SAVE_TEXT_RUNS, ID_SECTOR_COPY_DUMP,
                        ID_SECTOR_COPY_TEXT, ID_SECTOR_COPY_RUNS, ID_SECTOR_SELECT_RECORD, ID_SECTOR_LOAD_FILE,
                        ID_SECTOR_WRITE_BACK})
            EXPECT_TRUE(grey(menu, id)) << id;
    });
    // A grey command chosen anyway does nothing.
    Choose(disk, ID_SECTOR_COPY_DUMP);
    // The chooser hands back the command even though its item is grey; the absence of messages
    // shows that the pane did not act on it.
    EXPECT_TRUE(prompt.Shown().empty());
    // A selection and editing together should enable the copies, saves, load and write-back listed
    // below.
    disk.SetSelection(0, 10, 0);
    disk.SetEditable(1);
    Choose(disk, 0, [&](HMENU menu) {
        for (UINT id : {ID_SECTOR_SAVE_DUMP, ID_SECTOR_SAVE_BINARY, ID_SECTOR_COPY_DUMP, ID_SECTOR_LOAD_FILE,
                        ID_SECTOR_WRITE_BACK})
            EXPECT_FALSE(grey(menu, id)) << id;
        EXPECT_EQ(GetMenuState(menu, ID_SECTOR_SET_SIZE, MF_BYCOMMAND), 0xFFFFFFFFu) << "the disk pane has no size";
    });

    // The file pane: 32841 grey on a folder and without a hit byte; 32842
    // grey until the size was changed.
    CFileSectorEditWnd file;
    file.m_document = &doc;
    file.m_ownerView = &owner;
    // Initialize reads the record, so the record is set first, and both steps are repeated when
    // the pane moves on to another record further down.
    file.m_record = Record("dir");
    ASSERT_NE(file.m_record, nullptr);
    file.Initialize();
    CPaneFrame fileFrame;
    ASSERT_TRUE(fileFrame.Create(file, 700, 400));
    file.ResetView();
    Choose(file, 0, [&](HMENU menu) {
        EXPECT_TRUE(grey(menu, ID_SECTOR_SET_SIZE));
        EXPECT_TRUE(grey(menu, ID_SECTOR_RESTORE_SIZE));
    });
    file.m_record = Record("b.bin");
    file.Initialize();
    file.ResetView();
    // b.bin was made with 1024 bytes; the restore at the end of the test has to come back to this
    // number.
    ASSERT_EQ(file.m_dataSize, 1024u);
    // The rows' places come from the pane's first paint, which the window
    // system brings in its own time.
    ASSERT_TRUE(winui::test::PumpUntil([&] { return file.m_lineHeight > 0; }));
    // The second data row, byte 16 and on: the click hits a byte.
    const int y = file.m_lineHeight + file.m_lineHeight / 2;
    // One character to the right of where the digits start, so that the click lies inside a byte
    // and not on the column's edge.
    const int x = (file.m_hexAreaColumn + 1) * file.m_charWidth;
    Choose(
        file, 0,
        [&](HMENU menu) {
            EXPECT_FALSE(grey(menu, ID_SECTOR_SET_SIZE));
            EXPECT_TRUE(grey(menu, ID_SECTOR_RESTORE_SIZE));
        },
        x, y);
    // The right-click itself moved the caret to the byte under it; the same x and y are used for
    // the command, so it acts on this byte.
    const ULONGLONG hit = file.GetCaretByte();
    Choose(file, ID_SECTOR_SET_SIZE, {}, x, y);
    // The byte that was hit becomes the last one of the file: a hit on byte 16 gives a size of 17.
    EXPECT_EQ(Record("b.bin")->m_size, hit + 1);
    // With the size changed, restoring becomes available wherever the click lands, so the default
    // position is enough.
    Choose(file, 0, [&](HMENU menu) { EXPECT_FALSE(grey(menu, ID_SECTOR_RESTORE_SIZE)); });
    Choose(file, ID_SECTOR_RESTORE_SIZE);
    EXPECT_EQ(Record("b.bin")->m_size, 1024u);
}

// Follows one edit through its stages: loaded into the pane, kept there when the question is
// answered No, and written to the image after Yes.
TEST_F(SectorEditCommands, WriteBackThroughTheMenuAndLoadingAFileWritesNothing)
{
    if (!HaveFatTools() || RunTool("command -v cmp >/dev/null") != 0)
        GTEST_SKIP() << "mtools or cmp missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenDiskPane());
    disk.SetEditable(1);
    // 32950: the file's bytes at the caret are edits only.
    ASSERT_TRUE(WriteHostFile(Out("load.bin"), "LOADED"));
    // The caret decides where the loaded bytes go: byte 3 of sector 7000, which is offset
    // 3,584,003.
    disk.GoToByte(7000 * 512 + 3);
    ScriptedFileDialog files;
    files.Choose("S:\\load.bin");
    Choose(disk, ID_SECTOR_LOAD_FILE);
    // Loading must not touch the image; the edits live in the pane until they are written back,
    // which the next checks read from there.
    EXPECT_EQ(ReadHostFile(Image()), ReadHostFile(Orig()));
    EXPECT_EQ(disk.HasUnwrittenEdits(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(disk.GetByte(7000 * 512 + 3 + (ULONGLONG)i), (BYTE)"LOADED"[i]);
    // 32948 with No writes nothing.
    prompt.Answer(IDNO);
    Choose(disk, ID_SECTOR_WRITE_BACK);
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].stringId, 51725u);
    // The question has to name the target and the sector concerned, so that the user can see what
    // is about to be changed.
    EXPECT_NE(prompt.Shown()[0].text.find("S:\\f.img"), std::string::npos);
    EXPECT_NE(prompt.Shown()[0].text.find("7000"), std::string::npos);
    EXPECT_EQ(ReadHostFile(Image()), ReadHostFile(Orig()));
    // Yes: exactly those bytes change.
    prompt.Clear();
    prompt.Answer(IDYES);
    Choose(disk, ID_SECTOR_WRITE_BACK);
    // cmp -l lists each differing byte as its offset counted from 1, then the old and the new
    // value in octal. An equal listing shows that the six bytes were written and that nothing else
    // in the image changed.
    const std::string differences = CommandOutput("cmp -l '" + Orig() + "' '" + Image() + "'");
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        char line[64];
        const BYTE old = (BYTE)ReadHostFile(Orig())[7000 * 512 + 3 + (size_t)i];
        // cmp does not list a byte whose old value equals the new one, so it must be left out of
        // the expected text as well.
        if (old == (BYTE)"LOADED"[i])
            continue;
        // Offsets here have seven digits, from 3584004 to 3584009. If the old byte is 0, the line
        // for L is "3584004   0 114".
        snprintf(line, sizeof line, "%7llu %3o %3o\n", 7000ULL * 512 + 4 + (ULONGLONG)i, old, (BYTE)"LOADED"[i]);
        expected += line;
    }
    EXPECT_EQ(differences, expected);
}

// Enters a record number in the dialog and checks the bytes selected on the disk against the same
// record cut out of the MFT by icat.
TEST_F(SectorEditCommands, RecordFiveOfNtfsSelectsTheBytesIcatGives)
{
    const std::string fixture = SharedFixturePath("ntfs-basic.img");
    if (fixture.empty() || RunTool("command -v icat >/dev/null") != 0)
        GTEST_SKIP() << "the shared NTFS fixture or sleuthkit is missing";
    // The fixture is shared, so the test works on its own copy, made writable in case the original
    // is not.
    ASSERT_EQ(RunTool("cp '" + fixture + "' '" + Image() + "' && chmod 644 '" + Image() + "'"), 0);
    ASSERT_TRUE(OpenDiskPane());
    ModalScript script;
    script.Then([](CDialog& d) {
        EXPECT_NE(dynamic_cast<CValueEntryDlg*>(&d), nullptr);
        ::SetDlgItemText(d.m_hWnd, IDC_VALUE_ENTRY_TEXT, "5");
        ClickControl(d, IDOK);
    });
    Choose(disk, ID_SECTOR_SELECT_RECORD);
    EXPECT_TRUE(script.Done());
    ULONGLONG first, last;
    ASSERT_TRUE(disk.GetSelectionBytes(first, last));
    // One file record of this volume is 1024 bytes, with both ends of the selection included.
    EXPECT_EQ(last - first + 1, 1024u);
    ScriptedFileDialog files;
    files.Choose("S:\\record5.bin");
    Choose(disk, ID_SECTOR_SAVE_BINARY);
    // Number 0 is the MFT's own record, so icat gives the whole table. Record 5 lies at 5 * 1024 =
    // 5120 in it, and at least six records are needed to cut it out.
    const std::string mft = CommandOutput("icat -f ntfs '" + Image() + "' 0");
    ASSERT_GE(mft.size(), 6u * 1024);
    EXPECT_TRUE(ReadHostFile(Out("record5.bin")) == mft.substr(5 * 1024, 1024));
}

TEST_F(SectorEditCommands, InodeOfExt2SelectsTheBytesAtDebugfsImap)
{
    if (RunTool("command -v mke2fs >/dev/null && command -v debugfs >/dev/null") != 0)
        GTEST_SKIP() << "e2fsprogs missing";
    // Registered before the pane opens the image, so that the ext2 volume can be recognised when
    // it is opened.
    RegisterUnixVolumes();
    // On a fresh ext2 volume the first ten inodes are reserved and 11 is lost+found, so h.txt gets
    // inode 12. Blocks are 1024 bytes and inodes 128.
    ASSERT_EQ(InImageFolder("echo hello > h.txt && mke2fs -q -F -t ext2 -b 1024 -I 128 f.img 4096 >/dev/null && "
                            "debugfs -w -R 'write h.txt h.txt' f.img >/dev/null 2>&1"),
              0);
    ASSERT_TRUE(OpenDiskPane());
    // "located at block B, offset 0xO"
    const std::string imap = CommandOutput("debugfs -R 'imap <12>' '" + Image() + "' 2>/dev/null");
    unsigned long long block = 0, offset = 0;
    const size_t at = imap.find("located at block ");
    ASSERT_NE(at, std::string::npos) << imap;
    // The block is decimal and the offset hexadecimal. Inode 12 is the twelfth entry of the table:
    // 11 * 128 = 1408 bytes in, which is the table's second block at offset 0x180.
    ASSERT_EQ(sscanf(imap.c_str() + at, "located at block %llu, offset 0x%llx", &block, &offset), 2) << imap;
    Choose(disk, 0, [&](HMENU menu) {
        char text[128] = {};
        GetMenuString(menu, ID_SECTOR_SELECT_RECORD, text, sizeof text, MF_BYCOMMAND);
        // On this volume the item for selecting a record carries its own text, here string 51404.
        EXPECT_EQ(std::string(text), LoadStringText(51404));
    });
    ModalScript script;
    script.Then([](CDialog& d) {
        EXPECT_NE(dynamic_cast<CValueEntryDlg*>(&d), nullptr);
        ::SetDlgItemText(d.m_hWnd, IDC_VALUE_ENTRY_TEXT, "12");
        ClickControl(d, IDOK);
    });
    Choose(disk, ID_SECTOR_SELECT_RECORD);
    ULONGLONG first, last;
    ASSERT_TRUE(disk.GetSelectionBytes(first, last));
    // debugfs gives a block and an offset inside it; the pane counts bytes from the start of the
    // image, hence the block times 1024.
    EXPECT_EQ(first, block * 1024 + offset);
    EXPECT_EQ(last - first + 1, 128u);
}

} // namespace

namespace {

// Stands in for the test that protects files from deletion. It compares the first ten characters
// without regard to case, the length of the prefix with its closing backslash, so the folder's own
// name without that backslash does not match.
int ProtectUnderLocked(const char* path)
{
    return strncasecmp(path, "S:\\locked\\", 10) == 0 ? 1 : 0;
}

// Adds a file pane to the fixture; these tests use it instead of the inherited disk pane, which
// they leave unopened.
class FileSectorSave : public SectorEditCommands {
protected:
    bool OpenFilePane(const char* name)
    {
        // The image has to be open before a record can be looked up by name; an unknown name ends
        // here instead of giving the pane a null record.
        if (!Open() || !Record(name))
            return false;
        file.m_document = &doc;
        file.m_ownerView = &owner;
        file.m_record = Record(name);
        file.Initialize();
        if (!fileFrame.Create(file, 700, 400))
            return false;
        file.ResetView();
        return true;
    }
    CFileSectorEditWnd file;
    CPaneFrame fileFrame;
};

} // namespace

// Saves the whole of a file that lies in two pieces, with one pending edit in each, and expects
// the edits in the saved copy and not in the image.
TEST_F(FileSectorSave, WholeFragmentedFileWithItsPendingEdits)
{
    if (!HaveFatTools() || RunTool("command -v cmp >/dev/null") != 0)
        GTEST_SKIP() << "mtools or cmp missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenFilePane("c.bin"));
    {
        // Two fragments: the clusters a.bin left, then those after b.bin.
        CEntryReader reader;
        ASSERT_TRUE(file.OpenReader(reader));
        // A cluster has two sectors, so a.bin's two clusters hold file sectors 0 to 3, and sector
        // 4 starts the second piece. Consecutive disk sectors here would mean that the file is not
        // fragmented and the test proves nothing about it.
        EXPECT_NE(file.MapToDiskSector(reader, 3) + 1, file.MapToDiskSector(reader, 4));
        file.CloseReader(reader);
    }
    file.SetEditable(1);
    file.WriteBytes(10, (const BYTE*)"EDIT", 4, 1);
    // Byte 3000 is in file sector 5 and so in the second piece, while byte 10 is in the first.
    file.WriteBytes(3000, (const BYTE*)"MORE", 4, 1);
    ScriptedFileDialog files;
    files.Choose("S:\\whole.bin");
    EXPECT_EQ(file.SaveWholeData(), 1);
    std::string expected = ReadHostFile(dir.File("src/c.bin"));
    ASSERT_EQ(expected.size(), 6144u);
    expected.replace(10, 4, "EDIT");
    expected.replace(3000, 4, "MORE");
    ASSERT_TRUE(WriteHostFile(dir.File("expected.bin"), expected));
    EXPECT_EQ(RunTool("cmp -s '" + dir.File("expected.bin") + "' '" + Out("whole.bin") + "'"), 0);
    // The edits stay unwritten on the source.
    EXPECT_EQ(ReadHostFile(Image()), ReadHostFile(Orig()));
    // Saving a copy does not count as writing back: the pane still reports its edits afterwards.
    EXPECT_EQ(file.HasUnwrittenEdits(), 1);
}

TEST_F(FileSectorSave, ExtensionRefusalsProtectionAndAFullDisk)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage());
    // orig.img is renewed after the new file was added; with the earlier copy, the comparison
    // below would differ although nothing was written.
    ASSERT_EQ(InImageFolder("cp b.bin REPORT.DOC.BAK && mcopy -i f.img REPORT.DOC.BAK ::/ && cp f.img orig.img && "
                            "mkdir -p locked && echo keep > locked/old.bin"),
              0);
    ASSERT_TRUE(OpenFilePane("REPORT.DOC.BAK"));
    {
        ScriptedFileDialog files;
        files.Cancel();
        // A cancelled dialog makes the save return 0, but its request is still recorded and shows
        // which filter was offered.
        EXPECT_EQ(file.SaveWholeData(), 0);
        ASSERT_EQ(files.Requests().size(), 1u);
        ASSERT_FALSE(files.Requests()[0].filters.empty());
        // The filter takes everything from the first dot of the name, not just the last extension.
        EXPECT_EQ(files.Requests()[0].filters[0].second, "*.DOC.BAK");
    }
    // The source image itself.
    prompt.Clear();
    prompt.Answer(IDYES);
    {
        ScriptedFileDialog files;
        files.Choose("S:\\f.img");
        EXPECT_EQ(file.SaveWholeData(), 0);
    }
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51235u);
    EXPECT_EQ(ReadHostFile(Image()), ReadHostFile(Orig()));
    // An existing file in a protected folder is left alone.
    const DeleteProtectionTest previous = SetDeleteProtectionTest(ProtectUnderLocked);
    prompt.Clear();
    prompt.Answer(IDYES);
    {
        ScriptedFileDialog files;
        files.Choose("S:\\locked\\old.bin");
        EXPECT_EQ(file.SaveWholeData(), 0);
    }
    SetDeleteProtectionTest(previous);
    // The overwrite question is answered Yes, and the refusal still follows: consent to
    // overwriting does not lift the protection.
    ASSERT_EQ(prompt.Shown().size(), 2u);
    EXPECT_EQ(prompt.Shown()[1].stringId, 51830u);
    EXPECT_NE(prompt.Shown()[1].text.find("S:\\locked\\old.bin"), std::string::npos);
    EXPECT_EQ(ReadHostFile(Out("locked/old.bin")), "keep\n");
    // A full disk: the partial file is removed.
    FaultSpec full;
    full.op = FaultOp::Write;
    full.error = ENOSPC;
    // The file has 1024 bytes, so a fault that begins at 512 strikes in the middle of it.
    full.begin = 512;
    InjectFaultForPath(Out("full.bin"), full);
    {
        ScriptedFileDialog files;
        files.Choose("S:\\full.bin");
        EXPECT_EQ(file.SaveWholeData(), 0);
    }
    // Cleared before the last save, which has to run without faults.
    ClearFaults();
    EXPECT_FALSE(HostFileExists(Out("full.bin")));
    // And a plain save works.
    {
        ScriptedFileDialog files;
        files.Choose("S:\\copy.bak");
        EXPECT_EQ(file.SaveWholeData(), 1);
    }
    EXPECT_EQ(ReadHostFile(Out("copy.bak")), ReadHostFile(Out("REPORT.DOC.BAK")));
}

// The saved bytes come from the file, wherever its pieces lie, while the dump mixes two kinds of
// numbers: headers name volume sectors and rows count from the start of the file.
TEST_F(FileSectorSave, FilePaneSavesTheFileBytesAndItsDumpNamesTheDiskSectors)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mtools missing";
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(OpenFilePane("c.bin"));
    const std::string content = ReadHostFile(dir.File("src/c.bin"));
    // Across both fragments of the file.
    file.SetSelection(1000, 5000, 1);
    ScriptedFileDialog files;
    files.Choose("S:\\part.bin");
    Choose(file, ID_SECTOR_SAVE_BINARY);
    EXPECT_TRUE(ReadHostFile(Out("part.bin")) == content.substr(1000, 4001));
    // From the file's first byte: the dump starts with the header of the
    // volume sector that holds it.
    file.SetSelection(0, 40, 1);
    files.Choose("S:\\part.txt");
    Choose(file, ID_SECTOR_SAVE_DUMP);
    const std::vector<std::string> lines = SplitLines(ReadHostFile(Out("part.txt")), "\r\n");
    // One header and the rows 0, 16 and 32; the last row is cut after byte 40.
    ASSERT_EQ(lines.size(), 4u);
    CEntryReader reader;
    ASSERT_TRUE(file.OpenReader(reader));
    BOOL mapped = FALSE;
    const ULONGLONG sector = file.MapToDiskSector(reader, 0, &mapped);
    // Closed before the result is asserted, so that a failed assertion does not leave the reader
    // open.
    file.CloseReader(reader);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(lines[0], (const char*)file.HeaderTextOfDiskSector(sector));
    // Ties the header to the disk: the sector it names really holds the file's first bytes.
    EXPECT_EQ(Dd(Image(), sector * 512, 16), content.substr(0, 16));
    EXPECT_EQ(lines[1].substr(0, 10), "00000000  ");
}

TEST_F(SectorEditCommands, AnUnreadableSectorLeavesNoPartialFileAndNoClipboardText)
{
    // A pane in memory whose sector 3 cannot be read.
    CMemorySectorPane pane;
    // Eight sectors of one letter. Sector 3 covers bytes 1536 to 2047, inside the selection 100 to
    // 3000, so readable sectors come before the failure and a partial file could arise.
    pane.data.assign(8 * 512, 'x');
    pane.failing = {3};
    pane.m_document = &doc;
    pane.AllocBuffer();
    CPaneFrame paneFrame;
    ASSERT_TRUE(paneFrame.Create(pane, 600, 300));
    pane.ResetView();
    pane.SetSelection(100, 3000, 1);
    {
        ScriptedFileDialog files;
        // The two names are used up in this order, the first by the binary save and the second by
        // the dump.
        files.Choose("S:\\short.bin");
        files.Choose("S:\\short.txt");
        pane.RunContextCommand(ID_SECTOR_SAVE_BINARY, SECTOR_EDIT_NONE);
        pane.RunContextCommand(ID_SECTOR_SAVE_DUMP, SECTOR_EDIT_NONE);
    }
    EXPECT_FALSE(HostFileExists(Out("short.bin")));
    EXPECT_FALSE(HostFileExists(Out("short.txt")));
    OpenClipboard(pane.m_hWnd);
    // Emptied first, so that text found afterwards could have come from the failed copy alone.
    EmptyClipboard();
    CloseClipboard();
    pane.RunContextCommand(ID_SECTOR_COPY_DUMP, SECTOR_EDIT_NONE);
    EXPECT_EQ(ClipboardText(pane.m_hWnd), "");
    EXPECT_FALSE(winui::IsClipboardOpenForTest());
    std::vector<UINT> ids;
    for (const auto& m : prompt.Shown())
        ids.push_back(m.stringId);
    // Both saves report the same message and the clipboard copy its own, one for each command.
    EXPECT_EQ(ids, (std::vector<UINT>{51785, 51785, 51782}));
    // A selection in front of the bad sector is saved whole.
    pane.SetSelection(0, 1535, 1);
    {
        ScriptedFileDialog files;
        files.Choose("S:\\good.bin");
        pane.RunContextCommand(ID_SECTOR_SAVE_BINARY, SECTOR_EDIT_NONE);
    }
    // Bytes 0 to 1535 are sectors 0 to 2, ending right before the bad one, so reading ahead into
    // sector 3 must not spoil the save.
    EXPECT_EQ(ReadHostFile(Out("good.bin")), std::string(1536, 'x'));
}
