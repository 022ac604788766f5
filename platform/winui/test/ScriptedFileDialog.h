// Scripted answers for the file dialogs: each dialog shown takes the next
// answer (checked against its caption when one is given); a dialog with no
// answer left, or with another caption, fails the test at once and is
// cancelled. Every request is recorded; a grab name saves the dialog as PNG.
#pragma once

#include "platform/winui/FileDialog.h"
#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace winui::test {

class ScriptedFileDialog : public IFileDialogScript {
public:
    struct Choice {
        std::optional<std::string> caption; // expected caption (code page 932)
        bool cancel = false;
        std::string path;                   // Windows path, or a name in the dialog's folder
        int filterIndex = 0;                // 0: leave the filter
        std::string grab;                   // PNG name (GrabPath), empty: none
        std::function<void(const FileDialogRequest&)> action; // run before answering
    };

    ScriptedFileDialog() { SetFileDialogScriptForTest(this); }
    ~ScriptedFileDialog() override { SetFileDialogScriptForTest(nullptr); }
    ScriptedFileDialog(const ScriptedFileDialog&) = delete;
    ScriptedFileDialog& operator=(const ScriptedFileDialog&) = delete;

    void Choose(const std::string& path, const std::string& grab = {}, int filterIndex = 0)
    {
        m_choices.push_back({std::nullopt, false, path, filterIndex, grab, {}});
    }
    void ChooseFor(const std::string& caption, const std::string& path, const std::string& grab = {},
                   int filterIndex = 0)
    {
        m_choices.push_back({caption, false, path, filterIndex, grab, {}});
    }
    void Cancel(const std::string& grab = {}) { m_choices.push_back({std::nullopt, true, {}, 0, grab, {}}); }
    // Runs action on the shown dialog (its child template, ...) and then chooses path.
    void Do(std::function<void(const FileDialogRequest&)> action, const std::string& path, const std::string& grab = {})
    {
        m_choices.push_back({std::nullopt, false, path, 0, grab, std::move(action)});
    }

    const std::vector<FileDialogRequest>& Requests() const { return m_requests; }
    size_t Left() const { return m_choices.size(); }
    // The names the file list showed at the last grab (sorted).
    const std::vector<std::string>& Listed() const { return m_listed; }

    bool Answer(const FileDialogRequest& request, std::string& windowsPath, int& filterIndex) override
    {
        m_requests.push_back(request);
        m_requests.back().dialog = nullptr;
        if (m_choices.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << request.caption;
            return false;
        }
        Choice c = m_choices.front();
        m_choices.pop_front();
        if (c.caption && *c.caption != request.caption) {
            ADD_FAILURE() << "file dialog \"" << request.caption << "\" where \"" << *c.caption << "\" was expected";
            return false;
        }
        if (c.action)
            c.action(request);
        if (!c.grab.empty() && request.dialog) {
            EXPECT_TRUE(GrabListing(request.dialog, GrabPath(c.grab)));
            m_listed = ListedNames(request.dialog);
        }
        if (c.cancel)
            return false;
        windowsPath = c.path;
        if (c.filterIndex)
            filterIndex = c.filterIndex;
        return true;
    }

    // Lets the dialog's file list load (bounded) and saves the dialog as PNG.
    static bool GrabListing(QWidget* dialog, const std::string& png)
    {
        QFileSystemModel* model = dialog->findChild<QFileSystemModel*>();
        for (int i = 0; i < 200 && model && model->rowCount(model->index(model->rootPath())) == 0; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QString file = QString::fromStdString(png);
        QDir().mkpath(QFileInfo(file).path());
        return dialog->grab().save(file);
    }

    static std::vector<std::string> ListedNames(QWidget* dialog)
    {
        std::vector<std::string> names;
        QListView* list = dialog->findChild<QListView*>("listView");
        if (!list || !list->model())
            return names;
        QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root) && r < 1000; ++r)
            names.push_back(list->model()->index(r, 0, root).data().toString().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::vector<std::string> m_listed;
    std::deque<Choice> m_choices;
    std::vector<FileDialogRequest> m_requests;
};

} // namespace winui::test
