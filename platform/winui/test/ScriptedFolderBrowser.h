// Scripted answers for the folder browser: each browser shown takes the
// next choice (checked against its title when one is given): a path to
// select and confirm with IDOK, a cancel, or an action of the test's own.
// A browser with no choice left, or another title, fails the test at once
// and is cancelled.
#pragma once

#include "platform/winui/FolderBrowser.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace winui::test {

class ScriptedFolderBrowser : public IFolderBrowserScript {
public:
    struct Choice {
        std::optional<std::string> title;
        bool cancel = false;
        std::string path;
        std::string grab;
        std::function<void(HWND)> action;
    };

    ScriptedFolderBrowser() { SetFolderBrowserScriptForTest(this); }
    ~ScriptedFolderBrowser() override { SetFolderBrowserScriptForTest(nullptr); }
    ScriptedFolderBrowser(const ScriptedFolderBrowser&) = delete;
    ScriptedFolderBrowser& operator=(const ScriptedFolderBrowser&) = delete;

    void Choose(const std::string& path, const std::string& grab = {}) { m_choices.push_back({{}, false, path, grab, {}}); }
    void ChooseFor(const std::string& title, const std::string& path) { m_choices.push_back({title, false, path, {}, {}}); }
    void Cancel() { m_choices.push_back({{}, true, {}, {}, {}}); }
    void Do(std::function<void(HWND)> action) { m_choices.push_back({{}, false, {}, {}, std::move(action)}); }

    const std::vector<FolderBrowserRequest>& Requests() const { return m_requests; }
    size_t Left() const { return m_choices.size(); }

    void Run(const FolderBrowserRequest& request) override
    {
        m_requests.push_back(request);
        if (m_choices.empty()) {
            ADD_FAILURE() << "unexpected folder browser: " << request.title;
            return;
        }
        Choice c = m_choices.front();
        m_choices.pop_front();
        if (c.title && *c.title != request.title) {
            ADD_FAILURE() << "folder browser \"" << request.title << "\" where \"" << *c.title << "\" was expected";
            return;
        }
        if (c.action) {
            c.action(request.dialog);
            return;
        }
        if (c.cancel) {
            SendMessage(request.dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        SendMessage(request.dialog, BFFM_SETSELECTION, TRUE, (LPARAM)c.path.c_str());
        EXPECT_EQ(strcasecmp(FolderBrowserSelection(request.dialog).c_str(), c.path.c_str()), 0)
            << c.path << ": no such folder in the browser";
        if (!c.grab.empty()) {
            EXPECT_TRUE(Grab(request.dialog, GrabPath(c.grab)));
        }
        SendMessage(request.dialog, WM_COMMAND, IDOK, 0);
    }

private:
    std::deque<Choice> m_choices;
    std::vector<FolderBrowserRequest> m_requests;
};

} // namespace winui::test
