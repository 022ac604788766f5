#include "wizard/BadSectorQuestion.h"

#include "resources/ProgramResources.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BadSectorQuestion, BoxAnswersBecomeTheFourAnswers)
{
    RegisterProgramResources();
    struct Case {
        std::vector<int> boxes;
        int answer;
        size_t shown;
    } cases[] = {
        {{IDRETRY}, BADSECTOR_RETRY, 1},
        {{IDABORT}, BADSECTOR_STOP, 1},
        {{IDCANCEL}, BADSECTOR_STOP, 1}, // the box closed
        {{IDIGNORE, IDNO}, BADSECTOR_SKIP, 2},
        {{IDIGNORE, IDYES}, BADSECTOR_SKIP_ALL, 2},
    };
    for (const Case& c : cases) {
        ScriptedPrompt prompt;
        for (int box : c.boxes)
            prompt.Answer(box);
        CBadSectorQuestion question;
        EXPECT_EQ(question.AskBadSector(1234, "ｾｸﾀ 1234を読めません。\n続けますか？"), c.answer);
        ASSERT_EQ(prompt.Shown().size(), c.shown);
        EXPECT_EQ(prompt.Shown()[0].style & MB_TYPEMASK, (UINT)MB_ABORTRETRYIGNORE);
        EXPECT_EQ(prompt.Shown()[0].text.rfind("ｾｸﾀ 1234を読めません。", 0), 0u);
        if (c.shown == 2) {
            EXPECT_EQ(prompt.Shown()[1].style & MB_TYPEMASK, (UINT)MB_YESNO);
        }
    }
}

} // namespace
