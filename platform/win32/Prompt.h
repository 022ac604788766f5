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

// The modal dialogs that subsystems above the core own (the partition
// choice, the label search, the lost-folder range and search, the scan
// dialogs). The caller names the dialog by its template id and passes what
// the dialog works on; the dialog writes its answers back into the request.
// The UI registers the factory at start-up; tests register scripted ones.
// Without a registration every dialog answers IDCANCEL.
struct DialogRequest {
    // What the dialog works on; the meaning belongs to the template.
    void* document = nullptr;
    void* engine = nullptr;
    void* volume = nullptr;
    void* list = nullptr;
    // Ranges in and out (clusters or sectors, as the template says).
    ULONGLONG first = 0;
    ULONGLONG last = 0;
    // Answers of a choice dialog.
    int choice = 0;
    int selected = -1;
};

class IDialogFactory {
public:
    virtual ~IDialogFactory() = default;
    // Runs the dialog modally; IDOK, IDCANCEL, ...
    virtual int RunModal(UINT templateId, DialogRequest& request) = 0;
};

void SetDialogFactory(IDialogFactory* factory);
IDialogFactory* GetDialogFactory();

// A factory of a few templates put in front of the registered one: the
// others go on to the factory it was put in front of.
class CChainedDialogFactory : public IDialogFactory {
public:
    // In front of the registered factory (once).
    void Install();
    // Out again, when still the registered one.
    void Remove();

protected:
    // The template asked of the factory behind this one; IDCANCEL without one.
    int RunNext(UINT templateId, DialogRequest& request);

private:
    IDialogFactory* m_next = nullptr;
    bool m_installed = false;
};
// Runs a dialog through the registered factory; IDCANCEL without one.
int RunModalDialog(UINT templateId, DialogRequest& request);
