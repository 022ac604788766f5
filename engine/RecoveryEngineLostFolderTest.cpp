// The engine's lost-folder search: the range dialog, then the search over the
// range it hands back, both through the dialog factory.
#include "engine/RecoveryEngine.h"

#include "platform/win32/Prompt.h"
#include "testsupport/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Records what each dialog was handed; the range dialog narrows the range.
class RangeDialogs : public IDialogFactory {
public:
    // Installs itself as the process-wide dialog factory and remembers the one before, so the
    // dialogs the engine opens arrive in RunModal for as long as this object lives.
    RangeDialogs(int rangeResult, int searchResult) : m_range(rangeResult), m_search(searchResult)
    {
        m_previous = GetDialogFactory();
        SetDialogFactory(this);
    }
    ~RangeDialogs() override { SetDialogFactory(m_previous); }
    int RunModal(UINT templateId, DialogRequest& request) override
    {
        shown.push_back(templateId);
        // Copied before the range is changed below, so requests[0] keeps what the engine passed
        // in, not 100 to 199.
        requests.push_back(request);
        if (templateId == LOST_FOLDER_RANGE_DIALOG) {
            // Written into the caller's request, which is how the chosen range gets back to the
            // engine. This happens on a cancel result too.
            request.first = 100;
            request.last = 199;
            return m_range;
        }
        return templateId == LOST_FOLDER_SEARCH_DIALOG ? m_search : IDCANCEL;
    }
    std::vector<UINT> shown;
    std::vector<DialogRequest> requests;

private:
    IDialogFactory* m_previous;
    int m_range, m_search;
};

TEST(RecoveryEngineLostFolderSearch, RangeThenSearch)
{
    ScriptedPrompt prompt;
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    ASSERT_TRUE(engine.GetVolume());
    // Sectors count from 0, so 5000 of them give a starting range of 0 to 4999.
    engine.GetVolume()->m_totalSectors = 5000;
    struct Case {
        int range, search;
        BOOL result;
        std::vector<UINT> shown;
    };
    // 151 is the range dialog and 218 the search. Cancelling the first must keep the second from
    // opening, and just OK in both gives TRUE.
    const Case cases[] = {
        {IDCANCEL, IDOK, FALSE, {151}},
        {IDOK, IDCANCEL, FALSE, {151, 218}},
        {IDOK, IDOK, TRUE, {151, 218}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " search " << c.search);
        RangeDialogs dialogs(c.range, c.search);
        EXPECT_EQ(engine.RunLostFolderSearch(), c.result);
        // An assertion, because the lines below index requests and would run past its end if a
        // dialog were missing.
        ASSERT_EQ(dialogs.shown, c.shown);
        const DialogRequest& range = dialogs.requests[0];
        EXPECT_EQ(range.engine, &engine);
        EXPECT_EQ(range.volume, engine.GetVolume());
        EXPECT_EQ(range.first, 0u) << "the range starts as the whole volume";
        EXPECT_EQ(range.last, 4999u);
        if (c.shown.size() == 2) {
            const DialogRequest& search = dialogs.requests[1];
            EXPECT_EQ(search.engine, &engine);
            EXPECT_EQ(search.volume, engine.GetVolume());
            EXPECT_EQ(search.first, 100u) << "the search runs over the range chosen";
            EXPECT_EQ(search.last, 199u);
        }
    }
}

// With no factory set, the search has to return FALSE as if cancelled, instead of calling through
// a null pointer. The earlier factory is put back for the tests that follow.
TEST(RecoveryEngineLostFolderSearch, NoFactoryIsCancel)
{
    ScriptedPrompt prompt;
    CRecoveryEngine engine;
    ASSERT_TRUE(engine.Initialize());
    IDialogFactory* previous = GetDialogFactory();
    SetDialogFactory(nullptr);
    EXPECT_FALSE(engine.RunLostFolderSearch());
    SetDialogFactory(previous);
}
}
