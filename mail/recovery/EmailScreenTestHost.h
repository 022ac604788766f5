// The e-mail screen's test host: a dialog with the screen's five controls
// that records what the screen's slots and the viewer's messages bring, and
// one file as the whole of a medium.
#pragma once

#include "engine/CorvessaDoc.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeTestSupport.h"
#include "mail/recovery/EmailRecoverUI.h"
#include "platform/afx/ui/Dialog.h"

#include <string>
#include <vector>

namespace mailscreentest {

using filetypetest::MemoryMedium;

// A dialog with the screen's five controls that records what slots 0, 1
// and 10 to 16 receive, and runs a store scan as a host's Start does.
class TestHost : public CDialog, public CEmailRecoverUI {
public:
    TestHost(CCorvessaDoc* document, const CFileRecord* record) : m_record(record) { m_document = document; }

    CCorvessaDoc* GetDocument() override
    {
        calls.push_back("0");
        return m_document;
    }
    void* GetMailFile() override
    {
        calls.push_back("1");
        return const_cast<CFileRecord*>(m_record);
    }
    void OnScanProgress(DWORD, ULONGLONG position, ULONGLONG total) override
    {
        calls.push_back("10 " + std::to_string(position) + " " + std::to_string(total));
    }
    void OnMessageCounts(DWORD live, DWORD deleted) override
    {
        calls.push_back("11 " + std::to_string(live) + " " + std::to_string(deleted));
        CEmailRecoverUI::OnMessageCounts(live, deleted);
    }
    void OnScanPosition(ULONGLONG position) override { calls.push_back("12 " + std::to_string(position)); }
    void OnProgress(ULONGLONG done, ULONGLONG total) override
    {
        calls.push_back("13 " + std::to_string(done) + " " + std::to_string(total));
    }
    void OnStatusText(UINT id, int mode) override
    {
        calls.push_back("14 " + std::to_string(id) + " " + std::to_string(mode));
    }
    CWnd* GetOwnerWindow() override { return this; }
    void SetProgress(ULONGLONG position, ULONGLONG total) override
    {
        calls.push_back("16 " + std::to_string(position) + " " + std::to_string(total));
    }

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                          TVS_SHOWSELALWAYS,
                      RECT{0, 0, 200, 400}, this, IDC_MAIL_FOLDER_TREE);
        m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                      RECT{204, 0, 800, 250}, this, IDC_MAIL_LIST);
        m_preview.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY, RECT{204, 254, 800, 400},
                         this, IDC_MAIL_PREVIEW);
        m_splitX.Create("", WS_CHILD | WS_VISIBLE, RECT{200, 0, 204, 400}, this, IDC_MAIL_SPLIT_X);
        m_splitY.Create("", WS_CHILD | WS_VISIBLE, RECT{204, 250, 800, 254}, this, IDC_MAIL_SPLIT_Y);
        opened = OpenMailFile();
        return TRUE;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->idFrom == IDC_MAIL_FOLDER_TREE && header->code == TVN_SELCHANGED) {
            OnFolderSelected(header, result);
            return TRUE;
        }
        if (header && header->idFrom == IDC_MAIL_LIST && header->code == LVN_COLUMNCLICK) {
            OnColumnClick(header, result);
            return TRUE;
        }
        if (header && header->idFrom == IDC_MAIL_LIST && header->code == LVN_ITEMCHANGED) {
            auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
                OnListSelectionChanged(header, result);
            return TRUE;
        }
        if (header && header->idFrom == IDC_MAIL_LIST && header->code == NM_RCLICK) {
            OnListRightClick(header, result);
            return TRUE;
        }
        if (header && header->idFrom == IDC_MAIL_LIST && header->code == NM_DBLCLK) {
            ViewSelectedMessage();
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, result);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        switch (LOWORD(wParam)) {
        case IDC_MAIL_REFRESH_COMMANDS: ++commandRefreshes; break;
        // The steps the save-attachments dialog sends, and the context menus' commands.
        case ID_MAIL_STEP_SAVE_ROWS: SaveAttachmentRows(); return TRUE;
        case ID_MAIL_STEP_SAVE_TO_TEMP: SaveAttachmentToTemp(); return TRUE;
        case ID_MAIL_STEP_SAVE_ALL_OF_ROWS: SaveAllAttachmentsOfRows(); return TRUE;
        case ID_MAIL_OPEN_ATTACHMENT: commands.push_back(LOWORD(wParam)); return TRUE;
        case ID_MAIL_SAVE_SELECTED_ITEMS: commands.push_back(LOWORD(wParam)); return TRUE;
        case ID_MAIL_VIEW_MESSAGE: commands.push_back(LOWORD(wParam)); return TRUE;
        case ID_MAIL_SAVE_MESSAGE: commands.push_back(LOWORD(wParam)); return TRUE;
        case ID_MAIL_SAVE_MESSAGE_ATTACHMENTS: commands.push_back(LOWORD(wParam)); return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

    // The viewer's messages: stepping to another message, shown or hidden.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_MAIL_VIEWER_STEP) {
            calls.push_back("1149 " + std::to_string(wParam));
            *result = ShowAdjacentMessage((int)wParam);
            return TRUE;
        }
        if (message == WM_MAIL_VIEWER_SHOWN) {
            calls.push_back("1150 " + std::to_string(wParam));
            *result = 0;
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }

    void Start()
    {
        SetScanContext(&m_mailReader, this, &m_stopFlag);
        m_scanRunning = 1;
        ScanMailFile(nullptr);
        m_scanRunning = 0;
        m_list.SetView(kMailViewAll);
        OnStatusText(IDS_MAIL_DETECTION_DONE, 0);
        OnProgress(100, 100);
        UpdateFolderCounts();
        CMailResultModel* model = MailModelOf(m_document);
        if (model && (model->liveFolders.GetCount() || model->deletedFolders.GetCount())) {
            AddFolders(0);
            AddFolders(1);
            ExpandAllFolders(m_allItem);
        }
    }
    INT_PTR Result() const { return m_nModalResult; }

    std::vector<std::string> calls;
    int opened = -1;
    int commandRefreshes = 0;
    std::vector<UINT> commands;

private:
    const CFileRecord* m_record;
    CStatic m_splitX, m_splitY;
};

// One file as the whole of a medium, with the document's own mail model.
struct MailMedium {
    explicit MailMedium(const std::string& bytes) : medium(bytes.size() / 512 + 2)
    {
        medium.Put(0, bytes);
        medium.doc.SetMailModel(&model);
        record.m_kind = RECORD_KIND_FILE;
        record.m_location = 0;
        record.m_size = bytes.size();
        record.SetName("store.dat");
    }
    ~MailMedium() { medium.doc.SetMailModel(nullptr); }
    MemoryMedium medium;
    CMailResultModel model;
    CFileRecord record;
};

} // namespace mailscreentest
