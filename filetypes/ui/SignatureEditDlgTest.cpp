// The signature editor driven as a user would: text and hex typed into its
// fields, radios clicked, rows selected; what it stores in the format and
// which message refuses what.
#include "filetypes/ui/SignatureEditDlg.h"

#include "engine/CorvessaDoc.h"
#include "filetypes/CustomFormatList.h"
#include "platform/win32/CodePage.h"
#include "platform/winui/ListViewDefs.h"
#include "sectortools/ui/SignatureEditorFields.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/WindowTests.h"
#include "ui/DataExchange64.h"
#include "ui/ModalDriverForTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using savetest::ModalDriver;

namespace {

// The buffer is ample for the texts compared here: a 300-byte pattern shows as 900 characters of
// hex.
std::string ItemText(HWND dialog, int id)
{
    char text[2048] = {};
    GetDlgItemText(dialog, id, text, (int)sizeof text);
    return text;
}

// Sends the notification a button click would cause, without touching the button. A box or radio
// would not change state this way, which is why those go through ClickBox. Pumping lets queued
// messages finish before the caller looks at the result.
void Command(HWND dialog, int id)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    winui::test::PumpAll();
}

// A real click on a radio or check box, which checks it as the user's would.
void ClickBox(HWND dialog, int id)
{
    winui::test::Click(GetDlgItem(dialog, id), 4, 4);
    winui::test::PumpAll();
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Replaces the whole text in one step. EM_LIMITTEXT holds back typing but not text that is set, so
// this can put a 16-character name in the field and reach the length check in OnOK.
void Type(HWND dialog, int id, const std::string& text)
{
    SetDlgItemText(dialog, id, text.c_str());
    winui::test::PumpAll();
}

// The row travels in WPARAM and the column in iSubItem; the list copies the cell's text into the
// buffer given.
std::string Cell(HWND dialog, int row, int column)
{
    char text[2048] = {};
    LVITEM item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = (int)sizeof text;
    SendMessage(GetDlgItem(dialog, IDC_SIG_LIST), LVM_GETITEMTEXT, (WPARAM)row, (LPARAM)&item);
    return text;
}

int Rows(HWND dialog)
{
    return (int)SendMessage(GetDlgItem(dialog, IDC_SIG_LIST), LVM_GETITEMCOUNT, 0, 0);
}

// Selecting an unselected row raises the item change that makes the dialog load it. The row also
// gets the focus, because Replace acts on the focused row. With add the earlier selection stays,
// which gives Delete several rows.
void SelectRow(HWND dialog, int row, bool add = false)
{
    HWND list = GetDlgItem(dialog, IDC_SIG_LIST);
    LVITEM item{};
    if (!add) {
        item.stateMask = LVIS_SELECTED;
        item.state = 0;
        // Index -1 applies the state to all items, so no earlier selection is left.
        SendMessage(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    }
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
    winui::test::PumpAll();
}

// Builds the form the hex field and the list show, with a space after the last byte too: "abc"
// gives "61 62 63 ".
std::string Hex(const std::string& bytes)
{
    std::string out;
    char pair[4];
    // Unsigned, so that a byte such as 0x93 prints as two digits and is not sign-extended.
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", c);
        out += pair;
    }
    return out;
}

std::string Pattern(const CCustomFileFormat& format, int index)
{
    const CCustomSignature* s = format.GetSignaturePtr(index);
    return s ? std::string((const char*)s->m_pattern, (size_t)s->m_length) : std::string("<none>");
}

// Makes a signature directly, past the dialog's checks, so tests can start from stored data. The
// pattern must fit m_pattern; the defaults are ANSI and case-sensitive.
CCustomSignature Signature(const std::string& pattern, LONG connective, LONG offset, LONG encoding = 1,
                           LONG ignoreCase = 0)
{
    CCustomSignature s;
    std::memcpy(s.m_pattern, pattern.data(), pattern.size());
    s.m_length = (LONG)pattern.size();
    s.m_connective = connective;
    s.m_offset = offset;
    s.m_encoding = encoding;
    s.m_ignoreCase = ignoreCase;
    return s;
}

// Converts through the system's iconv program, so the expected bytes come from a source other than
// the dialog's own converters. A failure gives an empty or short string, which is why callers
// assert the size before they compare.
std::string Iconv(const std::string& input, const char* from, const char* to)
{
    // A writable array, because mkstemp puts the real name in place of the X's.
    char in[] = "/tmp/sigedit-iconv-XXXXXX";
    int fd = mkstemp(in);
    if (fd < 0)
        return {};
    if (write(fd, input.data(), input.size()) != (ssize_t)input.size()) {
        close(fd);
        return {};
    }
    close(fd);
    std::string command = std::string("iconv -f ") + from + " -t " + to + " " + in;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        // Appended by count and not as a C string, since UTF-16 output contains zero bytes.
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    unlink(in);
    return out;
}

class SignatureEditor : public ::testing::Test {
protected:
    // GoogleTest runs this once, ahead of the fixture's first test, so the tests share one window
    // setup and one registration.
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterSignatureEditorFields();
    }
    // Lends the test's own list to the document, where OnOK looks for name clashes. The destructor
    // takes it back, so the document holds no pointer to it when both are destroyed.
    SignatureEditor() { m_doc.SetCustomFormats(&m_formats); }
    ~SignatureEditor() override { m_doc.SetCustomFormats(nullptr); }
    void TearDown() override { FinishWindowTest(); }

    // Ids in the order shown. Comparing the whole vector also proves that no second message
    // followed the expected one.
    std::vector<UINT> ShownIds() const
    {
        std::vector<UINT> ids;
        for (const ShownMessage& m : prompt.Shown())
            ids.push_back(m.stringId);
        return ids;
    }

    // Runs the editor on format; action acts on the dialog and must end it
    // (or leave it to be cancelled).
    INT_PTR Run(CCustomFileFormat& format, int mode, const std::function<void(HWND)>& action)
    {
        ModalDriver driver;
        // Queued before DoModal blocks; the action then works on the live dialog.
        driver.Post([&](HWND dialog) {
            action(dialog);
            // A refused OK leaves the dialog open. Cancelling it here ends DoModal, so Run returns
            // IDCANCEL for a refusal and IDOK only when the dialog accepted.
            if (IsWindow(dialog) && IsWindowVisible(dialog))
                Command(dialog, IDCANCEL);
        });
        CSignatureEditDlg dlg;
        // Set before DoModal because OnInitDialog already fills the fields from the format and
        // mode.
        dlg.m_document = &m_doc;
        dlg.m_format = &format;
        dlg.m_mode = mode;
        return dlg.DoModal();
    }

    CCustomFormatList m_formats;
    CCorvessaDoc m_doc;
    ScriptedPrompt prompt;
};

} // namespace

