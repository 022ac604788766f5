// The prompts of fsprobe's writing commands: message boxes and bad-sector
// questions go to stderr on one line each; every Yes/No question answers
// No, but the one whose text id is yesTo.
#pragma once

#include "platform/win32/Prompt.h"

#include <string>

// text with its line breaks and tabs as spaces.
std::string OneLine(const std::string& text);

class CProbePrompt : public IUserPrompt, public IBadSectorPrompt {
public:
    explicit CProbePrompt(UINT yesTo = 0);
    ~CProbePrompt() override;
    int ShowMessageBox(UINT stringId, const std::string& text, const std::string& caption, UINT style) override;
    // Skips the sector.
    int AskBadSector(ULONGLONG sector, const std::string& text) override;

private:
    UINT m_yesTo;
};
