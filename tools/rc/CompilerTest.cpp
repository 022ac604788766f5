/*
 * These GoogleTest cases feed small in-memory sources to the resource compiler and check either
 * its error text or the exact bytes it emits. The refusal tests go through a helper that returns
 * the joined messages and look for a telling fragment in them. The layout tests require a
 * successful compile, call Finish, and then read fixed offsets in the resource data. A separate
 * test throws malformed input at both steps and checks no result.
 */
#include "tools/rc/Compiler.h"

#include <gtest/gtest.h>

namespace {

// Compiles with a fresh compiler, so no definitions or errors carry over between cases. The name
// t.rc is what positions such as "t.rc:4" in the expected messages refer to. An empty result means
// that no error was reported.
std::string Errors(const std::string& source)
{
    rc::Compiler c;
    c.CompileText(source, "t.rc");
    std::string all;
    for (const auto& e : c.Errors())
        all += e + "\n";
    return all;
}

TEST(RcCompiler, RefusesTwoResourcesOfOneTypeOnOneNumber)
{
    struct Case {
        const char* source;
        const char* expect; // part of the message, "" for success
    } cases[] = {
        {"#define A 167\n#define B 167\nA BITMAP \"" CORVESSA_SOURCE_DIR "/resources/test/small.bmp\"\n"
         "B BITMAP \"" CORVESSA_SOURCE_DIR "/resources/test/small.bmp\"\n",
         "t.rc:4: error: resource 167 of type BITMAP defined twice (first at t.rc:3)"},
        {"216 DIALOGEX 0,0,1,1\nBEGIN\nEND\n216 DIALOGEX 0,0,2,2\nBEGIN\nEND\n", "resource 216 of type DIALOG defined twice"},
        {"NAME MENU\nBEGIN\nMENUITEM \"a\", 1\nEND\nname MENU\nBEGIN\nMENUITEM \"b\", 2\nEND\n", "defined twice"},
        {"STRINGTABLE\nBEGIN\n5 \"a\"\n5 \"b\"\nEND\n", "string 5 defined twice"},
        // One number in two types is fine.
        {"229 DIALOGEX 0,0,1,1\nBEGIN\nEND\n229 MENU\nBEGIN\nMENUITEM \"a\", 1\nEND\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::string errors = Errors(c.source);
        // Searching for "" succeeds in any string, so a case that should compile has to compare
        // the whole error text with empty instead.
        if (*c.expect)
            EXPECT_NE(errors.find(c.expect), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
    }
}

TEST(RcCompiler, RefusesBadSources)
{
    // The space after \xAC ends the hex escape. 70000 is refused because resource numbers are
    // 16-bit, with a maximum of 65535.
    struct Case {
        const char* source;
        const char* expect;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n1 \"\xE2\x82\xAC uro\"\nEND\n", "outside code page 932"}, // the euro sign
        {"STRINGTABLE\nBEGIN\n1 \"a\\qb\"\nEND\n", "unsupported escape"},
        {"STRINGTABLE\nBEGIN\n1 \"open\nEND\n", "unterminated string"},
        {"1 DIALOGEX 0,0,1,1\nSTYLE WS_NOPE\nBEGIN\nEND\n", "unknown name 'WS_NOPE'"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\nFROB \"x\", 1, 0,0,1,1\nEND\n", "unknown control statement 'FROB'"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\nLTEXT \"x\", 1, 0, 0\nEND\n", "expected ','"},
        {"1 DIALOG 0,0,1,1\nBEGIN\nEND\n", "write dialogs as DIALOGEX"},
        {"1 BITMAP \"no-such-file.bmp\"\n", "cannot find file"},
        {"70000 WAVE \"x\"\n", "resource number out of range"},
        {"#include \"missing.h\"\n", "cannot find include file"},
        {"#define SELF SELF2\n#define SELF2 SELF\nSELF BITMAP \"x\"\n", "expands too deeply"},
        {"/* open\n", "unterminated comment"},
        {"1 MENU\nBEGIN\nEND\n", "empty menu"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\n", "dialog not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::string errors = Errors(c.source);
        EXPECT_NE(errors.find(c.expect), std::string::npos) << errors;
    }
}

TEST(RcCompiler, StringBlocksAndStyles)
{
    rc::Compiler c;
    ASSERT_TRUE(c.CompileText("STRINGTABLE BEGIN 17 \"x\" 0xE000 \"T\" END\n"
                              "1 DIALOGEX 0,0,1,1\nSTYLE WS_CHILD | NOT WS_VISIBLE\nBEGIN\n"
                              "PUSHBUTTON \"b\", 5, 0, 0, 1, 1, NOT WS_TABSTOP | BS_NOTIFY\nEND\n",
                              "t.rc"));
    rc::Output out = c.Finish();
    // Stops the test here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(out.strings.size(), 2u);
    EXPECT_EQ(out.strings[0].id, 17);
    EXPECT_EQ(out.strings[1].id, 0xE000);
    int blocks = 0;
    for (const auto& r : out.resources) {
        if (!r.type.isName && r.type.number == 6) {
            ++blocks;
            // Strings are stored in blocks of 16, numbered id / 16 + 1: id 17 goes to block 2 and
            // 0xE000 to block 3585.
            EXPECT_TRUE(r.name.number == 2 || r.name.number == 0xE000 / 16 + 1);
            EXPECT_EQ(r.data.size(), 2u * 16 + 2); // 15 empty strings and one of one unit
        }
        if (!r.type.isName && r.type.number == 5) {
            // Joins four bytes as a little-endian value, whatever the alignment. The caller must
            // keep at + 3 inside the data.
            auto dword = [&](size_t at) {
                return (uint32_t)r.data[at] | (uint32_t)r.data[at + 1] << 8 | (uint32_t)r.data[at + 2] << 16 |
                       (uint32_t)r.data[at + 3] << 24;
            };
            // The style follows the version and signature words, the help id and the extended
            // style: 2 + 2 + 4 + 4 = 12. Only WS_CHILD remains.
            EXPECT_EQ(dword(12), 0x40000000u); // the dialog's style
            // Header 26 bytes, no menu, no class, empty title: the item starts at 32.
            EXPECT_EQ(dword(32 + 8), 0x50000000u | 0x4000u); // WS_TABSTOP cleared, BS_NOTIFY set
        }
    }
    // Without this count the loop would also pass if Finish had added no string blocks.
    EXPECT_EQ(blocks, 2);
}

TEST(RcCompiler, AComboBoxKindReplacesTheDefaultSimpleKind)
{
    struct Case {
        const char* style;
        uint32_t kind;
    };
    // The kind is a two-bit value, not separate flags. CBS_DROPDOWN shows the difference: merged
    // with the default 1, its 2 would become 3, which is CBS_DROPDOWNLIST. WS_VSCROLL alone names
    // no kind, so 1 stays.
    const Case cases[] = {{"", 0x1}, {", CBS_DROPDOWN | WS_VSCROLL", 0x2}, {", CBS_DROPDOWNLIST", 0x3}, {", WS_VSCROLL", 0x1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.style);
        rc::Compiler c;
        // Each non-empty style brings its own leading comma, so the empty case ends the statement
        // after the rectangle.
        const std::string text = std::string("1 DIALOGEX 0,0,1,1\nBEGIN\nCOMBOBOX 5, 0, 0, 1, 1") + k.style + "\nEND\n";
        ASSERT_TRUE(c.CompileText(text, "t.rc"));
        rc::Output out = c.Finish();
        for (const auto& r : out.resources) {
            if (r.type.isName || r.type.number != 5)
                continue;
            // Offset 40 is the first item at 32 plus 8 bytes of help id and extended style.
            const uint32_t style = (uint32_t)r.data[40] | (uint32_t)r.data[41] << 8 | (uint32_t)r.data[42] << 16 |
                                   (uint32_t)r.data[43] << 24;
            EXPECT_EQ(style & 0x3u, k.kind);
            EXPECT_EQ(style & 0x00010000u, 0x00010000u); // WS_TABSTOP kept
        }
    }
}

TEST(RcCompiler, ToolBarsListTheirButtonsAndSeparators)
{
    rc::Compiler c;
    ASSERT_TRUE(c.CompileText("#define ID_A 2032\n7 TOOLBAR 32, 24\nBEGIN\nBUTTON ID_A\nSEPARATOR\nBUTTON 2027\nEND\n",
                              "t.rc"));
    rc::Output out = c.Finish();
    ASSERT_EQ(out.resources.size(), 1u);
    EXPECT_EQ(out.resources[0].type.number, 241);
    // Little-endian words: version 1, width 32, height 24, three entries, then the ids. The
    // separator counts as an entry and is stored as 0; 2032 is 0x07F0 and 2027 is 0x07EB.
    const std::vector<uint8_t> expect{1, 0, 32, 0, 24, 0, 3, 0, 0xF0, 0x07, 0, 0, 0xEB, 0x07};
    EXPECT_EQ(out.resources[0].data, expect);

    // In order: missing height, a foreign statement in the body, missing END, missing BEGIN.
    for (const char* bad : {"7 TOOLBAR 32\nBEGIN\nEND\n", "7 TOOLBAR 32, 32\nBEGIN\nMENUITEM 3\nEND\n",
                            "7 TOOLBAR 32, 32\nBEGIN\nBUTTON 3\n", "7 TOOLBAR 32, 32\nBUTTON 3\nEND\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(Errors(bad), "");
    }
}

TEST(RcCompiler, GarbageDoesNotCrash)
{
    const char* inputs[] = {"", "\xFF\xFE\x00", "BEGIN END END", "1", "1 2 3", "\"", "#if", "#endif\n#else",
                            "1 DIALOGEX", "1 MENUEX BEGIN POPUP \"a\" BEGIN", "STRINGTABLE BEGIN 1,,,, END",
                            "1 DIALOGEX 0,0,1,1 BEGIN CONTROL 1, 2, 3 END"};
    for (const char* in : inputs) {
        rc::Compiler c;
        c.CompileText(in, "g.rc");
        // Finish must also cope with whatever a failed compile left behind, so the result of
        // CompileText is ignored.
        c.Finish();
    }
}

} // namespace