// Covers both ends of the range and the first value past the top. The long run of nines would
// overflow 64 bits if the limit were tested only at the end; the other texts show that no sign,
// space or letter is taken.
TEST(SignatureSizeCheck, DigitsFromOneToTwoTebibytes)
{
    struct {
        const char* text;
        int ok;
        ULONGLONG value;
    } const cases[] = {
        {"1", 1, 1},
        {"1048576", 1, 1048576},
        {"2199023255552", 1, 2199023255552ull},
        {"2199023255553", 0, 0},
        {"99999999999999999999999", 0, 0},
        {"0", 0, 0},
        {"1a", 0, 0},
        {"", 0, 0},
        {" 1", 0, 0},
        {"-1", 0, 0},
    };
    for (const auto& c : cases) {
        ULONGLONG value = 0;
        EXPECT_EQ(CheckFindSizeText(c.text, &value), c.ok) << c.text;
        // The value is compared on success only, as a failed check does not write it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Adds three signatures in one session: one from text, one from hex with an offset and
// ignore-case, and one that relies on the state after a reset. Each must land both in the list and
// in the format.
TEST_F(SignatureEditor, TheFirstSignatureIsStoredWithoutAConnective)
{
    CCustomFileFormat format;
    Run(format, CSignatureEditDlg::kAdd, [&](HWND d) {
        EXPECT_TRUE(Checked(d, IDC_SIG_ANSI));
        EXPECT_TRUE(Checked(d, IDC_SIG_OR));
        EXPECT_EQ(ItemText(d, IDC_SIG_SIZE), "1048576");
        EXPECT_FALSE(Enabled(d, IDC_SIG_REPLACE));
        // AND checked for the first one still stores -1.
        ClickBox(d, IDC_SIG_AND);
        EXPECT_FALSE(Checked(d, IDC_SIG_OR));
        // Typing in the text field must fill the hex field at once, through SyncTextAndHex(TRUE).
        Type(d, IDC_SIG_TEXT, "abc");
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "61 62 63 ");
        Command(d, IDC_SIG_ADD);
        // The input is reset for the next one.
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), "");
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "");
        EXPECT_TRUE(Checked(d, IDC_SIG_OR));
        EXPECT_FALSE(Checked(d, IDC_SIG_AND));

        ClickBox(d, IDC_SIG_AND);
        // The opposite direction: hex typed, text derived from it.
        Type(d, IDC_SIG_HEX, "44 45 46");
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), "DEF");
        Type(d, IDC_SIG_OFFSET, "12");
        ClickBox(d, IDC_SIG_IGNORE_CASE);
        Command(d, IDC_SIG_ADD);

        // No radio is clicked here. The reset after the previous Add put OR back, so this one must
        // be stored as OR.
        Type(d, IDC_SIG_TEXT, "xyz");
        Command(d, IDC_SIG_ADD);

        ASSERT_EQ(Rows(d), 3);
        // The first row shows a blank although AND was checked when it was added.
        EXPECT_EQ(Cell(d, 0, 0), " ");
        EXPECT_EQ(Cell(d, 1, 0), "AND");
        EXPECT_EQ(Cell(d, 2, 0), "OR");
        EXPECT_EQ(Cell(d, 0, 1), "");
        EXPECT_EQ(Cell(d, 1, 1), "12");
        EXPECT_EQ(Cell(d, 0, 2), "ANSI");
        EXPECT_EQ(Cell(d, 0, 3), "");
        // The program's strings are in the ANSI code page, so the UTF-8 literal is converted
        // before comparing.
        EXPECT_EQ(Cell(d, 1, 3), Utf8ToAnsi("区別しない"));
        EXPECT_EQ(Cell(d, 0, 4), "61 62 63 ");
        EXPECT_EQ(Cell(d, 1, 4), "44 45 46 ");
        Type(d, IDC_SIG_NAME, "abcfmt");
        EXPECT_TRUE(winui::test::Grab(d, winui::test::GrabPath("signature-editor")));
        Command(d, IDOK);
    });
    // Read after the dialog is gone: what counts is what stayed in the format, not what the list
    // showed.
    ASSERT_EQ(format.GetSignatureCount(), 3);
    CCustomSignature s;
    format.GetSignature(0, s);
    EXPECT_EQ(s.m_connective, CUSTOM_FIRST);
    // The offset field was left empty, which is stored as -1 and not as 0.
    EXPECT_EQ(s.m_offset, -1);
    EXPECT_EQ(s.m_encoding, CUSTOM_ENCODING_ANSI);
    EXPECT_EQ(Pattern(format, 0), "abc");
    format.GetSignature(1, s);
    EXPECT_EQ(s.m_connective, CUSTOM_AND);
    EXPECT_EQ(s.m_offset, 12);
    EXPECT_EQ(s.m_ignoreCase, 1);
    format.GetSignature(2, s);
    EXPECT_EQ(s.m_connective, CUSTOM_OR);
    EXPECT_STREQ(format.m_name, "abcfmt");
    EXPECT_EQ(format.m_size, 1048576u);
    EXPECT_TRUE(prompt.Shown().empty());
}

