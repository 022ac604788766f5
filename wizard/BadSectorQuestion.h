// The bad-sector question as a plain message box: abort, retry, or ignore
// (this sector, or every later one too).
#pragma once

#include "platform/win32/Prompt.h"

class CBadSectorQuestion : public IBadSectorPrompt {
public:
    int AskBadSector(ULONGLONG sector, const std::string& text) override;
};

// Registers the question for the core (once, for the program's life).
void InstallBadSectorQuestion();
