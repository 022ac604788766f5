#include "wizard/BadSectorQuestion.h"

#include "platform/win32/StringTable.h"

namespace {

constexpr UINT kChoicesText = 3110;
constexpr UINT kSkipAllQuestion = 3111;

} // namespace

int CBadSectorQuestion::AskBadSector(ULONGLONG, const std::string& text)
{
    int answer = PromptMessage(0, text + LoadStringText(kChoicesText), MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION);
    if (answer == IDRETRY)
        return BADSECTOR_RETRY;
    if (answer != IDIGNORE)
        return BADSECTOR_STOP;
    return PromptMessageId(kSkipAllQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES ? BADSECTOR_SKIP_ALL
                                                                                   : BADSECTOR_SKIP;
}

void InstallBadSectorQuestion()
{
    static CBadSectorQuestion question;
    SetBadSectorPrompt(&question);
}