// Each case opens a new dialog on an empty format and tries one Add. The offset rows use a
// harmless 4-byte pattern and the length rows an empty offset, so just one check can refuse. The
// edges are 511 against 512 for the offset and 510 against 511 for the length.
TEST_F(SignatureEditor, OffsetsAndPatternLengths)
{
    struct {
        const char* offset;
        int patternBytes;
        UINT message; // 0: added
        LONG stored;
    } const cases[] = {
        {"", 4, 0, -1},
        {"0", 4, 0, 0},
        {"511", 4, 0, 511},
        {"512", 4, IDS_SIG_BAD_OFFSET, 0},
        {" 5", 4, IDS_SIG_BAD_OFFSET, 0},
        {"5x", 4, IDS_SIG_BAD_OFFSET, 0},
        {"-1", 4, IDS_SIG_BAD_OFFSET, 0},
        {"", 510, 0, -1},
        {"", 511, IDS_SIG_PATTERN_TOO_LONG, 0},
        {"", 512, IDS_SIG_PATTERN_TOO_LONG, 0},
    };
    for (const auto& c : cases) {
        // Messages of the previous case must not count for this one.
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        CCustomFileFormat format;
        bool focusOnOffset = false;
        Run(format, CSignatureEditDlg::kAdd, [&](HWND d) {
            Type(d, IDC_SIG_HEX, Hex(std::string((size_t)c.patternBytes, 'Q')));
            Type(d, IDC_SIG_OFFSET, c.offset);
            Command(d, IDC_SIG_ADD);
            // Asked inside the action, since the control no longer exists once Run returns.
            focusOnOffset = GetFocus() == GetDlgItem(d, IDC_SIG_OFFSET);
        });
        SCOPED_TRACE(std::string("offset \"") + c.offset + "\", " + std::to_string(c.patternBytes) + " bytes");
        if (c.message == 0) {
            EXPECT_TRUE(prompt.Shown().empty());
            ASSERT_EQ(format.GetSignatureCount(), 1);
            EXPECT_EQ(format.GetSignaturePtr(0)->m_offset, c.stored);
            EXPECT_EQ(format.GetSignaturePtr(0)->m_length, c.patternBytes);
        } else {
            EXPECT_EQ(ShownIds(), std::vector<UINT>{c.message});
            EXPECT_EQ(format.GetSignatureCount(), 0);
            // A bad offset sends the user back to its field; the length check leaves the focus
            // where it was.
            if (c.message == IDS_SIG_BAD_OFFSET) {
                EXPECT_TRUE(focusOnOffset);
            }
        }
    }
}

