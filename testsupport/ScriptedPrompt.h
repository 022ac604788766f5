// Scripted answers for the prompt interfaces. Every message shown is
// recorded; a message with no scripted answer fails the test at once.
#pragma once

#include "platform/win32/Prompt.h"

#include <deque>
#include <string>
#include <vector>

struct ShownMessage {
    UINT stringId;
    std::string text;
    std::string caption;
    UINT style;
};

class ScriptedPrompt : public IUserPrompt, public IBadSectorPrompt {
public:
    // Registers itself as the user and bad-sector prompt; the destructor
    // restores what was registered before.
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Next message box answers this (queue); AnswerAll answers every box.
    void Answer(int result) { m_answers.push_back(result); }
    void AnswerAll(int result) { m_default = result; m_hasDefault = true; }
    void AnswerBadSector(int answer) { m_badSectorAnswers.push_back(answer); }

    const std::vector<ShownMessage>& Shown() const { return m_shown; }
    const std::vector<ULONGLONG>& BadSectorsAsked() const { return m_badSectors; }
    void Clear() { m_shown.clear(); m_badSectors.clear(); }

    int ShowMessageBox(UINT stringId, const std::string& text, const std::string& caption, UINT style) override;
    int AskBadSector(ULONGLONG sector, const std::string& text) override;

private:
    IUserPrompt* m_previousUser;
    IBadSectorPrompt* m_previousBadSector;
    std::deque<int> m_answers;
    std::deque<int> m_badSectorAnswers;
    int m_default = IDOK;
    bool m_hasDefault = false;
    std::vector<ShownMessage> m_shown;
    std::vector<ULONGLONG> m_badSectors;
};
