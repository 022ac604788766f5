// Questions the core asks the user. The UI registers its implementations at
// start-up; tests register scripted ones. Without a registration every
// question answers as failure (IDCANCEL, or stop for the bad-sector question).
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

// Answers of the bad-sector question.
enum BadSectorAnswer : int {
    BADSECTOR_STOP = 3,
    BADSECTOR_RETRY = 4,
    BADSECTOR_SKIP = 5,
    BADSECTOR_SKIP_ALL = 1097,
};

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // stringId is the string-table id the text came from, 0 for a literal text.
    // Texts are code page 932. Returns IDOK, IDCANCEL, IDYES, IDNO, ...
    virtual int ShowMessageBox(UINT stringId, const std::string& text, const std::string& caption, UINT style) = 0;
};

class IBadSectorPrompt {
public:
    virtual ~IBadSectorPrompt() = default;
    // text is the formatted question (message 51248 with the sector number).
    virtual int AskBadSector(ULONGLONG sector, const std::string& text) = 0;
};

void SetUserPrompt(IUserPrompt* prompt);
IUserPrompt* GetUserPrompt();
void SetBadSectorPrompt(IBadSectorPrompt* prompt);
IBadSectorPrompt* GetBadSectorPrompt();

// Caption used when the caller gives none (the application title).
void SetPromptCaption(const std::string& caption);
const std::string& GetPromptCaption();

// Shows a message box through the registered prompt; IDCANCEL without one.
int PromptMessage(UINT stringId, const std::string& text, UINT style, const char* caption = nullptr);
// Loads the text of stringId from the string table and shows it.
int PromptMessageId(UINT stringId, UINT style);
int PromptBadSector(ULONGLONG sector, const std::string& text);