// Switches the encoding back and forth and follows the bytes, the text and the radios, including a
// switch that has to be refused.
TEST_F(SignatureEditor, EncodingRadiosConvertThePattern)
{
    const std::string japanese = Utf8ToAnsi("日本語のテキスト");
    const std::string utf16 = Iconv(japanese, "CP932", "UTF-16LE");
    // Eight characters at two bytes each; UTF-16LE output carries no byte order mark. A failed
    // iconv stops the test here.
    ASSERT_EQ(utf16.size(), 16u);
    prompt.AnswerAll(IDOK);
    CCustomFileFormat format;
    Run(format, CSignatureEditDlg::kAdd, [&](HWND d) {
        Type(d, IDC_SIG_TEXT, "abc");
        // The three bytes become six while the text stays the same.
        ClickBox(d, IDC_SIG_UTF16);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "61 00 62 00 63 00 ");
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), "abc");
        ClickBox(d, IDC_SIG_ANSI);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "61 62 63 ");

        // Japanese text as the system converts it, like iconv's CP932 and UTF-16LE.
        Type(d, IDC_SIG_TEXT, japanese);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), Hex(japanese));
        ClickBox(d, IDC_SIG_UTF16);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), Hex(utf16));
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), japanese);
        // Typing in UTF-16 gives UTF-16 bytes; the signature keeps the encoding.
        Type(d, IDC_SIG_TEXT, "");
        // The field was emptied first, so these bytes come from the typing and are not left over
        // from the conversion.
        Type(d, IDC_SIG_TEXT, japanese);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), Hex(utf16));
        Command(d, IDC_SIG_ADD);
        EXPECT_TRUE(Checked(d, IDC_SIG_ANSI)) << "the reset goes back to ANSI";

        // A pattern that does not fit once doubled cannot switch; ANSI stays.
        Type(d, IDC_SIG_HEX, Hex(std::string(300, 'a')));
        // 300 characters would need 600 bytes in UTF-16, more than the pattern buffer holds.
        ClickBox(d, IDC_SIG_UTF16);
        EXPECT_EQ(ShownIds(), std::vector<UINT>{IDS_SIG_CANNOT_CONVERT});
        EXPECT_TRUE(Checked(d, IDC_SIG_ANSI));
        EXPECT_FALSE(Checked(d, IDC_SIG_UTF16));
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), Hex(std::string(300, 'a')));
        // Clicking the current one again is no conversion and no message.
        ClickBox(d, IDC_SIG_ANSI);
        // Still the one message from the refused switch.
        EXPECT_EQ(prompt.Shown().size(), 1u);
    });
    ASSERT_EQ(format.GetSignatureCount(), 1);
    // Add stored the converted bytes, not the ANSI bytes of the text.
    EXPECT_EQ(Pattern(format, 0), utf16);
    EXPECT_EQ(format.GetSignaturePtr(0)->m_encoding, CUSTOM_ENCODING_UTF16);
}

