// mailprobe attachments FILE INDEX DEST: scans the mail file as the e-mail
// screen does and saves every attachment of message INDEX into the host
// folder DEST (presented through the drive table) as the viewer's general
// page saves them. Existing files are kept: the question is answered No.
// Prints one line per file written (its host path) and exits 0 when the
// message was handled, 1 otherwise.
#include "tools/mailprobe/MailprobeScreen.h"

#include "engine/CorvessaDoc.h"
#include "mail/recovery/AttachmentSaver.h"
#include "mail/stores/MailResultModel.h"
#include "mail/stores/PstReaderService.h"
#include "mail/mime/MimeRendererService.h"
#include "platform/win32/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>

#include "MailprobeSources.h"

namespace {

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

int AttachmentsCommand(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    RegisterPstReader();
    RegisterMimeRendererService();
    const int index = atoi(argv[3]);
    std::string hostFolder = argv[4];
    return RunOnMailScreen(argv[2], true, [&](ProbeHost& screen, CCorvessaDoc& doc, CMailResultModel& model) {
        std::string folder;
        CMailMessageRecord* record = model.messages.GetAt(index);
        if (!record || !HostToWindowsPath(hostFolder.c_str(), folder)) {
            fprintf(stderr, "mailprobe: no message %d or no folder %s\n", index, hostFolder.c_str());
            return 1;
        }
        CAttachmentSaver saver;
        saver.m_storeType = screen.storeType;
        saver.m_reader = &screen.m_mailReader;
        saver.m_messageOffset = record->offset;
        saver.m_messageSize = record->size;
        saver.m_messageDeleted = record->IsDeleted() ? 1 : 0;
        saver.m_destFolder = (folder + "\\").c_str();
        // Existing files are skipped without a question.
        saver.m_applyToAll = 1;
        saver.m_answer = IDNO;
        IPstAttachmentList* attachments = nullptr;
        PstMessageTexts texts;
        if (screen.storeType == MAIL_STORE_PST &&
            !doc.GetPstMessage(&screen.pst, record, texts, &attachments, 1, nullptr)) {
            fprintf(stderr, "mailprobe: message %d cannot be read\n", index);
            return 1;
        }
        saver.m_pstAttachments = attachments;
        const std::set<std::string> before = Names(hostFolder);
        const int handled = saver.SaveMessageAttachments("", "", nullptr);
        delete attachments;
        for (const std::string& name : Names(hostFolder))
            if (!before.count(name))
                printf("%s/%s\n", hostFolder.c_str(), name.c_str());
        return handled ? 0 : 1;
    });
}
