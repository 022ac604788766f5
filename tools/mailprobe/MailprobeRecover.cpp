// mailprobe recover FILE DEST INDEX...: scans the mail file as the e-mail
// screen does, selects the messages of the given indexes in its list and
// runs the save-messages dialog into the host folder DEST (presented
// through the drive table). Existing files are kept (the question answers
// No) and no other name is asked for. One line per message:
//   index<TAB>ok|skipped|failed<TAB>host path or reason
// Exit 0 when the run ended, 1 when it was cancelled or a message failed.
#include "tools/mailprobe/MailprobeScreen.h"

#include "engine/CorvessaDoc.h"
#include "mail/mime/MimeRendererService.h"
#include "mail/recovery/SaveMessagesDlg.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/PstReaderService.h"
#include "platform/win32/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "MailprobeSources.h"

int RecoverCommand(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    RegisterPstReader();
    RegisterMimeRendererService();
    const std::string hostFolder = argv[3];
    std::set<DWORD> wanted;
    for (int i = 4; i < argc; ++i)
        wanted.insert((DWORD)strtoul(argv[i], nullptr, 10));
    return RunOnMailScreen(argv[2], true, [&](ProbeHost& screen, CCorvessaDoc& doc, CMailResultModel&) {
        std::string folder;
        if (!HostToWindowsPath(hostFolder.c_str(), folder)) {
            fprintf(stderr, "mailprobe: no folder %s\n", hostFolder.c_str());
            return 1;
        }
        screen.m_list.SetView(kMailViewAll);
        // Filling the list selected its first row: only the wanted rows stay.
        const auto& rows = screen.m_list.Rows();
        size_t wantedRows = 0;
        for (const auto& row : rows)
            wantedRows += wanted.count(row.messageIndex);
        if (wantedRows == rows.size()) {
            screen.m_list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        } else {
            screen.m_list.SetItemState(-1, 0, LVIS_SELECTED);
            for (size_t row = 0; row < rows.size(); ++row)
                if (wanted.count(rows[row].messageIndex))
                    screen.m_list.SetItemState((int)row, LVIS_SELECTED, LVIS_SELECTED);
        }
        CSaveMessagesDlg dialog(&screen);
        dialog.m_destFolder = folder.c_str();
        dialog.m_document = &doc;
        dialog.m_mailRecord = &doc.m_currentRecord;
        dialog.m_reader = &screen.m_mailReader;
        dialog.m_list = &screen.m_list;
        dialog.m_storeType = screen.storeType;
        dialog.m_pst = &screen.pst;
        dialog.m_initialDoNotAsk = 1;
        dialog.m_initialAnswer = IDNO;
        dialog.m_askForNames = false;
        const INT_PTR result = dialog.DoModal();
        for (const MessageSaveResult& r : dialog.Results()) {
            const char* kind = r.outcome == MessageSaveOutcome::Written   ? "ok"
                               : r.outcome == MessageSaveOutcome::Skipped ? "skipped"
                                                                           : "failed";
            std::string text = r.text.GetString();
            const std::string prefix = folder + "\\";
            if (r.outcome == MessageSaveOutcome::Written && text.compare(0, prefix.size(), prefix) == 0)
                text = hostFolder + "/" + AnsiToUtf8(text.substr(prefix.size()));
            else
                text = Field(text.c_str());
            printf("%u\t%s\t%s\n", r.messageIndex, kind, text.c_str());
        }
        return result == IDOK ? 0 : 1;
    });
}