// Tries a name at OK against a list that holds "taken". A refusal must show its own message and
// leave the format's name as it was.
TEST_F(SignatureEditor, NamesAtOk)
{
    m_formats.Add([] {
        auto* f = new CCustomFileFormat;
        std::strcpy(f->m_name, "taken");
        return f;
    }());
    // The first two names have 15 and 16 characters, either side of the limit. "Taken" passes
    // because names are compared with case, and in edit mode a format may keep "taken" when that
    // is its own name.
    struct {
        int mode;
        const char* ownName; // the format's name in edit mode
        const char* name;
        UINT message; // 0: OK closes
    } const cases[] = {
        {CSignatureEditDlg::kAdd, "", "fifteen-chars-1", 0},
        {CSignatureEditDlg::kAdd, "", "sixteen-chars-12", IDS_SIG_NAME_TOO_LONG},
        {CSignatureEditDlg::kAdd, "", "", IDS_SIG_NO_NAME},
        {CSignatureEditDlg::kAdd, "", "taken", IDS_SIG_NAME_EXISTS},
        {CSignatureEditDlg::kAdd, "", "Taken", 0},
        {CSignatureEditDlg::kEdit, "taken", "taken", 0},
        {CSignatureEditDlg::kEdit, "mine", "taken", IDS_SIG_NAME_EXISTS},
        {CSignatureEditDlg::kEdit, "mine", "renamed", 0},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        CCustomFileFormat format;
        std::strcpy(format.m_name, c.ownName);
        // OnOK looks for a signature before it looks at the name, so each case needs one. It
        // counts those of the format and not the list rows, so this works in add mode too, where
        // the list starts empty.
        format.AddSignature(Signature("MAGIC", CUSTOM_FIRST, 0));
        const INT_PTR result = Run(format, c.mode, [&](HWND d) {
            Type(d, IDC_SIG_NAME, c.name);
            Command(d, IDOK);
        });
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        if (c.message == 0) {
            EXPECT_EQ(result, IDOK);
            EXPECT_STREQ(format.m_name, c.name);
            EXPECT_TRUE(prompt.Shown().empty());
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_STREQ(format.m_name, c.ownName) << "the name changes only on OK";
            ASSERT_EQ(ShownIds(), std::vector<UINT>{c.message});
            // The name messages carry the error icon, unlike the size and offset ones, which use
            // the exclamation mark.
            EXPECT_EQ(prompt.Shown()[0].style & MB_ICONMASK, (UINT)MB_ICONERROR);
        }
    }
}

// The same binary pattern is refused with the text box checked and accepted without it, so the
// refusal comes from the flag and not from the pattern alone.
TEST_F(SignatureEditor, OkRefusesNoSignatureAndBinaryPatternsOfTextFormats)
{
    struct {
        std::vector<std::string> patterns;
        bool textFormat;
        UINT message;
    } const cases[] = {
        {{}, false, IDS_SIG_NO_SIGNATURE},
        {{std::string("\x00\x01", 2)}, true, IDS_SIG_NOT_TEXT},
        {{std::string("\x00\x01", 2)}, false, 0},
        {{"Subject:", "\r\nFrom"}, true, 0},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        CCustomFileFormat format;
        for (const std::string& p : c.patterns)
            format.AddSignature(Signature(p, format.GetSignatureCount() ? CUSTOM_OR : CUSTOM_FIRST, -1));
        const INT_PTR result = Run(format, CSignatureEditDlg::kEdit, [&](HWND d) {
            Type(d, IDC_SIG_NAME, "fmt");
            // The box starts unchecked for a format whose text flag is 0, so one click checks it.
            if (c.textFormat)
                ClickBox(d, IDC_SIG_TEXT_FORMAT);
            Command(d, IDOK);
        });
        if (c.message) {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(ShownIds(), std::vector<UINT>{c.message});
            // The flag is stored only after all the checks, so a refused OK leaves it at 0.
            EXPECT_EQ(format.m_textFlag, 0);
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(format.m_textFlag, c.textFormat ? 1 : 0);
        }
    }
}

