// Test helper: the document's dialogs answered by a script.
#pragma once

#include "core/PartitionList.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/Prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

// Answers the document's dialogs in order; every dialog shown is recorded,
// and one without a scripted answer fails the test.
class ScriptedDialogs : public IDialogFactory {
public:
    struct Answer {
        UINT templateId;
        int result;
        int choice = 0;
        int selected = -1;
        std::vector<CPartitionEntry> fill; // the label search's finds
        bool setsRange = false;            // a range dialog's answer
        ULONGLONG first = 0, last = 0;
        std::function<void(DialogRequest&)> effect; // what the dialog does besides answering
        Answer(UINT t, int r, int c = 0, int s = -1, std::vector<CPartitionEntry> f = {})
            : templateId(t), result(r), choice(c), selected(s), fill(std::move(f))
        {
        }
    };
    ScriptedDialogs() : m_previous(GetDialogFactory()) { SetDialogFactory(this); }
    ~ScriptedDialogs() override { SetDialogFactory(m_previous); }

    void Expect(Answer answer) { m_answers.push_back(std::move(answer)); }
    // A range dialog that answers OK with first to last.
    static Answer Range(UINT templateId, ULONGLONG first, ULONGLONG last)
    {
        Answer a(templateId, IDOK);
        a.setsRange = true;
        a.first = first;
        a.last = last;
        return a;
    }
    int RunModal(UINT templateId, DialogRequest& request) override
    {
        shown.push_back(templateId);
        requests.push_back(request);
        if (m_answers.empty() || m_answers.front().templateId != templateId) {
            ADD_FAILURE() << "unexpected dialog " << templateId;
            return IDCANCEL;
        }
        Answer a = m_answers.front();
        m_answers.pop_front();
        if (auto* list = static_cast<CPartitionList*>(request.list); list && templateId == IDD_UNIX_LABEL_SCAN)
            for (const CPartitionEntry& e : a.fill)
                list->InsertSorted(e);
        if (templateId == IDD_PARTITION_CHOICE) {
            auto* list = static_cast<CPartitionList*>(request.list);
            EXPECT_TRUE(list && list->GetCount() > 0) << "the choice sees the label search's list";
        }
        request.choice = a.choice;
        request.selected = a.selected;
        if (a.effect)
            a.effect(request);
        if (a.setsRange) {
            request.first = a.first;
            request.last = a.last;
        }
        return a.result;
    }
    bool Done() const { return m_answers.empty(); }
    std::vector<UINT> shown;
    // What each dialog was given, in order.
    std::vector<DialogRequest> requests;

private:
    IDialogFactory* m_previous;
    std::deque<Answer> m_answers;
};

