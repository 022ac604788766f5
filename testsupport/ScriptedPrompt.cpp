#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

ScriptedPrompt::ScriptedPrompt() : m_previousUser(GetUserPrompt()), m_previousBadSector(GetBadSectorPrompt())
{
    SetUserPrompt(this);
    SetBadSectorPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    SetUserPrompt(m_previousUser);
    SetBadSectorPrompt(m_previousBadSector);
}

int ScriptedPrompt::ShowMessageBox(UINT stringId, const std::string& text, const std::string& caption, UINT style)
{
    m_shown.push_back({stringId, text, caption, style});
    if (!m_answers.empty()) {
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (m_hasDefault)
        return m_default;
    ADD_FAILURE() << "unexpected message box " << stringId << ": " << text;
    return IDCANCEL;
}

int ScriptedPrompt::AskBadSector(ULONGLONG sector, const std::string&)
{
    m_badSectors.push_back(sector);
    if (!m_badSectorAnswers.empty()) {
        int answer = m_badSectorAnswers.front();
        m_badSectorAnswers.pop_front();
        return answer;
    }
    ADD_FAILURE() << "unexpected bad-sector question for sector " << sector;
    return BADSECTOR_STOP;
}