// Sizes fall into three groups: up to 2^40 they are stored, from there to 2^41 the data exchange
// refuses them, and beyond that, or when malformed, SizeCheck does. The message id shows which of
// the two checks stopped the value.
TEST_F(SignatureEditor, FindSizeChecks)
{
    struct {
        const char* size;
        UINT message; // 0: stored
        ULONGLONG stored;
    } const cases[] = {
        {"1", 0, 1},
        {"1099511627776", 0, 1099511627776ull},
        // The size check lets it pass; the exchange's own range stops it.
        {"1099511627777", IDS_RANGE_INTEGER, 0},
        {"2199023255552", IDS_RANGE_INTEGER, 0},
        {"2199023255553", IDS_SIG_BAD_SIZE, 0},
        {"0", IDS_SIG_BAD_SIZE, 0},
        {"1a", IDS_SIG_BAD_SIZE, 0},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        prompt.AnswerAll(IDOK);
        CCustomFileFormat format;
        format.AddSignature(Signature("MAGIC", CUSTOM_FIRST, 0));
        const INT_PTR result = Run(format, CSignatureEditDlg::kEdit, [&](HWND d) {
            Type(d, IDC_SIG_NAME, "fmt");
            Type(d, IDC_SIG_SIZE, c.size);
            Command(d, IDOK);
        });
        SCOPED_TRACE(c.size);
        if (c.message == 0) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(format.m_size, c.stored);
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(ShownIds(), std::vector<UINT>{c.message});
            // The size the format started with, unchanged by the refusal.
            EXPECT_EQ(format.m_size, 1048576u);
        }
    }
    // Add refuses a bad size before it takes the pattern.
    prompt.Clear();
    CCustomFileFormat format;
    Run(format, CSignatureEditDlg::kAdd, [&](HWND d) {
        Type(d, IDC_SIG_SIZE, "0");
        Type(d, IDC_SIG_TEXT, "abc");
        // The pattern is good, so the size is the only reason left to refuse it.
        Command(d, IDC_SIG_ADD);
    });
    EXPECT_EQ(ShownIds(), std::vector<UINT>{IDS_SIG_BAD_SIZE});
    EXPECT_EQ(format.GetSignatureCount(), 0);
}

// Starts from three stored signatures that differ in pattern, connective, offset and encoding, so
// a control left over from the row before would show up. Then it loads each row, replaces the last
// and deletes two.
TEST_F(SignatureEditor, AnExistingFormatListsItsSignaturesAndRowsLoadReplaceAndDelete)
{
    CCustomFileFormat format;
    std::strcpy(format.m_name, "three");
    // Cut to its low 32 bits this would read 705032704, so the text check below shows that the
    // whole size is displayed.
    format.m_size = 5000000000ull; // above 32 bits
    format.AddSignature(Signature("HEAD", CUSTOM_FIRST, 0));
    format.AddSignature(Signature("MID", CUSTOM_AND, 100, 1, 1));
    // "TA" in UTF-16, with the length given because of the zero bytes.
    format.AddSignature(Signature(std::string("T\0A\0", 4), CUSTOM_OR, -1, 2));
    const INT_PTR result = Run(format, CSignatureEditDlg::kEdit, [&](HWND d) {
        EXPECT_EQ(ItemText(d, IDC_SIG_NAME), "three");
        EXPECT_EQ(ItemText(d, IDC_SIG_SIZE), "5000000000");
        ASSERT_EQ(Rows(d), 3);
        EXPECT_EQ(Cell(d, 0, 1), "0");
        EXPECT_EQ(Cell(d, 1, 1), "100");
        EXPECT_EQ(Cell(d, 2, 1), "");
        EXPECT_EQ(Cell(d, 2, 2), "UTF-16");
        EXPECT_EQ(Cell(d, 2, 4), "54 00 41 00 ");

        // A click on a row loads it into the controls, as selecting one does.
        HWND list = GetDlgItem(d, IDC_SIG_LIST);
        RECT row{};
        // LVM_GETITEMRECT reads the wanted part of the item from left before it fills the
        // rectangle.
        row.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, 0, (LPARAM)&row);
        // 30 pixels in from the left falls inside the first column, which is 55 wide, at half the
        // row's height.
        winui::test::Click(list, row.left + 30, (row.top + row.bottom) / 2);
        winui::test::PumpAll();
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "48 45 41 44 ");
        EXPECT_EQ(ItemText(d, IDC_SIG_OFFSET), "0");
        EXPECT_TRUE(Enabled(d, IDC_SIG_REPLACE));
        // This one loads through the selection change, not through a click.
        SelectRow(d, 1);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "4D 49 44 ");
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), "MID");
        EXPECT_EQ(ItemText(d, IDC_SIG_OFFSET), "100");
        EXPECT_TRUE(Checked(d, IDC_SIG_AND));
        EXPECT_FALSE(Checked(d, IDC_SIG_OR));
        EXPECT_TRUE(Checked(d, IDC_SIG_IGNORE_CASE));
        EXPECT_TRUE(Checked(d, IDC_SIG_ANSI));
        EXPECT_TRUE(Enabled(d, IDC_SIG_REPLACE));
        SelectRow(d, 2);
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), "TA");
        EXPECT_TRUE(Checked(d, IDC_SIG_UTF16));
        EXPECT_TRUE(Checked(d, IDC_SIG_OR));
        // The "100" of the previous row must be gone, since this signature has no offset.
        EXPECT_EQ(ItemText(d, IDC_SIG_OFFSET), "");

        // Replace the loaded row with new text at a new offset.
        Type(d, IDC_SIG_TEXT, "TZ");
        // Loading the row set the encoding to UTF-16, so the new text is converted to two bytes a
        // character without a click on the radio.
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), "54 00 5A 00 ");
        Type(d, IDC_SIG_OFFSET, "7");
        Command(d, IDC_SIG_REPLACE);
        EXPECT_EQ(Cell(d, 2, 4), "54 00 5A 00 ");
        EXPECT_EQ(Cell(d, 2, 1), "7");
        // The reset after Replace leaves no row loaded, so the button is off again.
        EXPECT_FALSE(Enabled(d, IDC_SIG_REPLACE));

        // Two rows selected go together, the format's signatures with them.
        SelectRow(d, 0);
        SelectRow(d, 2, true);
        // Rows 0 and 2 are not adjacent: deleting 0 first would move row 2 to index 1, and the
        // wrong signature would go.
        Command(d, IDC_SIG_DELETE);
        ASSERT_EQ(Rows(d), 1);
        EXPECT_EQ(Cell(d, 0, 4), "4D 49 44 ");
        Command(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(prompt.Shown().empty());
    ASSERT_EQ(format.GetSignatureCount(), 1);
    EXPECT_EQ(Pattern(format, 0), "MID");
    // The size went through the field as text and back on OK without loss.
    EXPECT_EQ(format.m_size, 5000000000ull);
}

