// Typed or pasted column lines ("NAME TYPE(length[,scale]) [NOT NULL]", as
// CREATE TABLE text gives them) read into a table definition's columns.
#pragma once

#include <cstddef>
#include <string>

class CDbTableDef;

// Letters, digits, # $ [ \ ] ^ _ ` { } ~, the bytes 0x7F to 0xFF and the
// control characters 0x0B, 0x0C, 0x0E to 0x19 and 0x1B to 0x1F.
bool IsDbNameChar(unsigned char c);
// A name character that is no digit.
bool IsDbNameStartChar(unsigned char c);

// The next token of line[pos, end): a quoted text with its quotes, a run of
// name characters or one other character; spaces, tabs, CR and LF separate
// tokens. False at the end of the line, and at an unterminated quote (it
// ends the line).
bool NextDbToken(const char* line, size_t end, size_t& pos, std::string& token);

enum class DbColumnTextResult {
    Unchanged,   // a text of two characters or fewer
    Applied,     // the columns are the text's
    NameTooLong, // a name longer than 135 characters stopped it
};

// The longest name a line may give.
constexpr size_t kDbColumnTextNameMax = 135;
// Characters looked at for one line.
constexpr size_t kDbColumnTextLookAhead = 2048;

// Replaces the definition's columns by those the lines of text give and
// sets its required column count (1 + the last NOT NULL column).
DbColumnTextResult ApplyDbColumnText(const char* text, size_t length, CDbTableDef& def);