// Enlarges the dialog past its base size and then shrinks it below, comparing the controls with
// the places they had at the start.
TEST_F(SignatureEditor, ResizingMovesAndWidensItsControls)
{
    CCustomFileFormat format;
    format.AddSignature(Signature("HEAD", CUSTOM_FIRST, 0));
    Run(format, CSignatureEditDlg::kEdit, [&](HWND d) {
        // Client coordinates, as ChildRect uses, so the dialog's own position on the screen
        // doesn't matter.
        auto rectOf = [&](int id) {
            RECT r{};
            GetWindowRect(GetDlgItem(d, id), &r);
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ScreenToClient(d, &a);
            ScreenToClient(d, &b);
            return RECT{a.x, a.y, b.x, b.y};
        };
        RECT client{};
        GetClientRect(d, &client);
        // The dialog must open no larger than the base size; otherwise the places recorded next
        // would already include a shift.
        EXPECT_LE(client.right, 711);
        EXPECT_LE(client.bottom, 395);
        const int moved[] = {IDOK, IDCANCEL, IDC_SIG_OFFSET_LABEL, IDC_SIG_OFFSET, IDC_SIG_IGNORE_CASE,
                             IDC_SIG_ENCODING_LABEL, IDC_SIG_ANSI, IDC_SIG_UTF16, IDC_SIG_CONNECTIVE_LABEL,
                             IDC_SIG_AND, IDC_SIG_OR, IDC_SIG_ADD, IDC_SIG_REPLACE, IDC_SIG_DELETE};
        const int widened[] = {IDC_SIG_FRAME, IDC_SIG_TEXT, IDC_SIG_HEX, IDC_SIG_LIST};
        // Holds the moved controls first and then the widened ones; k below walks through both
        // loops in that same order.
        std::vector<RECT> before;
        for (int id : moved)
            before.push_back(rectOf(id));
        for (int id : widened)
            before.push_back(rectOf(id));
        // The name field is in neither table and must not change.
        const RECT name = rectOf(IDC_SIG_NAME);

        // Client area 811 x 455: 100 beyond the width, 60 beyond the height.
        RECT window{}, outer{};
        GetWindowRect(d, &outer);
        GetClientRect(d, &window);
        // SetWindowPos takes the outer size, so the frame is measured and added to reach an exact
        // client area.
        const int frameW = (outer.right - outer.left) - window.right;
        const int frameH = (outer.bottom - outer.top) - window.bottom;
        SetWindowPos(d, nullptr, 0, 0, 811 + frameW, 455 + frameH, SWP_NOMOVE | SWP_NOZORDER);
        winui::test::PumpAll();
        GetClientRect(d, &client);
        ASSERT_EQ(client.right, 811);
        ASSERT_EQ(client.bottom, 455);
        size_t k = 0;
        for (int id : moved) {
            const RECT r = rectOf(id);
            EXPECT_EQ(r.left, before[k].left + 100) << id;
            EXPECT_EQ(r.right - r.left, before[k].right - before[k].left) << id;
            EXPECT_EQ(r.top, before[k].top) << id;
            ++k;
        }
        for (int id : widened) {
            const RECT r = rectOf(id);
            EXPECT_EQ(r.left, before[k].left) << id;
            EXPECT_EQ(r.right - r.left, before[k].right - before[k].left + 100) << id;
            // The list takes the extra height of 60; the other widened controls keep theirs.
            const int grown = id == IDC_SIG_LIST ? 60 : 0;
            EXPECT_EQ(r.bottom - r.top, before[k].bottom - before[k].top + grown) << id;
            ++k;
        }
        const RECT nameAfter = rectOf(IDC_SIG_NAME);
        EXPECT_EQ(nameAfter.left, name.left);
        EXPECT_EQ(nameAfter.right, name.right);
        EXPECT_TRUE(winui::test::Grab(d, winui::test::GrabPath("signature-editor-wide")));

        // Back below the base size every control is at its first place.
        SetWindowPos(d, nullptr, 0, 0, 600 + frameW, 300 + frameH, SWP_NOMOVE | SWP_NOZORDER);
        // 600 - 711 is negative and is clamped to 0, so the controls must not move left of their
        // first places.
        winui::test::PumpAll();
        k = 0;
        for (int id : moved) {
            EXPECT_EQ(rectOf(id).left, before[k].left) << id;
            ++k;
        }
        // IDC_SIG_LIST is the last of the widened controls, so back() is its first rectangle.
        EXPECT_EQ(rectOf(IDC_SIG_LIST).bottom - rectOf(IDC_SIG_LIST).top,
                  before.back().bottom - before.back().top);
    });
}

// Johab can come in with a stored signature but has no radio. The test loads such a row, checks
// how it is shown, and converts it by clicking ANSI.
TEST_F(SignatureEditor, AJohabSignatureShowsAsKoreanTextAndConvertsToKsBytes)
{
    // "한국어 abc" in KS X 1001 (EUC-KR) and in Johab, both from iconv.
    const std::string ks = Iconv("한국어 abc", "UTF-8", "EUC-KR");
    const std::string johab = Iconv("한국어 abc", "UTF-8", "JOHAB");
    // Three Korean characters at two bytes each, plus a space and "abc", make 10 bytes in either
    // encoding.
    ASSERT_EQ(ks.size(), 10u);
    ASSERT_EQ(johab.size(), 10u);
    // If the two were equal, the conversion below would prove nothing.
    ASSERT_NE(ks, johab);
    prompt.AnswerAll(IDOK);
    CCustomFileFormat format;
    format.AddSignature(Signature(johab, CUSTOM_FIRST, -1, CUSTOM_ENCODING_JOHAB));
    Run(format, CSignatureEditDlg::kEdit, [&](HWND d) {
        EXPECT_EQ(Cell(d, 0, 2), Utf8ToAnsi("ハングル (Johab)"));
        EXPECT_EQ(Cell(d, 0, 4), Hex(johab));
        SelectRow(d, 0);
        // Johab has no radio of its own.
        EXPECT_FALSE(Checked(d, IDC_SIG_ANSI));
        EXPECT_FALSE(Checked(d, IDC_SIG_UTF16));
        // The text field shows the pattern converted to KS bytes, while the hex field still holds
        // the Johab ones.
        EXPECT_EQ(ItemText(d, IDC_SIG_TEXT), ks) << "the text field shows the KS text";
        // The conversion starts from the loaded row's encoding, not from a radio, since none is
        // checked.
        ClickBox(d, IDC_SIG_ANSI);
        EXPECT_EQ(ItemText(d, IDC_SIG_HEX), Hex(ks));
        EXPECT_TRUE(prompt.Shown().empty());
        // Row 0 still has the focus from SelectRow, so it is the one replaced.
        Command(d, IDC_SIG_REPLACE);
    });
    ASSERT_EQ(format.GetSignatureCount(), 1);
    EXPECT_EQ(Pattern(format, 0), ks);
    EXPECT_EQ(format.GetSignaturePtr(0)->m_encoding, CUSTOM_ENCODING_ANSI);
}
